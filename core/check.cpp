/*
 * Looks up both cells of each row in the code tables and gathers codes and refusals in one pass,
 * which a refused cell does not stop but a missing row does. CellRefusal answers for a single cell
 * with the same lookups and messages.
 */
#include "core/check.h"

#include "core/linerule.h"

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
        // With 30 lines, row 31 is missing, and the codes from index 60 on stay 0.
        if (!lines.empty() && size_t(row) > lines.size()) {
            check.missingRow = row;
            break;
        }
        const std::string_view line = TuneRow(lines, row);
        const std::optional<std::uint8_t> note = LookupNoteCode(NoteOf(line));
        const std::optional<std::uint8_t> duration = LookupDurationCode(DurationOf(line));
        if (!note)
            check.refusals.push_back({row, NoteColumn, NoteRefusedMessage});
        if (!duration)
            check.refusals.push_back({row, DurationColumn, DurationRefusedMessage});
        // A refused cell's 0 is also a valid note code, so only `refusals` tells them apart.
        check.codes[size_t(2 * (row - 1))] = note.value_or(0);
        check.codes[size_t(2 * (row - 1) + 1)] = duration.value_or(0);
    }
    return check;
}
