/*
 * Turns a device number into a sysfs path, where the target of the driver link gives the driver's
 * name, which in turn selects the HandOver, and latency_timer gives the reporting period.
 */
#include "serial/portdriver_posix.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
// Unix98 pseudo-terminal slaves: majors 136 to 143 (the kernel's list of
// device numbers). They have no device in sysfs.
bool isPseudoTerminal(dev_t device)
{
    return major(device) >= 136 && major(device) <= 143;
}

std::string sysfsDevice(dev_t device)
{
    // Major 188, minor 0 gives "/sys/dev/char/188:0/device/"; callers append a file name straight
    // after the final slash.
    return "/sys/dev/char/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)) + "/device/";
}
} // namespace

std::string PortDriverName(dev_t device)
{
    if (isPseudoTerminal(device))
        return "pty";
    char target[PATH_MAX];
    const ssize_t n = ::readlink((sysfsDevice(device) + "driver").c_str(), target, sizeof target - 1);
    if (n <= 0)
        return {};
    // readlink() adds no terminating zero, so the length comes from n.
    const std::string link(target, size_t(n));
    return link.substr(link.rfind('/') + 1);
}

HandOver HandOverOf(dev_t device)
{
    return HandOverFor(PortDriverName(device));
}

std::optional<int> ReportingPeriodMs(dev_t device)
{
    const int file = ::open((sysfsDevice(device) + "latency_timer").c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    char text[16] = {};
    const ssize_t n = ::read(file, text, sizeof text - 1);
    ::close(file);
    // atoi() would turn text without a leading digit into 0, a false period.
    if (n <= 0 || text[0] < '0' || text[0] > '9')
        return std::nullopt;
    return std::atoi(text);
}
