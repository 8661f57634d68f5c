#include "files/tunefile.h"

#include "files/tunetext.h"

#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QtNumeric>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

const char *const OpenErrorText = "Cannot open file ";
const char *const CreateErrorText = "Cannot create file ";
const char *const WriteErrorText = "Stream write error";
const char *const ReadErrorText = "Stream read error";

// The number of lines forEachLine finds (files/tunetext.h), so that the
// index of lines is made at its full length before it is filled.
qsizetype countLines(const char *begin, const char *end)
{
    return qsizetype(CountTuneLines(std::string_view(begin, size_t(end - begin))));
}

// Calls onLine(first, last) for each line of data[0, size), which holds no
// zero byte, by the byte rules of files/tunetext.h; onLine may move the bytes
// of lines it has had.
template<typename OnLine>
void forEachLine(const char *data, qsizetype size, OnLine onLine)
{
    ForEachTuneLine(data, std::ptrdiff_t(size), onLine);
}

// The name's bytes on disk, or nothing when the name stands for no one
// file: a name read from bytes that are not valid in the locale's encoding
// holds U+FFFD in their place and would name another file, and a zero
// character would cut it short.
std::optional<QByteArray> exactName(const QString &fileName)
{
    if (fileName.contains(QChar::ReplacementCharacter) || fileName.contains(QChar::Null))
        return std::nullopt;
    QByteArray bytes = QFile::encodeName(fileName);
    if (QFile::decodeName(bytes) != fileName)
        return std::nullopt;
    return bytes;
}

// A small file of the system's, such as /proc/meminfo, read whole.
QByteArray readSystemFile(const char *path)
{
    char text[4096];
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    return n > 0 ? QByteArray(text, qsizetype(n)) : QByteArray();
}

// The memory the program may still take: what the system has available,
// or the room an address-space limit leaves when that is less; -1 when
// neither is known.
qint64 availableMemory()
{
    qint64 available = -1;
    // MemAvailable counts the caches the system can give back.
    const QByteArray meminfo = readSystemFile("/proc/meminfo");
    if (const qsizetype at = meminfo.indexOf("MemAvailable:"); at >= 0)
        available = std::strtoll(meminfo.constData() + at + 13, nullptr, 10) * 1024;
    if (available < 0) {
        struct sysinfo info {};
        if (::sysinfo(&info) == 0)
            available = qint64(info.freeram + info.bufferram) * qint64(info.mem_unit);
    }
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        // The address space in use: the first figure of statm, in pages.
        const qint64 used = std::strtoll(readSystemFile("/proc/self/statm").constData(), nullptr, 10)
            * qint64(::sysconf(_SC_PAGESIZE));
        const qint64 room = qMax<qint64>(0, qint64(limit.rlim_cur) - used);
        available = available < 0 ? room : qMin(available, room);
    }
    return available;
}

// Refuses, before anything is allocated, a load that would leave too little
// for the rest of the program and the system: a quarter of what is
// available, and 32 MiB besides, stay free.
void requireMemory(qint64 bytes)
{
    constexpr qint64 Spare = 32 * 1024 * 1024;
    const qint64 available = availableMemory();
    if (available >= 0 && bytes > available / 4 * 3 - Spare)
        throw EOutOfMemory();
}

// What a table of this many lines takes besides its buffer: an index entry
// each, and as much again for the grid that shows them.
qint64 linesBytes(qsizetype lines, qsizetype bufferSize)
{
    constexpr qint64 ShownPerLine = 8;
    qint64 bytes = 0;
    if (qMulOverflow(qint64(lines), LineStore::entryBytes(bufferSize) + ShownPerLine, &bytes))
        throw EOutOfMemory();
    return bytes;
}

// The whole content of an open plain file. A file that reports its size is
// read to that size, and one that holds less is a read error; a file that
// reports none, as those of /proc do, is read to its end.
std::string readWhole(int fd, qint64 reportedSize)
{
    constexpr qint64 MostPerRead = qint64(1) << 30;
    std::string text;
    if (reportedSize > 0) {
        // More than any byte array holds; the size of a corrupt file, say.
        if (reportedSize >= std::numeric_limits<qsizetype>::max() / 2)
            throw EOutOfMemory();
        // One byte spare, for the zero byte the store puts behind a last
        // line without a line end.
        requireMemory(reportedSize + 1);
        text.reserve(size_t(reportedSize) + 1);
        text.resize(size_t(reportedSize));
    }
    qsizetype got = 0;
    for (;;) {
        if (got == qsizetype(text.size())) {
            if (reportedSize > 0)
                break;
            const qsizetype grown = qMax<qsizetype>(64 * 1024, qsizetype(text.size()) * 2);
            requireMemory(grown - qsizetype(text.size()));
            text.resize(size_t(grown));
        }
        const ssize_t n = ::read(fd, text.data() + got, size_t(qMin<qint64>(qint64(text.size()) - got, MostPerRead)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n == 0 && reportedSize > 0))
            throw EReadError(QLatin1String(ReadErrorText));
        if (n == 0)
            break;
        got += n;
    }
    text.resize(size_t(got));
    return text;
}

// The lines of text; with checkMemory, refused before their index is made
// when it would not fit.
LineStore parse(std::string text, bool checkMemory)
{
    const void *zero = std::memchr(text.data(), '\0', text.size());
    const qsizetype size = zero ? static_cast<const char *>(zero) - text.data() : qsizetype(text.size());
    const qsizetype count = countLines(text.data(), text.data() + size);
    if (checkMemory)
        requireMemory(linesBytes(count, qsizetype(text.size())));
    return LineStore::fromBuffer(std::move(text), count, [size](const char *data, const auto &take) {
        forEachLine(data, size, [&take](qsizetype first, qsizetype last) { take(first, last - first); });
    });
}

EFCreateError createError(const QString &fileName)
{
    return EFCreateError(QLatin1String(CreateErrorText) + fileName);
}

// The folder a path's last component is in, as the kernel would look it up.
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

// Where a save through `path` lands: the end of its chain of symbolic links.
// Each link is followed only where the kernel's protected_symlinks rule lets
// us follow it, whether or not that rule is switched on here: in a folder
// that is sticky and world-writable (/tmp), only a link of our own or of the
// folder's owner. Else another user's link planted there would turn our save
// (root's, say) into a write over any file we may write. Links among the
// folders on the way are the kernel's to follow, by its own rules. Nothing
// when a link may not be followed, cannot be read, or the chain runs too long.
std::optional<QByteArray> followedLinks(QByteArray path)
{
    constexpr int MostLinks = 40; // the kernel's own limit
    for (int links = 0; links <= MostLinks; ++links) {
        struct stat link;
        if (::lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return path;
        const QByteArray folder = folderOf(path);
        struct stat in;
        if (::stat(folder.constData(), &in) != 0)
            return std::nullopt;
        const bool shared = (in.st_mode & S_ISVTX) && (in.st_mode & S_IWOTH);
        if (shared && link.st_uid != ::geteuid() && link.st_uid != in.st_uid)
            return std::nullopt;
        char target[PATH_MAX];
        const ssize_t size = ::readlink(path.constData(), target, sizeof target);
        if (size <= 0 || size == ssize_t(sizeof target))
            return std::nullopt;
        path = target[0] == '/' ? QByteArray(target, size) : folder + '/' + QByteArray(target, size);
    }
    return std::nullopt;
}

// The file a save writes (the name, or the end of its links) and, if it is
// there, its state; refuses what may not be written. Root may write a file
// without write permission, and a rename would replace it anyway, so a
// read-only file is refused here by its permission bits, not by the system.
struct SaveTarget {
    QByteArray path;
    std::optional<struct stat> old;
};

SaveTarget saveTarget(const QString &fileName)
{
    const std::optional<QByteArray> name = exactName(fileName);
    if (!name)
        throw createError(fileName);
    const std::optional<QByteArray> path = followedLinks(*name);
    if (!path)
        throw createError(fileName);
    struct stat st;
    if (::lstat(path->constData(), &st) != 0) {
        struct stat folder;
        if (errno == ENOENT && ::stat(folderOf(*path).constData(), &folder) == 0 && S_ISDIR(folder.st_mode))
            return {*path, std::nullopt};
        throw createError(fileName);
    }
    // Only a plain file is replaced: a rename would put a file in the place
    // of a device or a pipe.
    if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0
        || ::access(path->constData(), W_OK) != 0)
        throw createError(fileName);
    return {*path, st};
}

} // namespace

LineStore ParseTuneText(QByteArray text) { return parse(text.toStdString(), false); }

void WriteTuneText(const LineStore &lines, const std::function<void(QByteArrayView)> &write)
{
    lines.writeLines("\r\n", TuneTextChunk,
                     [&write](std::string_view piece) { write(QByteArrayView(piece.data(), qsizetype(piece.size()))); });
}

LineStore LoadTuneFile(const QString &fileName)
{
    const auto openError = [&fileName] { return EFOpenError(QLatin1String(OpenErrorText) + fileName); };
    const std::optional<QByteArray> path = exactName(fileName);
    if (!path)
        throw openError();

    // What the name stands for is looked at without opening it, so a pipe
    // or a device is never opened; only a plain file has an end to read to.
    struct stat named;
    const int pathFd = ::open(path->constData(), O_PATH | O_CLOEXEC);
    if (pathFd < 0)
        throw openError();
    const int statResult = ::fstat(pathFd, &named);
    ::close(pathFd);
    if (statResult != 0 || !S_ISREG(named.st_mode))
        throw openError();

    // Then it is opened without waiting, and what is open is checked again:
    // the name may have been given to a pipe in between.
    const int fd = ::open(path->constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw openError();
    std::string text;
    {
        const auto closeFile = qScopeGuard([fd] { ::close(fd); });
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
            throw openError();
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        text = readWhole(fd, opened.st_size);
    }
    return parse(std::move(text), true);
}

void SaveTuneFile(const LineStore &lines, const QString &fileName)
{
    const auto [path, old] = saveTarget(fileName);
    // A link's target is bytes too, which may stand for no one file name.
    const QString target = QFile::decodeName(path);
    if (exactName(target) != path)
        throw createError(fileName);
    // The text goes to a temporary file in the same folder, which takes the
    // target's place only once all of it is written and flushed.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw createError(fileName);
    // QSaveFile follows a link it finds by itself: one put in the target's
    // place since it was looked at is refused like the links above.
    struct stat now;
    if (::lstat(path.constData(), &now) == 0 && S_ISLNK(now.st_mode)) {
        file.cancelWriting();
        throw createError(fileName);
    }

    if (old) {
        // The replacement keeps the owner, where allowed, and the permission
        // bits of the file it replaces; not the set-user-ID, set-group-ID and
        // sticky bits, which have no business on a tune. A file system
        // without either keeps what it has.
        if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
            [[maybe_unused]] const int ignored = ::fchown(file.handle(), old->st_uid, old->st_gid);
        }
        [[maybe_unused]] const int ignored = ::fchmod(file.handle(), old->st_mode & 0777);
    }

    WriteTuneText(lines, [&file](QByteArrayView piece) {
        if (file.write(piece.data(), piece.size()) != piece.size())
            throw EWriteError(QLatin1String(WriteErrorText));
    });
    if (!file.commit())
        throw EWriteError(QLatin1String(WriteErrorText));
}
