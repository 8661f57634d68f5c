#include "core/title.h"

#include "text/encoding.h"

#include <cstdint>
#include <vector>

namespace {
constexpr std::size_t MaxTitleLength = 255;

// One character of UTF-8 text; a bad sequence is kept as it is.
struct Character {
    char32_t code;
    std::string_view bytes;
    bool valid;
};

std::vector<Character> decode(std::string_view text)
{
    std::vector<Character> out;
    while (!text.empty()) {
        const Utf8Step step = NextUtf8(text);
        out.push_back({step.code, text.substr(0, step.length), step.valid});
        text.remove_prefix(step.length);
    }
    return out;
}

// The standard library lowers only what the C locale knows (ASCII), and a
// program title must not depend on the user's locale: the letters of the
// scripts a file name is likely to use, by their fixed Unicode pairs.
char32_t lower(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 32;
    if (c == 0x130)
        return U'i';
    if (c == 0x178)
        return 0xFF;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c % 2 == 0 ? c + 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return c % 2 == 1 ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        return c + 32;
    if (c == 0x386)
        return 0x3AC;
    if (c >= 0x388 && c <= 0x38A)
        return c + 37;
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return c + 63;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    return c;
}
} // namespace

std::string ApplicationTitleFrom(std::string_view executablePath)
{
    std::string_view name = executablePath;
    if (const size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    if (const size_t dot = name.find('.'); dot != std::string_view::npos)
        name = name.substr(0, dot);
    std::vector<Character> characters = decode(name);
    if (characters.size() > MaxTitleLength)
        characters.resize(MaxTitleLength);
    std::string title;
    title.reserve(name.size());
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const Character &c = characters[i];
        if (i == 0 || !c.valid)
            title.append(c.bytes);
        else
            AppendUtf8(lower(c.code), title);
    }
    return title;
}

std::string WithPeriod(std::string_view message)
{
    // In UTF-8 a character beyond ASCII ends in a byte of 0x80 or more,
    // above "." as its code is.
    std::string shown(message);
    if (!shown.empty() && static_cast<unsigned char>(shown.back()) > static_cast<unsigned char>('.'))
        shown += '.';
    return shown;
}
