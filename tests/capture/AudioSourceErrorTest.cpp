/*
 * Pins down the wording and the value behaviour of AudioSourceError. An error made with failed()
 * joins the step, a fixed phrase for its AudioError kind and the server's own words; one made with
 * message() carries its text alone. Descriptions are compared whole, so a change to any of the
 * phrases used here has to be made in the table too.
 */
#include <gtest/gtest.h>

#include "capture/AudioSourceError.h"

using platform::AudioError;

TEST(AudioSourceError, DescribesItselfInPlainWordsWithTheServersOwn)
{
    struct Case {
        AudioSourceError error;
        const char* expected;
        bool serverMissing;
    };
    // Empty server words drop the brackets altogether, as in the noTarget row. Of these rows only
    // notRunning makes serverMissing() true.
    const Case cases[] = {
        {AudioSourceError::failed("Start recording system audio", {AudioError::Kind::notRunning, "Connection refused"}),
         "Start recording system audio failed: the sound server is not running or does not answer (Connection "
         "refused)",
         true},
        {AudioSourceError::failed("Open system audio", {AudioError::Kind::noTarget, ""}),
         "Open system audio failed: the device is gone or cannot be recorded", false},
        {AudioSourceError::failed("Start recording", {AudioError::Kind::unsupported, "Invalid argument"}),
         "Start recording failed: the sound server cannot deliver the sample format (Invalid argument)", false},
        {AudioSourceError::failed("Record mic", {AudioError::Kind::failed, "Access denied"}),
         "Record mic failed: the sound server refused the request (Access denied)", false},
        {AudioSourceError::message("No default output device"), "No default output device", false},
        {AudioSourceError::message(""), "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), c.expected);
        EXPECT_STREQ(c.error.what(), c.expected);
        EXPECT_EQ(c.error.serverMissing(), c.serverMissing) << c.expected;
    }
}

TEST(AudioSourceError, IsAPlainValueWithItsKind)
{
    const AudioSourceError failed =
        AudioSourceError::failed("Start recording system audio", {AudioError::Kind::failed, "Bad state"});
    const AudioSourceError copy = failed;
    EXPECT_EQ(copy, failed);
    EXPECT_EQ(copy.kind(), AudioError::Kind::failed);
    EXPECT_EQ(copy.text(), "Start recording system audio");
    // Made from the same words as the failed error above, but without a kind, so equality cannot
    // rest on the words alone.
    const AudioSourceError message = AudioSourceError::message("Start recording system audio");
    EXPECT_FALSE(message.kind());
    EXPECT_FALSE(message == failed);
}
