#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

class Feedback;
class QLineEdit;
class TuneTable;

// The grid over the tune table. The current cell always carries an edit box;
// every change of its text goes to the table at once. The editing rules
// (refused notes, the blank row) are the table's; the keys and the removal of
// an emptied row are the grid's.
class ValueListEditor : public QTableView {
    Q_OBJECT

public:
    static constexpr int NoteColumnWidth = 166;
    static constexpr int RowHeight = 18;

    // Refused edits are reported to `feedback`.
    ValueListEditor(TuneTable &table, Feedback &feedback, QWidget *parent = nullptr);

    TuneTable &table() const { return m_table; }
    // The edit box of the current cell, if any.
    QWidget *currentEditor() const;

    // The grid's keys, also reachable from inside the edit box.
    void deleteCurrentRow();
    void escape();
    void selectFirstRow();
    void selectLastRow();
    // Makes a cell the current one, its edit box focused. Rows as in the
    // model: 0 shows the first line.
    void goToCell(int row, int column);
    // Moves the focus out of the grid, to the next or previous control.
    void leaveByTab(bool forward);

    // Called by the edit box on every change of its text.
    void editorTextChanged(QWidget *editor, const QString &text);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

private:
    bool handleGridKey(QKeyEvent *event);
    void openEditor(const QModelIndex &index, bool focus);
    void selectRow(int row, int column);
    bool lineIsEmpty(int row) const;
    friend class CellEditDelegate;

    TuneTable &m_table;
    Feedback &m_feedback;
    QPersistentModelIndex m_editorIndex;
    int m_busy = 0;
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

    ValueListEditor *m_grid;
};
