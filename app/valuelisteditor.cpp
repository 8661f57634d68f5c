#include "app/valuelisteditor.h"

#include "app/services.h"
#include "tune/ansi.h"
#include "tune/errors.h"
#include "tune/tunetable.h"

#include <QApplication>
#include <QBrush>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <limits>

namespace {
// The text the edit box was last filled with from the table: what Esc goes back to.
constexpr const char *FilledProperty = "tunvaleFilledText";
// The text colour of the mark the edit box shows; invalid for none.
constexpr const char *MarkProperty = "tunvaleMarkColour";

QString filledText(const QWidget *editor) { return editor->property(FilledProperty).toString(); }
} // namespace

ValueListEditor::ValueListEditor(TuneTable &table, Feedback &feedback, QWidget *parent)
    : QTableView(parent), m_table(table), m_feedback(feedback)
{
    setItemDelegate(new CellEditDelegate(this));
    setAccessibleName(tr("Tune table"));

    // Connected before the view's own handlers, which move the current cell
    // while rows go: that move must not count as the user leaving a row.
    connect(&m_table, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        ++m_busy;
        m_resetRow = currentIndex().isValid() ? currentIndex().row() : 0;
        m_resetColumn = currentIndex().isValid() ? currentIndex().column() : 0;
    });
    connect(&m_table, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { ++m_busy; });
    setModel(&m_table);

    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers); // the edit box is always there instead
    setTabKeyNavigation(false);                          // Tab leaves the grid
    setWordWrap(false);

    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(RowHeight);
    verticalHeader()->setDefaultSectionSize(RowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    // The Note column keeps its width (it can be dragged); Duration fills the rest.
    horizontalHeader()->setSectionResizeMode(TuneTable::Note, QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->resizeSection(TuneTable::Note, NoteColumnWidth);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);

    // Changes from outside (New, Open) reset the model: keep the current cell
    // within the new rows and give it its edit box back.
    connect(&m_table, &QAbstractItemModel::modelReset, this, [this] {
        const bool hadFocus = hasFocus() || isAncestorOf(QApplication::focusWidget());
        selectRow(qMin(m_resetRow, m_table.rowCount() - 1), m_resetColumn);
        --m_busy;
        openEditor(currentIndex(), hadFocus);
    });
    connect(&m_table, &QAbstractItemModel::rowsRemoved, this, [this] {
        --m_busy;
        openEditor(currentIndex(), hasFocus() || isAncestorOf(QApplication::focusWidget()));
    });

    selectRow(0, TuneTable::Note);
}

QWidget *ValueListEditor::currentEditor() const
{
    return m_editorIndex.isValid() ? indexWidget(m_editorIndex) : nullptr;
}

void ValueListEditor::openEditor(const QModelIndex &index, bool focus)
{
    if (m_editorIndex.isValid() && m_editorIndex != index && isPersistentEditorOpen(m_editorIndex))
        closePersistentEditor(m_editorIndex);
    m_editorIndex = index;
    if (!index.isValid())
        return;
    if (!isPersistentEditorOpen(index))
        openPersistentEditor(index);
    if (QWidget *editor = indexWidget(index); editor && focus)
        editor->setFocus(Qt::OtherFocusReason);
}

void ValueListEditor::selectRow(int row, int column)
{
    const QModelIndex index = m_table.index(qMax(0, row), column);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

bool ValueListEditor::lineIsEmpty(int row) const
{
    if (row < 0 || row >= m_table.count())
        return false;
    const QByteArrayView line = m_table.line(row);
    return NoteOf(line).isEmpty() && DurationOf(line).isEmpty();
}

void ValueListEditor::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    const bool focus = hasFocus() || isAncestorOf(QApplication::focusWidget());

    // Leaving a row whose note and duration are both empty removes it.
    if (!m_busy && previous.isValid() && current.isValid() && current.row() != previous.row()
        && lineIsEmpty(previous.row())) {
        ++m_busy;
        const auto done = qScopeGuard([this] { --m_busy; });
        const int target = current.row() > previous.row() ? current.row() - 1 : current.row();
        const int column = current.column();
        RunCommand(m_feedback, [&] { m_table.remove(previous.row()); });
        selectRow(qMin(target, m_table.rowCount() - 1), column);
        openEditor(currentIndex(), focus);
        return;
    }
    openEditor(current, focus);
}

void ValueListEditor::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    QTableView::dataChanged(topLeft, bottomRight, roles);
    // Qt refreshes an open edit box only for single-cell changes; ours span rows.
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && cur.row() >= topLeft.row() && cur.row() <= bottomRight.row()) {
        if (QWidget *editor = currentEditor())
            itemDelegate()->setEditorData(editor, cur);
    }
}

void ValueListEditor::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    if (QWidget *editor = currentEditor())
        editor->setFocus(event->reason());
}

void ValueListEditor::keyPressEvent(QKeyEvent *event)
{
    if (handleGridKey(event))
        return;
    QTableView::keyPressEvent(event);
}

bool ValueListEditor::handleGridKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_Delete:
            deleteCurrentRow();
            return true;
        case Qt::Key_Up:
            selectFirstRow();
            return true;
        case Qt::Key_Down:
            selectLastRow();
            return true;
        default:
            return false;
        }
    }
    if (modifiers != Qt::NoModifier)
        return false; // Shift+Insert and the like stay the edit box's
    if (event->key() == Qt::Key_Escape) {
        escape();
        return true;
    }
    return event->key() == Qt::Key_Insert; // rows are never added by the user
}

void ValueListEditor::leaveByTab(bool forward)
{
    QWidget *w = this;
    do {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
    } while (w != this && (isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisible()));
    if (w != this)
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void ValueListEditor::goToCell(int row, int column)
{
    selectRow(qMin(row, m_table.rowCount() - 1), column);
    scrollTo(currentIndex());
    setFocus(Qt::OtherFocusReason);
    openEditor(currentIndex(), true);
}

void ValueListEditor::selectFirstRow() { selectRow(0, qMax(0, currentIndex().column())); }

void ValueListEditor::selectLastRow() { selectRow(m_table.rowCount() - 1, qMax(0, currentIndex().column())); }

void ValueListEditor::deleteCurrentRow()
{
    RunCommand(m_feedback, [this] {
        const QModelIndex cur = currentIndex();
        const int row = cur.isValid() ? cur.row() : 0;
        const int column = cur.isValid() ? cur.column() : 0;
        if (m_table.count() == 0)
            ThrowListIndexError(0);
        ++m_busy;
        const auto done = qScopeGuard([this] { --m_busy; });
        const bool wasLast = row == m_table.count() - 1;
        if (wasLast && m_table.count() > 1)
            selectRow(row - 1, column);
        m_table.remove(row);
        selectRow(qMin(wasLast ? row - 1 : row, m_table.rowCount() - 1), column);
    });
    openEditor(currentIndex(), true);
}

void ValueListEditor::escape()
{
    const QModelIndex cur = currentIndex();
    auto *edit = qobject_cast<QLineEdit *>(currentEditor());
    if (!cur.isValid() || !edit)
        return;
    const QString filled = filledText(edit);
    if (edit->text() != filled) {
        edit->setText(filled);
        RunCommand(m_feedback, [&] { m_table.setCell(cur.row(), cur.column(), ToAnsi(filled)); });
        return;
    }
    if (lineIsEmpty(cur.row()))
        deleteCurrentRow();
}

void ValueListEditor::editorTextChanged(QWidget *editor, const QString &text)
{
    const QModelIndex index = m_editorIndex;
    if (!index.isValid() || editor != currentEditor())
        return;
    RunCommand(m_feedback, [&] { m_table.editCell(index.row(), index.column(), ToAnsi(text)); });
}

CellEditDelegate::CellEditDelegate(ValueListEditor *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

QWidget *CellEditDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setMaxLength(std::numeric_limits<int>::max()); // a cell may be any length
    // Drops belong to the window, which opens tune files; a dropped file is never cell text.
    edit->setAcceptDrops(false);
    edit->setAccessibleName(index.column() == TuneTable::Note ? tr("Note") : tr("Duration"));
    connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString &typed) {
        // Pasted text keeps the part the cell can hold.
        QString text = typed;
        if (const qsizetype cut = SingleLineLength(text); cut < text.size()) {
            text.truncate(cut);
            const int pos = qMin(edit->cursorPosition(), int(text.size()));
            edit->setText(text);
            edit->setCursorPosition(pos);
        }
        m_grid->editorTextChanged(edit, text);
    });
    return edit;
}

void CellEditDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (!edit)
        return;
    showMark(edit, index);
    // A cell too long to edit in place shows what the grid shows, read-only,
    // so that no edit can cut it short; its tooltip says why.
    const bool editable = index.flags().testFlag(Qt::ItemIsEditable);
    edit->setReadOnly(!editable);
    const QString text = index.data(editable ? Qt::EditRole : Qt::DisplayRole).toString();
    if (edit->property(FilledProperty).isValid() && edit->text() == text)
        return; // our own write coming back: keep the cursor and the undo point
    edit->setText(text);
    edit->setProperty(FilledProperty, text);
    if (!editable)
        edit->setCursorPosition(0);
}

void CellEditDelegate::showMark(QLineEdit *edit, const QModelIndex &index)
{
    // The edit box covers its cell, so it carries the cell's mark itself.
    // Called on every key: only a mark that changed touches the box.
    const QColor colour = index.data(Qt::ForegroundRole).value<QBrush>().color();
    if (edit->property(MarkProperty).value<QColor>() != colour) {
        edit->setProperty(MarkProperty, colour);
        QPalette palette; // roles left unset follow the grid's palette
        if (colour.isValid())
            palette.setColor(QPalette::Text, colour);
        edit->setPalette(palette);
    }
    if (const QString tip = index.data(Qt::ToolTipRole).toString(); edit->toolTip() != tip)
        edit->setToolTip(tip);
    if (const QString description = index.data(Qt::AccessibleDescriptionRole).toString();
        edit->accessibleDescription() != description)
        edit->setAccessibleDescription(description);
}

void CellEditDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const
{
    // Every change was written as it was typed.
}

bool CellEditDelegate::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (m_grid->handleGridKey(key))
            return true;
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // Tab leaves the grid rather than walking its cells.
            m_grid->leaveByTab(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Row moves belong to the grid, not to the edit box.
            QApplication::sendEvent(m_grid, key);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return true; // written already; nothing to commit and no button to press
        default:
            break;
        }
    }
    // The base class would commit and close the edit box on focus loss; ours
    // stays open and has nothing left to commit.
    if (event->type() == QEvent::FocusOut)
        return false;
    return QStyledItemDelegate::eventFilter(object, event);
}
