#include "files/tunefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const OpenErrorText = "Cannot open file ";
const char *const CreateErrorText = "Cannot create file ";
const char *const WriteErrorText = "Stream write error";
const char *const ReadErrorText = "Stream read error";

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
// a last line without a line end. Counted a word at a time, so that the
// index of lines is made at its full length before it is filled.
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

// Calls onLine(first, last) for each line of data[0, size), which holds no
// zero byte: [first, last) are the line's bytes, without its line end. A CR,
// an LF or a CR LF ends a line. The line ends are found a word at a time, as
// tune lines are only a few bytes long. Nothing up to a line's end is read
// again once onLine has had it, as onLine may move the bytes.
template<typename OnLine>
void forEachLine(const char *data, qsizetype size, OnLine onLine)
{
    qsizetype first = 0;
    const auto lineEndAt = [&](qsizetype at) {
        if (at < first) // the LF of a CR LF
            return;
        const qsizetype next = at + 1 + qsizetype(data[at] == '\r' && at + 1 < size && data[at + 1] == '\n');
        onLine(first, at);
        first = next;
    };
    qsizetype p = 0;
    for (; size - p >= 8; p += 8) {
        const quint64 word = loadWord(data + p);
        for (quint64 ends = bytesEqual(word, '\r') | bytesEqual(word, '\n'); ends; ends &= ends - 1)
            lineEndAt(p + qCountTrailingZeroBits(ends) / 8);
    }
    for (; p < size; ++p) {
        if (data[p] == '\r' || data[p] == '\n')
            lineEndAt(p);
    }
    if (first < size)
        onLine(first, size);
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

LineStore ParseTuneText(QByteArray text)
{
    const void *zero = std::memchr(text.constData(), '\0', size_t(text.size()));
    const qsizetype size = zero ? static_cast<const char *>(zero) - text.constData() : text.size();
    const qsizetype count = countLines(text.constData(), text.constData() + size);
    return LineStore::fromBuffer(std::move(text), count, [size](const char *data, const auto &take) {
        forEachLine(data, size, [&take](qsizetype first, qsizetype last) { take(first, last - first); });
    });
}

void WriteTuneText(const LineStore &lines, const std::function<void(QByteArrayView)> &write)
{
    lines.writeLines("\r\n", TuneTextChunk, write);
}

LineStore LoadTuneFile(const QString &fileName)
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
            // One byte spare, for the zero byte the store puts behind a last
            // line without a line end.
            text.reserve(qsizetype(size) + 1);
            text.resize(qsizetype(size));
            if (file.read(text.data(), size) != size)
                throw EReadError(QLatin1String(ReadErrorText));
        }
    }
    return ParseTuneText(std::move(text));
}

void SaveTuneFile(const LineStore &lines, const QString &fileName)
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

    WriteTuneText(lines, [&file](QByteArrayView piece) {
        if (file.write(piece.data(), piece.size()) != piece.size())
            throw EWriteError(QLatin1String(WriteErrorText));
    });
    if (!file.commit())
        throw EWriteError(QLatin1String(WriteErrorText));
}
