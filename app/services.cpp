/*
 * Connects Qt's strings and widgets to the core's Feedback interface, which takes UTF-8
 * std::string. AppMessageBox runs a real modal box and turns the pressed button into an Answer;
 * the ShowBox overloads and ShowStatus convert or unpack their arguments and leave the showing to
 * the Feedback they are given. ReportError and RunCommand add the process title to what the core
 * words or runs.
 */
#include "app/services.h"

#include "core/title.h"
#include "core/error.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>


Answer AppMessageBox(QWidget *owner, const QString &text, const QString &caption, quint32 flags)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return Answer::None;

    // Noted before the box takes them, given back after it.
    QPointer<QWidget> active = QApplication::activeWindow();
    // Guarded pointers, because exec() runs an event loop in which either widget may be destroyed;
    // they then read as null and the restoring steps below are skipped.
    QPointer<QWidget> focus = QApplication::focusWidget();

    const std::uint32_t buttons = flags & Box::ButtonsMask;
    const bool yesNo = buttons == Box::YesNo;
    const bool saveQuestion = buttons == Box::YesNoCancel;
    QMessageBox box(owner ? owner : active.data());
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(caption);
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    box.setIcon((flags & Box::IconMask) == Box::IconError ? QMessageBox::Critical : QMessageBox::NoIcon);
    if (yesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // Escape counts as No here and as Cancel in the save question, so dismissing a box never
        // agrees to anything.
        box.setEscapeButton(QMessageBox::No);
    } else if (saveQuestion) {
        // Save, Don't Save and Cancel, in the platform's words.
        box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Save);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int pressed = box.exec();

    if (active)
        active->activateWindow();
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);

    // Flags are tested again because the same Answer comes from different buttons: Save and Yes
    // both give Answer::Yes, Discard and No both give Answer::No.
    if (saveQuestion)
        return pressed == QMessageBox::Save ? Answer::Yes : pressed == QMessageBox::Discard ? Answer::No : Answer::Cancel;
    if (!yesNo)
        return Answer::Ok;
    return pressed == QMessageBox::Yes ? Answer::Yes : Answer::No;
}


QString ApplicationTitle()
{
    return QString::fromStdString(ApplicationTitleFrom(QCoreApplication::applicationFilePath().toStdString()));
}

Answer ShowBox(Feedback &feedback, const QString &text, const QString &caption, quint32 flags)
{
    return feedback.messageBox(text.toStdString(), caption.toStdString(), flags);
}

Answer ShowBox(Feedback &feedback, const BoxToShow &box) { return feedback.messageBox(box.text, box.caption, box.flags); }

std::string FilePathOf(const QString &fileName)
{
    QString name = fileName;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // A high surrogate followed by a low one is a valid pair, so both units are stepped over.
        // In "a", 0xD800, "b" the middle unit has no partner and is replaced, leaving the length
        // unchanged.
        if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate())
            ++i;
        else if (name[i].isSurrogate())
            name[i] = QChar::ReplacementCharacter;
    }
    return name.toStdString();
}

void ShowStatus(Feedback &feedback, const QString &text) { feedback.status(text.toStdString()); }

void ReportError(const TuneError &error, Feedback &feedback)
{
    ShowBox(feedback, ErrorBox(error, ApplicationTitle().toStdString()));
}

void RunCommand(Feedback &feedback, const std::function<void()> &command)
{
    // The title is worked out before the command starts.
    RunShown(feedback, ApplicationTitle().toStdString(), command);
}
