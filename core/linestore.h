#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The tune's lines, kept the way text editors keep a file: the bytes as read
// stay in one buffer and the index holds where each line starts in it; a line
// written since is held on its own, and its index entry names it instead.
//
// Tunes are mostly lines of a few bytes, so every byte per line counts: in
// the buffer each line is followed by a zero byte in place of its line end
// (a line read from a file holds none of its own), which gives its length
// without storing it, and an index entry is 4 bytes, or 8 when the buffer
// reaches 2 GiB. All of it goes at once when the store is replaced or cleared.
class LineStore {
public:
    LineStore() = default;
    static LineStore fromList(const std::vector<std::string> &lines);

    // The lines of a text split in place: each starts where an entry of
    // starts says, in buffer order, and ends at the next zero byte, which the
    // buffer holds (its own terminating zero ends a last line). Bytes between
    // a line's zero and the next start, such as the LF of a CR LF, belong to
    // no line. Compact entries need a buffer below 2 GiB (entryBytes).
    static LineStore fromBuffer(std::string buffer, std::vector<std::uint32_t> starts);
    static LineStore fromBuffer(std::string buffer, std::vector<std::uint64_t> starts);

    // What one index entry takes for a buffer of this size.
    static std::ptrdiff_t entryBytes(std::ptrdiff_t bufferSize);

    std::ptrdiff_t size() const
    {
        return m_wide ? std::ptrdiff_t(m_wideIndex.size()) : std::ptrdiff_t(m_index.size());
    }
    bool isEmpty() const { return size() == 0; }
    bool isWide() const { return m_wide; }
    // The bytes the buffer holds, line ends included.
    std::ptrdiff_t bufferSize() const { return std::ptrdiff_t(m_buffer.size()); }

    // The line's bytes, valid until the next change. The index must be in range.
    std::string_view at(std::ptrdiff_t index) const
    {
        return m_wide ? view(m_wideIndex[size_t(index)]) : view(m_index[size_t(index)]);
    }

    void append(std::string line);
    void set(std::ptrdiff_t index, std::string line);
    // Puts a line in before `index` (0 to size): the entries behind it move
    // up by one, the lines themselves stay where they are.
    void insert(std::ptrdiff_t index, std::string line);
    void remove(std::ptrdiff_t index);
    void clear();

    std::vector<std::string> toList() const;

    // Hands every line and lineEnd (at most 8 bytes) behind it to write, in
    // pieces of at most chunkSize bytes, copied through one buffer of that size.
    void writeLines(std::string_view lineEnd, std::ptrdiff_t chunkSize,
                    const std::function<void(std::string_view)> &write) const;

private:
    // An entry with the top bit set names a line of m_owned; otherwise it is
    // where the line starts in the buffer.
    template<typename Entry>
    static constexpr Entry OwnedBit = Entry(1) << (sizeof(Entry) * 8 - 1);

    template<typename Entry>
    std::string_view view(Entry entry) const
    {
        if (entry & OwnedBit<Entry>)
            return m_owned[size_t(entry & ~OwnedBit<Entry>)];
        const char *line = m_buffer.data() + entry;
        return std::string_view(line, std::strlen(line));
    }

    template<typename F>
    decltype(auto) withIndex(F &&f)
    {
        return m_wide ? f(m_wideIndex) : f(m_index);
    }

    template<typename Entry>
    void writeIndex(const std::vector<Entry> &index, std::string_view lineEnd, std::ptrdiff_t chunkSize,
                    const std::function<void(std::string_view)> &write) const;

    // Room in the index for one more entry, made before anything changes.
    void reserveEntry();
    std::uint64_t takeSlot(std::string line);
    void releaseSlot(std::uint64_t slot);
    void widen();

    std::string m_buffer;
    std::vector<std::uint32_t> m_index;
    std::vector<std::uint64_t> m_wideIndex;
    bool m_wide = false;
    // Lines written since the buffer was read, and the places in m_owned
    // that are free again.
    std::vector<std::string> m_owned;
    std::vector<std::uint64_t> m_freeSlots;
};

bool operator==(const LineStore &a, const LineStore &b);
bool operator==(const LineStore &a, const std::vector<std::string> &b);
