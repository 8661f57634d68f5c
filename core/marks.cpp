/*
 * Tests the row before the text, so CellRefusal is asked only about rows that are sent and a cell
 * past them reads as not sent, never as refused.
 */
#include "core/marks.h"

#include "core/check.h"
#include "core/codes.h"

bool RowIsSent(std::ptrdiff_t row) { return row >= 0 && row < FrameRows; }

CellMark MarkOf(std::ptrdiff_t row, int column, std::string_view text)
{
    if (!RowIsSent(row))
        return {CellMark::NotSent, NotSentMessage};
    const std::string_view why = CellRefusal(column, text);
    return why.empty() ? CellMark{} : CellMark{CellMark::Refused, why};
}

CellMark SoundsMarkOf(std::ptrdiff_t row)
{
    return RowIsSent(row) ? CellMark{} : CellMark{CellMark::NotSent, NotSentMessage};
}
