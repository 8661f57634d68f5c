#pragma once

#include "tune/errors.h"
#include "tune/ui.h"

#include <QString>
#include <functional>

// The application's title: the executable's file name without its folder and
// without everything from its first ".", every character after the first in
// lower case, at most 255 characters.
QString ApplicationTitleFrom(const QString &executablePath);
QString ApplicationTitle();
void SetApplicationTitle(const QString &title);

// An error message as the box shows it: "." appended when the message is not
// empty and its last character's code is above that of ".".
QString WithPeriod(const QString &message);

// Shows an exception in a box with the error icon, captioned with the title.
void ReportException(const Exception &e);

// The one place where exceptions leaving a command end up: shown, and the
// program goes on. Every handler that Qt calls runs through here, so no
// exception unwinds through Qt's frames.
void RunCommand(const std::function<void()> &command);

// Installs the real message box, owned by the main window.
void InstallWidgetMessageBox();
