#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstring>
#include <functional>
#include <vector>

class QDebug;

// The tune's lines, kept the way text editors keep a file: the bytes as read
// stay in one buffer and the index holds where each line starts in it; a line
// written since is held on its own, and its index entry names it instead.
//
// Tunes are mostly lines of a few bytes, so every byte per line counts: in
// the buffer each line is followed by one zero byte in place of its line end
// (a line read from a file holds none of its own), which gives its length
// without storing it, and an index entry is 4 bytes, or 8 when the buffer
// reaches 2 GiB. All of it goes at once when the store is replaced or cleared.
class LineStore {
public:
    // Compact entries fall back to wide ones when the buffer needs them.
    enum class Entries { Compact, Wide };

    LineStore() = default;
    static LineStore fromList(const QList<QByteArray> &lines);

    // The lines of buffer, as split(data, take) finds them in the buffer's
    // bytes at data and calls take(first, length) for each: in buffer order,
    // each after the end of the one before and holding no zero byte. The
    // lines are moved together in place, each followed by a zero byte, so
    // split must not read again what lies up to the end of a line it took.
    // The buffer is then shrunk to what the lines need.
    template<typename Split>
    static LineStore fromBuffer(QByteArray buffer, qsizetype lineCount, Split split,
                                Entries entries = Entries::Compact)
    {
        LineStore store;
        const char *const data = store.startTaking(std::move(buffer), lineCount, entries);
        split(data, [&store](qsizetype first, qsizetype length) { store.take(first, length); });
        store.finishTaking();
        return store;
    }

    // What one index entry takes for a buffer of this size.
    static qsizetype entryBytes(qsizetype bufferSize);

    qsizetype size() const { return m_wide ? qsizetype(m_wideIndex.size()) : qsizetype(m_index.size()); }
    bool isEmpty() const { return size() == 0; }
    bool isWide() const { return m_wide; }
    // The bytes the buffer holds, line ends included.
    qsizetype bufferSize() const { return m_buffer.size(); }

    // The line's bytes, valid until the next change. The index must be in range.
    QByteArrayView at(qsizetype index) const
    {
        return m_wide ? view(m_wideIndex[size_t(index)]) : view(m_index[size_t(index)]);
    }

    void append(QByteArray line);
    void set(qsizetype index, QByteArray line);
    void remove(qsizetype index);
    void clear();

    QList<QByteArray> toList() const;

    // Hands every line and lineEnd (at most 8 bytes) behind it to write, in
    // pieces of at most chunkSize bytes, copied through one buffer of that size.
    void writeLines(QByteArrayView lineEnd, qsizetype chunkSize,
                    const std::function<void(QByteArrayView)> &write) const;

private:
    // An entry with the top bit set names a line of m_owned; otherwise it is
    // where the line starts in the buffer.
    template<typename Entry>
    static constexpr Entry OwnedBit = Entry(1) << (sizeof(Entry) * 8 - 1);

    template<typename Entry>
    QByteArrayView view(Entry entry) const
    {
        if (entry & OwnedBit<Entry>)
            return m_owned[size_t(entry & ~OwnedBit<Entry>)];
        const char *line = m_buffer.constData() + entry;
        return QByteArrayView(line, qsizetype(std::strlen(line)));
    }

    template<typename F>
    decltype(auto) withIndex(F &&f)
    {
        return m_wide ? f(m_wideIndex) : f(m_index);
    }

    template<typename Entry>
    void writeIndex(const std::vector<Entry> &index, QByteArrayView lineEnd, qsizetype chunkSize,
                    const std::function<void(QByteArrayView)> &write) const;

    const char *startTaking(QByteArray buffer, qsizetype lineCount, Entries entries);
    void take(qsizetype first, qsizetype length)
    {
        Q_ASSERT(first >= m_taken && length >= 0 && first + length <= m_buffer.size());
        // Only a last line without a line end needs one byte more, which
        // startTaking reserved.
        if (m_taken + length >= m_buffer.size())
            m_buffer.resize(m_taken + length + 1);
        char *const data = m_buffer.data();
        if (first != m_taken)
            std::memmove(data + m_taken, data + first, size_t(length));
        data[m_taken + length] = '\0';
        if (m_wide)
            m_wideIndex.push_back(quint64(m_taken));
        else
            m_index.push_back(quint32(m_taken));
        m_taken += length + 1;
    }
    void finishTaking();

    quint64 takeSlot(QByteArray line);
    void releaseSlot(quint64 slot);
    void widen();

    QByteArray m_buffer;
    std::vector<quint32> m_index;
    std::vector<quint64> m_wideIndex;
    bool m_wide = false;
    qsizetype m_taken = 0;
    // Lines written since the buffer was read, and the places in m_owned
    // that are free again.
    std::vector<QByteArray> m_owned;
    std::vector<quint64> m_freeSlots;
};

bool operator==(const LineStore &a, const LineStore &b);
bool operator==(const LineStore &a, const QList<QByteArray> &b);
QDebug operator<<(QDebug debug, const LineStore &lines);
