#pragma once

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
