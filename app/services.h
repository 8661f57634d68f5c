#pragma once

#include "core/error.h"
#include "core/feedback.h"
#include "core/presentation.h"

#include <QString>
#include <functional>
#include <string>
#include <string_view>

class QWidget;

// The title of this process (core/title.h), for the captions of error boxes.
QString ApplicationTitle();

// The real message box: application-modal, owned by `owner`. The active
// window and the focused control are given back afterwards. Returns Answer::Ok,
// Answer::Yes or Answer::No (Box::YesNoCancel: Save, Don't Save, and Cancel
// as Answer::Cancel), or Answer::None when no box can be shown (no QApplication).
Answer AppMessageBox(QWidget *owner, const QString &text, const QString &caption, quint32 flags);

// The Qt side of a Feedback: a box or a status text given as QString.
Answer ShowBox(Feedback &feedback, const QString &text, const QString &caption, quint32 flags);
void ShowStatus(Feedback &feedback, const QString &text);
// A road text (UTF-8) for Qt.
inline QString FromRoad(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
// A file name for the file road (UTF-8). A lone surrogate, which UTF-8
// cannot hold, becomes U+FFFD, which the road refuses, rather than the "?"
// Qt would put there, which would name another file.
std::string FilePathOf(const QString &fileName);

// Shows a box the core worked out.
Answer ShowBox(Feedback &feedback, const BoxToShow &box);
// Shows an error as every face does (ErrorBox): with its period, the error
// icon, captioned with the title.
void ReportError(const TuneError &error, Feedback &feedback);

// The one place where exceptions leaving a command end up (the core's
// RunShown, with this process's title): shown, and the program goes on. Every handler that Qt calls runs through here, so
// no exception unwinds through Qt's frames; the command line runs its
// download through here too.
void RunCommand(Feedback &feedback, const std::function<void()> &command);
