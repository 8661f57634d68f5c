/*
 * Keeps a list of lines as an index whose entries are either offsets of zero-terminated text in
 * one shared buffer or, with the owned bit set, slot numbers of separately held strings. A loaded
 * buffer is never edited: changing a line points its entry at a slot, and removing one drops the
 * entry. The index has 32-bit or 64-bit entries, and exactly one of the two is in use, as m_wide
 * tells. Code that adds a line must reserve the entry, take the slot and only then look at the
 * index, because taking a slot may widen it. Writing out walks the index and gathers the text in
 * chunks.
 */
#include "core/linestore.h"

#include <algorithm>
#include <bit>
#include <memory>

namespace {
// Compact entries hold offsets and slots below this; one byte is kept spare
// for the zero byte a last line without a line end needs.
constexpr std::uint64_t CompactLimit = (std::uint64_t(1) << 31) - 1;
} // namespace

// Takes over a buffer in which each line runs from its start to the next zero byte. The size limit
// keeps every offset clear of the owned bit.
LineStore LineStore::fromBuffer(std::string buffer, std::vector<std::uint32_t> starts)
{
    assert(std::uint64_t(buffer.size()) < CompactLimit);
    assert(starts.empty() || size_t(starts.back()) <= buffer.size());
    LineStore store;
    store.m_buffer = std::move(buffer);
    store.m_index = std::move(starts);
    return store;
}

LineStore LineStore::fromBuffer(std::string buffer, std::vector<std::uint64_t> starts)
{
    assert(starts.empty() || size_t(starts.back()) <= buffer.size());
    LineStore store;
    store.m_buffer = std::move(buffer);
    store.m_wideIndex = std::move(starts);
    store.m_wide = true;
    return store;
}

LineStore LineStore::fromList(const std::vector<std::string> &lines)
{
    LineStore store;
    store.m_index.reserve(lines.size());
    store.m_owned.reserve(lines.size());
    for (const std::string &line : lines)
        store.append(line);
    return store;
}

// Tells which fromBuffer overload suits a buffer: 4 bytes per entry below CompactLimit, 8 from
// there on, in step with the assertion in the compact overload.
std::ptrdiff_t LineStore::entryBytes(std::ptrdiff_t bufferSize)
{
    return std::uint64_t(bufferSize) >= CompactLimit ? std::ptrdiff_t(sizeof(std::uint64_t))
                                                     : std::ptrdiff_t(sizeof(std::uint32_t));
}

std::uint64_t LineStore::takeSlot(std::string line)
{
    // A freed slot is used again before a new one is made, so repeated inserts and removes do not
    // keep lengthening m_owned. Its number was in use before, so it cannot call for widening.
    if (!m_freeSlots.empty()) {
        const std::uint64_t slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        m_owned[size_t(slot)] = std::move(line);
        return slot;
    }
    m_owned.push_back(std::move(line));
    const std::uint64_t slot = m_owned.size() - 1;
    if (!m_wide && slot >= CompactLimit)
        widen();
    return slot;
}

void LineStore::releaseSlot(std::uint64_t slot)
{
    // Cleared rather than erased, so the other slots keep their numbers.
    m_owned[size_t(slot)] = std::string();
    m_freeSlots.push_back(slot);
}

void LineStore::widen()
{
    std::vector<std::uint64_t> wide;
    // One more than needed, so the entry that append or insert is about to add still fits without
    // allocating.
    wide.reserve(m_index.size() + 1);
    for (const std::uint32_t entry : m_index) {
        // The owned bit sits elsewhere in a wide entry, so it is taken off and set anew; the
        // offset or slot number stays the same.
        const bool owned = entry & OwnedBit<std::uint32_t>;
        wide.push_back(std::uint64_t(entry & ~OwnedBit<std::uint32_t>) | (owned ? OwnedBit<std::uint64_t> : 0));
    }
    // The members change only after the whole copy is built, so a failed allocation leaves the
    // compact index in use.
    m_wideIndex = std::move(wide);
    m_index = {};
    m_wide = true;
}

void LineStore::reserveEntry()
{
    withIndex([](auto &index) {
        if (index.size() == index.capacity())
            index.reserve(index.size() * 2 + 1);
    });
}

void LineStore::append(std::string line)
{
    // Room first, so a failed allocation leaves no slot without an entry.
    reserveEntry();
    const std::uint64_t slot = takeSlot(std::move(line));
    withIndex([slot](auto &index) {
        using Entry = typename std::decay_t<decltype(index)>::value_type;
        index.push_back(Entry(slot) | OwnedBit<Entry>);
    });
}

void LineStore::insert(std::ptrdiff_t at, std::string line)
{
    assert(at >= 0 && at <= size());
    reserveEntry();
    const std::uint64_t slot = takeSlot(std::move(line));
    // Within the capacity reserved above, so nothing here can fail.
    withIndex([at, slot](auto &index) {
        using Entry = typename std::decay_t<decltype(index)>::value_type;
        index.insert(index.begin() + at, Entry(slot) | OwnedBit<Entry>);
    });
}

void LineStore::set(std::ptrdiff_t at, std::string line)
{
    assert(at >= 0 && at < size());
    const std::uint64_t entry = m_wide ? m_wideIndex[size_t(at)] : m_index[size_t(at)];
    const std::uint64_t ownedBit = m_wide ? OwnedBit<std::uint64_t> : OwnedBit<std::uint32_t>;
    // A line that already has a slot is overwritten there and its entry stays. A line in the
    // buffer gets a slot below, and its old text remains in the buffer unused.
    if (entry & ownedBit) {
        m_owned[size_t(entry & ~ownedBit)] = std::move(line);
        return;
    }
    const std::uint64_t slot = takeSlot(std::move(line));
    withIndex([at, slot](auto &index) {
        using Entry = typename std::decay_t<decltype(index)>::value_type;
        index[size_t(at)] = Entry(slot) | OwnedBit<Entry>;
    });
}

void LineStore::remove(std::ptrdiff_t at)
{
    assert(at >= 0 && at < size());
    withIndex([this, at](auto &index) {
        using Entry = typename std::decay_t<decltype(index)>::value_type;
        const Entry entry = index[size_t(at)];
        if (entry & OwnedBit<Entry>)
            releaseSlot(entry & ~OwnedBit<Entry>);
        index.erase(index.begin() + at);
    });
    // With no entry left, nothing refers to the buffer or the slots, so the store starts afresh
    // with a compact index. This waits until the lambda is done, since clear() replaces the index
    // it works on.
    if (isEmpty())
        clear();
}

void LineStore::clear()
{
    *this = LineStore();
}

std::vector<std::string> LineStore::toList() const
{
    std::vector<std::string> lines;
    lines.reserve(size_t(size()));
    for (std::ptrdiff_t i = 0; i < size(); ++i)
        lines.emplace_back(at(i));
    return lines;
}

namespace {

constexpr std::ptrdiff_t WordSize = 8;

std::uint64_t loadWord(const char *p)
{
    std::uint64_t word;
    // Copied because `p` may point at any byte, and reading a word through a cast pointer would
    // need it aligned.
    std::memcpy(&word, p, WordSize);
    return word;
}

// Where the first zero byte of a word is, as a count of bytes, or WordSize.
std::ptrdiff_t firstZero(std::uint64_t word)
{
    // The search below counts from the lowest byte, so on a big-endian machine the bytes are
    // reversed to put the first in memory lowest.
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (int i = 0; i < 8; ++i)
            swapped |= ((word >> (8 * i)) & 0xFF) << (56 - 8 * i);
        word = swapped;
    }
    // Marks the top bit of each zero byte. A borrow can falsely mark a byte above a zero, but the
    // lowest mark is right: for '6', '5', 0 it is bit 23, and 23 / 8 gives 2.
    const std::uint64_t zeros = (word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL;
    return zeros ? std::ptrdiff_t(std::countr_zero(zeros) / 8) : WordSize;
}

// One buffer of output, handed on whole each time it fills.
class Chunk {
public:
    Chunk(std::ptrdiff_t size, const std::function<void(std::string_view)> &write)
        : m_begin(std::make_unique_for_overwrite<char[]>(size_t(size))), m_end(m_begin.get() + size), m_write(write)
    {
    }
    char *begin() const { return m_begin.get(); }
    char *end() const { return m_end; }
    // Hands on [begin, out) and gives the place to go on from.
    char *flush(char *out) const
    {
        // The view is good only during the call, as the same memory is filled again afterwards.
        if (out != begin())
            m_write(std::string_view(begin(), size_t(out - begin())));
        return begin();
    }
    char *put(char *out, std::string_view bytes) const
    {
        // Splits text of any length over chunks: with 4 bytes free, 10 bytes go as 4, a flush,
        // then 6. It may return with the chunk exactly full, so the caller must check for room.
        while (!bytes.empty()) {
            if (out == m_end)
                out = flush(out);
            const size_t n = std::min(bytes.size(), size_t(m_end - out));
            std::memcpy(out, bytes.data(), n);
            out += n;
            bytes.remove_prefix(n);
        }
        return out;
    }

private:
    std::unique_ptr<char[]> m_begin;
    // Declared after m_begin because it is computed from it, and members are initialised in the
    // order of declaration.
    char *const m_end;
    const std::function<void(std::string_view)> &m_write;
};

} // namespace

template<typename Entry>
void LineStore::writeIndex(const std::vector<Entry> &index, std::string_view lineEnd, std::ptrdiff_t chunkSize,
                           const std::function<void(std::string_view)> &write) const
{
    // Every step below writes one word at most; this much room is kept free.
    constexpr std::ptrdiff_t Room = 2 * WordSize;
    assert(std::ptrdiff_t(lineEnd.size()) <= WordSize && chunkSize >= Room);
    std::uint64_t endWord = 0;
    std::memcpy(&endWord, lineEnd.data(), lineEnd.size());

    const Chunk chunk(chunkSize, write);
    char *out = chunk.begin();
    // At or below this mark two words fit: one for a piece of text and one for the line end after
    // it.
    char *const full = chunk.end() - Room;
    const char *const buffer = m_buffer.data();
    // Where the last whole word of the buffer starts.
    const std::ptrdiff_t lastWord = std::ptrdiff_t(m_buffer.size()) - WordSize;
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
                // A whole word is read only where all 8 bytes lie in the buffer. Nearer the end,
                // and in a buffer under 8 bytes, it goes byte by byte, and the string's own
                // terminator stops a last line without a zero byte.
                if (p - buffer <= lastWord) {
                    const std::uint64_t word = loadWord(p);
                    std::memcpy(out, &word, WordSize);
                    const std::ptrdiff_t n = firstZero(word);
                    // The zero and whatever follows it were copied too, but `out` passes only the
                    // text, so they are overwritten. "PAUSE=255" takes two rounds, 8 bytes and
                    // then 1.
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
        // Writes a full word but advances by the line end's length only: for "\n" the 7 padding
        // zeros are overwritten or left out of the flush. The last line gets its line end as well.
        std::memcpy(out, &endWord, WordSize);
        out += lineEnd.size();
    }
    chunk.flush(out);
}

void LineStore::writeLines(std::string_view lineEnd, std::ptrdiff_t chunkSize,
                           const std::function<void(std::string_view)> &write) const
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
    // Compares the text, so stores are equal even if one holds a line in its buffer and the other
    // in a slot, or their entries differ in width.
    for (std::ptrdiff_t i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i))
            return false;
    }
    return true;
}

bool operator==(const LineStore &a, const std::vector<std::string> &b)
{
    if (a.size() != std::ptrdiff_t(b.size()))
        return false;
    for (std::ptrdiff_t i = 0; i < a.size(); ++i) {
        if (a.at(i) != b[size_t(i)])
            return false;
    }
    return true;
}
