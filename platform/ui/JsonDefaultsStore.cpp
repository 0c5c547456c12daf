#include "platform/ui/JsonDefaultsStore.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform {

JsonDefaultsStore::JsonDefaultsStore(QString path) : path_(std::move(path)) {}

QString JsonDefaultsStore::standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Quenfold/Sonvale/settings.json";
}

JsonDefaultsStore::Stamp JsonDefaultsStore::stampOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {static_cast<unsigned long long>(status.st_ino),
            static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec,
            static_cast<long long>(status.st_size)};
}

const QJsonObject& JsonDefaultsStore::current()
{
    const Stamp now = stampOf(path_);
    if (now == cached)
        return cache;  // unchanged on disk (or still missing)
    cached = now;
    if (now.size < 0) {
        cache = {};
        return cache;
    }

    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        cache = {};  // unreadable: empty, and left where it is
        return cache;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        cache = document.object();
        return cache;
    }
    // Kept for the user to look at; the next write starts a new file.
    QFile::rename(path_, path_ + ".corrupt-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss"));
    cache = {};
    cached = stampOf(path_);
    return cache;
}

std::optional<DefaultsValue> JsonDefaultsStore::object(const std::string& key)
{
    const QJsonValue value = current().value(QString::fromStdString(key));
    switch (value.type()) {
    case QJsonValue::Double: return DefaultsValue(value.toDouble());
    case QJsonValue::Bool: return DefaultsValue(value.toBool());
    case QJsonValue::String: return DefaultsValue(value.toString().toStdString());
    default: return std::nullopt;
    }
}

void JsonDefaultsStore::setObject(const std::string& key, const DefaultsValue& value)
{
    QJsonObject settings = current();
    const QString name = QString::fromStdString(key);
    if (const auto* number = std::get_if<double>(&value))
        settings.insert(name, *number);
    else if (const auto* flag = std::get_if<bool>(&value))
        settings.insert(name, *flag);
    else
        settings.insert(name, QString::fromStdString(std::get<std::string>(value)));

    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile file(path_);  // written aside, then renamed over the old file
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(settings).toJson(QJsonDocument::Indented));
    if (file.commit()) {
        cache = settings;
        cached = stampOf(path_);
    }
}

}  // namespace platform
