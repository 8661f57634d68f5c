#include "tune/download.h"

#include "serial/comport.h"
#include "tune/tunetable.h"
#include "tune/ui.h"

#include <algorithm>

quint8 BuildError = 0;
std::array<quint8, FrameSize> ToneFrame{};

namespace {
quint8 refuse(const char *message)
{
    BuildError = 1;
    AppMessageBox(QString::fromLatin1(message), QString::fromLatin1(RefusalCaption), MB_OK);
    return 0;
}
} // namespace

quint8 NoteToCode(QByteArray text)
{
    if (const auto code = LookupNoteCode(text))
        return *code;
    return refuse(NoteRefusedMessage);
}

quint8 DurationToCode(const QByteArray &text)
{
    if (const auto code = LookupDurationCode(text))
        return *code;
    return refuse(DurationRefusedMessage);
}

void DownloadTune(const TuneTable &table)
{
    BuildError = 0;
    std::copy(FrameHeader.begin(), FrameHeader.end(), ToneFrame.begin());
    for (int row = 1; row <= FrameRows; ++row) {
        const int at = FrameHeaderSize + 2 * (row - 1);
        ToneFrame[at] = NoteToCode(table.CellText(TuneTable::Note, row));
        ToneFrame[at + 1] = DurationToCode(table.CellText(TuneTable::Duration, row));
        // Both texts of a row are checked before stopping, so a row can give two boxes.
        if (BuildError == 1)
            return;
    }

    SetStatusText(QString::fromLatin1(DataBuiltText));
    for (int k = 0; k < FrameSize; ++k) {
        if (const PortResult failed = PortCycle(ToneFrame[k], SetStatusText)) {
            SetStatusText(QStringLiteral("Download failed at byte %1 of %2: %3")
                              .arg(k + 1)
                              .arg(FrameSize)
                              .arg(failed->describe()));
            return;
        }
    }
    SetStatusText(QString::fromLatin1(DataSentText));
}
