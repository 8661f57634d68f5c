#pragma once

#include "tune/codes.h"

#include <QByteArray>
#include <QtGlobal>
#include <array>
#include <optional>

class Feedback;
class TuneTable;

// Set by a refused note or duration; the Download command clears it as it
// starts and sends nothing once it is set.
extern quint8 BuildError;

// The frame as last built. Byte 77 is never written and stays 0x00.
extern std::array<quint8, FrameSize> ToneFrame;

inline const char *const NoteRefusedMessage = "only 0-255 in increments of 5 can be used for notes";
inline const char *const DurationRefusedMessage = "Duration must be between 1 and 15 or 255";
inline const char *const RefusalCaption = "Error";
inline const char *const DataBuiltText = "Data Built, Sending Data.";
inline const char *const DataSentText = "Data Sent.";

// The code of a note or duration text. A refused text sets BuildError, shows
// its message box and gives 0.
quint8 NoteToCode(const QByteArray &text, Feedback &feedback);
quint8 DurationToCode(const QByteArray &text, Feedback &feedback);

// The message Download shows for a cell's text, or nullptr when it takes the
// text. `column` is TuneTable::Note or TuneTable::Duration.
const char *RefusalOf(int column, const QByteArray &text);

// A cell of the grid, in its rows: row 1 is the first line.
struct TuneCell {
    int column;
    int row;
    bool operator==(const TuneCell &) const = default;
};

// The Download command: builds the frame from rows 1 to 32 of the table and,
// when every row was taken, sends it one port cycle per byte. A missing row
// raises EStringListError. A failed cycle ends the download, and the status
// line then tells at which byte and why. `device` is the port to send to.
// Returns the refused cell, once its boxes are closed, so the window can show
// it: the first refused row, and its note when both cells were refused.
std::optional<TuneCell> DownloadTune(const TuneTable &table, Feedback &feedback, const QByteArray &device);
