#pragma once

// The grid of the tune: a report-style list view over the tune (virtual,
// so a long tune costs nothing to show), a row-number column, then Note and
// Duration, and Sounds, read only: what each row plays on the device, which
// the current cell's accessible description repeats. The current cell always carries an edit box; what the user does
// in it is forwarded to the core, and what the core answers is drawn.

// The core's headers come before anything of Windows.
#include "core/editor.h"

#include <windows.h>

// The grid edits the tune through `editor`, which outlives it.
HWND CreateGrid(HWND parent, int id, TuneEditor &editor);
// The tune changed as a whole (Open, New, Undo): rows recounted, the edit
// box refilled, the current cell kept within the rows or moved to `place`.
void GridRefresh(HWND grid, StepPlace place = {});
// Makes a cell current, its edit box focused, its text selected.
void GridGoToCell(HWND grid, int row, int column);
void GridFocus(HWND grid);
// The current cell: its row (0 is the first line) and column.
StepPlace GridCurrentCell(HWND grid);
// The window's font and resolution changed.
void GridSetScale(HWND grid, HFONT font, UINT dpi);
// The edit box of the current cell.
HWND GridEditBox(HWND grid);
// Before the window first shows, at the grid's size: the list works out
// its rows and its scroll bar then, not in the middle of the first paint.
void GridPrepareFirstPaint(HWND grid);
// View ▸ Sounds column: shows or hides what each row sounds like.
void GridShowSounds(HWND grid, bool shown);
// Shades the row Play is sounding (0 the first line); -1 for none.
void GridMarkPlaying(HWND grid, int row);
