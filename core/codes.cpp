/*
 * Holds the accepted texts with their codes and searches them from the front in both directions,
 * text to code and code to text. The note table is built and checked while compiling, so a text
 * that disagrees with its code stops the build.
 */
#include "core/codes.h"

#include <algorithm>

namespace {
constexpr std::array<CodeEntry, 54> makeNoteCodes()
{
    // Spelled out once; the table check below keeps them in step with their codes.
    constexpr std::string_view texts[52] = {
        "0",   "5",   "10",  "15",  "20",  "25",  "30",  "35",  "40",  "45",  "50",  "55",  "60",
        "65",  "70",  "75",  "80",  "85",  "90",  "95",  "100", "105", "110", "115", "120", "125",
        "130", "135", "140", "145", "150", "155", "160", "165", "170", "175", "180", "185", "190",
        "195", "200", "205", "210", "215", "220", "225", "230", "235", "240", "245", "250", "255",
    };
    std::array<CodeEntry, 54> table{};
    for (int i = 0; i < 52; ++i)
        table[i] = {texts[i], std::uint8_t(i * 5)};
    table[52] = {"PAUSE", 0};
    table[53] = {"END", 255};
    return table;
}

constexpr bool textsMatchCodes(const std::array<CodeEntry, 54> &table)
{
    // PAUSE and END, at 52 and 53, are not digits and are left out. For "125" at index 25 the
    // value runs 1, 12, 125, which equals 25 * 5.
    for (int i = 0; i < 52; ++i) {
        int value = 0;
        for (char c : table[i].text)
            value = value * 10 + (c - '0');
        if (value != table[i].code)
            return false;
    }
    return true;
}

std::optional<std::uint8_t> lookup(const auto &table, std::string_view wanted)
{
    const auto it = std::find_if(table.begin(), table.end(), [&](const CodeEntry &e) { return e.text == wanted; });
    if (it == table.end())
        return std::nullopt;
    return it->code;
}

std::optional<std::string_view> textOf(const auto &table, std::uint8_t code)
{
    // The first entry wins where two share a code: 0 gives "0" rather than PAUSE, and 255 gives
    // "255" rather than END.
    const auto it = std::find_if(table.begin(), table.end(), [&](const CodeEntry &e) { return e.code == code; });
    if (it == table.end())
        return std::nullopt;
    return it->text;
}
} // namespace

constexpr std::array<CodeEntry, 54> NoteCodesTable = makeNoteCodes();
static_assert(textsMatchCodes(NoteCodesTable));
// The static_assert needs a constant table, while other files reach this one through the extern
// declaration.
const std::array<CodeEntry, 54> NoteCodes = NoteCodesTable;

const std::array<CodeEntry, 16> DurationCodes = {{
    {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6}, {"7", 7}, {"8", 8},
    {"9", 9}, {"10", 10}, {"11", 11}, {"12", 12}, {"13", 13}, {"14", 14}, {"15", 15}, {"255", 255},
}};

std::optional<std::uint8_t> LookupNoteCode(std::string_view text)
{
    // No accepted note is longer than this; a longer text needs no copy.
    constexpr size_t Longest = 5;
    // Also keeps the loop below within `upper`.
    if (text.size() > Longest)
        return std::nullopt;
    char upper[Longest];
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        upper[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    // The buffer has no terminating zero, so the view carries the length. An empty text matches no
    // entry and is refused.
    return lookup(NoteCodes, std::string_view(upper, text.size()));
}

std::optional<std::uint8_t> LookupDurationCode(std::string_view text)
{
    // The match is exact, so "01" or " 1" is refused although "1" is accepted.
    return lookup(DurationCodes, text);
}

std::optional<std::string_view> NoteTextOf(std::uint8_t code) { return textOf(NoteCodes, code); }
std::optional<std::string_view> DurationTextOf(std::uint8_t code) { return textOf(DurationCodes, code); }
