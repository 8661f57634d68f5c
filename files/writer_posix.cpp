// The writer's POSIX backend. The path is walked on descriptors (every
// link met, a folder's too, checked where it stands: files/walk_posix.h),
// and the new file is made, written and renamed through the descriptor of
// the folder the walk ends in. So a link put in the name's place while we
// work is replaced, never written through, and nothing is written outside
// the folders the walk allowed.

#include "files/backend.h"
#include "files/walk_posix.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tunefile_detail {

namespace {

// Root may write a file without write permission, and a rename would
// replace it anyway, so a read-only file is refused by its permission bits
// as well as by the system. Only a plain file is replaced: a rename would
// put a file in the place of a device or a pipe.
bool mayReplace(const WalkedPath &target)
{
    const struct stat &st = *target.found;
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

    // Synced, closed and renamed to `name`: over what is there, or, unless
    // `replace`, never; false then when the name was taken meanwhile.
    bool commit(const std::string &name, bool replace)
    {
        if (::fsync(m_file.get()) != 0 || !m_file.reset())
            throw writeError();
        if (replace) {
            if (::renameat(m_folder, m_name.c_str(), m_folder, name.c_str()) != 0)
                throw writeError();
        } else if (::renameat2(m_folder, m_name.c_str(), m_folder, name.c_str(), RENAME_NOREPLACE) != 0) {
            // A file system without RENAME_NOREPLACE still refuses a link over a name.
            if (errno != EINVAL || ::linkat(m_folder, m_name.c_str(), m_folder, name.c_str(), 0) != 0) {
                if (errno == EEXIST)
                    return false;
                throw writeError();
            }
            ::unlinkat(m_folder, m_name.c_str(), 0);
        }
        m_name.clear();
        return true;
    }

private:
    int m_folder;
    Descriptor m_file;
    std::string m_name;
};

} // namespace

bool writeFile(const std::string &path, const std::function<void(const TextWriter &)> &produce, bool replace)
{
    // A new file takes no name that is there, not even a link's.
    const std::optional<WalkedPath> target = WalkPath(path, replace);
    if (target && target->found && !replace)
        return false;
    if (!target || (target->found && !mayReplace(*target)))
        throw createError(path);

    NewFile file(target->folder.get());
    if (!file.isOpen())
        throw createError(path);
    if (target->found) {
        // The replacement keeps the owner, where allowed, and the permission
        // bits of the file it replaces; not the set-user-ID, set-group-ID and
        // sticky bits, which have no business on a tune. A file system
        // without either keeps what it has.
        const struct stat &old = *target->found;
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            [[maybe_unused]] const int ignored = ::fchown(file.fd(), old.st_uid, old.st_gid);
        }
        [[maybe_unused]] const int ignored = ::fchmod(file.fd(), old.st_mode & 0777);
    }
    produce([&file](std::string_view piece) { file.write(piece); });
    if (!file.commit(target->name, replace))
        return false;
    // The rename itself on disk; a file system that cannot sync a folder
    // (or a folder we may not read) has done what it can.
    const Descriptor synced(::openat(target->folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (synced.get() >= 0)
        ::fsync(synced.get());
    return true;
}

std::ptrdiff_t targetNames(const std::string &path)
{
    const std::optional<WalkedPath> target = WalkPath(path);
    if (!target || !target->found || !S_ISREG(target->found->st_mode))
        return 0;
    return std::ptrdiff_t(target->found->st_nlink);
}

} // namespace tunefile_detail
