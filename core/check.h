#pragma once

#include "core/codes.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The one check of a tune: which texts the device would refuse, and the
// codes of those it takes. Pure: it shows nothing and sets no flag; the
// Download command builds its frame and its boxes from it, and the marks of
// the grid and the command line read it too.

inline constexpr std::string_view NoteRefusedMessage = "only 0-255 in increments of 5 can be used for notes";
inline constexpr std::string_view DurationRefusedMessage = "Duration must be between 1 and 15 or 255";

// Columns as the table numbers them.
enum TuneColumn { NoteColumn = 0, DurationColumn = 1 };

// Why a cell's text is refused; empty when the device takes it.
std::string_view CellRefusal(int column, std::string_view text);

// A refused cell; rows count from 1, as the user sees them.
struct Refusal {
    int row = 0;
    int column = NoteColumn;
    std::string_view message;
    bool operator==(const Refusal &) const = default;
};

struct TuneCheck {
    // Every refused cell of the rows read, in row order, the note first.
    std::vector<Refusal> refusals;
    // The first row the tune lacks (its line count + 1), or 0 when it has
    // all rows that are sent. Rows after it are not read.
    int missingRow = 0;
    // The codes of the rows read: row r's note at 2(r - 1), its duration
    // after it, as the frame carries them. 0 for a refused cell and for
    // rows not read.
    std::array<std::uint8_t, 2 * FrameRows> codes{};

    bool passed() const { return refusals.empty() && missingRow == 0; }
};

// The line of row `row` (from 1) of a tune given by its lines; a tune
// without lines reads as empty texts. The row must not lie past the lines.
std::string_view TuneRow(std::span<const std::string> lines, int row);

// Checks rows 1 to 32 of a tune given by its lines (more are ignored),
// reading each cell once. A tune without lines reads as empty texts in
// every cell.
TuneCheck CheckTune(std::span<const std::string> lines);
