#include "model/linestore.h"

#include <QDebug>
#include <QtEndian>

#include <memory>

namespace {
// Compact entries hold offsets and slots below this; one byte is kept spare
// for the zero byte a last line without a line end needs.
constexpr quint64 CompactLimit = (quint64(1) << 31) - 1;
} // namespace

const char *LineStore::startTaking(QByteArray buffer, qsizetype lineCount, Entries entries)
{
    m_wide = entries == Entries::Wide || quint64(buffer.size()) >= CompactLimit;
    m_buffer = std::move(buffer);
    // The buffer is ours alone from here and never moves while lines are
    // taken: a buffer with room for one more byte costs no copy.
    m_buffer.reserve(m_buffer.size() + 1);
    withIndex([lineCount](auto &index) { index.reserve(size_t(lineCount)); });
    return m_buffer.data();
}

void LineStore::finishTaking()
{
    m_buffer.resize(m_taken);
    m_buffer.squeeze();
    // A count that fell short leaves no spare room behind.
    withIndex([](auto &index) { index.shrink_to_fit(); });
}

LineStore LineStore::fromList(const QList<QByteArray> &lines)
{
    LineStore store;
    store.m_index.reserve(size_t(lines.size()));
    store.m_owned.reserve(size_t(lines.size()));
    for (const QByteArray &line : lines)
        store.append(line);
    return store;
}

qsizetype LineStore::entryBytes(qsizetype bufferSize)
{
    return quint64(bufferSize) >= CompactLimit ? qsizetype(sizeof(quint64)) : qsizetype(sizeof(quint32));
}

quint64 LineStore::takeSlot(QByteArray line)
{
    if (!m_freeSlots.empty()) {
        const quint64 slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        m_owned[size_t(slot)] = std::move(line);
        return slot;
    }
    m_owned.push_back(std::move(line));
    const quint64 slot = m_owned.size() - 1;
    if (!m_wide && slot >= CompactLimit)
        widen();
    return slot;
}

void LineStore::releaseSlot(quint64 slot)
{
    // Cleared rather than erased, so the other slots keep their numbers.
    m_owned[size_t(slot)] = QByteArray();
    m_freeSlots.push_back(slot);
}

void LineStore::widen()
{
    m_wideIndex.reserve(m_index.size() + 1);
    for (const quint32 entry : m_index) {
        const bool owned = entry & OwnedBit<quint32>;
        m_wideIndex.push_back(quint64(entry & ~OwnedBit<quint32>) | (owned ? OwnedBit<quint64> : 0));
    }
    m_index = {};
    m_wide = true;
}

void LineStore::append(QByteArray line)
{
    // Room first, so a failed allocation leaves no slot without an entry.
    withIndex([](auto &index) {
        if (index.size() == index.capacity())
            index.reserve(index.size() * 2 + 1);
    });
    const quint64 slot = takeSlot(std::move(line));
    withIndex([slot](auto &index) {
        using Entry = typename std::decay_t<decltype(index)>::value_type;
        index.push_back(Entry(slot) | OwnedBit<Entry>);
    });
}

void LineStore::set(qsizetype at, QByteArray line)
{
    Q_ASSERT(at >= 0 && at < size());
    const quint64 entry = m_wide ? m_wideIndex[size_t(at)] : m_index[size_t(at)];
    const quint64 ownedBit = m_wide ? OwnedBit<quint64> : OwnedBit<quint32>;
    if (entry & ownedBit) {
        m_owned[size_t(entry & ~ownedBit)] = std::move(line);
        return;
    }
    const quint64 slot = takeSlot(std::move(line));
    withIndex([at, slot](auto &index) {
        using Entry = typename std::decay_t<decltype(index)>::value_type;
        index[size_t(at)] = Entry(slot) | OwnedBit<Entry>;
    });
}

void LineStore::remove(qsizetype at)
{
    Q_ASSERT(at >= 0 && at < size());
    withIndex([this, at](auto &index) {
        using Entry = typename std::decay_t<decltype(index)>::value_type;
        const Entry entry = index[size_t(at)];
        if (entry & OwnedBit<Entry>)
            releaseSlot(entry & ~OwnedBit<Entry>);
        index.erase(index.begin() + at);
    });
    if (isEmpty())
        clear();
}

void LineStore::clear()
{
    *this = LineStore();
}

QList<QByteArray> LineStore::toList() const
{
    QList<QByteArray> lines;
    lines.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        lines.append(at(i).toByteArray());
    return lines;
}

namespace {

constexpr qsizetype WordSize = 8;

quint64 loadWord(const char *p)
{
    quint64 word;
    std::memcpy(&word, p, WordSize);
    return word;
}

// Where the first zero byte of a word is, as a count of bytes, or WordSize.
qsizetype firstZero(quint64 word)
{
    word = qFromLittleEndian(word);
    const quint64 zeros = (word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL;
    return zeros ? qsizetype(qCountTrailingZeroBits(zeros) / 8) : WordSize;
}

// One buffer of output, handed on whole each time it fills.
class Chunk {
public:
    Chunk(qsizetype size, const std::function<void(QByteArrayView)> &write)
        : m_begin(std::make_unique<char[]>(size_t(size))), m_end(m_begin.get() + size), m_write(write)
    {
    }
    char *begin() const { return m_begin.get(); }
    char *end() const { return m_end; }
    // Hands on [begin, out) and gives the place to go on from.
    char *flush(char *out) const
    {
        if (out != begin())
            m_write(QByteArrayView(begin(), out - begin()));
        return begin();
    }
    char *put(char *out, QByteArrayView bytes) const
    {
        while (!bytes.isEmpty()) {
            if (out == m_end)
                out = flush(out);
            const qsizetype n = qMin(bytes.size(), qsizetype(m_end - out));
            std::memcpy(out, bytes.data(), size_t(n));
            out += n;
            bytes = bytes.sliced(n);
        }
        return out;
    }

private:
    std::unique_ptr<char[]> m_begin;
    char *const m_end;
    const std::function<void(QByteArrayView)> &m_write;
};

} // namespace

template<typename Entry>
void LineStore::writeIndex(const std::vector<Entry> &index, QByteArrayView lineEnd, qsizetype chunkSize,
                           const std::function<void(QByteArrayView)> &write) const
{
    // Every step below writes one word at most; this much room is kept free.
    constexpr qsizetype Room = 2 * WordSize;
    Q_ASSERT(lineEnd.size() <= WordSize && chunkSize >= Room);
    quint64 endWord = 0;
    std::memcpy(&endWord, lineEnd.data(), size_t(lineEnd.size()));

    const Chunk chunk(chunkSize, write);
    char *out = chunk.begin();
    char *const full = chunk.end() - Room;
    const char *const buffer = m_buffer.constData();
    // Where the last whole word of the buffer starts.
    const qsizetype lastWord = m_buffer.size() - WordSize;
    for (const Entry entry : index) {
        if (entry & OwnedBit<Entry>) {
            out = chunk.put(out, m_owned[size_t(entry & ~OwnedBit<Entry>)]);
            if (out > full)
                out = chunk.flush(out);
        } else {
            // Copied a word at a time up to its zero byte: most lines are
            // shorter than a word, far too short for a call per line to pay.
            for (const char *p = buffer + entry;;) {
                if (out > full)
                    out = chunk.flush(out);
                if (p - buffer <= lastWord) {
                    const quint64 word = loadWord(p);
                    std::memcpy(out, &word, WordSize);
                    const qsizetype n = firstZero(word);
                    out += n;
                    p += n;
                    if (n < WordSize)
                        break;
                } else if (*p != '\0') {
                    *out++ = *p++;
                } else {
                    break;
                }
            }
        }
        std::memcpy(out, &endWord, WordSize);
        out += lineEnd.size();
    }
    chunk.flush(out);
}

void LineStore::writeLines(QByteArrayView lineEnd, qsizetype chunkSize,
                           const std::function<void(QByteArrayView)> &write) const
{
    if (m_wide)
        writeIndex(m_wideIndex, lineEnd, chunkSize, write);
    else
        writeIndex(m_index, lineEnd, chunkSize, write);
}

bool operator==(const LineStore &a, const LineStore &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i))
            return false;
    }
    return true;
}

bool operator==(const LineStore &a, const QList<QByteArray> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i) != QByteArrayView(b.at(i)))
            return false;
    }
    return true;
}

QDebug operator<<(QDebug debug, const LineStore &lines)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "LineStore(" << lines.size() << " lines";
    // Enough to tell two stores apart in a failed test, not a whole file.
    constexpr qsizetype Shown = 50;
    for (qsizetype i = 0; i < qMin(lines.size(), Shown); ++i)
        debug << ", " << lines.at(i);
    if (lines.size() > Shown)
        debug << ", ...";
    debug << ')';
    return debug;
}
