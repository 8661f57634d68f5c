#include "core/check.h"

#include "core/linerule.h"
#include "core/codes.h"

#include <algorithm>

std::string_view CellRefusal(int column, std::string_view text)
{
    if (column == NoteColumn)
        return LookupNoteCode(text) ? std::string_view() : NoteRefusedMessage;
    return LookupDurationCode(text) ? std::string_view() : DurationRefusedMessage;
}

std::string_view TuneRow(std::span<const std::string> lines, int row)
{
    return lines.empty() ? std::string_view() : std::string_view(lines[size_t(row) - 1]);
}

TuneCheck CheckTune(std::span<const std::string> lines)
{
    TuneCheck check;
    for (int row = 1; row <= FrameRows; ++row) {
        if (!lines.empty() && size_t(row) > lines.size()) {
            check.missingRow = row;
            break;
        }
        const std::string_view line = TuneRow(lines, row);
        for (const int column : {NoteColumn, DurationColumn}) {
            const std::string_view text = column == NoteColumn ? NoteOf(line) : DurationOf(line);
            if (const std::string_view why = CellRefusal(column, text); !why.empty())
                check.refusals.push_back({row, column, why});
        }
    }
    return check;
}
