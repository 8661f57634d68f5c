#include "serial/terminals_posix.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

TerminalFacts ReadTerminalFacts()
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
