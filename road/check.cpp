/*
 * Looks up a code for both cells of each frame row and collects a reason where there is none. An
 * empty view from CellRefusal means the cell is accepted.
 */
#include "road/check.h"

#include "model/linerule.h"
#include "road/codes.h"

#include <algorithm>

std::string_view CellRefusal(int column, std::string_view text)
{
    if (column == NoteColumn)
        return LookupNoteCode(text) ? std::string_view() : NoteRefusedMessage;
    return LookupDurationCode(text) ? std::string_view() : DurationRefusedMessage;
}

TuneCheck CheckTune(std::span<const std::string> lines)
{
    TuneCheck check;
    for (int row = 1; row <= FrameRows; ++row) {
        std::string_view line;
        // With no lines at all, rows are checked as empty text. Otherwise the first row past the
        // end is recorded as missing and ends the check, keeping earlier refusals.
        if (!lines.empty()) {
            if (size_t(row) > lines.size()) {
                check.missingRow = row;
                break;
            }
            line = lines[size_t(row) - 1];
        }
        for (const int column : {NoteColumn, DurationColumn}) {
            const std::string_view text = column == NoteColumn ? NoteOf(line) : DurationOf(line);
            if (const std::string_view why = CellRefusal(column, text); !why.empty())
                check.refusals.push_back({row, column, why});
        }
    }
    return check;
}
