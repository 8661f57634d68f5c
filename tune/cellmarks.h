#pragma once

#include <QBrush>
#include <QColor>
#include <QVariant>

class TuneTable;

// What the grid shows of a cell beyond its text, read through the model's
// roles: a text in rows 1 to 32 that Download would refuse is red and carries
// Download's message as its tooltip and accessible description; rows beyond
// 32 are grey, since Download never sends them. Nothing here changes a text.

inline const char *const NotSentMessage = "not sent: only rows 1 to 32 are downloaded";
// A dark red: plain red is too faint on white to read as text.
inline const QColor RefusedTextColor{0xb0, 0x00, 0x00};
inline const QColor NotSentTextColor{0x90, 0x90, 0x90};

// As the views take them. Made once: a brush handed on is only shared, and
// the views need no conversion from a colour.
inline const QBrush RefusedTextBrush{RefusedTextColor};
inline const QBrush NotSentTextBrush{NotSentTextColor};

// The mark of the model's cell (row 0 shows the first line) for `role`;
// an invalid QVariant for roles without marks and for unmarked cells.
QVariant CellMark(const TuneTable &table, int column, int row, int role);
