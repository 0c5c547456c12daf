#include "support/SmallDisk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

SmallDisk::SmallDisk(const char* size)
{
    const QByteArray path = QFile::encodeName(folder.path());
    const QByteArray options = QByteArray("size=") + size + ",mode=0755";
    if (::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0)
        isMounted = true;
    else
        problem = QString("cannot mount a small tmpfs here (%1); run as root, as under CI").arg(std::strerror(errno));
}

SmallDisk::~SmallDisk()
{
    if (isMounted)
        ::umount2(QFile::encodeName(folder.path()).constData(), MNT_DETACH);
}

void SmallDisk::fill(qint64 keep)
{
    const QByteArray filler = QFile::encodeName(folder.path() + "/filler");
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    std::vector<char> block(4096, 'x');
    for (;;) {
        struct statvfs space {};
        if (::fstatvfs(fd, &space) != 0)
            break;
        const qint64 free = static_cast<qint64>(space.f_bavail) * static_cast<qint64>(space.f_frsize);
        if (free <= keep)
            break;
        const size_t chunk = static_cast<size_t>(std::min<qint64>(static_cast<qint64>(block.size()), free - keep));
        if (::write(fd, block.data(), chunk) <= 0)
            break;
    }
    ::close(fd);
}

void SmallDisk::makeRoom()
{
    QFile::remove(folder.path() + "/filler");
}
