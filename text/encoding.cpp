/*
 * Converts text between UTF-8 and UTF-16, and a tune's bytes to and from UTF-16. The decoding
 * loops share one pattern: a step function reads the character at the front of a non-empty view,
 * and the caller drops the units it took and appends what the character becomes. A step is at
 * least one unit long even when it is invalid, so these loops end. Nothing is kept between calls.
 */
#include "text/encoding.h"

#include <array>

namespace {
constexpr char16_t Replacement = 0xFFFD;

// 0x80 to 0x9F; the undefined ones map to themselves.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void appendUtf16(char32_t code, std::u16string &out)
{
    if (code < 0x10000) {
        out += char16_t(code);
    } else {
        // U+1F3B5 less 0x10000 is 0xF3B5: its top ten bits, 0x3C, give 0xD83C and its low ten,
        // 0x3B5, give 0xDFB5.
        out += char16_t(0xD800 + ((code - 0x10000) >> 10));
        out += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
}

// The character at the front of non-empty UTF-16 text and the units it took;
// a lone surrogate is not valid.
struct Utf16Step {
    char32_t code;
    std::size_t length;
    bool valid;
};

Utf16Step nextUtf16(std::u16string_view text)
{
    const char16_t u = text[0];
    if (isHigh(u) && text.size() > 1 && isLow(text[1]))
        return {0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[1]) - 0xDC00), 2, true};
    // A high surrogate without its low one takes one unit, so the unit after it is still read as a
    // character of its own.
    return {u, 1, !isHigh(u) && !isLow(u)};
}

std::optional<std::u16string> toUtf16(std::string_view utf8, bool exact)
{
    std::u16string out;
    // Enough for the whole result: one to three bytes become one unit, and four become two.
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const Utf8Step step = NextUtf8(utf8);
        if (!step.valid && exact)
            return std::nullopt;
        appendUtf16(step.valid ? step.code : Replacement, out);
        utf8.remove_prefix(step.length);
    }
    return out;
}

std::string toUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    while (!utf16.empty()) {
        const Utf16Step step = nextUtf16(utf16);
        AppendUtf8(step.valid ? step.code : Replacement, out);
        utf16.remove_prefix(step.length);
    }
    return out;
}
} // namespace

Utf8Step NextUtf8(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1, true};
    // The lead byte gives the length and the range of the second byte, which
    // rules out overlong forms, surrogates and codes beyond U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t code = 0;
    // 0xC0 and 0xC1 are left out because they could only spell codes below 0x80 in two bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        // After 0xE0 a second byte under 0xA0 would give a code below 0x800; after 0xED one over
        // 0x9F would give a surrogate.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {lead, 1, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= text.size())
            return {lead, k, false};
        const unsigned char next = byte(k);
        // The byte that breaks the sequence is not counted: E2 82 41 gives length 2, and 41 is
        // then read as "A".
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
            return {lead, k, false};
        code = (code << 6) | (next & 0x3F);
    }
    return {code, length, true};
}

void AppendUtf8(char32_t code, std::string &out)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

std::optional<std::u16string> Utf16Name(std::string_view utf8) { return toUtf16(utf8, true); }
// With exact false, toUtf16 has no path that returns nothing, so the dereference holds.
std::u16string Utf16Text(std::string_view utf8) { return *toUtf16(utf8, false); }
std::string Utf8Text(std::u16string_view utf16) { return toUtf8(utf16); }

std::u16string ShownTuneBytes(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += byte >= 0x80 && byte < 0xA0 ? HighControls[byte - 0x80] : char16_t(byte);
    }
    return text;
}

std::string TypedTuneBytes(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    while (!text.empty()) {
        // One "?" per character, not per UTF-16 unit.
        const Utf16Step step = nextUtf16(text);
        text.remove_prefix(step.length);
        char byte = '?';
        // These codes equal their bytes. U+0080 is not among them, as byte 0x80 stands for U+20AC,
        // so it ends as "?".
        if (step.code < 0x80 || (step.code >= 0xA0 && step.code <= 0xFF)) {
            byte = char(step.code);
        } else {
            // A lone surrogate is not in the table either and stays "?", so valid need not be
            // checked here.
            for (std::size_t i = 0; i < HighControls.size(); ++i) {
                if (HighControls[i] == step.code)
                    byte = char(0x80 + i);
            }
        }
        bytes += byte;
    }
    return bytes;
}
