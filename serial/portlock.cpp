#include "serial/portlock.h"

#include <QChar>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {
// A lock file without a PID may be one that another program has created and
// not written yet; only after this long is it taken for debris.
constexpr time_t UnwrittenGraceSeconds = 5;
// Rounds of looking, removing and creating before a contested lock counts as
// held. Each round that meets another sender at work waits a millisecond.
constexpr int Rounds = 200;

// The PID at the start of a lock file: "%10d\n" as lockdev and we write it;
// minicom puts its name and the user's after it, QLockFile further lines.
pid_t pidIn(const QByteArray &text)
{
    qsizetype at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    const qsizetype start = at;
    qint64 pid = 0;
    while (at < text.size() && at - start < 10 && text[at] >= '0' && text[at] <= '9')
        pid = pid * 10 + (text[at++] - '0');
    if (at == start || (at < text.size() && !QChar::isSpace(uchar(text[at]))))
        return 0;
    return pid <= INT_MAX ? pid_t(pid) : 0;
}

bool isAlive(pid_t pid)
{
    // EPERM: it exists but belongs to another user.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Two senders may find the same stale lock. Only the one that gets its
// flock() and still finds it under its name removes it; the other starts over
// and then meets the new lock. 0 when the stale lock is gone, else errno.
int removeStale(int fd, const QByteArray &path)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno;
    struct stat atName, opened;
    if (::lstat(path.constData(), &atName) != 0 || ::fstat(fd, &opened) != 0 || !sameFile(atName, opened))
        return 0;
    return ::unlink(path.constData()) == 0 || errno == ENOENT ? 0 : errno;
}

void pause1ms()
{
    const timespec step{0, 1000000};
    ::nanosleep(&step, nullptr);
}
} // namespace

QByteArray LockFileName(const QByteArray &realPath)
{
    static const QByteArray Dev = "/dev/";
    QByteArray name;
    if (realPath.startsWith(Dev) && realPath.size() > Dev.size())
        name = realPath.mid(Dev.size()).replace('/', '_');
    else
        name = realPath.mid(realPath.lastIndexOf('/') + 1);
    return "LCK.." + name;
}

PortLock::~PortLock()
{
    release();
}

PortFailure PortLock::failure(const QString &reason) const
{
    return PortFailure{QString::fromLatin1(OpenFailedText), QString::fromLocal8Bit(m_device), reason};
}

PortResult PortLock::acquire(const QByteArray &device, const QByteArray &folder)
{
    release();
    m_device = device;

    char resolved[PATH_MAX];
    if (!::realpath(device.constData(), resolved))
        return failure(qt_error_string(errno));
    const QByteArray path = folder + '/' + LockFileName(resolved);

    for (int round = 0; round < Rounds; ++round) {
        int stale = -1;
        QString problem;
        switch (inspect(path, stale, problem)) {
        case Found::Held:
            return failure(problem.isEmpty() ? QString::fromLatin1(HeldByAnotherText) : problem);
        case Found::Stale: {
            const int error = removeStale(stale, path);
            ::close(stale);
            if (error == EWOULDBLOCK)
                pause1ms();
            else if (error != 0)
                return lockDevice(); // its owner is gone, so the port is free
            continue;
        }
        case Found::Nothing:
            break;
        }

        const int error = create(folder, path);
        if (error == 0)
            return {};
        if (error != EEXIST)
            return lockDevice();
        // Another sender was quicker; its lock is looked at in the next round.
    }
    return failure(QString::fromLatin1(HeldByAnotherText));
}

PortLock::Found PortLock::inspect(const QByteArray &path, int &fd, QString &problem) const
{
    // O_NONBLOCK: a FIFO put in the lock's place must not hold the download.
    const int opened = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0) {
        // Nothing there, or a folder we cannot use (then the creation fails
        // the same way and the device's flock() stands in).
        const int error = errno;
        struct stat info;
        if (error == ENOENT || ::lstat(path.constData(), &info) != 0)
            return Found::Nothing;
        problem = QStringLiteral("lock file %1: %2").arg(QString::fromLocal8Bit(path), qt_error_string(error));
        return Found::Held;
    }
    struct stat info;
    if (::fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(opened);
        problem = QStringLiteral("lock file %1 is not a regular file").arg(QString::fromLocal8Bit(path));
        return Found::Held;
    }

    char text[64];
    ssize_t n;
    do
        n = ::pread(opened, text, sizeof text, 0);
    while (n < 0 && errno == EINTR);
    const pid_t pid = n > 0 ? pidIn(QByteArray(text, n)) : 0;

    bool held;
    if (pid > 0)
        held = pid != ::getpid() && isAlive(pid);
    else
        held = ::time(nullptr) - info.st_mtime < UnwrittenGraceSeconds;
    if (held) {
        ::close(opened);
        return Found::Held;
    }
    fd = opened;
    return Found::Stale;
}

int PortLock::create(const QByteArray &folder, const QByteArray &path)
{
    QByteArray temporary = folder + "/LTMP.XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    // Locked before it has its name: a sender that wrongly takes it for stale
    // then cannot remove it (see removeStale).
    ::flock(fd, LOCK_EX | LOCK_NB);

    char text[16];
    const int size = std::snprintf(text, sizeof text, "%10d\n", int(::getpid()));
    int error = 0;
    // Others must read the PID whatever our umask.
    if (::fchmod(fd, 0644) != 0 || !writeAll(fd, text, size_t(size)))
        error = errno;
    else if (::link(temporary.constData(), path.constData()) != 0)
        error = errno;
    ::unlink(temporary.constData());
    if (error != 0) {
        ::close(fd);
        return error;
    }
    m_fileFd = fd;
    m_path = path;
    return 0;
}

PortResult PortLock::lockDevice()
{
    const int fd = ::open(m_device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failure(qt_error_string(errno));
    if (const std::optional<QString> refused = TakeDeviceFlock(fd)) {
        ::close(fd);
        return failure(*refused);
    }
    m_deviceFd = fd;
    return {};
}

void PortLock::release()
{
    if (m_fileFd >= 0) {
        // Only our own file goes: had someone taken ours for stale and put
        // theirs in its place, theirs stays.
        struct stat atName, ours;
        if (::lstat(m_path.constData(), &atName) == 0 && ::fstat(m_fileFd, &ours) == 0 && sameFile(atName, ours))
            ::unlink(m_path.constData());
        ::close(m_fileFd);
        m_fileFd = -1;
    }
    if (m_deviceFd >= 0) {
        ::close(m_deviceFd);
        m_deviceFd = -1;
    }
    m_path.clear();
}
