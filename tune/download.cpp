/*
 * Turns the first 32 rows of a tune into a frame and sends it byte by byte. The two converters
 * share BuildError with the command: a refusal sets it, and the command reads it within each row.
 * Sending starts only after every row was taken, so a refused tune never reaches the port.
 */
#include "tune/download.h"

#include "serial/comport.h"
#include "tune/feedback.h"
#include "tune/tunetable.h"

#include <algorithm>

quint8 BuildError = 0;
std::array<quint8, FrameSize> ToneFrame{};

namespace {
// The 0 returned is also the code of "0" and PAUSE, so only BuildError tells a refusal from a real
// code.
quint8 refuse(const char *message, Feedback &feedback)
{
    BuildError = 1;
    feedback.messageBox(QString::fromLatin1(message), QString::fromLatin1(RefusalCaption), MB_OK);
    return 0;
}
} // namespace

quint8 NoteToCode(const QByteArray &text, Feedback &feedback)
{
    if (const auto code = LookupNoteCode(text))
        return *code;
    return refuse(NoteRefusedMessage, feedback);
}

quint8 DurationToCode(const QByteArray &text, Feedback &feedback)
{
    if (const auto code = LookupDurationCode(text))
        return *code;
    return refuse(DurationRefusedMessage, feedback);
}

// Uses the converters' lookups but shows no box and leaves BuildError alone, so asking has no side
// effects.
const char *RefusalOf(int column, const QByteArray &text)
{
    if (column == TuneTable::Note)
        return LookupNoteCode(text) ? nullptr : NoteRefusedMessage;
    return LookupDurationCode(text) ? nullptr : DurationRefusedMessage;
}

std::optional<TuneCell> DownloadTune(const TuneTable &table, Feedback &feedback, const QByteArray &device)
{
    BuildError = 0;
    std::copy(FrameHeader.begin(), FrameHeader.end(), ToneFrame.begin());
    for (int row = 1; row <= FrameRows; ++row) {
        // A row takes two bytes, note then duration: row 1 starts right after the header, row 32
        // starts 62 bytes later.
        const int at = FrameHeaderSize + 2 * (row - 1);
        ToneFrame[at] = NoteToCode(table.CellText(TuneTable::Note, row), feedback);
        // Read before the duration is converted, because that call can set the same flag.
        const bool noteRefused = BuildError == 1;
        ToneFrame[at + 1] = DurationToCode(table.CellText(TuneTable::Duration, row), feedback);
        // Both texts of a row are checked before stopping, so a row can give two boxes.
        if (BuildError == 1)
            return TuneCell{noteRefused ? TuneTable::Note : TuneTable::Duration, row};
    }

    feedback.status(QString::fromLatin1(DataBuiltText));
    const PortStatusSink status = [&feedback](const QString &text) { feedback.status(text); };
    // Held until we return, so no other sender's bytes get in between ours.
    ComPortLock lock;
    for (int k = 0; k < FrameSize; ++k) {
        // The port is taken along with the first byte, so failing to get it is reported as byte 1
        // and no cycle runs.
        PortResult failed = k == 0 ? lock.acquire(device, status) : PortResult{};
        if (!failed)
            failed = PortCycle(ToneFrame[k], status, device);
        if (failed) {
            feedback.status(QStringLiteral("Download failed at byte %1 of %2: %3")
                              .arg(k + 1)
                              .arg(FrameSize)
                              .arg(failed->describe()));
            // Same answer as after success: nullopt says only that no cell was refused.
            return std::nullopt;
        }
    }
    feedback.status(QString::fromLatin1(DataSentText));
    return std::nullopt;
}
