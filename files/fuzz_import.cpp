// libFuzzer target for the import of tunes from elsewhere, RTTTL text and
// MIDI files, on any bytes. For every input: an error or a tune, never
// both; an error names its kind; every row of a tune is one the device
// takes, at least 32 of them; the RTTTL export of it reads back.
#include "core/check.h"
#include "core/linerule.h"
#include "core/import.h"
#include "core/sound.h"

#include <cstdint>
#include <cstdlib>

namespace {
void checkResult(const ImportResult &r, std::string_view kind)
{
    if (r.tune.has_value() == !r.error.empty())
        std::abort();
    if (!r.tune) {
        if (!r.error.starts_with(kind))
            std::abort();
        return;
    }
    const std::vector<std::string> &lines = r.tune->lines;
    if (lines.size() < size_t(FrameRows))
        std::abort();
    for (size_t row = 0; row < lines.size(); ++row)
        if (!CellRefusal(NoteColumn, NoteOf(lines[row])).empty() || !CellRefusal(DurationColumn, DurationOf(lines[row])).empty())
            std::abort();
    const ImportResult back = ImportRtttl(ExportRtttl(lines, "fuzz"));
    if (!back.tune && sound::PlanTune(lines).rows.size() > 0)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    checkResult(ImportRtttl(bytes), "RTTTL: ");
    checkResult(ImportMidi(bytes), "MIDI: ");
    return 0;
}
