#include "platform/media/FileRewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace platform {
namespace {

std::string systemReason(int error)
{
    return std::strerror(error);
}

struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The copy being tagged: removed again unless it took the file's name.
class Copy {
public:
    ~Copy()
    {
        if (fd >= 0)
            ::close(fd);
        if (!path.empty())
            ::unlink(path.c_str());
    }
    // Makes a new hidden file beside `name` in `folder`, under a name no one else has.
    bool make(const std::string& folder, const std::string& name, std::string& why)
    {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
            const std::string candidate = folder + "/." + name.substr(0, 200) + ".sonvale-" + suffix;
            fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                path = candidate;
                return true;
            }
            if (errno != EEXIST) {
                why = "could not make a copy beside it: " + systemReason(errno);
                return false;
            }
        }
        why = "could not make a copy beside it: every name tried is taken";
        return false;
    }
    bool fill(int from, off_t size, off_t room, std::string& why)
    {
        // The room is claimed before the first byte, so that a disk too full for the whole copy
        // says so now rather than in the change's writes (TagLib's do not report a failure).
        if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size + room) != 0 && errno == ENOSPC) {
            why = "its disk has no room for a tagged copy: " + systemReason(errno);
            return false;
        }
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const ssize_t got = ::read(from, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                why = "could not read it: " + systemReason(errno);
                return false;
            }
            if (got == 0)
                return true;
            for (ssize_t written = 0; written < got;) {
                const ssize_t put = ::write(fd, buffer.data() + written, static_cast<size_t>(got - written));
                if (put < 0 && errno == EINTR)
                    continue;
                if (put < 0) {
                    why = "could not copy it: " + systemReason(errno);
                    return false;
                }
                written += put;
            }
        }
    }
    int fd = -1;
    std::string path;
};

FileState stateOf(const struct stat& status)
{
    return {true, status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

}  // namespace

FileState FileState::of(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return {};
    return stateOf(status);
}

bool FileState::operator==(const FileState& other) const
{
    auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    return known && other.known && device == other.device && inode == other.inode && size == other.size &&
           same(modified, other.modified) && same(changed, other.changed);
}

std::optional<std::string> rewriteThroughCopy(const std::string& path, const FileState& measured, off_t room,
                                              bool keepTime,
                                              const std::function<std::optional<std::string>(const std::string& copy)>& change)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return "could not find it: " + systemReason(errno);
    const std::string real = resolved.get();
    const size_t slash = real.rfind('/');
    const std::string folder = slash == 0 ? "/" : real.substr(0, slash);
    const std::string name = real.substr(slash + 1);

    const Descriptor original{::open(real.c_str(), O_RDONLY | O_CLOEXEC)};
    if (original.fd < 0)
        return "could not read it: " + systemReason(errno);
    struct stat status {};
    if (::fstat(original.fd, &status) != 0)
        return "could not look at it: " + systemReason(errno);
    if (!S_ISREG(status.st_mode))
        return std::string("it is not a regular file");
    if (!(stateOf(status) == measured))
        return std::string("it changed while it was measured (it is another file now, or was written to)");
    if ((status.st_mode & 0222) == 0)
        return std::string("it is read-only (its mode gives no one write permission)");
    struct stat folderStatus {};
    if (::stat(folder.c_str(), &folderStatus) != 0)
        return "could not look at its folder: " + systemReason(errno);
    if ((folderStatus.st_mode & 0222) == 0)
        return std::string("its folder is read-only (its mode gives no one write permission)");
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) == 0 &&
        static_cast<double>(disk.f_bavail) * static_cast<double>(disk.f_frsize) <
            static_cast<double>(status.st_size + room))
        return std::string("its disk has no room for a tagged copy of it");

    std::string why;
    Copy copy;
    if (!copy.make(folder, name, why) || !copy.fill(original.fd, status.st_size, room, why))
        return why;
    if (::fsync(copy.fd) != 0)
        return "could not write its copy: " + systemReason(errno);
    if (std::optional<std::string> failed = change(copy.path))
        return failed;
    if (::fsync(copy.fd) != 0)
        return "could not write its copy: " + systemReason(errno);
    // The owner first: changing it clears the set-user-ID bits that the mode then restores.
    // Only root may give a file away; anyone else's copy is theirs, as the file was.
    if (::fchown(copy.fd, status.st_uid, status.st_gid) != 0 && errno != EPERM)
        return "could not give its copy the file's owner: " + systemReason(errno);
    if (::fchmod(copy.fd, status.st_mode & 07777) != 0)
        return "could not give its copy the file's mode: " + systemReason(errno);
    if (keepTime) {
        const timespec times[2] = {status.st_atim, status.st_mtim};
        if (::futimens(copy.fd, times) != 0)
            return "could not keep its modification time: " + systemReason(errno);
    }
    if (!(FileState::of(real) == measured))
        return std::string("it changed while it was tagged (it is another file now, or was written to)");
    if (::rename(copy.path.c_str(), real.c_str()) != 0)
        return "could not put the tagged copy in its place: " + systemReason(errno);
    copy.path.clear();  // it is the file now
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);  // the new name lasts a power cut
        ::close(dir);
    }
    return std::nullopt;
}

}  // namespace platform
