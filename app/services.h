#pragma once

#include "tune/errors.h"
#include "tune/feedback.h"

#include <QString>
#include <functional>

class QWidget;

// The application's title: the executable's file name without its folder and
// without everything from its first ".", every character after the first in
// lower case, at most 255 characters.
QString ApplicationTitleFrom(const QString &executablePath);
// The title of this process, for the captions of exception boxes.
QString ApplicationTitle();

// An error message as the box shows it: "." appended when the message is not
// empty and its last character's code is above that of ".".
QString WithPeriod(const QString &message);

// The real message box: application-modal, owned by `owner`. The active
// window and the focused control are given back afterwards. Returns IDOK,
// IDYES or IDNO, or 0 when no box can be shown (no QApplication).
int AppMessageBox(QWidget *owner, const QString &text, const QString &caption, quint32 flags);

// Shows an exception in a box with the error icon, captioned with the title.
void ReportException(const Exception &e, Feedback &feedback);

// The one place where exceptions leaving a command end up: shown, and the
// program goes on. Every handler that Qt calls runs through here, so no
// exception unwinds through Qt's frames.
void RunCommand(Feedback &feedback, const std::function<void()> &command);
