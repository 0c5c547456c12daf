#include "support/FakeAudioHardware.h"

#include <algorithm>

#include "platform/audio/StringRef.h"

using namespace platform;

std::string codeString(uint32_t code)
{
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

void FakeAudioHardware::set(AudioObjectID object, uint32_t selector, uint32_t scope, Property property)
{
    properties[{object, selector, scope}] = std::move(property);
}

void FakeAudioHardware::setDevices(const std::vector<AudioObjectID>& ids)
{
    Property p;
    p.bytes.resize(ids.size() * sizeof(AudioObjectID));
    std::memcpy(p.bytes.data(), ids.data(), p.bytes.size());
    set(kAudioObjectSystemObject, kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, p);
}

void FakeAudioHardware::setInputLayout(AudioObjectID device, const std::vector<uint32_t>& channelsPerBuffer)
{
    Property p;
    p.bytes.resize(audioBufferListSize(static_cast<uint32_t>(channelsPerBuffer.size())));
    auto* list = reinterpret_cast<AudioBufferList*>(p.bytes.data());
    list->mNumberBuffers = static_cast<uint32_t>(channelsPerBuffer.size());
    for (size_t i = 0; i < channelsPerBuffer.size(); ++i)
        const_cast<AudioBuffer&>(bufferAt(*list, static_cast<uint32_t>(i))).mNumberChannels = channelsPerBuffer[i];
    set(device, kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeInput, p);
}

void FakeAudioHardware::setString(AudioObjectID object, uint32_t selector, const std::string& text)
{
    Property p;
    p.text = text;
    set(object, selector, kAudioObjectPropertyScopeGlobal, p);
}

void FakeAudioHardware::scriptTappableOutput()
{
    setValue(tapID, kAudioTapPropertyFormat,
             AudioStreamBasicDescription{48000, kAudioFormatLinearPCM, kAudioFormatFlagIsFloat, 8, 1, 8, 2, 32, 0});
    setValue(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice, AudioObjectID{7});
    setString(7, kAudioDevicePropertyDeviceUID, "speakers");
    setValue(aggregateID, kAudioDevicePropertyNominalSampleRate, 48000.0);
}

void FakeAudioHardware::addInputDevice(AudioObjectID id, const std::string& uid, const std::string& name,
                                       uint32_t channels)
{
    setInputLayout(id, {channels});
    setString(id, kAudioDevicePropertyDeviceUID, uid);
    setString(id, kAudioObjectPropertyName, name);
}

const FakeAudioHardware::Property* FakeAudioHardware::find(AudioObjectID object,
                                                           const AudioObjectPropertyAddress& address) const
{
    const auto it = properties.find({object, address.mSelector, address.mScope});
    return it == properties.end() ? nullptr : &it->second;
}

OSStatus FakeAudioHardware::getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                uint32_t& size)
{
    calls.push_back("size " + codeString(address.mSelector) + " " + std::to_string(object));
    const Property* p = find(object, address);
    if (!p)
        return kAudioHardwareUnknownPropertyError;
    if (p->sizeStatus != noErr)
        return p->sizeStatus;
    size = p->text ? sizeof(StringRef) : static_cast<uint32_t>(p->bytes.size());
    return noErr;
}

OSStatus FakeAudioHardware::getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                            uint32_t& size, void* data)
{
    calls.push_back("data " + codeString(address.mSelector) + " " + std::to_string(object));
    const Property* p = find(object, address);
    if (!p)
        return kAudioHardwareUnknownPropertyError;
    if (p->status != noErr && !p->writesOnFailure)
        return p->status;
    if (p->text) {
        const StringRef string = makeStringRef(*p->text);
        std::memcpy(data, &string, sizeof string);
        size = sizeof string;
    } else {
        size = std::min<uint32_t>(size, static_cast<uint32_t>(p->bytes.size()));
        std::memcpy(data, p->bytes.data(), size);
    }
    return p->status;
}

OSStatus FakeAudioHardware::createProcessTap(const TapDescription& description, AudioObjectID& id)
{
    calls.push_back("createProcessTap");
    taps.push_back(description);
    if (createTapStatus == noErr)
        id = tapID;
    return createTapStatus;
}

OSStatus FakeAudioHardware::destroyProcessTap(AudioObjectID id)
{
    calls.push_back("destroyProcessTap " + std::to_string(id));
    return noErr;
}

OSStatus FakeAudioHardware::createAggregateDevice(const AggregateDeviceDescription& description, AudioObjectID& id)
{
    calls.push_back("createAggregateDevice");
    aggregates.push_back(description);
    if (createAggregateStatus == noErr)
        id = aggregateID;
    return createAggregateStatus;
}

OSStatus FakeAudioHardware::destroyAggregateDevice(AudioObjectID id)
{
    calls.push_back("destroyAggregateDevice " + std::to_string(id));
    return noErr;
}

OSStatus FakeAudioHardware::createIOProcID(AudioObjectID device, SerialQueue& queue, AudioDeviceIOBlock block,
                                           AudioDeviceIOProcID& id)
{
    calls.push_back("createIOProcID " + std::to_string(device));
    ioQueueLabel = queue.label();
    if (createIOProcStatus != noErr)
        return createIOProcStatus;
    ioBlock = std::move(block);
    id = procID;
    return noErr;
}

OSStatus FakeAudioHardware::destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID id)
{
    calls.push_back("destroyIOProcID " + std::to_string(device) + " " + std::to_string(id));
    ioBlock = nullptr;
    return noErr;
}

OSStatus FakeAudioHardware::deviceStart(AudioObjectID device, AudioDeviceIOProcID id)
{
    calls.push_back("deviceStart " + std::to_string(device) + " " + std::to_string(id));
    return startStatus;
}

OSStatus FakeAudioHardware::deviceStop(AudioObjectID device, AudioDeviceIOProcID id)
{
    calls.push_back("deviceStop " + std::to_string(device) + " " + std::to_string(id));
    return noErr;
}

OSStatus FakeAudioHardware::addPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                AudioObjectPropertyListenerBlock block, PropertyListenerID& id)
{
    calls.push_back("addPropertyListener " + codeString(address.mSelector) + " " + std::to_string(object));
    id = nextListener++;
    listeners[id] = Listener{address.mSelector, std::move(block)};
    return noErr;
}

void FakeAudioHardware::fire(uint32_t selector)
{
    std::vector<platform::AudioObjectPropertyListenerBlock> blocks;
    for (const auto& [id, listener] : listeners)
        if (listener.selector == selector)
            blocks.push_back(listener.block);
    for (const auto& block : blocks)
        block();
}

size_t FakeAudioHardware::listening(uint32_t selector) const
{
    return static_cast<size_t>(std::count_if(listeners.begin(), listeners.end(),
                                             [&](const auto& entry) { return entry.second.selector == selector; }));
}

OSStatus FakeAudioHardware::removePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                   PropertyListenerID id)
{
    calls.push_back("removePropertyListener " + codeString(address.mSelector) + " " + std::to_string(object));
    return listeners.erase(id) ? noErr : kAudioHardwareBadObjectError;
}
