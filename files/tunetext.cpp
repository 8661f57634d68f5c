/*
 * Cuts a text at its first zero byte, counts the lines before it and copies them out; the count
 * must follow the same line-end rules as ForEachTuneLine.
 */
#include "files/tunetext.h"

std::string_view TuneTextBody(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

std::ptrdiff_t CountTuneLines(std::string_view body)
{
    using namespace tunetext_detail;
    const char *const begin = body.data();
    const char *const end = begin + body.size();
    std::ptrdiff_t ends = 0;
    std::uint64_t crBefore = 0; // a CR in the last byte of the previous word
    const char *p = begin;
    for (; end - p >= 8; p += 8) {
        const std::uint64_t word = loadWord(p);
        const std::uint64_t cr = bytesEqual(word, '\r');
        const std::uint64_t lf = bytesEqual(word, '\n');
        // An LF right after a CR is taken off again, with crBefore covering byte 0:
        // "a\r\nb\r\r\nc" gives 3 + 2 - 2 = 3 ends.
        ends += countTopBits(cr) + countTopBits(lf) - countTopBits(lf & ((cr << 8) | crBefore));
        crBefore = cr >> 56;
    }
    bool afterCR = crBefore != 0;
    for (; p < end; ++p) {
        ends += std::ptrdiff_t(*p == '\r') + std::ptrdiff_t(*p == '\n' && !afterCR);
        afterCR = *p == '\r';
    }
    // A last line without a line end adds one; an empty body stays at 0.
    return ends + std::ptrdiff_t(begin < end && end[-1] != '\r' && end[-1] != '\n');
}

std::vector<std::string> TuneLines(std::string_view text)
{
    const std::string_view body = TuneTextBody(text);
    std::vector<std::string> lines;
    // The exact count spares any regrowth.
    lines.reserve(size_t(CountTuneLines(body)));
    ForEachTuneLine(body.data(), std::ptrdiff_t(body.size()), [&](std::ptrdiff_t first, std::ptrdiff_t last) {
        lines.emplace_back(body.substr(size_t(first), size_t(last - first)));
    });
    return lines;
}
