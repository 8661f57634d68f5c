#include "core/download.h"

#include "core/linerule.h"
#include "core/feedback.h"
#include "serial/comport.h"
#include "serial/framelock.h"

#include <algorithm>

std::uint8_t BuildError = 0;
std::array<std::uint8_t, FrameSize> ToneFrame{};

namespace {
std::uint8_t convert(int column, std::string_view text, Feedback &feedback)
{
    if (CellRefusal(column, text).empty())
        return column == NoteColumn ? *LookupNoteCode(text) : *LookupDurationCode(text);
    BuildError = 1;
    feedback.messageBox(CellRefusal(column, text), RefusalCaption, Box::Ok);
    return 0;
}
} // namespace

std::uint8_t NoteToCode(std::string_view text, Feedback &feedback) { return convert(NoteColumn, text, feedback); }

std::uint8_t DurationToCode(std::string_view text, Feedback &feedback)
{
    return convert(DurationColumn, text, feedback);
}

DownloadResult DownloadTune(std::span<const std::string> lines, Feedback &feedback, const std::string &device)
{
    BuildError = 0;
    std::array<std::uint8_t, FrameSize> frame{};
    std::copy(FrameHeader.begin(), FrameHeader.end(), frame.begin());
    std::copy(FrameHeader.begin(), FrameHeader.end(), ToneFrame.begin());
    // The check says where the conversions stop: after the first refused
    // row, or before the first missing one. Both texts of a row are
    // converted, so a row can give two boxes.
    const TuneCheck check = CheckTune(lines);
    const int firstRefused = check.refusals.empty() ? FrameRows + 1 : check.refusals.front().row;
    const int lastRead = std::min({FrameRows, firstRefused, check.missingRow ? check.missingRow - 1 : FrameRows});
    for (int row = 1; row <= lastRead; ++row) {
        const std::string_view line = TuneRow(lines, row);
        const int at = FrameHeaderSize + 2 * (row - 1);
        ToneFrame[at] = frame[at] = NoteToCode(NoteOf(line), feedback);
        ToneFrame[at + 1] = frame[at + 1] = DurationToCode(DurationOf(line), feedback);
    }
    if (firstRefused <= lastRead)
        return {.outcome = DownloadResult::Refused, .refused = check.refusals.front()};
    if (check.missingRow != 0)
        return {.outcome = DownloadResult::MissingRow, .missingRow = check.missingRow};

    feedback.status(DataBuiltText);
    const StatusSink status = [&feedback](std::string_view text) { feedback.status(text); };
    FrameLock lock;
    if (PortResult failed = lock.acquire(device)) {
        // To the user this is the first cycle's open failing, and a failed
        // cycle always ends with its close.
        status(OpenFailedText);
        status(ConnectionClosedText);
        return {.outcome = DownloadResult::Failed, .failedByte = 1, .failure = std::move(*failed)};
    }
    for (int k = 0; k < FrameSize; ++k) {
        if (PortResult failed = PortCycle(frame[size_t(k)], device, lock.cycleFlock(), status))
            return {.outcome = DownloadResult::Failed, .failedByte = k + 1, .failure = std::move(*failed)};
    }
    return {};
}

std::string ResultText(const DownloadResult &result)
{
    switch (result.outcome) {
    case DownloadResult::Sent:
        return std::string(DataSentText);
    case DownloadResult::Refused:
        return "Not sent: row " + std::to_string(result.refused.row) + ", "
               + (result.refused.column == NoteColumn ? "note" : "duration") + " refused.";
    case DownloadResult::MissingRow:
        return "Not sent: the tune has " + std::to_string(result.missingRow - 1) + (result.missingRow == 2 ? " row" : " rows")
               + "; " + std::to_string(FrameRows) + " are sent.";
    case DownloadResult::Failed:
        break;
    }
    return "Download failed at byte " + std::to_string(result.failedByte) + " of " + std::to_string(FrameSize) + ": "
           + result.failure.describe();
}
