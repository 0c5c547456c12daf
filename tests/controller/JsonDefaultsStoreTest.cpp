/*
 * Checks a settings store kept in a JSON file, using files in temporary folders. One test writes
 * typed values, reads them back and then changes one through a second store on the same path; the
 * other plants contents that cannot be used and checks that reads give nothing, that the old bytes
 * survive under another name, and that a later write works.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/ui/JsonDefaultsStore.h"

using namespace platform;

TEST(JsonDefaultsStore, KeepsTypedValuesAndSeesChangesOnDisk)
{
    QTemporaryDir folder;
    const QString path = folder.path() + "/Quenfold/Sonvale/settings.json";
    JsonDefaultsStore store(path);
    EXPECT_EQ(store.object("target"), std::nullopt) << "no file yet";

    store.setObject("target", -23.0);
    store.setBool("onTop", false);
    store.setObject("source", std::string("device:abc"));
    EXPECT_EQ(store.number("target"), -23.0);
    EXPECT_EQ(store.boolean("onTop"), false);
    EXPECT_EQ(store.string("source"), "device:abc");
    EXPECT_EQ(store.number("onTop"), std::nullopt) << "another type is not a number";

    // Another writer (another store on the same file) is seen by the next read.
    JsonDefaultsStore other(path);
    other.setObject("target", -16.0);
    EXPECT_EQ(store.number("target"), -16.0);
    // The second store set only the target, so the source must still be there: writing merges into
    // the file's values and does not replace them.
    EXPECT_EQ(store.string("source"), "device:abc");
}

TEST(JsonDefaultsStore, ACorruptFileReadsEmptyAndIsKeptAside)
{
    QTemporaryDir folder;
    const QString path = folder.path() + "/settings.json";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"target\": -23, oops");
    }
    JsonDefaultsStore store(path);
    EXPECT_EQ(store.object("target"), std::nullopt);
    const QStringList kept = QDir(folder.path()).entryList({"settings.json.corrupt-*"});
    ASSERT_EQ(kept.size(), 1) << "the user's file is kept for them";
    QFile aside(folder.path() + "/" + kept[0]);
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{\"target\": -23, oops"));

    store.setObject("target", -14.0);  // the next write starts a new file
    // Read through a fresh store, so the value has to come from the file.
    EXPECT_EQ(JsonDefaultsStore(path).number("target"), -14.0);

    // A file holding JSON that is not an object is no better.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[1, 2, 3]");
    }
    EXPECT_EQ(JsonDefaultsStore(path).object("target"), std::nullopt);
}
