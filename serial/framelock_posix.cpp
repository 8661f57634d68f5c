#include "serial/framelock.h"

#include "serial/portdriver_posix.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
PortFailure failure(const std::string &device, std::string reason)
{
    return PortFailure{std::string(OpenFailedText), device, std::move(reason)};
}

// Whether this process has the group among its own.
bool inGroup(gid_t group)
{
    if (::getegid() == group)
        return true;
    std::vector<gid_t> groups(size_t(std::max(::getgroups(0, nullptr), 0)));
    const int count = ::getgroups(int(groups.size()), groups.data());
    groups.resize(size_t(std::max(count, 0)));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// A refused open says what to do about it where there is something to do:
// joining the port's group, when that group may read and write it and is
// not root's. Short, as it ends a status line.
std::string openReason(int error, const struct stat &device)
{
    std::string reason = SystemErrorText(error);
    const bool groupMayUse = (device.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    if ((error != EACCES && error != EPERM) || !groupMayUse || device.st_gid == 0 || inGroup(device.st_gid))
        return reason;
    const group *owner = ::getgrgid(device.st_gid);
    const std::string name = owner && owner->gr_name ? owner->gr_name : std::to_string(device.st_gid);
    return reason + "; join the group " + name + ": sudo usermod -aG " + name + " $USER, then log in again";
}
// A session's terminal, as the kernel tells it; where it cannot be asked,
// as the list of session leaders' terminals tells it.
bool isSessionTerminal(int fd, dev_t device)
{
    if (const std::optional<bool> kernel = HasSession(fd))
        return *kernel;
    return ForbiddenTerminal(device, ReadTerminalFacts()) == SessionTerminalText;
}
} // namespace

std::string ComPortLockDir()
{
    const char *named = std::getenv(LockDirVariable);
    return named && *named ? std::string(named) : std::string(DefaultLockDir);
}

PortResult FrameLock::acquire(const std::string &device)
{
    return acquire(device, ReadConsoleFacts());
}

PortResult FrameLock::acquire(const std::string &device, const TerminalFacts &facts)
{
    release();

    // Everything below looks at the device itself, whatever links lead to it.
    char resolved[PATH_MAX];
    if (!::realpath(device.c_str(), resolved))
        return failure(device, SystemErrorText(errno));
    struct stat info;
    if (::stat(resolved, &info) != 0)
        return failure(device, SystemErrorText(errno));
    if (!S_ISCHR(info.st_mode))
        return failure(device, std::string(NotASerialPortText));
    // Before anything is opened or set: these are never a tone device.
    if (const std::optional<std::string_view> forbidden = ForbiddenTerminal(info.st_rdev, facts))
        return failure(device, std::string(*forbidden));

    const PortLock::Result file = m_file.acquire(resolved, ComPortLockDir());
    if (file.outcome == PortLock::Outcome::Held)
        return failure(device, file.reason);
    // An unusable lock folder leaves the flock() below to keep others out.

    const int fd = ::open(resolved, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        m_file.release();
        return failure(device, openReason(error, info));
    }
    std::string refused;
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || opened.st_rdev != info.st_rdev)
        refused = NameLeadsElsewhereText;
    else if (!::isatty(fd))
        refused = NotASerialPortText;
    else if (isSessionTerminal(fd, info.st_rdev))
        refused = SessionTerminalText;
    else if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        refused = errno == EWOULDBLOCK ? std::string(HeldByAnotherText) : SystemErrorText(errno);
    if (!refused.empty()) {
        ::close(fd);
        m_file.release();
        return failure(device, refused);
    }
    m_held = HeldDevice{.handle = fd,
                        .fileSystem = opened.st_dev,
                        .inode = opened.st_ino,
                        .deviceNumber = opened.st_rdev,
                        .handOver = HandOverOf(opened.st_rdev),
                        .descriptors = ::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC)};
    return {};
}

void FrameLock::release()
{
    if (m_held.isHeld()) {
        if (m_held.descriptors >= 0)
            ::close(int(m_held.descriptors));
        ::close(int(m_held.handle));
        m_held = {};
    }
    m_file.release();
}
