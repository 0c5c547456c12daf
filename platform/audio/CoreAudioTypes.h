#pragma once

#include <cstddef>
#include <cstdint>

// The records, selectors and statuses of the audio hardware layer, as the system passes them.
namespace platform {

using OSStatus = int32_t;
using AudioObjectID = uint32_t;
using AudioDeviceIOProcID = uint32_t;  // 0: none
using PropertyListenerID = uint32_t;   // 0: none

// A four-character code as the big-endian number its characters spell.
constexpr uint32_t fourCharCode(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

constexpr OSStatus noErr = 0;

// Failures, each a four-character code (except the parameter error).
constexpr OSStatus kAudioHardwareNotRunningError = OSStatus(fourCharCode("stop"));       // no server, or it does not answer
constexpr OSStatus kAudioHardwareUnspecifiedError = OSStatus(fourCharCode("what"));      // the server refused the request
constexpr OSStatus kAudioHardwareUnknownPropertyError = OSStatus(fourCharCode("who?"));  // the object has no such property
constexpr OSStatus kAudioHardwareBadPropertySizeError = OSStatus(fourCharCode("!siz"));  // the data does not fit
constexpr OSStatus kAudioHardwareIllegalOperationError = OSStatus(fourCharCode("nope")); // not in this state
constexpr OSStatus kAudioHardwareBadObjectError = OSStatus(fourCharCode("!obj"));        // no such object
constexpr OSStatus kAudioHardwareBadDeviceError = OSStatus(fourCharCode("!dev"));        // no such device, or gone
constexpr OSStatus kAudioDeviceUnsupportedFormatError = OSStatus(fourCharCode("!dat"));  // the stream cannot carry the format
constexpr OSStatus kAudio_ParamError = -50;
constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;                              // the unit has no such property

constexpr AudioObjectID kAudioObjectUnknown = 0;
constexpr AudioObjectID kAudioObjectSystemObject = 1;

constexpr uint32_t kAudioHardwarePropertyDevices = fourCharCode("dev#");
constexpr uint32_t kAudioHardwarePropertyDefaultOutputDevice = fourCharCode("dOut");
constexpr uint32_t kAudioDevicePropertyStreamConfiguration = fourCharCode("slay");
constexpr uint32_t kAudioDevicePropertyDeviceUID = fourCharCode("uid ");
constexpr uint32_t kAudioObjectPropertyName = fourCharCode("lnam");
constexpr uint32_t kAudioDevicePropertyNominalSampleRate = fourCharCode("nsrt");
// A number: 1 while the device's IO runs, 0 while it is not started or the server has
// suspended it for want of anything to play (no audio then arrives, and none is missing).
constexpr uint32_t kAudioDevicePropertyDeviceIsRunning = fourCharCode("goin");
// A uint32, settable on a device whose IO proc runs: the most frames its IO proc is handed
// at once, which is also about the delay the recording adds. Fewer cost more wake-ups.
constexpr uint32_t kAudioDevicePropertyBufferFrameSize = fourCharCode("fsiz");
constexpr uint32_t kAudioTapPropertyFormat = fourCharCode("tfmt");

// Process objects: on the system object, the list of them; on each, the output devices it
// plays to and whether it plays now. Names are read with kAudioObjectPropertyName.
constexpr uint32_t kAudioHardwarePropertyProcessObjectList = fourCharCode("prs#");
constexpr uint32_t kAudioProcessPropertyDevices = fourCharCode("pdv#");
constexpr uint32_t kAudioProcessPropertyIsRunningOutput = fourCharCode("piro");  // a number: 1 or 0
// Not a Core Audio property: a string, what the process says it plays (a track's or a
// video's title), where it says so.
constexpr uint32_t kAudioProcessPropertyMediaName = fourCharCode("pmed");

constexpr uint32_t kAudioObjectPropertyScopeGlobal = fourCharCode("glob");
constexpr uint32_t kAudioObjectPropertyScopeInput = fourCharCode("inpt");
constexpr uint32_t kAudioObjectPropertyScopeOutput = fourCharCode("outp");
constexpr uint32_t kAudioObjectPropertyElementMain = 0;

constexpr uint32_t kAudioFormatLinearPCM = fourCharCode("lpcm");
constexpr uint32_t kAudioFormatFlagIsFloat = 1u << 0;
constexpr uint32_t kAudioFormatFlagIsPacked = 1u << 3;
constexpr uint32_t kAudioFormatFlagIsNonInterleaved = 1u << 5;

struct AudioObjectPropertyAddress {
    uint32_t mSelector;
    uint32_t mScope;
    uint32_t mElement;
};

struct AudioBuffer {
    uint32_t mNumberChannels;
    uint32_t mDataByteSize;
    void* mData;
};

// A list of mNumberBuffers buffers laid out one after the other; allocate it with
// audioBufferListSize(n) bytes.
struct AudioBufferList {
    uint32_t mNumberBuffers;
    AudioBuffer mBuffers[1];
};

constexpr size_t audioBufferListSize(uint32_t buffers)
{
    return offsetof(AudioBufferList, mBuffers) + buffers * sizeof(AudioBuffer);
}

// Buffer i of a list of any length.
inline const AudioBuffer& bufferAt(const AudioBufferList& list, uint32_t i)
{
    return reinterpret_cast<const AudioBuffer*>(reinterpret_cast<const char*>(&list) +
                                                offsetof(AudioBufferList, mBuffers))[i];
}

struct AudioStreamBasicDescription {
    double mSampleRate;
    uint32_t mFormatID;
    uint32_t mFormatFlags;
    uint32_t mBytesPerPacket;
    uint32_t mFramesPerPacket;
    uint32_t mBytesPerFrame;
    uint32_t mChannelsPerFrame;
    uint32_t mBitsPerChannel;
    uint32_t mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);

}  // namespace platform
