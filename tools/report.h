#pragma once

#include "tools/chip.h"
#include "tools/framereader.h"

#include <QByteArray>
#include <QString>

// How a reading is shown: for people, a small table of the frame's rows and
// its verdict; for scripts, one JSON object on one line.

// The texts that give a code, e.g. "0, PAUSE"; "?" when no text gives it.
QString NoteTextsOf(quint8 code);
QString DurationTextsOf(quint8 code);

// Readings of any kind end with their verdict line.
QString ReadingText(const Reading &reading);

// {"kind", "size", "bytes" (hex), "rows" (frames only), "ok", "verdict"}, no line end.
QByteArray ReadingJson(const Reading &reading);

// What the simulated chip played, a line a row: "row 3: A4 440.1 Hz, 500 ms",
// "row 4: pause, 250 ms"; the note is the table's nearest to the pitch played.
QString PlayedRowText(const chip::PlayedRow &row);
QString PlayedText(const chip::Result &result);
// {"kind":"played", "rows":[{"row","note","hz","ms"}]}, no line end.
QByteArray PlayedJson(const chip::Result &result);
