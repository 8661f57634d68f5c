#include "serial/portlock_posix.h"

#include "serial/port.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
pid_t pidIn(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    const size_t start = at;
    long long pid = 0;
    while (at < text.size() && at - start < 10 && text[at] >= '0' && text[at] <= '9')
        pid = pid * 10 + (text[at++] - '0');
    if (at == start || (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))))
        return 0;
    return pid <= INT_MAX ? pid_t(pid) : 0;
}

// "held by minicom, PID 1234", or the plain words when the process's name
// cannot be read.
std::string heldBy(pid_t pid)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/comm", int(pid));
    char name[64] = {};
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    ssize_t n = -1;
    if (fd >= 0) {
        n = ::read(fd, name, sizeof name - 1);
        ::close(fd);
    }
    if (n <= 0)
        return std::string(HeldByAnotherText);
    std::string comm(name, size_t(n));
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\r'))
        comm.pop_back();
    return "held by " + comm + ", PID " + std::to_string(pid);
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
int removeStale(int fd, const std::string &path)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno;
    struct stat atName, opened;
    if (::lstat(path.c_str(), &atName) != 0 || ::fstat(fd, &opened) != 0 || !sameFile(atName, opened))
        return 0;
    return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

void pause1ms()
{
    const timespec step{0, 1000000};
    ::nanosleep(&step, nullptr);
}
} // namespace

std::string LockFileName(const std::string &resolvedDevice)
{
    // Below /dev the whole remaining path counts, so /dev/pts/0 and a
    // /dev/0 never share a lock. Elsewhere (a test's or a user's own
    // device node) only the file name is left to go by.
    constexpr std::string_view Dev = "/dev/";
    std::string name;
    if (resolvedDevice.starts_with(Dev))
        name = resolvedDevice.substr(Dev.size());
    else
        name = resolvedDevice.substr(resolvedDevice.rfind('/') + 1);
    std::replace(name.begin(), name.end(), '/', '_');
    return "LCK.." + name;
}

PortLock::~PortLock()
{
    release();
}

PortLock::Result PortLock::acquire(const std::string &resolvedDevice, const std::string &folder)
{
    release();
    const std::string path = folder + "/" + LockFileName(resolvedDevice);

    for (int round = 0; round < Rounds; ++round) {
        int stale = -1;
        std::string problem;
        switch (inspect(path, stale, problem)) {
        case Found::Held:
            return {Outcome::Held, problem.empty() ? std::string(HeldByAnotherText) : problem};
        case Found::Stale: {
            const int error = removeStale(stale, path);
            ::close(stale);
            if (error == EWOULDBLOCK)
                pause1ms();
            else if (error != 0)
                return {Outcome::Unusable, {}}; // its owner is gone, so the port is free
            continue;
        }
        case Found::Nothing:
            break;
        }

        const int error = create(folder, path);
        if (error == 0)
            return {};
        if (error != EEXIST)
            return {Outcome::Unusable, {}};
        // Another sender was quicker; its lock is looked at in the next round.
    }
    return {Outcome::Held, std::string(HeldByAnotherText)};
}

PortLock::Found PortLock::inspect(const std::string &path, int &fd, std::string &problem) const
{
    // O_NONBLOCK: a FIFO put in the lock's place must not hold the download.
    const int opened = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0) {
        // Nothing there, or a folder we cannot use (then the creation fails
        // the same way and the device's flock() stands in).
        const int error = errno;
        struct stat info;
        if (error == ENOENT || ::lstat(path.c_str(), &info) != 0)
            return Found::Nothing;
        problem = "lock file " + path + ": " + SystemErrorText(error);
        return Found::Held;
    }
    struct stat info;
    if (::fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(opened);
        problem = "lock file " + path + " is not a regular file";
        return Found::Held;
    }

    char text[64];
    ssize_t n;
    do
        n = ::pread(opened, text, sizeof text, 0);
    while (n < 0 && errno == EINTR);
    const pid_t pid = n > 0 ? pidIn(std::string_view(text, size_t(n))) : 0;

    bool held;
    if (pid > 0)
        held = pid != ::getpid() && isAlive(pid);
    else
        held = ::time(nullptr) - info.st_mtime < UnwrittenGraceSeconds;
    if (held) {
        ::close(opened);
        if (pid > 0)
            problem = heldBy(pid);
        return Found::Held;
    }
    fd = opened;
    return Found::Stale;
}

int PortLock::create(const std::string &folder, const std::string &path)
{
    std::string temporary = folder + "/LTMP.XXXXXX";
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
    else if (::link(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    ::unlink(temporary.c_str());
    if (error != 0) {
        ::close(fd);
        return error;
    }
    m_fileFd = fd;
    m_path = path;
    return 0;
}

void PortLock::release()
{
    if (m_fileFd >= 0) {
        // Only our own file goes: had someone taken ours for stale and put
        // theirs in its place, theirs stays.
        struct stat atName, ours;
        if (::lstat(m_path.c_str(), &atName) == 0 && ::fstat(m_fileFd, &ours) == 0 && sameFile(atName, ours))
            ::unlink(m_path.c_str());
        ::close(m_fileFd);
        m_fileFd = -1;
    }
    m_path.clear();
}
