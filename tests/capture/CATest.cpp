/*
 * Runs the CA device queries against a FakeAudioHardware installed as the shared hardware, so that
 * a test decides what the size call and the data call for a property return. The fake also logs
 * its calls, which shows where a query gave up. A device has to pass the input layout check before
 * its strings are read, and then needs a name and a UID to be listed. The fixture compares the
 * number of live string references before and after each test, so a string that is not released
 * fails the test that read it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "capture/CA.h"
#include "platform/audio/StringRef.h"
#include "support/FakeAudioHardware.h"

using namespace platform;

namespace {

class CAQueries : public testing::Test {
protected:
    void SetUp() override
    {
        fake = std::make_shared<FakeAudioHardware>();
        AudioHardware::setShared(fake);
        // A baseline, so that TearDown looks for a change in the shared counter and does not need
        // it to be zero.
        stringsBefore = liveStringRefs.load();
    }
    void TearDown() override
    {
        // The fixture's own pointer still holds the fake here, so its log and properties last
        // until the test object is destroyed.
        AudioHardware::setShared(nullptr);
        EXPECT_EQ(liveStringRefs.load(), stringsBefore) << "every string handed over is released";
    }

    // For tests that ask which devices survive the filter. The order is the one inputDevices()
    // returns.
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const CA::InputDevice& d : CA::inputDevices())
            out.push_back(d.name);
        return out;
    }

    std::shared_ptr<FakeAudioHardware> fake;
    long stringsBefore = 0;
};

}  // namespace

TEST_F(CAQueries, NoDevicesOrAFailedListMeansEmptyListsAndNoFurtherCalls)
{
    fake->setDevices({});
    EXPECT_TRUE(CA::allDevices().empty());
    EXPECT_TRUE(CA::inputDevices().empty());
    // One size query for each of the two calls above. A list of size zero ends the query there,
    // with no data read after it.
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"size dev# 1", "size dev# 1"}));

    fake->calls.clear();
    FakeAudioHardware::Property failing;
    // Here the size call itself fails, which ends the query at the same point as an empty list.
    failing.sizeStatus = kAudioHardwareNotRunningError;
    fake->set(kAudioObjectSystemObject, kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, failing);
    EXPECT_TRUE(CA::inputDevices().empty());
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"size dev# 1"}));
}

TEST_F(CAQueries, AFailedListReadKeepsItsUnfilledEntriesAtZero)
{
    FakeAudioHardware::Property list;
    // The size call succeeds and promises three ids, then the read fails. The result keeps the
    // promised length, three entries of 0, so a caller of allDevices() can meet the id 0.
    list.bytes.resize(3 * sizeof(AudioObjectID));
    list.status = kAudioHardwareUnspecifiedError;
    fake->set(kAudioObjectSystemObject, kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, list);
    EXPECT_EQ(CA::allDevices(), (std::vector<AudioObjectID>{0, 0, 0}));
}

TEST_F(CAQueries, InputDevicesAreThoseWithInputChannelsAndReadableNames)
{
    struct Device {
        AudioObjectID id;
        std::vector<uint32_t> layout;  // input channels per buffer; empty: no input buffers
        const char* name;              // null: unreadable
        bool uidReadable;
        bool listed;
    };
    // Devices 13 and 14 have channels, a name and a UID, so the start of their name is all that
    // keeps them out. Devices 17 and 18 each lack just one of the two strings.
    const Device table[] = {
        {10, {1, 2}, "Interface", true, true},                      // 3 channels over two streams
        {11, {0, 0}, "Speakers", true, false},                      // only empty buffers
        {12, {}, "Headphones", true, false},                         // output only
        {13, {2}, "Sonvale Aggregate", true, false},                 // the meter's own device
        {14, {2}, "CADefaultDeviceAggregate-4711-0", true, false},   // the system's aggregate
        {15, {2}, "My Sonvale", true, true},                         // "Sonvale" not at the start
        {16, {2}, "sonvale lowercase", true, true},                  // the prefix test is case-sensitive
        {17, {2}, nullptr, true, false},                             // no name
        {18, {2}, "No UID", false, false},
        {19, {1}, "Interface", true, true},                          // same name again, still listed
    };
    std::vector<AudioObjectID> ids;
    for (const Device& d : table) {
        ids.push_back(d.id);
        fake->setInputLayout(d.id, d.layout);
        // A string that is never set on the fake reads as missing, which is how the unreadable
        // rows are made.
        if (d.name)
            fake->setString(d.id, kAudioObjectPropertyName, d.name);
        if (d.uidReadable)
            fake->setString(d.id, kAudioDevicePropertyDeviceUID, "uid-" + std::to_string(d.id));
    }
    fake->setDevices(ids);

    const std::vector<CA::InputDevice> devices = CA::inputDevices();
    // The expected ids in table order: inputDevices() keeps the order of the device list, so the
    // results can be compared index by index.
    std::vector<AudioObjectID> listed;
    for (const Device& d : table)
        if (d.listed)
            listed.push_back(d.id);
    // An assertion that ends the test, since the loop below indexes one list by the size of the
    // other.
    ASSERT_EQ(devices.size(), listed.size());
    for (size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(devices[i].id, listed[i]);
        EXPECT_EQ(devices[i].uid, "uid-" + std::to_string(listed[i]));
    }
    // First and last are devices 10 and 19. Equal names are not merged; the id and the UID tell
    // them apart.
    EXPECT_EQ(devices.front().name, "Interface");
    EXPECT_EQ(devices.back().name, "Interface");
}

TEST_F(CAQueries, LayoutFailuresLeaveTheDeviceOut)
{
    fake->setDevices({20, 21, 22, 23});
    // All four start out as working devices with two channels. The overrides below break the
    // layout of 20, 21 and 22, each in its own way, and leave 23 to show that the others do not
    // spoil the rest of the list.
    for (AudioObjectID id : {20, 21, 22, 23})
        fake->addInputDevice(id, "uid-" + std::to_string(id), "Device " + std::to_string(id), 2);

    FakeAudioHardware::Property sizeFails;
    sizeFails.sizeStatus = kAudioHardwareBadDeviceError;
    fake->set(20, kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeInput, sizeFails);
    FakeAudioHardware::Property readFails;
    // The size is good for one buffer, so the failure comes only with the read that follows.
    readFails.bytes.resize(audioBufferListSize(1));
    readFails.status = kAudioHardwareBadDeviceError;
    fake->set(21, kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeInput, readFails);
    fake->set(22, kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeInput, {});  // size 0

    EXPECT_EQ(names(), (std::vector<std::string>{"Device 23"}));
    // A device left out for its layout costs no string reads.
    for (const char* skipped : {"data uid  20", "data uid  21", "data uid  22"})
        EXPECT_EQ(std::count(fake->calls.begin(), fake->calls.end(), skipped), 0) << skipped;
}

TEST_F(CAQueries, ABufferCountLargerThanTheLayoutIsNotReadPastItsEnd)
{
    fake->setDevices({30});
    fake->addInputDevice(30, "uid-30", "Liar", 0);
    FakeAudioHardware::Property layout;
    layout.bytes.resize(audioBufferListSize(1));
    auto* list = reinterpret_cast<AudioBufferList*>(layout.bytes.data());
    // A walk that trusted this count would read 999 entries past the one that is there. Bounded by
    // the size of the data, it still finds the first buffer's 2 channels, so the device is listed.
    list->mNumberBuffers = 1000;  // claims far more than it holds
    list->mBuffers[0].mNumberChannels = 2;
    fake->set(30, kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeInput, layout);
    EXPECT_EQ(names(), (std::vector<std::string>{"Liar"}));
}

TEST_F(CAQueries, StringReadsYieldNothingOnFailureWhateverWasHandedOver)
{
    fake->setString(5, kAudioDevicePropertyDeviceUID, "good");
    EXPECT_EQ(CA::string(5, kAudioDevicePropertyDeviceUID), "good");
    EXPECT_EQ(CA::string(5, kAudioObjectPropertyName), std::nullopt);

    FakeAudioHardware::Property failing;
    failing.text = "stale";
    failing.status = kAudioHardwareBadObjectError;
    // The fake hands over a string although the status is an error. The text must not be returned,
    // yet the string must still be released, or the count in TearDown is off.
    failing.writesOnFailure = true;
    fake->set(6, kAudioDevicePropertyDeviceUID, kAudioObjectPropertyScopeGlobal, failing);
    EXPECT_EQ(CA::string(6, kAudioDevicePropertyDeviceUID), std::nullopt);

    fake->setString(7, kAudioObjectPropertyName, "");
    EXPECT_EQ(CA::string(7, kAudioObjectPropertyName), "");  // empty, but present
}
