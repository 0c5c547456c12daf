#include "capture/SystemTapSource.h"

#include <cmath>

#include "capture/AudioSourceError.h"
#include "capture/CA.h"
#include "engine/MeterEngine.h"

using namespace platform;

SystemTapSource::SystemTapSource() : queue("sonvale.tap.io", QualityOfService::userInteractive) {}

SystemTapSource::~SystemTapSource()
{
    stop();
}

void SystemTapSource::fail(const AudioSourceError& error)
{
    stop();
    throw error;
}

void SystemTapSource::start(std::shared_ptr<MeterEngine> meter)
{
    AudioHardware& hardware = AudioHardware::shared();

    // A stereo mix of every process's output, visible to this process only, still audible.
    const TapDescription tap = CA::meterTap(TapDescription::stereoGlobalTapButExcludeProcesses({}));

    AudioObjectID newTap = 0;
    if (const OSStatus status = hardware.createProcessTap(tap, newTap); status != noErr)
        throw AudioSourceError::osStatus("Open system audio", status);
    tapID = newTap;

    AudioStreamBasicDescription format{};
    uint32_t size = sizeof format;
    if (const OSStatus status = hardware.getPropertyData(tapID, CA::global(kAudioTapPropertyFormat), size, &format);
        status != noErr)
        fail(AudioSourceError::osStatus("Read the system audio format", status));

    AudioObjectID outputDevice = 0;
    size = sizeof outputDevice;
    hardware.getPropertyData(kAudioObjectSystemObject, CA::global(kAudioHardwarePropertyDefaultOutputDevice), size,
                             &outputDevice);  // a failed read leaves 0, which has no UID
    const std::optional<std::string> outputUID = CA::string(outputDevice, kAudioDevicePropertyDeviceUID);
    if (!outputUID)
        fail(AudioSourceError::message("No default output device"));

    const AggregateDeviceDescription aggregate = CA::tapAggregate(*outputUID, tap.uuid);

    AudioObjectID newAggregate = 0;
    if (const OSStatus status = hardware.createAggregateDevice(aggregate, newAggregate); status != noErr)
        fail(AudioSourceError::osStatus("Prepare system audio recording", status));
    aggID = newAggregate;

    double nominalRate = 0.0;
    size = sizeof nominalRate;
    hardware.getPropertyData(aggID, CA::global(kAudioDevicePropertyNominalSampleRate), size, &nominalRate);
    rate = nominalRate > 0.0 ? nominalRate : format.mSampleRate;
    if (!configureFor(*meter, rate))
        fail(AudioSourceError::message("Unsupported sample rate"));

    // Checked after the configuration: an unsupported tap leaves the meter set for its rate.
    if (!(format.mFormatFlags & kAudioFormatFlagIsFloat) || format.mBitsPerChannel != 32)
        fail(AudioSourceError::message("Unsupported system audio format"));

    const uint32_t channels = format.mChannelsPerFrame == 0 ? 1 : format.mChannelsPerFrame;
    AudioDeviceIOBlock callback = [meter, channels, delivered = delivered](const AudioBufferList& input) {
        walkInputBuffers(input, channels, [&](const float* left, const float* right, int64_t stride, int64_t frames) {
            meter->process(left, right, stride, frames);
            delivered->fetch_add(frames, std::memory_order_relaxed);
        });
    };

    AudioDeviceIOProcID newProc = 0;
    if (const OSStatus status = hardware.createIOProcID(aggID, queue, std::move(callback), newProc); status != noErr)
        fail(AudioSourceError::osStatus("Set up the audio callback", status));
    procID = newProc;

    if (const OSStatus status = hardware.deviceStart(aggID, *procID); status != noErr)
        fail(AudioSourceError::osStatus("Start recording system audio", status));
}

void SystemTapSource::setDeliveryInterval(double seconds)
{
    if (aggID == 0 || !procID)
        return;
    const auto frames = static_cast<uint32_t>(std::clamp(std::lround(rate * seconds), 1L, 1L << 20));
    AudioHardware::shared().setPropertyData(aggID, CA::global(kAudioDevicePropertyBufferFrameSize), sizeof frames,
                                            &frames);
}

bool SystemTapSource::idle() const
{
    if (aggID == 0 || !procID)
        return false;
    double running = 1.0;
    uint32_t size = sizeof running;
    return AudioHardware::shared().getPropertyData(aggID, CA::global(kAudioDevicePropertyDeviceIsRunning), size,
                                                   &running) == noErr &&
           running == 0.0;
}

// The callback goes before its device, the device before the tap it holds.
void SystemTapSource::stop()
{
    AudioHardware& hardware = AudioHardware::shared();
    if (aggID != 0) {
        if (procID) {
            hardware.deviceStop(aggID, *procID);
            hardware.destroyIOProcID(aggID, *procID);
        }
        hardware.destroyAggregateDevice(aggID);
    }
    if (tapID != 0)
        hardware.destroyProcessTap(tapID);
    tapID = 0;
    aggID = 0;
    procID.reset();
}
