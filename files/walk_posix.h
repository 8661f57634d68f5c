#pragma once

// Internal to files/ on POSIX: a path looked up one component at a time on
// folder descriptors, every link met on the way (the folders' as well as
// the last name's) read and checked where it stands. Not for use outside
// files/.

#include <optional>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace tunefile_detail {

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int get() const { return m_fd; }
    // Closes it; false when the close reported an error.
    bool reset()
    {
        const int fd = std::exchange(m_fd, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Where a path ends: the folder it ends in (an O_PATH descriptor), the last
// name in it, and what is there now.
struct WalkedPath {
    Descriptor folder;
    std::string name;
    std::optional<struct stat> found;
};

// The walk of path, as the kernel would resolve it, but each link followed
// only where the kernel's protected_symlinks rule lets it be followed,
// whether or not that rule is switched on here: in a folder that is sticky
// and world-writable (/tmp), only a link of our own or of the folder's
// owner. Nothing when a link may not be followed, a folder on the way is
// missing or may not be searched, the chain of links runs too long, or the
// path ends in no name ("/", "..", a slash). Unless followLast, a link at
// the last name is where the walk ends: `found` says it is a link.
std::optional<WalkedPath> WalkPath(const std::string &path, bool followLast = true);

} // namespace tunefile_detail
