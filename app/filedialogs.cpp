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

QString fromType(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
} // namespace

QString TuneFileDialog::filterLabel() const { return fromType(FileDialogTypes[m_kind].label); }

QString TuneFileDialog::nameFilter() const
{
    // Each ending in both cases, as the names were matched without regard to case.
    QStringList patterns;
    for (const std::string_view ending : FileDialogTypes[m_kind].endings) {
        const QString given = fromType(ending);
        const QString other = given == given.toUpper() ? given.toLower() : given.toUpper();
        patterns << QStringLiteral("*.") + given << QStringLiteral("*.") + other;
    }
    return filterLabel() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString TuneFileDialog::defaultSuffix() const { return fromType(FileDialogTypes[m_kind].defaultSuffix); }

bool TuneFileDialog::Execute(const QString &offered)
{
    QWidget *window = m_owner ? m_owner->window() : nullptr;
    QFileDialog dialog(window);
    // Qt's own dialog behaves the same on every desktop and can be driven.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const bool opens = m_kind == Open || m_kind == Import;
    dialog.setAcceptMode(opens ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // The file need not exist, nor its folder.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(nameFilter());
    dialog.setDefaultSuffix(defaultSuffix());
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
    if (!defaultSuffix().isEmpty() && !QFileInfo(m_fileName).fileName().contains(QLatin1Char('.')))
        m_fileName += QLatin1Char('.') + defaultSuffix();
    return true;
}
