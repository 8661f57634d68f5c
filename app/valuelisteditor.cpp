#include "app/valuelisteditor.h"

#include "core/tunetable.h"
#include "text/encoding.h"

#include <QApplication>
#include <QBrush>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleOptionHeader>
#include <limits>

namespace {
// The text the edit box was last filled with from the model: what Esc goes back to.
constexpr const char *FilledProperty = "tunvaleFilledText";
// The selection (start, length) the edit box had as the menu bar took the keys.
constexpr const char *MenuBarSelectionProperty = "tunvaleMenuBarSelection";
// The text colour of the mark the edit box shows; invalid for none.
constexpr const char *MarkProperty = "tunvaleMarkColour";

QString filledText(const QWidget *editor) { return editor->property(FilledProperty).toString(); }

// The row numbers. A number the model colours (rows not sent) is painted
// with one palette kept for that colour: a palette changed for every section
// would get a new cache key each time and make the style paint every
// section afresh, which makes a long tune's scrolling a fifth slower.
class RowHeader : public QHeaderView {
public:
    explicit RowHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent) {}

protected:
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        const QVariant foreground = model()->headerData(logicalIndex, orientation(), Qt::ForegroundRole);
        if (!foreground.canConvert<QBrush>())
            return;
        const QBrush brush = foreground.value<QBrush>();
        if (brush != m_brush || palette().cacheKey() != m_paletteKey) {
            m_brush = brush;
            m_paletteKey = palette().cacheKey();
            m_tinted = palette();
            m_tinted.setBrush(QPalette::ButtonText, brush);
        }
        option->palette = m_tinted;
    }

private:
    mutable QBrush m_brush;
    mutable qint64 m_paletteKey = 0;
    mutable QPalette m_tinted;
};

// The keys of the window's Undo and Redo.
bool isUndoKey(const QKeyEvent *key)
{
    return key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)
           || key->keyCombination() == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z)
           || key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y);
}
} // namespace

ValueListEditor::ValueListEditor(QWidget *parent) : QTableView(parent)
{
    setItemDelegate(new CellEditDelegate(this));
    setAccessibleName(tr("Tune table"));

    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers); // the edit box is always there instead
    setTabKeyNavigation(false);                          // Tab leaves the grid
    setWordWrap(false);

    setVerticalHeader(new RowHeader(this));
    // Row numbers as the user counts rows (and Download's messages name them);
    // the header is as wide as the longest number needs. A click on it would
    // move the current cell past the grid's own moves, so it takes none.
    verticalHeader()->setSectionsClickable(false);
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    verticalHeader()->setMinimumSectionSize(RowHeight);
    verticalHeader()->setDefaultSectionSize(RowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
}

void ValueListEditor::setModel(QAbstractItemModel *model)
{
    if (QAbstractItemModel *old = this->model())
        disconnect(old, nullptr, this, nullptr);
    QTableView::setModel(model);
    if (!model)
        return;

    // Note and Duration keep their widths (they can be dragged); the last
    // column shown, Sounds or else Duration, fills the rest.
    horizontalHeader()->setSectionResizeMode(TuneTable::Note, QHeaderView::Interactive);
    horizontalHeader()->resizeSection(TuneTable::Note, NoteColumnWidth);
    if (model->columnCount() > TuneTable::ColumnCount) {
        horizontalHeader()->setSectionResizeMode(TuneTable::Duration, QHeaderView::Interactive);
        horizontalHeader()->resizeSection(TuneTable::Duration, DurationColumnWidth);
    }

    // A reset (New, Open) closes every edit box: the current cell stays
    // within the new rows and gets its edit box back.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_resetRow = currentIndex().isValid() ? currentIndex().row() : 0;
        m_resetColumn = currentIndex().isValid() ? currentIndex().column() : 0;
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        selectCell(qMin(m_resetRow, this->model()->rowCount() - 1), m_resetColumn);
    });
    selectCell(0, TuneTable::Note);
}

QWidget *ValueListEditor::currentEditor() const
{
    return m_editorIndex.isValid() ? indexWidget(m_editorIndex) : nullptr;
}

bool ValueListEditor::editorHasFocus() const
{
    return hasFocus() || isAncestorOf(QApplication::focusWidget());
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

void ValueListEditor::selectCell(int row, int column)
{
    const QModelIndex index = model()->index(qMax(0, row), column);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void ValueListEditor::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    openEditor(current, editorHasFocus());
}

QModelIndex ValueListEditor::leaveRowFor(const QModelIndex &target)
{
    const QModelIndex current = currentIndex();
    if (!m_editor || !target.isValid() || !current.isValid() || target.row() == current.row()
        || !m_editor->isEmptiedRow(current.row()))
        return target;
    // The core deletes the emptied row and says where the move lands.
    const bool focus = editorHasFocus();
    const GridCell landed = m_editor->leave(cellOf(current), cellOf(target));
    selectCell(int(landed.row), landed.column);
    openEditor(currentIndex(), focus);
    return currentIndex();
}

QModelIndex ValueListEditor::editableTarget(const QModelIndex &target) const
{
    // A column the model shows beside the table's takes no input: its row's duration does.
    if (target.isValid() && target.column() >= TuneTable::ColumnCount)
        return model()->index(target.row(), TuneTable::Duration);
    return target;
}

QModelIndex ValueListEditor::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    return leaveRowFor(editableTarget(QTableView::moveCursor(cursorAction, modifiers)));
}

void ValueListEditor::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex pressed = indexAt(event->position().toPoint());
    const QModelIndex target = editableTarget(pressed);
    const QModelIndex landed = leaveRowFor(target);
    if (landed != target || target != pressed) {
        if (landed == target)
            setCurrentIndex(target);
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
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
    if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false; // Shift+Insert and the like stay the edit box's
    switch (event->key()) {
    case Qt::Key_Escape:
        escape();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Everything is written as it is typed: Enter only goes on down.
        moveByKey(Qt::Key_Down);
        return true;
    default:
        return event->key() == Qt::Key_Insert; // rows are never added by the user
    }
}

void ValueListEditor::moveByKey(int key)
{
    // Through the view's own key handling, so moveCursor applies the emptied-row rule.
    QKeyEvent move(QEvent::KeyPress, key, Qt::NoModifier);
    QTableView::keyPressEvent(&move);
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
    selectCell(qMin(row, model()->rowCount() - 1), column);
    scrollTo(currentIndex());
    focusCurrentCell();
}

void ValueListEditor::focusCurrentCell()
{
    setFocus(Qt::OtherFocusReason);
    openEditor(currentIndex(), true);
    if (auto *edit = qobject_cast<QLineEdit *>(currentEditor()); edit && !edit->isReadOnly())
        edit->selectAll();
}

void ValueListEditor::selectFirstRow()
{
    const int column = qMax(0, currentIndex().column());
    setCurrentIndex(leaveRowFor(model()->index(0, column)));
}

void ValueListEditor::selectLastRow()
{
    const int column = qMax(0, currentIndex().column());
    setCurrentIndex(leaveRowFor(model()->index(model()->rowCount() - 1, column)));
}

void ValueListEditor::landAfter(const TuneEditor::Outcome &outcome)
{
    selectCell(int(outcome.current.row), outcome.current.column);
    openEditor(currentIndex(), true);
    if (outcome.error)
        emit refused(*outcome.error);
}

void ValueListEditor::deleteCurrentRow()
{
    if (!m_editor)
        return;
    const QModelIndex cur = currentIndex();
    const GridCell cell = cur.isValid() ? cellOf(cur) : GridCell{};
    // The current cell leaves a last row before it goes, so the view never
    // holds an edit box on a row that is gone.
    if (cell.row > 0 && cell.row == model()->rowCount() - 1)
        selectCell(int(cell.row) - 1, cell.column);
    landAfter(m_editor->deleteRow(cell));
}

void ValueListEditor::escape()
{
    const QModelIndex cur = currentIndex();
    auto *edit = qobject_cast<QLineEdit *>(currentEditor());
    if (!m_editor || !cur.isValid() || !edit)
        return;
    const QString filled = filledText(edit);
    const std::string filledBytes = TypedTuneBytes(filled.toStdU16String());
    const std::string shownBytes = TypedTuneBytes(edit->text().toStdU16String());
    const std::ptrdiff_t lines = m_editor->table().count();
    const TuneEditor::Escape done =
        m_editor->escape(cellOf(cur), filledBytes, shownBytes);
    if (done.refill) {
        edit->setText(filled);
        if (done.outcome.error)
            emit refused(*done.outcome.error);
        return;
    }
    // An emptied row was deleted, or its deletion refused.
    if (m_editor->table().count() != lines || done.outcome.error)
        landAfter(done.outcome);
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
    // createEditor is const, the signal is not: the delegate itself is unchanged by it.
    auto *self = const_cast<CellEditDelegate *>(this);
    connect(edit, &QLineEdit::textEdited, this, [self, edit](const QString &typed) {
        // Pasted text keeps the part the cell can hold.
        const std::u16string_view characters(reinterpret_cast<const char16_t *>(typed.utf16()), size_t(typed.size()));
        if (const qsizetype cut = SingleLineLength(characters); cut < typed.size()) {
            const int pos = qMin(edit->cursorPosition(), int(cut));
            edit->setText(typed.left(cut));
            edit->setCursorPosition(pos);
        }
        // Every change goes to the model as it is typed.
        emit self->commitData(edit);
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
    edit->setProperty(MenuBarSelectionProperty, QVariant());
    // A cell arrived in, or changed from outside, is taken as a whole:
    // typing replaces it, as in a spreadsheet.
    if (editable)
        edit->selectAll();
    else
        edit->setCursorPosition(0);
}

bool CellEditDelegate::atEdge(const QLineEdit *edit, bool forward)
{
    // A text selected whole (a cell just arrived in) is left either way.
    if (edit->selectedText().size() == edit->text().size())
        return true;
    if (edit->hasSelectedText())
        return false;
    return edit->cursorPosition() == (forward ? edit->text().size() : 0);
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

void CellEditDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (!edit || edit->isReadOnly())
        return;
    // A refused text stays in the box; the model says why.
    model->setData(index, edit->text(), Qt::EditRole);
}

void CellEditDelegate::forwardToGrid(QKeyEvent *key)
{
    QApplication::sendEvent(m_grid, key);
    // The grid ignores a move that its emptied-row rule has made already; an
    // ignored key would travel on from the edit box to the grid and move again.
    key->accept();
}

bool CellEditDelegate::eventFilter(QObject *object, QEvent *event)
{
    if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && isUndoKey(static_cast<QKeyEvent *>(event))) {
        // The edit box's own undo knows only the typing since it was filled,
        // which the tune's current step holds already. Its keys are left to
        // the window's Undo and Redo, which act on the tune wherever the focus
        // is: the override is not taken, and a key that still arrives (when
        // there is nothing to undo) does nothing.
        if (event->type() == QEvent::ShortcutOverride)
            event->ignore();
        else
            event->accept();
        return true;
    }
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
            forwardToGrid(key);
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right:
            // At the end of the text the arrow goes on to the cell beside it.
            if (auto *edit = qobject_cast<QLineEdit *>(object);
                edit && key->modifiers() == Qt::NoModifier && atEdge(edit, key->key() == Qt::Key_Right)) {
                forwardToGrid(key);
                return true;
            }
            break;
        default:
            break;
        }
    }
    if (event->type() == QEvent::FocusOut || event->type() == QEvent::FocusIn) {
        // A line edit drops its selection when the menu bar takes the keys;
        // the cell keeps it, so that typing after a look at the menus still
        // replaces a selected text.
        auto *edit = qobject_cast<QLineEdit *>(object);
        if (edit && static_cast<QFocusEvent *>(event)->reason() == Qt::MenuBarFocusReason) {
            if (event->type() == QEvent::FocusOut)
                edit->setProperty(MenuBarSelectionProperty, QPoint(edit->selectionStart(), edit->selectionLength()));
            else if (const QPoint kept = edit->property(MenuBarSelectionProperty).toPoint(); kept.y() > 0)
                edit->setSelection(kept.x(), kept.y());
        }
        // The base class would commit and close the edit box on focus loss;
        // ours stays open and has nothing left to commit.
        return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
