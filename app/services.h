#pragma once

#include "model/errors.h"
#include "core/feedback.h"

#include <QString>
#include <functional>
#include <string>
#include <string_view>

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

// The Qt side of a Feedback: a box or a status text given as QString.
int ShowBox(Feedback &feedback, const QString &text, const QString &caption, quint32 flags);
void ShowStatus(Feedback &feedback, const QString &text);
// A road text (UTF-8) for Qt.
inline QString FromRoad(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
// A file name for the file road (UTF-8). A lone surrogate, which UTF-8
// cannot hold, becomes U+FFFD, which the road refuses, rather than the "?"
// Qt would put there, which would name another file.
std::string FilePathOf(const QString &fileName);

// Shows an exception in a box with the error icon, captioned with the title.
void ReportException(const Exception &e, Feedback &feedback);

// The one place where exceptions leaving a command end up: shown, and the
// program goes on. Every handler that Qt calls runs through here, so no
// exception unwinds through Qt's frames; the command line runs its download
// through here too.
void RunCommand(Feedback &feedback, const std::function<void()> &command);
