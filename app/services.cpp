#include "app/services.h"

#include "app/form1.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace {
QString &storedTitle()
{
    static QString title;
    return title;
}

int showMessageBox(const QString &text, const QString &caption, quint32 flags)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return 0;

    // Noted before the box takes them, given back after it.
    QPointer<QWidget> active = QApplication::activeWindow();
    QPointer<QWidget> focus = QApplication::focusWidget();

    QWidget *owner = Form1 ? static_cast<QWidget *>(Form1) : active.data();

    const bool yesNo = (flags & 0xF) == MB_YESNO;
    QMessageBox box(owner);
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
} // namespace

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

QString ApplicationTitle() { return storedTitle(); }
void SetApplicationTitle(const QString &title) { storedTitle() = title; }

QString WithPeriod(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void ReportException(const Exception &e)
{
    AppMessageBox(WithPeriod(e.message()), ApplicationTitle(), MB_OK | MB_ICONERROR);
}

void RunCommand(const std::function<void()> &command)
{
    try {
        command();
    } catch (const Exception &e) {
        ReportException(e);
    } catch (...) {
        // Anything else shows as an empty message, as the program has nothing to say of it.
        ReportException(Exception(QString()));
    }
}

void InstallWidgetMessageBox() { InstallMessageBox(showMessageBox); }
