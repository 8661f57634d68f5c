#pragma once

#include "core/editor.h"
#include "document/formdesign.h"

#include <QStyledItemDelegate>
#include <QTableView>

class QLineEdit;

// The grid over the tune table, shown through an item model. The current
// cell always carries an edit box; every change of its text goes to the
// model at once through the delegate (setModelData, setData), which reports
// what it refuses itself. Esc, Ctrl+Delete and the leaving of a row go to the
// core's edit rules (TuneEditor), which decide what is deleted and where the
// current cell lands; the grid moves there and reports a refusal.
// Keys move as in a spreadsheet: the arrows leave the edit box at the ends
// of its text, Enter goes down, and a cell's text is selected as its edit
// box is filled, so typing replaces it.
class ValueListEditor : public QTableView {
    Q_OBJECT

public:
    static constexpr int NoteColumnWidth = FormDesign::NoteColumnWidth;
    static constexpr int DurationColumnWidth = FormDesign::DurationColumnWidth;
    static constexpr int RowHeight = FormDesign::RowHeight;

    explicit ValueListEditor(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    // The edit rules of the tune the model shows; rows as in the model.
    void setTuneEditor(TuneEditor *editor) { m_editor = editor; }

    // The edit box of the current cell, if any.
    QWidget *currentEditor() const;

    // The grid's keys, also reachable from inside the edit box.
    void deleteCurrentRow();
    void escape();
    void selectFirstRow();
    void selectLastRow();
    // Makes a cell the current one, its edit box focused and its text
    // selected. Rows as in the model: 0 shows the first line.
    void goToCell(int row, int column);
    // Gives the current cell's edit box the focus, its text selected, so
    // that typing replaces it.
    void focusCurrentCell();
    // Moves the focus out of the grid, to the next or previous control.
    void leaveByTab(bool forward);

signals:
    // Esc or Ctrl+Delete was refused, or failed, with the error to show.
    void refused(const TuneError &error);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

private:
    bool handleGridKey(QKeyEvent *event);
    QModelIndex editableTarget(const QModelIndex &target) const;
    // A cell move, as the arrow key `key` makes it in the grid.
    void moveByKey(int key);
    void openEditor(const QModelIndex &index, bool focus);
    void selectCell(int row, int column);
    static GridCell cellOf(const QModelIndex &index) { return {index.row(), index.column()}; }
    // Moves to where an edit rule left the current cell, and reports its refusal.
    void landAfter(const TuneEditor::Outcome &outcome);
    bool editorHasFocus() const;
    // Where the user's move to `target` lands once an emptied current row
    // the move leaves has been deleted.
    QModelIndex leaveRowFor(const QModelIndex &target);
    friend class CellEditDelegate;

    TuneEditor *m_editor = nullptr;
    QPersistentModelIndex m_editorIndex;
    // The current cell as it was before the model was reset.
    int m_resetRow = 0;
    int m_resetColumn = 0;
};

class CellEditDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit CellEditDelegate(ValueListEditor *grid);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    static void showMark(QLineEdit *edit, const QModelIndex &index);
    // Whether Left (or Right, when `forward`) leaves the box for the cell beside it.
    static bool atEdge(const QLineEdit *edit, bool forward);
    void forwardToGrid(QKeyEvent *key);

    ValueListEditor *m_grid;
};
