#include "app/filedialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QScreen>

namespace {

// Centred horizontally on the screen of the active window (the owner's when
// none is active), with a third of the free height above and two below.
void placeOnScreen(QFileDialog &dialog, QWidget *owner)
{
    QWidget *anchor = QApplication::activeWindow();
    if (!anchor)
        anchor = owner;
    QScreen *screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    // The size it would take when shown, fixed now so the place fits it.
    dialog.adjustSize();
    const QSize size = dialog.frameSize().boundedTo(free.size());
    dialog.move(free.x() + (free.width() - size.width()) / 2, free.y() + (free.height() - size.height()) / 3);
}

} // namespace

QString TuneFileDialog::filterLabel() const
{
    return m_kind == Open ? QStringLiteral("Pic Ringtone File") : QStringLiteral("PIC Ringtone File");
}

QString TuneFileDialog::nameFilter() const
{
    // Both cases listed, as the names were matched without regard to case.
    return filterLabel() + QStringLiteral(" (*.RTN *.rtn)");
}

bool TuneFileDialog::Execute(const QString &offered)
{
    QWidget *window = m_owner ? m_owner->window() : nullptr;
    QFileDialog dialog(window);
    // Qt's own dialog behaves the same on every desktop and can be driven.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(m_kind == Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // The file need not exist, nor its folder.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(nameFilter());
    dialog.setDefaultSuffix(DefaultExt);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!offered.isEmpty())
        dialog.selectFile(offered);
    else if (!m_fileName.isEmpty())
        dialog.selectFile(m_fileName);
    placeOnScreen(dialog, window);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return false;
    m_fileName = files.first();
    // Qt adds the default suffix itself, but leaves it off when the working
    // folder happens to hold a folder of the typed name; the dialog never
    // ends on a folder, so the rule is applied here once more.
    if (!QFileInfo(m_fileName).fileName().contains(QLatin1Char('.')))
        m_fileName += QLatin1Char('.') + DefaultExt;
    return true;
}
