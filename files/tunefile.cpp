#include "files/tunefile.h"

#include "tune/tunetable.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QtEndian>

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
// zero byte; *last is the byte that ended the line, or end. A CR, an LF or a
// CR LF ends a line. onLine may overwrite *last: the walk has looked at it.
// A byte at a time: tune lines are a few bytes long, far too short for a
// call per line to pay.
template<typename OnLine>
void forEachLine(char *begin, char *end, OnLine onLine)
{
    char *first = begin;
    char *p = begin;
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c > '\r' || (c != '\r' && c != '\n')) {
            ++p;
            continue;
        }
        char *const next = c == '\r' && p + 1 < end && p[1] == '\n' ? p + 2 : p + 1;
        onLine(first, p);
        first = p = next;
    }
    if (first < end)
        onLine(first, end);
}

// Eight bytes at a time, byte i in bits 8i to 8i + 7.
constexpr quint64 EveryByte = 0x0101010101010101ULL;
constexpr quint64 LowBits = 0x7F7F7F7F7F7F7F7FULL;

quint64 loadWord(const char *p)
{
    quint64 word;
    std::memcpy(&word, p, sizeof word);
    return qFromLittleEndian(word);
}

// The top bit of every byte of word that equals c, and no other bit.
quint64 bytesEqual(quint64 word, unsigned char c)
{
    const quint64 x = word ^ (EveryByte * c);
    return ~(((x & LowBits) + LowBits) | x | LowBits);
}

qsizetype countTopBits(quint64 mask)
{
    return qsizetype(((mask >> 7) * EveryByte) >> 56);
}

// The number of lines forEachLine finds: one per CR, LF or CR LF, and one for
// a last line without a line end. Counted a word at a time, as the list is
// made at its full length before it is filled.
qsizetype countLines(const char *begin, const char *end)
{
    qsizetype ends = 0;
    quint64 crBefore = 0; // a CR in the last byte of the previous word
    const char *p = begin;
    for (; end - p >= 8; p += 8) {
        const quint64 word = loadWord(p);
        const quint64 cr = bytesEqual(word, '\r');
        const quint64 lf = bytesEqual(word, '\n');
        ends += countTopBits(cr) + countTopBits(lf) - countTopBits(lf & ((cr << 8) | crBefore));
        crBefore = cr >> 56;
    }
    bool afterCR = crBefore != 0;
    for (; p < end; ++p) {
        ends += qsizetype(*p == '\r') + qsizetype(*p == '\n' && !afterCR);
        afterCR = *p == '\r';
    }
    return ends + qsizetype(begin < end && end[-1] != '\r' && end[-1] != '\n');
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
    // Only a plain file is replaced: a rename would put a file in the place
    // of a device or a pipe.
    if (!S_ISREG(st.st_mode))
        return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(path.constData(), W_OK) == 0;
}

} // namespace

QList<QByteArray> SplitTuneText(QByteArray text)
{
    if (text.isEmpty())
        return {};
    // Detached from any other holder: the lines will own this buffer.
    char *const begin = text.data();
    char *end = static_cast<char *>(std::memchr(begin, '\0', size_t(text.size())));
    if (!end)
        end = begin + text.size();

    if (text.size() >= std::numeric_limits<int>::max() / 2) {
        // More lines than a reference count can hold: copy each one.
        QList<QByteArray> lines;
        lines.reserve(countLines(begin, end));
        forEachLine(begin, end, [&lines](char *first, char *last) { lines.append(QByteArray(first, last - first)); });
        return lines;
    }

    // The list is made at its full length and filled in place.
    const qsizetype count = countLines(begin, end);
    QList<QByteArray> lines(count);
    QByteArray *const place = lines.data();
    qsizetype filled = 0;

    // A million small allocations would cost far more than reading the file,
    // so every line is a slice of the one buffer, holding one reference to
    // it. References for as many lines as there could be are taken at once,
    // and the ones not used given back, also when an append throws.
    auto *const buffer = text.data_ptr().d_ptr();
    const int reserved = int(end - begin) + 1;
    buffer->ref_.fetchAndAddRelaxed(reserved);
    int spare = reserved;
    const auto giveBack = qScopeGuard([buffer, &spare] { buffer->ref_.fetchAndSubRelaxed(spare); });
    forEachLine(begin, end, [&](char *first, char *last) {
        // The byte behind a line becomes a zero, as a QByteArray's own data
        // always ends with one.
        if (last != end)
            *last = '\0';
        QByteArray line(QByteArray::DataPointer(buffer, first, last - first));
        --spare;
        if (filled < count)
            place[filled].swap(line);
        else // not reached while countLines agrees with forEachLine
            lines.append(std::move(line));
        ++filled;
    });
    if (filled < count)
        lines.resize(filled);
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
        // A pipe or a device has no length to read and may never end.
        struct stat st;
        if (::stat(QFile::encodeName(fileName).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            throw EFOpenError(QLatin1String(OpenErrorText) + fileName);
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
