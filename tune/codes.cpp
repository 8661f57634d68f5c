/*
 * Translates between the texts of a tune and their one-byte codes, using two fixed tables. The
 * Lookup functions go from text to code and the TextOf functions go back, both scanning the same
 * table from its start. A text or code without an entry gives nullopt, and the caller decides what
 * that means.
 */
#include "tune/codes.h"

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
    // The last step gives 51 * 5 = 255, so every code fits in a quint8.
    for (int i = 0; i < 52; ++i)
        table[i] = {texts[i], quint8(i * 5)};
    table[52] = {"PAUSE", 0};
    table[53] = {"END", 255};
    return table;
}

// Stops after the 52 numbers, since PAUSE and END hold no digits. "125" is read as 1, 12, 125 and
// must equal the code of entry 25.
constexpr bool textsMatchCodes(const std::array<CodeEntry, 54> &table)
{
    for (int i = 0; i < 52; ++i) {
        int value = 0;
        for (char c : table[i].text)
            value = value * 10 + (c - '0');
        if (value != table[i].code)
            return false;
    }
    return true;
}

std::optional<quint8> lookup(const auto &table, const QByteArray &text)
{
    const std::string_view wanted(text.constData(), size_t(text.size()));
    const auto it = std::find_if(table.begin(), table.end(), [&](const CodeEntry &e) { return e.text == wanted; });
    if (it == table.end())
        return std::nullopt;
    return it->code;
}

// The first match wins and the numbers stand before the words, so 0 gives "0" rather than PAUSE
// and 255 gives "255" rather than END.
std::optional<std::string_view> textOf(const auto &table, quint8 code)
{
    const auto it = std::find_if(table.begin(), table.end(), [&](const CodeEntry &e) { return e.code == code; });
    if (it == table.end())
        return std::nullopt;
    return it->text;
}
} // namespace

constexpr std::array<CodeEntry, 54> NoteCodesTable = makeNoteCodes();
// A number out of step with its code stops the build. The check needs a constexpr table, which
// NoteCodes then copies.
static_assert(textsMatchCodes(NoteCodesTable));
const std::array<CodeEntry, 54> NoteCodes = NoteCodesTable;

const std::array<CodeEntry, 16> DurationCodes = {{
    {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6}, {"7", 7}, {"8", 8},
    {"9", 9}, {"10", 10}, {"11", 11}, {"12", 12}, {"13", 13}, {"14", 14}, {"15", 15}, {"255", 255},
}};

// Only ASCII letters are folded, so "end" finds END. Nothing is trimmed or parsed: "05" and "5 "
// have no entry.
std::optional<quint8> LookupNoteCode(const QByteArray &text)
{
    QByteArray upper = text;
    for (char &c : upper) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return lookup(NoteCodes, upper);
}

std::optional<quint8> LookupDurationCode(const QByteArray &text)
{
    return lookup(DurationCodes, text);
}

std::optional<std::string_view> NoteTextOf(quint8 code) { return textOf(NoteCodes, code); }
std::optional<std::string_view> DurationTextOf(quint8 code) { return textOf(DurationCodes, code); }
