#include "platform/files/FileWriting.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

std::string reasonOf(int error)
{
    return std::strerror(error);
}

// A name no one else would pick, hidden, beside `name`.
QByteArray temporaryName(const QByteArray& name)
{
    unsigned long long random = 0;
    if (::getrandom(&random, sizeof random, 0) != sizeof random)
        random = static_cast<unsigned long long>(::getpid()) * 1000003ULL + static_cast<unsigned long long>(::clock());
    return "." + name.left(64) + "." + QByteArray::number(random, 36) + ".part";
}

// Writes all of `bytes` to `fd` and syncs it; 0 or the errno that stopped it.
int writeAll(int fd, const QByteArray& bytes)
{
    const char* at = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, at, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        at += written;
        left -= static_cast<size_t>(written);
    }
    // Space a filesystem only promised (delayed allocation) is found missing here at the latest.
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Writes `bytes` into a new temporary file in the folder; its name, or nothing with `reason` set.
std::optional<QByteArray> writeAside(int folder, const QByteArray& name, const QByteArray& bytes, mode_t mode,
                                     std::string& reason)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray temporary = temporaryName(name);
        const int fd = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            reason = reasonOf(errno);
            return std::nullopt;
        }
        int error = writeAll(fd, bytes);
        if (::close(fd) != 0 && error == 0 && errno != EINTR)
            error = errno;
        if (error == 0)
            return temporary;
        ::unlinkat(folder, temporary.constData(), 0);
        reason = reasonOf(error);
        return std::nullopt;
    }
    reason = reasonOf(EEXIST);
    return std::nullopt;
}

}  // namespace

FileFolder::FileFolder(const QByteArray& path)
{
    if (path.contains('\0')) {
        openError = reasonOf(EINVAL);
        return;
    }
    fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        openError = reasonOf(errno);
}

FileFolder::~FileFolder()
{
    if (fd >= 0)
        ::close(fd);
}

FileFolder::Made FileFolder::create(const QByteArray& name, const QByteArray& bytes, std::string& reason)
{
    if (fd < 0) {
        reason = openError;
        return Made::failed;
    }
    const std::optional<QByteArray> temporary = writeAside(fd, name, bytes, 0666, reason);
    if (!temporary)
        return Made::failed;
    // A hard link takes the name only if nothing has it, and never follows what has it. A
    // filesystem without hard links (FAT, some network shares) gets a rename that refuses to
    // replace, which does the same.
    int error = ::linkat(fd, temporary->constData(), fd, name.constData(), 0) == 0 ? 0 : errno;
    if (error == EPERM || error == EOPNOTSUPP || error == EMLINK)
        error = ::renameat2(fd, temporary->constData(), fd, name.constData(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    ::unlinkat(fd, temporary->constData(), 0);  // gone already after a rename
    if (error == 0) {
        ::fsync(fd);  // the name itself on disk
        return Made::file;
    }
    if (error == EEXIST)
        return Made::nameTaken;
    reason = reasonOf(error);
    return Made::failed;
}

bool FileFolder::replace(const QByteArray& name, const QByteArray& bytes, std::string& reason)
{
    if (fd < 0) {
        reason = openError;
        return false;
    }
    // The new file keeps the old one's permissions.
    struct stat old {};
    const mode_t mode = ::fstatat(fd, name.constData(), &old, 0) == 0 ? (old.st_mode & 07777) : 0666;
    const std::optional<QByteArray> temporary = writeAside(fd, name, bytes, mode, reason);
    if (!temporary)
        return false;
    if (mode != 0666)
        ::fchmodat(fd, temporary->constData(), mode, 0);  // the creation mode went through the umask
    if (::renameat(fd, temporary->constData(), fd, name.constData()) != 0) {
        reason = reasonOf(errno);
        ::unlinkat(fd, temporary->constData(), 0);
        return false;
    }
    ::fsync(fd);
    return true;
}

void FileFolder::remove(const QByteArray& name)
{
    if (fd >= 0)
        ::unlinkat(fd, name.constData(), 0);
}

std::optional<std::string> replaceFile(const QByteArray& path, const QByteArray& bytes)
{
    const qsizetype slash = path.lastIndexOf('/');
    FileFolder folder(slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash));
    std::string reason;
    if (path.isEmpty() || !folder.replace(path.mid(slash + 1), bytes, reason))
        return reason.empty() ? reasonOf(EINVAL) : reason;
    return std::nullopt;
}

}  // namespace platform
