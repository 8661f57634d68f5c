#include "serial/terminals_posix.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
std::string readSmallFile(const std::string &path)
{
    char text[1024];
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    return n > 0 ? std::string(text, size_t(n)) : std::string();
}

std::optional<dev_t> deviceNumber(const std::string &path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode))
        return std::nullopt;
    return info.st_rdev;
}

// tty0 stands for the virtual terminal in front; its own file names that one.
std::string frontTerminal(const std::string &name)
{
    if (name != "tty0")
        return name;
    std::string active = readSmallFile("/sys/class/tty/tty0/active");
    while (!active.empty() && (active.back() == '\n' || active.back() == ' '))
        active.pop_back();
    return active.empty() ? name : active;
}
} // namespace

TerminalFacts ReadConsoleFacts()
{
    TerminalFacts facts;
    // /dev/console itself, and each console the kernel writes to.
    for (const std::string &path : {std::string("/dev/console"), std::string("/dev/tty0")}) {
        if (const auto number = deviceNumber(path))
            facts.consoles.push_back(*number);
    }
    const std::string active = readSmallFile("/sys/class/tty/console/active");
    size_t at = 0;
    while (at < active.size()) {
        const size_t end = active.find_first_of(" \n", at);
        const std::string name = active.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? active.size() : end + 1;
        if (name.empty())
            continue;
        if (const auto number = deviceNumber("/dev/" + frontTerminal(name)))
            facts.consoles.push_back(*number);
    }
    return facts;
}

TerminalFacts ReadTerminalFacts()
{
    TerminalFacts facts = ReadConsoleFacts();
    // A session leader's controlling terminal is where someone works: field
    // 6 of /proc/PID/stat is the session, field 7 the terminal.
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return facts;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        const std::string stat = readSmallFile("/proc/" + std::string(entry->d_name) + "/stat");
        // The name in parentheses may hold anything; the fields follow its last ")".
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        long ppid = 0, pgrp = 0, session = 0, ttyNr = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld %ld %ld", &state, &ppid, &pgrp, &session, &ttyNr) != 5)
            continue;
        if (session == pid && ttyNr != 0) {
            // The kernel's encoding: major in bits 8 to 19, minor in bits 0 to 7 and 20 to 31.
            const unsigned long tty = static_cast<unsigned long>(ttyNr);
            facts.sessionTerminals.push_back(makedev((tty >> 8) & 0xfff, (tty & 0xff) | ((tty >> 12) & 0xfff00)));
        }
    }
    ::closedir(proc);
    return facts;
}

namespace {
enum ProbeAnswer { ProbeFree = 10, ProbeTaken, ProbeUnknown };

// Runs in the child, which shares the parent's memory while the parent
// waits: system calls only.
int probeSession(void *arg)
{
    const int fd = *static_cast<const int *>(arg);
    // Giving the terminal back hangs up the child's own group; the parent's
    // handler must not run here.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    if (::sigaction(SIGHUP, &ignore, nullptr) != 0 || ::setsid() < 0)
        return ProbeUnknown;
    // 0: never take it from a session that has it, even as root.
    if (::ioctl(fd, TIOCSCTTY, 0) != 0)
        return errno == EPERM ? ProbeTaken : ProbeUnknown;
    ::ioctl(fd, TIOCNOTTY);
    return ProbeFree;
}
} // namespace

std::optional<bool> HasSession(int fd)
{
    // The parent waits until the child is gone (CLONE_VFORK), so the child
    // may run on this array; no SIGCHLD, so no handler of the program's
    // reaps it. The child opens, closes and moves nothing, so it shares the
    // descriptor table and the folders rather than copying them, which
    // halves its cost; its signal handlers stay its own, as it changes one.
    alignas(64) unsigned char stack[16 * 1024];
    int probed = fd;
    // The child runs on this CPU, which the parent leaves to it while it
    // waits, so a busy machine does not keep it waiting for another.
    cpu_set_t allowed, here;
    const int cpu = ::sched_getcpu();
    const bool pinned = cpu >= 0 && ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && [&] {
        CPU_ZERO(&here);
        CPU_SET(cpu, &here);
        return ::sched_setaffinity(0, sizeof here, &here) == 0;
    }();
    const pid_t child =
        ::clone(probeSession, stack + sizeof stack, CLONE_VM | CLONE_VFORK | CLONE_FILES | CLONE_FS, &probed);
    if (pinned)
        ::sched_setaffinity(0, sizeof allowed, &allowed);
    if (child < 0)
        return std::nullopt;
    int status = 0;
    pid_t waited;
    do
        waited = ::waitpid(child, &status, __WALL);
    while (waited < 0 && errno == EINTR);
    if (waited != child || !WIFEXITED(status))
        return std::nullopt;
    switch (WEXITSTATUS(status)) {
    case ProbeFree: return false;
    case ProbeTaken: return true;
    default: return std::nullopt;
    }
}

std::optional<std::string_view> ForbiddenTerminal(dev_t device, const TerminalFacts &facts)
{
    // /dev/tty is whatever terminal the caller has: always someone's session.
    if (device == makedev(5, 0))
        return SessionTerminalText;
    if (std::find(facts.consoles.begin(), facts.consoles.end(), device) != facts.consoles.end())
        return SystemConsoleText;
    if (std::find(facts.sessionTerminals.begin(), facts.sessionTerminals.end(), device) != facts.sessionTerminals.end())
        return SessionTerminalText;
    return std::nullopt;
}
