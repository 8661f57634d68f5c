#include "tools/device.h"

#include "serial/usbadapters.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

Device::~Device()
{
    removeLink();
    if (!m_announcement.isEmpty()) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(m_announcement.constData(), target, sizeof target);
        if (n >= 0 && QByteArray(target, n) == m_port)
            ::unlink(m_announcement.constData());
    }
    if (m_out >= 0)
        ::close(m_out);
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

bool Device::open(QString &error)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        error = QStringLiteral("cannot create a pseudo-terminal: %1").arg(SystemReason(errno));
        return false;
    }
    const char *name = ::ptsname(m_master);
    if (!name) {
        error = QStringLiteral("cannot name the pseudo-terminal: %1").arg(SystemReason(errno));
        return false;
    }
    m_port = name;
    // Held for the whole run: the sender opens and closes the port for
    // every byte, and the last close of the port side would hang the
    // line up and lose what is still queued.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        error = QStringLiteral("cannot open %1: %2").arg(QString::fromLocal8Bit(name), SystemReason(errno));
        return false;
    }
    const int flags = ::fcntl(m_master, F_GETFL);
    if (flags < 0 || ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = QStringLiteral("cannot set up the pseudo-terminal: %1").arg(SystemReason(errno));
        return false;
    }
    return true;
}

bool Device::makeLink(const QByteArray &path, QString &error)
{
    struct stat st{};
    if (::lstat(path.constData(), &st) == 0) {
        // A link left by a run that was killed is ours to replace; anything else is not.
        if (!S_ISLNK(st.st_mode)) {
            error = QStringLiteral("cannot make the link %1: it exists and is not a symbolic link")
                        .arg(QString::fromLocal8Bit(path));
            return false;
        }
        ::unlink(path.constData());
    }
    if (::symlink(m_port.constData(), path.constData()) != 0) {
        error = QStringLiteral("cannot make the link %1: %2").arg(QString::fromLocal8Bit(path), SystemReason(errno));
        return false;
    }
    m_link = path;
    return true;
}

void Device::announce()
{
    const std::string folder = VirtualDeviceFolder();
    if (folder.empty() || m_port.isEmpty())
        return;
    // The user's own runtime folder: only the user reads it.
    ::mkdir(folder.c_str(), 0700);
    // The same name on every run, so that a port chosen as "Virtual tone
    // device" still leads to the device after it is started again. The first
    // name that is free or left by a device that is gone (its link points at
    // no terminal) is taken; a second device running at once gets "-2".
    for (int n = 1; n <= 99; ++n) {
        QByteArray link = QByteArray::fromStdString(folder) + "/virtual-device";
        if (n > 1)
            link += "-" + QByteArray::number(n);
        struct stat st{};
        if (::lstat(link.constData(), &st) == 0) {
            struct stat target{};
            if (!S_ISLNK(st.st_mode) || (::stat(link.constData(), &target) == 0 && S_ISCHR(target.st_mode)))
                continue;
            ::unlink(link.constData());
        }
        if (::symlink(m_port.constData(), link.constData()) == 0) {
            m_announcement = link;
            return;
        }
    }
}

Device::OutOpen Device::openOut(const QByteArray &path, QString &error)
{
    // Non-blocking, so a pipe with no reader is told at once (ENXIO) instead
    // of holding the open, and a reader that stalls later makes a write wait
    // in poll, where a stop ends it.
    m_out = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    if (m_out < 0) {
        const int reason = errno;
        struct stat st{};
        if (reason == ENXIO && ::stat(path.constData(), &st) == 0 && S_ISFIFO(st.st_mode))
            return OutOpen::NoReader;
        error = QStringLiteral("cannot open %1: %2").arg(QString::fromLocal8Bit(path), SystemReason(reason));
        return OutOpen::Failed;
    }
    struct stat st{};
    m_outIsFile = ::fstat(m_out, &st) == 0 && S_ISREG(st.st_mode);
    m_outPath = path;
    return OutOpen::Opened;
}

WriteResult Device::appendOut(const QByteArray &frame, QString &error)
{
    if (m_out < 0)
        return WriteResult::Done;
    // Once a frame is given up, so are the rest: a later one after a gap would mislead.
    if (m_outGaveUp) {
        error = QStringLiteral("frames were not written to %1 after the stop").arg(QString::fromLocal8Bit(m_outPath));
        return WriteResult::Stopped;
    }
    struct stat before{};
    const bool sized = m_outIsFile && ::fstat(m_out, &before) == 0;
    qsizetype written = 0;
    const WriteResult result = WriteAll(m_out, frame, &written);
    if (result == WriteResult::Done)
        return result;
    const int reason = errno;
    QString left;
    if (written > 0) {
        // Cut back only when the file ends with this frame's part: nothing
        // anyone else appended meanwhile is taken with it.
        struct stat after{};
        const bool cut = sized && ::fstat(m_out, &after) == 0 && after.st_size == before.st_size + written
                      && ::ftruncate(m_out, before.st_size) == 0;
        if (!cut)
            left = QStringLiteral(" (%1 bytes of the frame stay in it)").arg(written);
    }
    if (result == WriteResult::Failed) {
        error = QStringLiteral("cannot write to %1: %2%3").arg(QString::fromLocal8Bit(m_outPath), SystemReason(reason), left);
    } else {
        m_outGaveUp = true;
        error = QStringLiteral("frames were not written to %1 after the stop%2").arg(QString::fromLocal8Bit(m_outPath), left);
    }
    return result;
}

void Device::removeLink()
{
    if (m_link.isEmpty())
        return;
    // Only while it is still ours: another run may have taken the name since.
    char target[PATH_MAX];
    const ssize_t n = ::readlink(m_link.constData(), target, sizeof target);
    if (n >= 0 && QByteArray(target, n) == m_port)
        ::unlink(m_link.constData());
    m_link.clear();
}
