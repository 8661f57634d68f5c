#include "files/tunetext.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {
// Eight bytes at a time, byte i in bits 8i to 8i + 7.
constexpr std::uint64_t EveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t LowBits = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::ptrdiff_t WordSize = 8;

std::uint64_t swappedOnBigEndian(std::uint64_t word)
{
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (int i = 0; i < 8; ++i)
            swapped |= ((word >> (8 * i)) & 0xFF) << (56 - 8 * i);
        return swapped;
    }
    return word;
}

std::uint64_t loadWord(const char *p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return swappedOnBigEndian(word);
}

void storeWord(char *p, std::uint64_t word)
{
    word = swappedOnBigEndian(word);
    std::memcpy(p, &word, sizeof word);
}

// The top bit of every byte of word that equals c, and no other bit.
std::uint64_t bytesEqual(std::uint64_t word, unsigned char c)
{
    const std::uint64_t x = word ^ (EveryByte * c);
    return ~(((x & LowBits) + LowBits) | x | LowBits);
}

// How many top bits a mask of bytesEqual has set; a multiply, which is
// quicker than a population count on a CPU without an instruction for it.
std::ptrdiff_t countTopBits(std::uint64_t mask)
{
    return std::ptrdiff_t(((mask >> 7) * EveryByte) >> 56);
}

// Entries are added this many at a time, so room is asked rarely.
constexpr std::ptrdiff_t StartsChunk = 64 * 1024;
} // namespace

template<typename Entry>
std::ptrdiff_t SplitTuneText(char *data, std::ptrdiff_t size, std::vector<Entry> &starts,
                             const std::function<void(std::ptrdiff_t)> &room)
{
    // A line starts behind an LF, and behind a CR that no LF follows; the
    // first one at 0, when there is a line at all. Each word's starts are
    // written without asking how many there are (most words hold one or
    // two), so the entries behind the last one are kept as room.
    std::ptrdiff_t count = starts.size();
    const auto ensureRoom = [&] {
        if (count + WordSize <= std::ptrdiff_t(starts.size()))
            return;
        // The capacity grows by doubling, as vector's own would, but asked
        // for first: room must hear of the whole new block, which is what a
        // growing vector allocates while it still holds the old one.
        const std::ptrdiff_t wanted = std::ptrdiff_t(starts.size()) + StartsChunk;
        if (wanted > std::ptrdiff_t(starts.capacity())) {
            const std::ptrdiff_t capacity = std::max(wanted, 2 * std::ptrdiff_t(starts.capacity()));
            room(capacity);
            starts.reserve(size_t(capacity));
        }
        starts.resize(size_t(wanted));
    };
    ensureRoom();
    const std::ptrdiff_t firstStart = count;
    starts[size_t(count++)] = 0;

    std::uint64_t lfBefore = 0; // the top bit of byte 0 when the word before ended in LF
    std::uint64_t crBefore = 0;
    std::ptrdiff_t end = size;
    std::ptrdiff_t p = 0;
    for (; size - p >= WordSize; p += WordSize) {
        ensureRoom();
        std::uint64_t word = loadWord(data + p);
        std::uint64_t cr = bytesEqual(word, '\r');
        std::uint64_t lf = bytesEqual(word, '\n');
        if (const std::uint64_t zero = bytesEqual(word, 0)) {
            // Only what comes before the first zero byte counts.
            const std::uint64_t before = (zero & (0 - zero)) - 1;
            cr &= before;
            lf &= before;
            end = p + std::countr_zero(zero) / 8;
        }
        const std::uint64_t lineEnds = cr | lf;
        storeWord(data + p, word & ~((lineEnds >> 7) * 0xFF));
        std::uint64_t begins = ((lf << 8) | lfBefore) | (((cr << 8) | crBefore) & ~lf);
        if (end != size)
            begins &= (std::uint64_t(1) << (8 * (end - p))) - 1;
        lfBefore = lf >> 56;
        crBefore = cr >> 56;
        const std::ptrdiff_t found = countTopBits(begins);
        Entry *const out = starts.data() + count;
        out[0] = Entry(p + std::countr_zero(begins) / 8);
        begins &= begins - 1;
        out[1] = Entry(p + std::countr_zero(begins) / 8);
        begins &= begins - 1;
        for (std::ptrdiff_t k = 2; begins; ++k, begins &= begins - 1)
            out[k] = Entry(p + std::countr_zero(begins) / 8);
        count += found;
        if (end != size)
            break;
    }
    if (end == size) {
        bool lfBeforeByte = lfBefore != 0;
        bool crBeforeByte = crBefore != 0;
        for (; p < size; ++p) {
            const char c = data[p];
            if (c == '\0') {
                end = p;
                break;
            }
            if (lfBeforeByte || (crBeforeByte && c != '\n')) {
                ensureRoom();
                starts[size_t(count++)] = Entry(p);
            }
            lfBeforeByte = c == '\n';
            crBeforeByte = c == '\r';
            if (lfBeforeByte || crBeforeByte)
                data[p] = '\0';
        }
    }
    if (end == 0)
        count = firstStart;
    starts.resize(size_t(count));
    return end;
}

template std::ptrdiff_t SplitTuneText(char *, std::ptrdiff_t, std::vector<std::uint32_t> &,
                                      const std::function<void(std::ptrdiff_t)> &);
template std::ptrdiff_t SplitTuneText(char *, std::ptrdiff_t, std::vector<std::uint64_t> &,
                                      const std::function<void(std::ptrdiff_t)> &);

std::vector<std::string> TuneLines(std::string_view text)
{
    std::string copy(text);
    std::vector<std::uint64_t> starts;
    SplitTuneText(copy.data(), std::ptrdiff_t(copy.size()), starts, [](std::ptrdiff_t) {});
    std::vector<std::string> lines;
    lines.reserve(starts.size());
    for (const std::uint64_t start : starts)
        lines.emplace_back(copy.c_str() + start);
    return lines;
}
