#include "tunefile.h"

#include "tunetable.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const OpenErrorText = "Cannot open file ";
const char *const CreateErrorText = "Cannot create file ";
const char *const WriteErrorText = "Stream write error";
const char *const ReadErrorText = "Stream read error";

// Calls onLine(first, last) for each line of [begin, end), which holds no
// zero byte; *last is the byte that ended the line, or end. The walk has
// looked at *last before the call, so onLine may overwrite it.
template<typename OnLine>
void forEachLine(char *begin, char *end, OnLine onLine)
{
    const auto find = [end](char *from, char c) {
        char *hit = static_cast<char *>(std::memchr(from, c, size_t(end - from)));
        return hit ? hit : end;
    };
    // The next CR and the next LF; each is looked up again only once passed,
    // so a file with one kind of line end scans for the other kind once.
    char *nextCR = find(begin, '\r');
    char *nextLF = find(begin, '\n');
    char *p = begin;
    while (p < end) {
        if (nextCR < p)
            nextCR = find(p, '\r');
        if (nextLF < p)
            nextLF = find(p, '\n');
        char *const first = p;
        char *const last = nextCR < nextLF ? nextCR : nextLF;
        p = last;
        if (p < end && *p == '\r')
            ++p;
        if (p < end && *p == '\n')
            ++p;
        onLine(first, last);
    }
}

// Whether the file may be replaced. Root may write a file without write
// permission, and a rename would replace it anyway, so a read-only file is
// refused here by its permission bits, not by the system.
bool mayReplace(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return errno == ENOENT && QFileInfo(QFileInfo(fileName).absolutePath()).isDir();
    if (S_ISDIR(st.st_mode))
        return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(path.constData(), W_OK) == 0;
}

} // namespace

QList<QByteArray> SplitTuneText(QByteArray text)
{
    QList<QByteArray> lines;
    if (text.isEmpty())
        return lines;
    // Detached from any other holder: the lines will own this buffer.
    char *const begin = text.data();
    char *end = static_cast<char *>(std::memchr(begin, '\0', size_t(text.size())));
    if (!end)
        end = begin + text.size();

    qsizetype count = 0;
    forEachLine(begin, end, [&count](char *, char *) { ++count; });
    lines.reserve(count);

    // A million small allocations would cost far more than reading the file,
    // so every line is a slice of the one buffer, holding one reference to it
    // (all taken at once here). The byte behind each line becomes a zero, as
    // a QByteArray's own data always ends with one.
    QByteArray::DataPointer &buffer = text.data_ptr();
    if (count >= std::numeric_limits<int>::max() / 2) {
        // More references than the count can hold: copy instead.
        forEachLine(begin, end, [&lines](char *first, char *last) { lines.append(QByteArray(first, last - first)); });
        return lines;
    }
    buffer.d->ref_.fetchAndAddRelaxed(int(count));
    forEachLine(begin, end, [&lines, &buffer, end](char *first, char *last) {
        if (last != end)
            *last = '\0';
        lines.emplaceBack(QByteArray::DataPointer(buffer.d, first, last - first));
    });
    return lines;
}

QByteArray JoinTuneText(const QList<QByteArray> &lines)
{
    qsizetype size = 0;
    for (const QByteArray &line : lines)
        size += line.size() + 2;
    QByteArray text(size, Qt::Uninitialized);
    char *out = text.data();
    for (const QByteArray &line : lines) {
        std::memcpy(out, line.constData(), size_t(line.size()));
        out += line.size();
        *out++ = '\r';
        *out++ = '\n';
    }
    return text;
}

void LoadTuneFile(TuneTable &table, const QString &fileName)
{
    QByteArray text;
    {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw EFOpenError(QLatin1String(OpenErrorText) + fileName);
        const qint64 size = file.size();
        if (size > 0) {
            if (size >= qint64(std::numeric_limits<qsizetype>::max()))
                throw EReadError(QLatin1String(ReadErrorText));
            text = QByteArray(qsizetype(size), Qt::Uninitialized);
            if (file.read(text.data(), size) != size)
                throw EReadError(QLatin1String(ReadErrorText));
        }
    }
    table.assign(SplitTuneText(std::move(text)));
}

void SaveTuneFile(const TuneTable &table, const QString &fileName)
{
    if (!mayReplace(fileName))
        throw EFCreateError(QLatin1String(CreateErrorText) + fileName);
    // The text goes to a temporary file in the same folder, which takes the
    // target's place only once all of it is written and flushed.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EFCreateError(QLatin1String(CreateErrorText) + fileName);

    // The replacement keeps the owner of the file it replaces, where allowed.
    struct stat st;
    if (::stat(QFile::encodeName(fileName).constData(), &st) == 0
        && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        [[maybe_unused]] const int ignored = ::fchown(file.handle(), st.st_uid, st.st_gid);
    }

    const QByteArray text = JoinTuneText(table.lines());
    if (!text.isEmpty() && file.write(text) != text.size())
        throw EWriteError(QLatin1String(WriteErrorText));
    if (!file.commit())
        throw EWriteError(QLatin1String(WriteErrorText));
}
