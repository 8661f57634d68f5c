#pragma once

// The window's services on Win32: the application's hidden owner window and
// its title, the modal message box and the exception display. Only this face
// speaks UTF-16, through text/wide_win32.h.

// The core's headers come before anything of Windows.
#include "core/error.h"
#include "core/feedback.h"
#include "text/wide_win32.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

// The hidden top-level window that owns the main window, the boxes and the
// dialogs; its text is the application title. Made once, at start.
HWND CreateApplicationWindow(HINSTANCE instance, const std::wstring &title);
HWND ApplicationWindow();
const std::wstring &ApplicationTitleText();
// Shows the owner window, at zero size, while the main window is visible, so
// the taskbar button carries the application title.
void ShowApplicationWindow(bool shown);

// The application's modal box: owned by the hidden window, every other
// window of the program disabled while it shows, the active window and the
// focused control given back afterwards. Returns the button pressed, 0 when
// no box could be shown.
int AppMessageBox(const std::wstring &text, const std::wstring &caption, UINT flags);

// The application's boxes as a Feedback (no status line), for what runs
// outside the window's commands.
Feedback &ApplicationBoxes();
// An error as every face shows it (the core's ErrorBox), captioned with the
// application title.
void ReportError(const TuneError &error);
// The one catch-and-show rule (the core's RunShown) with the application's
// boxes and title. Whether the command ran to its end.
bool RunGuarded(const std::function<void()> &command);

// File ▸ Open Recent's tunes (UTF-8), kept per user in the registry,
// HKEY_CURRENT_USER\Software\Tunvale, value RecentTunes.
std::vector<std::string> SavedRecentTunes();
void KeepRecentTunes(const std::vector<std::string> &paths);
// View ▸ Sounds column, kept beside them (value SoundsColumn); shown when
// never chosen. A choice that cannot be written is only not kept.
bool SoundsColumnShown();
void KeepSoundsColumnShown(bool shown);

// A tooltip owned by `owner` over `tool`, a control in `window`; it shows
// `text`, which lives as long as the tooltip. No tip while the text is empty.
HWND CreateToolTip(HWND owner, HWND window, HWND tool, std::wstring &text);
// The tooltip shows `text` from now on.
void SetToolTipText(HWND tooltip, HWND window, HWND tool, std::wstring &text);

// COM on the GUI thread, started when first needed (the file dialogs, a
// screen reader) rather than at every start; false when it cannot start.
// EndCom, as the program ends, ends it if it was started.
bool EnsureCom();
void EndCom();

// An environment variable's value (UTF-8), empty when it is not set.
std::string EnvironmentVariable(const std::string &name);
// The instance's executable path.
std::wstring ExecutablePath();
