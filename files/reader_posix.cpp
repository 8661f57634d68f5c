// The reader's POSIX backend: open with the checks, and read the whole file.

#include "files/backend.h"
#include "files/walk_posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace tunefile_detail {

namespace {

// A small file of the system's, such as /proc/meminfo, read whole.
std::string readSystemFile(const char *path)
{
    char text[4096];
    const Descriptor file(::open(path, O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return {};
    const ssize_t n = ::read(file.get(), text, sizeof text - 1);
    return n > 0 ? std::string(text, size_t(n)) : std::string();
}

} // namespace

std::int64_t availableMemory()
{
    // What the system has available (MemAvailable counts the caches it can
    // give back), or the room an address-space limit leaves when less.
    std::int64_t available = -1;
    const std::string meminfo = readSystemFile("/proc/meminfo");
    if (const size_t at = meminfo.find("MemAvailable:"); at != std::string::npos)
        available = std::strtoll(meminfo.c_str() + at + 13, nullptr, 10) * 1024;
    if (available < 0) {
        struct sysinfo info {};
        if (::sysinfo(&info) == 0)
            available = std::int64_t(info.freeram + info.bufferram) * std::int64_t(info.mem_unit);
    }
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        // The address space in use: the first figure of statm, in pages.
        const std::int64_t used = std::strtoll(readSystemFile("/proc/self/statm").c_str(), nullptr, 10)
            * std::int64_t(::sysconf(_SC_PAGESIZE));
        const std::int64_t room = std::max<std::int64_t>(0, std::int64_t(limit.rlim_cur) - used);
        available = available < 0 ? room : std::min(available, room);
    }
    return available;
}

std::string readWholeFile(const std::string &path)
{
    // What the name stands for is looked at without opening it, so a pipe
    // or a device is never opened; only a plain file has an end to read to.
    // The walk refuses what the writer refuses: another user's link in a
    // sticky, world-writable folder would lead the read elsewhere.
    const std::optional<WalkedPath> named = WalkPath(path);
    if (!named || !named->found || !S_ISREG(named->found->st_mode))
        throw openError(path);
    // Then it is opened without waiting or following a link, and what is
    // open is checked again: the name may have been given to a pipe or a
    // link in between.
    const Descriptor file(
        ::openat(named->folder.get(), named->name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened;
    if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        throw openError(path);
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);

    // A file that reports its size is read to that size, and one that holds
    // less is a read error; one that reports none, as those of /proc do, is
    // read to its end.
    constexpr size_t MostPerRead = size_t(1) << 30;
    const bool sized = opened.st_size > 0;
    std::string text;
    if (sized) {
        // More than any string holds; the size of a corrupt file, say.
        if (std::uint64_t(opened.st_size) >= std::uint64_t(std::numeric_limits<std::ptrdiff_t>::max() / 2))
            throw outOfMemory();
        requireMemory(std::int64_t(opened.st_size));
        text.resize(size_t(opened.st_size));
    }
    size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (sized)
                break;
            const size_t grown = std::max<size_t>(64 * 1024, text.size() * 2);
            requireMemory(std::int64_t(grown - text.size()));
            text.resize(grown);
        }
        const ssize_t n = ::read(file.get(), text.data() + got, std::min(text.size() - got, MostPerRead));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n == 0 && sized))
            throw readError();
        if (n == 0)
            break;
        got += size_t(n);
    }
    text.resize(got);
    return text;
}

} // namespace tunefile_detail
