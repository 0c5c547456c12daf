#include "platform/files/SettingsFile.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>

#include "platform/files/FileWriting.h"

namespace platform {

namespace {

// Without notifications, the longest a change on disk goes unseen.
constexpr std::chrono::milliseconds lookInterval{250};

std::optional<QJsonObject> settingsIn(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QJsonValue toJson(const DefaultsScalar& value)
{
    if (const auto* number = std::get_if<double>(&value))
        return *number;
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag;
    return QString::fromStdString(std::get<std::string>(value));
}

QJsonValue toJson(const DefaultsValue& value)
{
    if (const auto* records = std::get_if<std::vector<DefaultsRecord>>(&value)) {
        QJsonArray list;
        for (const DefaultsRecord& record : *records) {
            QJsonObject object;
            for (const auto& [name, member] : record)
                object.insert(QString::fromStdString(name), toJson(member));
            list.append(object);
        }
        return list;
    }
    if (const auto* number = std::get_if<double>(&value))
        return *number;
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag;
    if (const auto* texts = std::get_if<std::vector<std::string>>(&value)) {
        QJsonArray list;
        for (const std::string& text : *texts)
            list.append(QString::fromStdString(text));
        return list;
    }
    return QString::fromStdString(std::get<std::string>(value));
}

// A record as the file has it: nothing where a member is not a number, a boolean or a string.
std::optional<DefaultsRecord> recordOf(const QJsonObject& object)
{
    DefaultsRecord record;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string name = it.key().toStdString();
        switch (it.value().type()) {
        case QJsonValue::Double: record[name] = it.value().toDouble(); break;
        case QJsonValue::Bool: record[name] = it.value().toBool(); break;
        case QJsonValue::String: record[name] = it.value().toString().toStdString(); break;
        default: return std::nullopt;
        }
    }
    return record;
}

// A list of texts or of records; anything else in it (a hand edit) makes it unusable, as a
// number where a text belongs would.
std::optional<DefaultsValue> listOf(const QJsonArray& array)
{
    if (!array.isEmpty() && array.first().isObject()) {
        std::vector<DefaultsRecord> records;
        for (const QJsonValue& each : array) {
            std::optional<DefaultsRecord> record = each.isObject() ? recordOf(each.toObject()) : std::nullopt;
            if (!record)
                return std::nullopt;
            records.push_back(std::move(*record));
        }
        return DefaultsValue(std::move(records));
    }
    std::vector<std::string> texts;
    for (const QJsonValue& each : array) {
        if (!each.isString())
            return std::nullopt;
        texts.push_back(each.toString().toStdString());
    }
    return DefaultsValue(std::move(texts));
}

}  // namespace

SettingsFile::SettingsFile(QString path)
    : path_(std::move(path)), folder_(QFileInfo(path_).absolutePath())
{
    // Notifications arrive through the event loop of the application's thread; elsewhere the
    // store looks at the file now and then instead.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return;
    watcher = new QFileSystemWatcher(application);
    // A save by QSaveFile or `mv` replaces the file, which ends the watch on it: the folder's
    // notification brings the new file under watch.
    auto changed = [this] {
        stale = true;
        watch();
    };
    QObject::connect(watcher, &QFileSystemWatcher::fileChanged, watcher, changed);
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher, changed);
}

SettingsFile::~SettingsFile()
{
    delete watcher.data();
}

QString SettingsFile::standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Quenfold/Sonvale/settings.json";
}

SettingsFile::Stamp SettingsFile::stampOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {static_cast<unsigned long long>(status.st_ino),
            static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec,
            static_cast<long long>(status.st_size), S_ISREG(status.st_mode)};
}

void SettingsFile::watch()
{
    if (!watcher) {
        watching = false;
        return;
    }
    if (!watcher->directories().contains(folder_) && QFileInfo(folder_).isDir())
        watcher->addPath(folder_);
    const Stamp file = stampOf(path_);
    const unsigned long long inode = file.regular ? file.inode : 0;  // 0: no file to watch
    if (watcher->files().contains(path_) && inode != watchedInode)
        watcher->removePath(path_);  // still on a file that has since been replaced
    if (inode != 0 && !watcher->files().contains(path_) && watcher->addPath(path_))
        watchedInode = inode;
    watching = watcher->directories().contains(folder_) && (inode == 0 || watcher->files().contains(path_));
}

const QJsonObject& SettingsFile::current()
{
    if (!watching || suspect) {
        const Clock::time_point now = Clock::now();
        if (!watching && now - lastLook >= lookInterval) {
            lastLook = now;
            watch();  // the folder may have appeared
            if (stampOf(path_) != loaded)
                stale = true;
        }
        if (suspect && now - suspect->since >= settlePause)
            stale = true;  // time to look again at a file that did not parse
    }
    if (stale)
        load();
    return disk;
}

void SettingsFile::load()
{
    stale = false;
    watch();  // first: a change after this look is then always noticed
    const Stamp before = stampOf(path_);
    loaded = before;
    if (before.size < 0) {
        disk = {};  // no file: the defaults
        suspect.reset();
        return;
    }
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        disk = {};  // unreadable: empty, and left where it is
        suspect.reset();
        return;
    }
    const QByteArray text = file.readAll();
    file.close();
    if (const std::optional<QJsonObject> settings = settingsIn(text)) {
        disk = *settings;
        suspect.reset();
        return;
    }

    // An empty file is one being written (or one a failed save of another program left): never
    // damage to move aside. The last good values stay.
    if (text.trimmed().isEmpty()) {
        suspect.reset();
        return;
    }

    // Not a settings object, or not yet: another program may be halfway through writing it.
    // The last good values stay until the file has kept still, unreadable, for the pause.
    const Stamp after = stampOf(path_);
    loaded = after;
    const Clock::time_point now = Clock::now();
    if (after != before || !suspect || suspect->stamp != after || suspect->text != text) {
        suspect = Suspect{after, text, now};
        return;
    }
    if (now - suspect->since < settlePause)
        return;
    // Damaged. Kept for the user to look at; the next write starts a new file.
    QFile::rename(path_, path_ + ".corrupt-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss"));
    disk = {};
    suspect.reset();
    loaded = stampOf(path_);
}

namespace {

// A key and the member of an object it may name: "alarms.quiet" is "quiet" in "alarms".
struct KeyPath {
    QString name;    // in the settings object
    QString member;  // in the object under `name`; empty for a value of its own
};

KeyPath pathOf(const std::string& key)
{
    const QString whole = QString::fromStdString(key);
    const qsizetype dot = whole.indexOf('.');
    if (dot < 0)
        return {whole, {}};
    return {whole.left(dot), whole.mid(dot + 1)};
}

QJsonValue valueAt(const QJsonValue& value, const KeyPath& path)
{
    return path.member.isEmpty() ? value : value.toObject().value(path.member);
}

// `value` put at `path` into what is under its name now.
QJsonValue withValue(const QJsonValue& under, const KeyPath& path, const QJsonValue& value)
{
    if (path.member.isEmpty())
        return value;
    QJsonObject object = under.toObject();  // a value of another kind there gives way
    object.insert(path.member, value);
    return object;
}

}  // namespace

std::optional<DefaultsValue> SettingsFile::object(const std::string& key)
{
    const KeyPath path = pathOf(key);
    const QString whole = QString::fromStdString(key);
    const QJsonValue value =
        unsaved.contains(whole) ? unsaved.value(whole) : valueAt(current().value(path.name), path);
    switch (value.type()) {
    case QJsonValue::Double: return DefaultsValue(value.toDouble());
    case QJsonValue::Bool: return DefaultsValue(value.toBool());
    case QJsonValue::String: return DefaultsValue(value.toString().toStdString());
    case QJsonValue::Array: return listOf(value.toArray());
    default: return std::nullopt;
    }
}

void SettingsFile::setObject(const std::string& key, const DefaultsValue& value)
{
    const QString whole = QString::fromStdString(key);
    QJsonObject settings = current();
    // What could not be saved before goes in too, each value where its key puts it: members of
    // an object one by one, beside what the file holds of the rest of it.
    auto put = [&settings](const QString& name, const QJsonValue& json) {
        const KeyPath path = pathOf(name.toStdString());
        settings.insert(path.name, withValue(settings.value(path.name), path, json));
    };
    for (auto it = unsaved.constBegin(); it != unsaved.constEnd(); ++it)
        put(it.key(), it.value());
    put(whole, toJson(value));

    QDir().mkpath(folder_);  // when it cannot be made, the save below says why
    // Written aside and renamed over the old file only once complete on disk: a save that
    // fails (a full disk) leaves the old file exactly as it was.
    const std::optional<std::string> failure =
        replaceFile(QFile::encodeName(path_), QJsonDocument(settings).toJson(QJsonDocument::Indented));
    if (!failure) {
        disk = settings;  // the file holds everything again
        unsaved = {};
        suspect.reset();
        watch();  // a new file, perhaps in a new folder
        loaded = stampOf(path_);
        return;
    }
    // Not saved: the choice holds for this run all the same.
    unsaved.insert(whole, toJson(value));
    saveFailed(QString::fromStdString(*failure));
}

void SettingsFile::saveFailed(const QString& reason)
{
    if (toldSaveFailed)
        return;
    toldSaveFailed = true;  // before telling: the telling may take a while and see more writes
    if (onSaveFailed)
        onSaveFailed("Sonvale could not save its settings to " + path_.toStdString() + ": " + reason.toStdString() +
                     ". Your choices apply until Sonvale quits.");
}

}  // namespace platform
