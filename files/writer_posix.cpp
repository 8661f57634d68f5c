// The writer's POSIX backend. Everything after the first folder is looked up
// through descriptors: the chain of links at the name is followed one link
// at a time with fstatat and readlinkat, each checked against the folder it
// stands in, and the new file is made, written and renamed through the
// descriptor of the folder the chain ends in. So a link put in the name's
// place while we work is replaced, never written through, and nothing is
// written outside the folders the chain allowed.

#include "files/backend.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tunefile_detail {

namespace {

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

// The folder and the last component of a path, as the kernel would split it.
std::pair<std::string, std::string> splitPath(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// A folder, opened for reading so that it can be synced; one we may search
// but not read is still good for the lookups.
Descriptor openFolder(int at, const std::string &folder)
{
    Descriptor fd(::openat(at, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 && errno == EACCES)
        fd = Descriptor(::openat(at, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return fd;
}

// Where a save lands: a folder, the name in it, and what is there now.
struct Target {
    Descriptor folder;
    std::string name;
    std::optional<struct stat> old;
};

// The end of the chain of links at path. Each link is followed only where
// the kernel's protected_symlinks rule lets us follow it, whether or not
// that rule is switched on here: in a folder that is sticky and
// world-writable (/tmp), only a link of our own or of the folder's owner.
// Else another user's link planted there would turn our save (root's, say)
// into a write over any file we may write. Links among the folders a link
// names are the kernel's to follow, by its own rules. Nothing when a link
// may not be followed, cannot be read, or the chain runs too long.
std::optional<Target> resolveTarget(const std::string &path)
{
    constexpr int MostLinks = 40; // the kernel's own limit
    auto [folderPath, name] = splitPath(path);
    Descriptor folder = openFolder(AT_FDCWD, folderPath);
    if (folder.get() < 0)
        return std::nullopt;
    for (int links = 0;; ++links) {
        if (name.empty() || name == "." || name == "..")
            return std::nullopt;
        struct stat st;
        if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return std::nullopt;
            return Target{std::move(folder), std::move(name), std::nullopt};
        }
        if (!S_ISLNK(st.st_mode))
            return Target{std::move(folder), std::move(name), st};
        struct stat in;
        if (links == MostLinks || ::fstat(folder.get(), &in) != 0)
            return std::nullopt;
        const bool shared = (in.st_mode & S_ISVTX) && (in.st_mode & S_IWOTH);
        if (shared && st.st_uid != ::geteuid() && st.st_uid != in.st_uid)
            return std::nullopt;
        char target[PATH_MAX];
        const ssize_t size = ::readlinkat(folder.get(), name.c_str(), target, sizeof target);
        if (size <= 0 || size == ssize_t(sizeof target))
            return std::nullopt;
        auto [targetFolder, targetName] = splitPath(std::string(target, size_t(size)));
        Descriptor next = openFolder(folder.get(), targetFolder);
        if (next.get() < 0)
            return std::nullopt;
        folder = std::move(next);
        name = std::move(targetName);
    }
}

// Root may write a file without write permission, and a rename would
// replace it anyway, so a read-only file is refused by its permission bits
// as well as by the system. Only a plain file is replaced: a rename would
// put a file in the place of a device or a pipe.
bool mayReplace(const Target &target)
{
    const struct stat &st = *target.old;
    return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0
        && ::faccessat(target.folder.get(), target.name.c_str(), W_OK, 0) == 0;
}

// Our new file in the target's folder, removed again unless it was put in
// the target's place.
class NewFile {
public:
    explicit NewFile(int folder) : m_folder(folder)
    {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, ".tunvale-%08x.tmp", unsigned(random()));
            m_file = Descriptor(::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (m_file.get() >= 0) {
                m_name = name;
                return;
            }
            if (errno != EEXIST)
                return;
        }
    }
    ~NewFile()
    {
        m_file.reset();
        if (!m_name.empty())
            ::unlinkat(m_folder, m_name.c_str(), 0);
    }
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    bool isOpen() const { return m_file.get() >= 0; }
    int fd() const { return m_file.get(); }

    void write(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = ::write(m_file.get(), bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw writeError();
            bytes.remove_prefix(size_t(n));
        }
    }

    // Synced, closed and renamed over `name`.
    void commit(const std::string &name)
    {
        if (::fsync(m_file.get()) != 0 || !m_file.reset())
            throw writeError();
        if (::renameat(m_folder, m_name.c_str(), m_folder, name.c_str()) != 0)
            throw writeError();
        m_name.clear();
    }

private:
    int m_folder;
    Descriptor m_file;
    std::string m_name;
};

} // namespace

void replaceFile(const std::string &path, const std::function<void(const TextWriter &)> &produce)
{
    const std::optional<Target> target = resolveTarget(path);
    if (!target || (target->old && !mayReplace(*target)))
        throw createError(path);

    NewFile file(target->folder.get());
    if (!file.isOpen())
        throw createError(path);
    if (target->old) {
        // The replacement keeps the owner, where allowed, and the permission
        // bits of the file it replaces; not the set-user-ID, set-group-ID and
        // sticky bits, which have no business on a tune. A file system
        // without either keeps what it has.
        const struct stat &old = *target->old;
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            [[maybe_unused]] const int ignored = ::fchown(file.fd(), old.st_uid, old.st_gid);
        }
        [[maybe_unused]] const int ignored = ::fchmod(file.fd(), old.st_mode & 0777);
    }
    produce([&file](std::string_view piece) { file.write(piece); });
    file.commit(target->name);
    // The rename itself on disk; a file system that cannot sync a folder
    // (or a folder we may not read) has done what it can.
    ::fsync(target->folder.get());
}

std::ptrdiff_t targetNames(const std::string &path)
{
    const std::optional<Target> target = resolveTarget(path);
    if (!target || !target->old || !S_ISREG(target->old->st_mode))
        return 0;
    return std::ptrdiff_t(target->old->st_nlink);
}

} // namespace tunefile_detail
