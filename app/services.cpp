#include "app/services.h"

#include "core/error.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <new>

int AppMessageBox(QWidget *owner, const QString &text, const QString &caption, quint32 flags)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return 0;

    // Noted before the box takes them, given back after it.
    QPointer<QWidget> active = QApplication::activeWindow();
    QPointer<QWidget> focus = QApplication::focusWidget();

    const bool yesNo = (flags & 0xF) == MB_YESNO;
    QMessageBox box(owner ? owner : active.data());
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(caption);
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    box.setIcon((flags & 0xF0) == MB_ICONERROR ? QMessageBox::Critical : QMessageBox::NoIcon);
    if (yesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int pressed = box.exec();

    if (active)
        active->activateWindow();
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);

    if (!yesNo)
        return IDOK;
    return pressed == QMessageBox::Yes ? IDYES : IDNO;
}


QString ApplicationTitleFrom(const QString &executablePath)
{
    QString name = executablePath.mid(executablePath.lastIndexOf(QLatin1Char('/')) + 1);
    if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot >= 0)
        name.truncate(dot);
    name.truncate(255);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString ApplicationTitle()
{
    return ApplicationTitleFrom(QCoreApplication::applicationFilePath());
}

QString WithPeriod(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

int ShowBox(Feedback &feedback, const QString &text, const QString &caption, quint32 flags)
{
    return feedback.messageBox(text.toStdString(), caption.toStdString(), flags);
}

std::string FilePathOf(const QString &fileName)
{
    QString name = fileName;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate())
            ++i;
        else if (name[i].isSurrogate())
            name[i] = QChar::ReplacementCharacter;
    }
    return name.toStdString();
}

void ShowStatus(Feedback &feedback, const QString &text) { feedback.status(text.toStdString()); }

void ReportException(const Exception &e, Feedback &feedback)
{
    ShowBox(feedback, WithPeriod(e.message()), ApplicationTitle(), MB_OK | MB_ICONERROR);
}

void RunCommand(Feedback &feedback, const std::function<void()> &command)
{
    try {
        command();
    } catch (const Exception &e) {
        ReportException(e, feedback);
    } catch (const TuneException &e) {
        ReportException(Exception(QString::fromStdString(e.error().message)), feedback);
    } catch (const std::bad_alloc &) {
        // The command ends where the allocation failed; what it had not yet
        // replaced is untouched.
        ReportException(Exception(QString::fromLatin1(OutOfMemoryMessage)), feedback);
    } catch (...) {
        // Anything else shows as an empty message, as the program has nothing to say of it.
        ReportException(Exception(QString()), feedback);
    }
}
