#include "core/download.h"

#include "core/linerule.h"
#include "core/feedback.h"
#include "serial/comport.h"
#include "serial/framelock.h"

#include <algorithm>

std::uint8_t BuildError = 0;
std::array<std::uint8_t, FrameSize> ToneFrame{};

namespace {
// What a refused text does: the flag, then its box.
void refuse(std::string_view message, Feedback &feedback)
{
    BuildError = 1;
    feedback.messageBox(message, RefusalCaption, MB_OK);
}
} // namespace

std::uint8_t NoteToCode(std::string_view text, Feedback &feedback)
{
    if (const std::optional<std::uint8_t> code = LookupNoteCode(text))
        return *code;
    refuse(NoteRefusedMessage, feedback);
    return 0;
}

std::uint8_t DurationToCode(std::string_view text, Feedback &feedback)
{
    if (const std::optional<std::uint8_t> code = LookupDurationCode(text))
        return *code;
    refuse(DurationRefusedMessage, feedback);
    return 0;
}

DownloadResult DownloadTune(std::span<const std::string> lines, Feedback &feedback, const std::string &device,
                            const StopRequest *stop)
{
    BuildError = 0;
    std::copy(FrameHeader.begin(), FrameHeader.end(), ToneFrame.begin());
    // Each cell is read once, by the check: it gives the codes and the
    // refusals, and says where the conversions stop (after the first refused
    // row, or before the first missing one). The frame and the boxes are
    // made from what it found, as NoteToCode and DurationToCode would.
    const TuneCheck check = CheckTune(lines);
    const int firstRefused = check.refusals.empty() ? FrameRows + 1 : check.refusals.front().row;
    const int lastRead = std::min({FrameRows, firstRefused, check.missingRow ? check.missingRow - 1 : FrameRows});
    std::copy_n(check.codes.begin(), 2 * lastRead, ToneFrame.begin() + FrameHeaderSize);
    if (firstRefused <= lastRead) {
        // Both cells of the row were converted, so a row can give two boxes.
        for (const Refusal &refused : check.refusals) {
            if (refused.row == firstRefused)
                refuse(refused.message, feedback);
        }
        return {.outcome = DownloadResult::Refused, .refused = check.refusals.front()};
    }
    if (check.missingRow != 0)
        return {.outcome = DownloadResult::MissingRow, .missingRow = check.missingRow};

    std::array<std::uint8_t, FrameSize> frame{};
    std::copy(FrameHeader.begin(), FrameHeader.end(), frame.begin());
    std::copy(check.codes.begin(), check.codes.end(), frame.begin() + FrameHeaderSize);

    feedback.status(DataBuiltText);
    const StatusSink status = [&feedback](std::string_view text) { feedback.status(text); };
    const auto interrupted = [stop](int k) {
        return DownloadResult{.outcome = DownloadResult::Interrupted, .interruptedAt = k + 1, .signal = stop->signal()};
    };
    if (stop && stop->requested())
        return interrupted(0);
    FrameLock lock;
    if (PortResult failed = lock.acquire(device)) {
        // To the user this is the first cycle's open failing, and a failed
        // cycle always ends with its close.
        status(OpenFailedText);
        status(ConnectionClosedText);
        return {.outcome = DownloadResult::Failed, .failedByte = 1, .failure = std::move(*failed)};
    }
    for (int k = 0; k < FrameSize; ++k) {
        // Between two bytes, never within a cycle: the lock is released
        // and the port closed on the way out.
        if (stop && stop->requested())
            return interrupted(k);
        if (PortResult failed = PortCycle(frame[size_t(k)], device, lock.held(), status))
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
    case DownloadResult::Interrupted:
        return "Download interrupted at byte " + std::to_string(result.interruptedAt) + " of "
               + std::to_string(FrameSize);
    case DownloadResult::Failed:
        break;
    }
    return "Download failed at byte " + std::to_string(result.failedByte) + " of " + std::to_string(FrameSize) + ": "
           + result.failure.describe();
}
