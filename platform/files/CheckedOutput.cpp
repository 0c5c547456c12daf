#include "platform/files/CheckedOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

bool CheckedOutput::failed(int error)
{
    reason = std::strerror(error != 0 ? error : EIO);
    return false;
}

bool CheckedOutput::print(const QByteArray& bytes)
{
    if (!reason.empty())
        return false;
    const size_t size = static_cast<size_t>(bytes.size());
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size, stream) != size || std::fflush(stream) != 0)
        return failed(errno);
    return true;
}

bool CheckedOutput::finish()
{
    if (!reason.empty())
        return false;
    errno = 0;
    if (std::fflush(stream) != 0 || std::ferror(stream) != 0)
        return failed(errno);
    // No copy to close when standard output was closed to begin with: a command that printed
    // nothing has lost nothing.
    const int copy = ::fcntl(::fileno(stream), F_DUPFD_CLOEXEC, 0);
    if (copy >= 0 && ::close(copy) != 0 && errno != EINTR)
        return failed(errno);
    return true;
}

}  // namespace platform
