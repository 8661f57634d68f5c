#pragma once

// The byte rules of the tune file: CR LF, a lone CR and a lone LF each end a
// line, so LF CR and CR CR end two with an empty line between; a last line
// without a line end counts; a line end at the very end adds no empty line;
// a zero byte ends its line and everything behind it.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// The part of a file's text its lines are in: a zero byte ends it.
std::string_view TuneTextBody(std::string_view text);

// The number of lines ForEachTuneLine finds in `body`, which holds no zero
// byte. Counted a word at a time, so that an index of lines can be made at
// its full length before it is filled.
std::ptrdiff_t CountTuneLines(std::string_view body);

// The lines of a file's text, without their line ends, each a string of its own.
std::vector<std::string> TuneLines(std::string_view text);

namespace tunetext_detail {
// Eight bytes at a time, byte i in bits 8i to 8i + 7.
inline constexpr std::uint64_t EveryByte = 0x0101010101010101ULL;
inline constexpr std::uint64_t LowBits = 0x7F7F7F7F7F7F7F7FULL;

inline std::uint64_t loadWord(const char *p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (int i = 0; i < 8; ++i)
            swapped |= ((word >> (8 * i)) & 0xFF) << (56 - 8 * i);
        word = swapped;
    }
    return word;
}

// The top bit of every byte of word that equals c, and no other bit.
inline std::uint64_t bytesEqual(std::uint64_t word, unsigned char c)
{
    const std::uint64_t x = word ^ (EveryByte * c);
    return ~(((x & LowBits) + LowBits) | x | LowBits);
}

// How many top bits a mask of bytesEqual has set; a multiply, which is
// quicker than a population count on a CPU without an instruction for it.
inline std::ptrdiff_t countTopBits(std::uint64_t mask)
{
    return std::ptrdiff_t(((mask >> 7) * EveryByte) >> 56);
}
} // namespace tunetext_detail

// Calls onLine(first, last) for each line of data[0, size), which holds no
// zero byte: [first, last) are the line's bytes, without its line end. The
// line ends are found a word at a time, as tune lines are only a few bytes
// long. Nothing up to a line's end is read again once onLine has had it, as
// onLine may move the bytes.
template<typename OnLine>
void ForEachTuneLine(const char *data, std::ptrdiff_t size, OnLine onLine)
{
    using namespace tunetext_detail;
    std::ptrdiff_t first = 0;
    const auto lineEndAt = [&](std::ptrdiff_t at) {
        if (at < first) // the LF of a CR LF
            return;
        const std::ptrdiff_t next = at + 1 + std::ptrdiff_t(data[at] == '\r' && at + 1 < size && data[at + 1] == '\n');
        onLine(first, at);
        first = next;
    };
    std::ptrdiff_t p = 0;
    for (; size - p >= 8; p += 8) {
        const std::uint64_t word = loadWord(data + p);
        for (std::uint64_t ends = bytesEqual(word, '\r') | bytesEqual(word, '\n'); ends; ends &= ends - 1)
            lineEndAt(p + std::countr_zero(ends) / 8);
    }
    for (; p < size; ++p) {
        if (data[p] == '\r' || data[p] == '\n')
            lineEndAt(p);
    }
    if (first < size)
        onLine(first, size);
}
