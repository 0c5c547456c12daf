#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/SettingsFile.h"
#include "support/EventLoop.h"
#include "support/SmallDisk.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Writes `text` the way most programs do (`printf … > file`): open, truncate, write. With a
// pause, the first half stays alone in the file for that long.
bool writeInPlace(const QString& path, const QByteArray& text, std::chrono::milliseconds pause = 0ms)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const qsizetype half = pause > 0ms ? text.size() / 2 : text.size();
    bool written = ::write(fd, text.constData(), static_cast<size_t>(half)) == half;
    if (half < text.size()) {
        std::this_thread::sleep_for(pause);  // a slow writer, as the store must bear it
        written = written && ::write(fd, text.constData() + half, static_cast<size_t>(text.size() - half)) ==
                                 text.size() - half;
    }
    return ::close(fd) == 0 && written;
}

// Writes `text` aside and renames it over the file, as QSaveFile and `mv` do.
bool replace(const QString& path, const QByteArray& text)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList corruptCopies(const QString& folder)
{
    return QDir(folder).entryList({"settings.json.corrupt-*"}, QDir::Files);
}

// Delivers the file notifications already waiting for this thread.
void deliverNotifications()
{
    QCoreApplication::processEvents();
}

}  // namespace

TEST(SettingsFile, KeepsTypedValuesAndSeesChangesOnDisk)
{
    QTemporaryDir folder;
    const QString path = folder.path() + "/Quenfold/Sonvale/settings.json";
    SettingsFile store(path);
    EXPECT_EQ(store.object("target"), std::nullopt) << "no file yet";

    store.setObject("target", -23.0);
    store.setBool("onTop", false);
    store.setObject("source", std::string("device:abc"));
    EXPECT_EQ(store.number("target"), -23.0);
    EXPECT_EQ(store.boolean("onTop"), false);
    EXPECT_EQ(store.string("source"), "device:abc");
    EXPECT_EQ(store.number("onTop"), std::nullopt) << "another type is not a number";

    // Another writer (another store on the same file) is seen by the next read once the
    // change has been notified.
    SettingsFile other(path);
    other.setObject("target", -16.0);
    deliverNotifications();
    EXPECT_EQ(store.number("target"), -16.0);
    EXPECT_EQ(store.string("source"), "device:abc");
}

// Reading costs no look at the disk: a file changed behind the store's back is not seen
// until its notification is delivered, and then at once, however it was changed.
TEST(SettingsFile, ReadsLookAtTheDiskOnlyWhenNotified)
{
    QTemporaryDir folder;
    const QString path = folder.path() + "/settings.json";
    SettingsFile store(path);
    store.setObject("target", -23.0);
    deliverNotifications();  // the store's own save
    ASSERT_EQ(store.number("target"), -23.0);

    struct Change {
        const char* name;
        std::function<bool()> make;
        std::optional<double> after;
    };
    // In this order: an in-place write after a replace shows that the watch moves to the new file.
    const Change changes[] = {
        {"replaced, as QSaveFile or mv do", [&] { return replace(path, R"({"target": -16})"); }, -16.0},
        {"rewritten in place, as printf > does", [&] { return writeInPlace(path, R"({"target": -9})"); }, -9.0},
        {"rewritten in place again", [&] { return writeInPlace(path, R"({"target": -14})"); }, -14.0},
        {"deleted", [&] { return QFile::remove(path); }, std::nullopt},
        {"made anew in place", [&] { return writeInPlace(path, R"({"target": -18})"); }, -18.0},
        {"replaced again", [&] { return replace(path, R"({"target": -11})"); }, -11.0},
        {"and in place once more", [&] { return writeInPlace(path, R"({"target": -12})"); }, -12.0},
    };
    std::optional<double> before = -23.0;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        ASSERT_TRUE(change.make());
        for (int read = 0; read < 100; ++read)
            ASSERT_EQ(store.number("target"), before) << "read " << read << " looked at the disk";
        deliverNotifications();
        EXPECT_EQ(store.number("target"), change.after);
        before = change.after;
    }
    EXPECT_TRUE(corruptCopies(folder.path()).isEmpty());
}

// Another program saving complete files in place, while the store is read continuously:
// a read may catch the file empty or half written, and must then give the last values read.
TEST(SettingsFile, AFileBeingWrittenIsNeverTakenAsDamaged)
{
    QTemporaryDir folder;
    const QString path = folder.path() + "/settings.json";
    auto save = [](int number) {
        return QByteArray("{\n    \"save\": ") + QByteArray::number(number) + ",\n    \"target\": -23\n}\n";
    };
    ASSERT_TRUE(writeInPlace(path, save(0)));
    SettingsFile store(path);
    ASSERT_EQ(store.number("save"), 0.0);

    constexpr int saves = 300;
    std::atomic<int> writing{0};  // the save being written, once it has begun
    std::atomic<bool> done{false};
    std::atomic<bool> failed{false};
    std::thread writer([&] {
        for (int number = 1; number <= saves && !failed; ++number) {
            writing = number;
            // Some writers take a while between two parts of a save.
            const auto pause = number % 10 == 0 ? 30ms : number % 3 == 0 ? 2ms : 0ms;
            if (!writeInPlace(path, save(number), pause))
                failed = true;
        }
        done = true;
    });

    int reads = 0;
    int halfWritten = 0;  // looks at the file (beside the store's) that found no complete save
    double last = 0;
    std::string problem;
    while (!done && problem.empty()) {
        deliverNotifications();
        const std::optional<double> number = store.number("save");
        const std::optional<double> target = store.number("target");
        const int upTo = writing;  // no save beyond it can have been read
        ++reads;
        if (!number || target != -23.0)
            problem = "read " + std::to_string(reads) + " gave no complete save";
        else if (*number < last || *number > upTo)
            problem = "read " + std::to_string(reads) + " gave save " + std::to_string(*number) + " after save " +
                      std::to_string(last) + " while save " + std::to_string(upTo) + " was written";
        else
            last = *number;
        if (QJsonDocument::fromJson(contents(path)).isNull())
            ++halfWritten;
    }
    failed = failed || !problem.empty();
    writer.join();
    EXPECT_EQ(problem, "");
    EXPECT_FALSE(failed) << "the writer could not write";
    EXPECT_GT(halfWritten, 0) << "the reads never met a half-written file, so this shows nothing";
    EXPECT_TRUE(runEventsUntil([&] { return store.number("save") == saves; }, 2.0)) << "the last save is read";
    EXPECT_EQ(store.number("target"), -23.0);
    EXPECT_TRUE(corruptCopies(folder.path()).isEmpty()) << "no complete save was moved aside";
    EXPECT_EQ(contents(path), save(saves));
}

// A file that stays unreadable is damaged: moved aside once it has kept still for the pause,
// the last good values standing in till then, the defaults after.
TEST(SettingsFile, ADamagedFileIsKeptAsideOnceItHasKeptStill)
{
    const QByteArray damaged[] = {
        "{\"target\": -1",
        "{\"target\": -23, oops",
        "[1, 2, 3]",  // JSON, but not settings
    };
    for (const QByteArray& text : damaged) {
        SCOPED_TRACE(text.toStdString());
        QTemporaryDir folder;
        const QString path = folder.path() + "/settings.json";
        SettingsFile store(path);
        store.setObject("target", -9.0);
        deliverNotifications();

        const auto written = std::chrono::steady_clock::now();
        ASSERT_TRUE(writeInPlace(path, text));
        deliverNotifications();
        EXPECT_EQ(store.number("target"), -9.0) << "the last good values meanwhile";
        EXPECT_EQ(SettingsFile(path).object("target"), std::nullopt) << "a store that never read good values";
        EXPECT_TRUE(corruptCopies(folder.path()).isEmpty()) << "not at first sight";

        ASSERT_TRUE(runEventsUntil(
            [&] {
                store.object("target");
                return !corruptCopies(folder.path()).isEmpty();
            },
            3.0));
        EXPECT_GE(std::chrono::steady_clock::now() - written, SettingsFile::settlePause);
        EXPECT_EQ(store.object("target"), std::nullopt) << "the defaults";
        const QStringList kept = corruptCopies(folder.path());
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(contents(folder.path() + "/" + kept[0]), text) << "the user's file is kept for them";
        EXPECT_FALSE(QFile::exists(path));

        store.setObject("target", -14.0);  // the next write starts a new file
        EXPECT_EQ(SettingsFile(path).number("target"), -14.0);
    }
}

// Run as root here, so the failures are ones permissions do not make: a file where the folder
// should be, a folder where the file should be.
TEST(SettingsFile, AValueThatCannotBeSavedHoldsForTheRunAndIsToldOnce)
{
    struct Case {
        const char* name;
        const char* file;  // under the temporary folder
        const char* blocker;
        bool blockerIsFolder;
        const char* reason;
    };
    const Case cases[] = {
        {"a file where its folder goes", "Sonvale/settings.json", "Sonvale", false, "Not a directory"},
        {"a folder where it goes", "settings.json", "settings.json", true, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.path() + "/" + c.file;
        const QString blocker = folder.path() + "/" + c.blocker;
        ASSERT_TRUE(c.blockerIsFolder ? QDir().mkdir(blocker) : writeInPlace(blocker, "not a folder"));

        SettingsFile store(path);
        std::vector<std::string> told;
        store.onSaveFailed = [&](const std::string& message) { told.push_back(message); };
        store.setObject("target", -23.0);
        EXPECT_EQ(store.number("target"), -23.0) << "the choice holds for the run";
        ASSERT_EQ(told.size(), 1u);
        const std::string start = "Sonvale could not save its settings to " + path.toStdString() + ": ";
        const std::string end = ". Your choices apply until Sonvale quits.";
        EXPECT_EQ(told[0].rfind(start, 0), 0u) << told[0];
        EXPECT_NE(told[0].find(c.reason, start.size()), std::string::npos) << told[0];
        EXPECT_EQ(told[0].substr(told[0].size() - std::min(end.size(), told[0].size())), end) << told[0];

        store.setBool("onTop", false);
        store.setBool("alarms.quiet", true);  // a member of an object
        EXPECT_EQ(told.size(), 1u) << "told once";
        EXPECT_EQ(store.number("target"), -23.0);
        EXPECT_EQ(store.boolean("onTop"), false);
        EXPECT_EQ(store.boolean("alarms.quiet"), true);

        // Once a save works again, it saves what could not be saved before, the object's member
        // beside what the file holds of the rest of the object.
        ASSERT_TRUE(c.blockerIsFolder ? QDir().rmdir(blocker) : QFile::remove(blocker));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(writeInPlace(path, R"({"alarms": {"lu": 4}})"));
        // Seen once the folder made anew is looked at: a hand edit of another member shows.
        EXPECT_TRUE(runEventsUntil([&] { return store.number("alarms.lu") == 4.0; }, 5.0));
        store.setObject("seconds", 8.0);
        EXPECT_EQ(told.size(), 1u);
        SettingsFile fresh(path);
        EXPECT_EQ(fresh.number("target"), -23.0);
        EXPECT_EQ(fresh.boolean("onTop"), false);
        EXPECT_EQ(fresh.number("seconds"), 8.0);
        EXPECT_EQ(fresh.boolean("alarms.quiet"), true);
        EXPECT_EQ(fresh.number("alarms.lu"), 4.0) << "kept";

        // The file holds everything again, so a change on disk shows through.
        ASSERT_TRUE(writeInPlace(path, R"({"target": -9})"));
        deliverNotifications();
        EXPECT_EQ(store.number("target"), -9.0);
        EXPECT_EQ(store.boolean("onTop"), std::nullopt);
    }
}

// A full disk: the save fails before anything replaces the file, which stays as it was, and
// the file is never taken for damaged. An empty file (one being written) never is either.
TEST(SettingsFile, AFullDiskLeavesTheFileAsItWas)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString path = disk.path() + "/settings.json";
    const QByteArray saved = "{\"target\": -23, \"seconds\": 10}";
    ASSERT_TRUE(writeInPlace(path, saved));
    disk.fill();

    SettingsFile store(path);
    std::vector<std::string> told;
    store.onSaveFailed = [&](const std::string& message) { told.push_back(message); };
    EXPECT_EQ(store.number("target"), -23.0);
    store.setBool("showHistory", true);
    store.setObject("target", -16.0);
    EXPECT_EQ(contents(path), saved) << "the old file, exactly";
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("No space left on device"), std::string::npos) << told[0];
    EXPECT_EQ(store.number("target"), -16.0) << "the choice holds for the run";
    EXPECT_EQ(store.number("seconds"), 10.0);
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"filler", "settings.json"}));

    // An empty file stays where it is, however long it keeps still; the last values stand.
    ASSERT_TRUE(writeInPlace(path, ""));
    deliverNotifications();
    const auto emptied = std::chrono::steady_clock::now();
    runEventsUntil(
        [&] {
            store.object("target");
            return std::chrono::steady_clock::now() - emptied > 3 * SettingsFile::settlePause;
        },
        5.0);
    EXPECT_TRUE(corruptCopies(disk.path()).isEmpty());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(store.number("seconds"), 10.0);
    EXPECT_EQ(SettingsFile(path).object("target"), std::nullopt) << "a new store: the defaults";
    EXPECT_TRUE(corruptCopies(disk.path()).isEmpty());
}
