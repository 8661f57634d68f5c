#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

// The window's services as the commands see them. The commands live in
// libraries without widgets; the window installs the real message box and
// status line at start.

// Message box flags and answers, with the values the commands pass around.
constexpr quint32 MB_OK = 0x0;
constexpr quint32 MB_YESNO = 0x4;
constexpr quint32 MB_ICONERROR = 0x10;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

using MessageBoxHandler = std::function<int(const QString &text, const QString &caption, quint32 flags)>;
using StatusHandler = std::function<void(const QString &text)>;

// Shows a modal box and returns the button pressed, or 0 when no box can be shown.
int AppMessageBox(const QString &text, const QString &caption, quint32 flags);

// Replaces the whole text of the status line.
void SetStatusText(const QString &text);

// Installed by the window.
void InstallMessageBox(MessageBoxHandler shower);
void InstallStatusLine(StatusHandler setter);

// The one seam for tests: while a responder is set it answers every box
// instead of showing it. Pass an empty function to take it away again.
void SetMessageBoxResponder(MessageBoxHandler responder);
