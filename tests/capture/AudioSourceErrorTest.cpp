#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "capture/AudioSourceError.h"
#include "platform/audio/AudioFailure.h"
#include "platform/audio/CoreAudioTypes.h"
#include "support/ScopedLocale.h"

using namespace platform;

TEST(AudioSourceError, DescribesItselfInPlainWords)
{
    struct Case {
        AudioSourceError error;
        const char* expected;
    };
    const Case cases[] = {
        {AudioSourceError::osStatus("Start recording system audio", kAudioHardwareNotRunningError),
         "Start recording system audio failed: the sound server is not running or does not answer"},
        {AudioSourceError::osStatus("Open system audio", kAudioHardwareBadDeviceError),
         "Open system audio failed: the device is gone or cannot be recorded"},
        {AudioSourceError::osStatus("Open input device", kAudioHardwareUnspecifiedError),
         "Open input device failed: the sound server refused the request"},
        // A status the layer never returns still reads as words, with its number for a bug report.
        {AudioSourceError::osStatus("Set up the audio callback", INT32_MIN),
         "Set up the audio callback failed: unexpected error -2147483648"},
        {AudioSourceError::message("No default output device"), "No default output device"},
        {AudioSourceError::message(""), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), c.expected);
        EXPECT_STREQ(c.error.what(), c.expected);
    }
}

TEST(AudioSourceError, CarriesTheServersOwnWordsForThatFailureOnly)
{
    // Noted for the status the layer returns: taken into the error, once.
    noteServerError(kAudioHardwareNotRunningError, "Connection refused");
    EXPECT_EQ(AudioSourceError::osStatus("Open system audio", kAudioHardwareNotRunningError).errorDescription(),
              "Open system audio failed: the sound server is not running or does not answer (Connection refused)");
    EXPECT_EQ(AudioSourceError::osStatus("Open system audio", kAudioHardwareNotRunningError).errorDescription(),
              "Open system audio failed: the sound server is not running or does not answer");

    // Words noted for another status do not describe this one.
    noteServerError(kAudioHardwareBadDeviceError, "No such entity");
    EXPECT_EQ(AudioSourceError::osStatus("Open input device", kAudioHardwareNotRunningError).errorDescription(),
              "Open input device failed: the sound server is not running or does not answer");

    // They belong to the thread that noted them.
    noteServerError(kAudioHardwareBadDeviceError, "No such entity");
    std::string elsewhere;
    std::thread([&] { elsewhere = failureText(kAudioHardwareBadDeviceError); }).join();
    EXPECT_EQ(elsewhere, "the device is gone or cannot be recorded");
    EXPECT_EQ(failureText(kAudioHardwareBadDeviceError), "the device is gone or cannot be recorded (No such entity)");
}

TEST(AudioSourceError, EveryStatusOfTheLayerHasWordsWithoutNumbers)
{
    for (const OSStatus status : {kAudioHardwareNotRunningError, kAudioHardwareUnspecifiedError,
                                  kAudioHardwareUnknownPropertyError, kAudioHardwareBadPropertySizeError,
                                  kAudioHardwareIllegalOperationError, kAudioHardwareBadObjectError,
                                  kAudioHardwareBadDeviceError, kAudioDeviceUnsupportedFormatError, kAudio_ParamError,
                                  kAudioUnitErr_InvalidProperty}) {
        const std::string words = statusReason(status);
        EXPECT_EQ(words.find_first_of("0123456789"), std::string::npos) << words;
        EXPECT_EQ(words.find("OSStatus"), std::string::npos) << words;
    }
}

TEST(AudioSourceError, DigitsDoNotDependOnTheLocale)
{
    ScopedLocale german("de_DE.UTF-8");  // groups thousands with "."
    EXPECT_EQ(AudioSourceError::osStatus("Open input device", -1234567).errorDescription(),
              "Open input device failed: unexpected error -1234567");
}

TEST(AudioSourceError, IsAPlainValueWithItsCase)
{
    const AudioSourceError status = AudioSourceError::osStatus("Start recording system audio", -50);
    const AudioSourceError copy = status;
    EXPECT_EQ(copy, status);
    EXPECT_TRUE(copy.isOSStatus());
    EXPECT_EQ(copy.text(), "Start recording system audio");
    EXPECT_EQ(copy.status(), -50);
    const AudioSourceError message = AudioSourceError::message("Start recording system audio");
    EXPECT_FALSE(message.isOSStatus());
    EXPECT_FALSE(message == status);
}
