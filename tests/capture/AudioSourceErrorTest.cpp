#include <gtest/gtest.h>

#include <climits>

#include "capture/AudioSourceError.h"
#include "platform/audio/CoreAudioTypes.h"
#include "support/ScopedLocale.h"

TEST(AudioSourceError, DescribesItselfAsTheUserSeesIt)
{
    struct Case {
        AudioSourceError error;
        const char* expected;
    };
    const Case cases[] = {
        {AudioSourceError::osStatus("Start capture", -50), "Start capture failed (OSStatus -50)"},
        {AudioSourceError::osStatus("Create IO proc", 0), "Create IO proc failed (OSStatus 0)"},
        // A four-character code is printed as its number, never as letters.
        {AudioSourceError::osStatus("Create system audio tap", platform::kAudioHardwareNotRunningError),
         "Create system audio tap failed (OSStatus 1937010544)"},
        {AudioSourceError::osStatus("Read tap format", INT32_MIN), "Read tap format failed (OSStatus -2147483648)"},
        {AudioSourceError::osStatus("Select input device", 2003332927),
         "Select input device failed (OSStatus 2003332927)"},
        {AudioSourceError::message("No default output device"), "No default output device"},
        {AudioSourceError::message(""), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), c.expected);
        EXPECT_STREQ(c.error.what(), c.expected);
    }
}

TEST(AudioSourceError, DigitsDoNotDependOnTheLocale)
{
    ScopedLocale german("de_DE.UTF-8");  // groups thousands with "."
    EXPECT_EQ(AudioSourceError::osStatus("Start capture", -1234567).errorDescription(),
              "Start capture failed (OSStatus -1234567)");
}

TEST(AudioSourceError, IsAPlainValueWithItsCase)
{
    const AudioSourceError status = AudioSourceError::osStatus("Start capture", -50);
    const AudioSourceError copy = status;
    EXPECT_EQ(copy, status);
    EXPECT_TRUE(copy.isOSStatus());
    EXPECT_EQ(copy.text(), "Start capture");
    EXPECT_EQ(copy.status(), -50);
    const AudioSourceError message = AudioSourceError::message("Start capture");
    EXPECT_FALSE(message.isOSStatus());
    EXPECT_FALSE(message == status);
}
