// libFuzzer target for the one check of a tune, on the lines a tune file
// gives (the Windows downloader's path: standard C++ only). For every input:
// the check refuses exactly the cells the code tables refuse, in row order,
// reads no row past the first missing one, and names that row right.
#include "files/tunetext.h"
#include "core/linerule.h"
#include "core/check.h"
#include "core/codes.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const std::vector<std::string> lines = TuneLines(std::string_view(reinterpret_cast<const char *>(data), size));
    const TuneCheck check = CheckTune(lines);

    const int count = int(lines.size());
    const int lastRead = count == 0 || count >= FrameRows ? FrameRows : count;
    if (check.missingRow != (count > 0 && count < FrameRows ? count + 1 : 0))
        std::abort();
    size_t next = 0;
    for (int row = 1; row <= lastRead; ++row) {
        const std::string_view line = count == 0 ? std::string_view() : std::string_view(lines[size_t(row) - 1]);
        for (const int column : {NoteColumn, DurationColumn}) {
            const std::string_view text = column == NoteColumn ? NoteOf(line) : DurationOf(line);
            const bool taken = column == NoteColumn ? LookupNoteCode(text).has_value() : LookupDurationCode(text).has_value();
            if (taken)
                continue;
            if (next >= check.refusals.size() || !(check.refusals[next] == Refusal{row, column, CellRefusal(column, text)}))
                std::abort();
            ++next;
        }
    }
    if (next != check.refusals.size())
        std::abort();
    return 0;
}
