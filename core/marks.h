#pragma once

#include <cstddef>
#include <string_view>

// What a grid shows of a cell beyond its text: a text in rows 1 to 32 that
// Download would refuse is marked refused, with Download's message; rows past
// 32 are marked not sent, since Download never sends them. The colours are
// the face's. Each mark reads one cell and looks it up in the short code
// tables: the cost does not grow with the table.

inline constexpr std::string_view NotSentMessage = "not sent: only rows 1 to 32 are downloaded";

struct CellMark {
    enum Kind { None, Refused, NotSent };
    Kind kind = None;
    // Why: Download's refusal, or NotSentMessage; empty for None.
    std::string_view reason;
    bool operator==(const CellMark &) const = default;
};

// Whether the row (row r shows line r) is sent by Download.
bool RowIsSent(std::ptrdiff_t row);

// The mark of the cell in `row` and `column` that holds `text`.
CellMark MarkOf(std::ptrdiff_t row, int column, std::string_view text);
// The mark of a row's Sounds column: only the grey of a row not sent, as a
// refused row's sound is simply empty.
CellMark SoundsMarkOf(std::ptrdiff_t row);
