#pragma once

// The status line: a status bar whose text wraps over as many lines as it
// needs at the window's width, up to six, so a failure with its reason can
// be read whole. Only a text longer still is cut, ending in "…", and its
// tooltip holds all of it. Fields of their own may take the right end. The
// bar keeps its texts as its parts, 0 and on (SB_GETTEXT, screen readers),
// and the system's status font.

#include <string>
#include <cstddef>
#include <windows.h>

HWND CreateStatusLine(HWND parent, int id, const std::wstring &text);
// Replaces the text; true when the line's height changed, so the parent
// lays itself out again.
bool SetStatusLineText(HWND bar, const std::wstring &text);
// Field `index` at the right, after the fields before it (field 0 is the
// bar's part 1): as wide as its text, but at most `width` pixels at 96 dpi
// unless that is 0 (a longer text ends in "…"). True when the line's
// height changed.
bool SetStatusLineField(HWND bar, size_t index, const std::wstring &text, int width);
// Fits the line to the parent's width and places it along the parent's
// bottom edge; returns its height.
int FitStatusLine(HWND bar);
// The window's resolution changed.
void SetStatusLineScale(HWND bar, UINT dpi);
