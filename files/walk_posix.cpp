// The walk is ours rather than the kernel's so that a link planted among
// the folders of a path by another user (root saving into /tmp/shared/d/x
// where d is that user's link) is refused even on a machine that runs with
// fs.protected_symlinks = 0. Each link is opened itself (O_PATH |
// O_NOFOLLOW), checked and read through that descriptor, so the link that
// was checked is the one that is followed; each folder is opened with
// O_NOFOLLOW, so a link swapped in after the look is refused, not followed.

#include "files/walk_posix.h"

#include <climits>
#include <vector>

#include <fcntl.h>

namespace tunefile_detail {

namespace {

constexpr int MostLinks = 40; // the kernel's own limit

// The names of path, last first, so the next one is at the back.
void pushComponents(std::vector<std::string> &rest, const std::string &path)
{
    size_t end = path.size();
    while (end > 0) {
        const size_t slash = path.rfind('/', end - 1);
        const size_t begin = slash == std::string::npos ? 0 : slash + 1;
        if (end > begin)
            rest.push_back(path.substr(begin, end - begin));
        if (slash == std::string::npos)
            break;
        end = slash;
    }
}

Descriptor openStart(const std::string &path)
{
    return Descriptor(::open(!path.empty() && path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Whether a link with this owner, standing in `folder`, may be followed.
bool mayFollow(int folder, const struct stat &link)
{
    struct stat in;
    if (::fstat(folder, &in) != 0)
        return false;
    const bool shared = (in.st_mode & S_ISVTX) && (in.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == in.st_uid;
}

} // namespace

std::optional<WalkedPath> WalkPath(const std::string &path, bool followLast)
{
    // A name must follow the last slash: "x/" and "" name no file.
    if (path.empty() || path.back() == '/')
        return std::nullopt;
    Descriptor folder = openStart(path);
    std::vector<std::string> rest;
    pushComponents(rest, path);
    int links = 0;
    while (folder.get() >= 0 && !rest.empty()) {
        const std::string name = std::move(rest.back());
        rest.pop_back();
        const bool last = rest.empty();
        if (name == "." || name == "..") {
            if (last)
                return std::nullopt;
            if (name == "..")
                folder = Descriptor(::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            continue;
        }
        struct stat st;
        if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last)
                return WalkedPath{std::move(folder), name, std::nullopt};
            return std::nullopt;
        }
        if (S_ISLNK(st.st_mode) && (followLast || !last)) {
            const Descriptor link(::openat(folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            struct stat seen;
            if (++links > MostLinks || link.get() < 0 || ::fstat(link.get(), &seen) != 0 || !S_ISLNK(seen.st_mode)
                || !mayFollow(folder.get(), seen))
                return std::nullopt;
            char target[PATH_MAX];
            const ssize_t size = ::readlinkat(link.get(), "", target, sizeof target);
            if (size <= 0 || size == ssize_t(sizeof target))
                return std::nullopt;
            const std::string to(target, size_t(size));
            // A link to a folder ("d -> /srv/", "d -> ..") stands for no file.
            if (last && (to.back() == '/' || to == "." || to == ".."
                         || (to.size() >= 2 && to.compare(to.size() - 2, 2, "/.") == 0)
                         || (to.size() >= 3 && to.compare(to.size() - 3, 3, "/..") == 0)))
                return std::nullopt;
            pushComponents(rest, to);
            if (to[0] == '/')
                folder = openStart(to);
            if (rest.empty()) // "/"
                return std::nullopt;
            continue;
        }
        if (last)
            return WalkedPath{std::move(folder), name, st};
        if (!S_ISDIR(st.st_mode))
            return std::nullopt;
        folder = Descriptor(::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return std::nullopt;
}

} // namespace tunefile_detail
