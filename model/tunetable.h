#pragma once

#include "core/linerule.h"
#include "core/linestore.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringView>

#include <functional>
#include <string>
#include <vector>

class QDebug;

// The line store at the Qt edge: lines as byte arrays, compared and printed.
LineStore LineStoreFromList(const QList<QByteArray> &lines);
QList<QByteArray> LineStoreToList(const LineStore &lines);
bool operator==(const LineStore &a, const QList<QByteArray> &b);
QDebug operator<<(QDebug debug, const LineStore &lines);

// The line rule (model/linerule.h) on the table's bytes.
QByteArrayView NoteOfLine(QByteArrayView line);
QByteArrayView DurationOfLine(QByteArrayView line);

// A cell holds one line: the length of the part of text before its first
// line break or zero byte, which is all an edit may put into a cell.
qsizetype SingleLineLength(QByteArrayView text);
qsizetype SingleLineLength(QStringView text);

inline const char *const KeyEqualsMessage = "Key may not contain equals sign (\"=\")";

// The tune table: the lines of the tune, as bytes, and the grid's model over
// them. Lines are numbered from 0 and model row r shows line r; while the
// list is empty the model shows one blank row. Only CellText and SetCellText
// count in grid rows, where row 0 is the title row. Qt Core only: the marks
// a view shows belong to the view.
class TuneTable : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Note = 0, Duration = 1, ColumnCount };
    enum Role {
        // true on a row that shows a line, false on the blank row of an empty list.
        IsLineRole = Qt::UserRole,
        // The cell's bytes as a QByteArray over the table's own, without a
        // copy: valid until the next change of the table.
        BytesRole,
    };

    static constexpr int InitialLineCount = 32;
    static inline const QByteArray InitialLine = "0=0";
    // A longer cell shows this many characters and "…", and is not edited in
    // place: laying out a megabyte of text would stall every repaint.
    static constexpr qsizetype LongCellLength = 1000;

    explicit TuneTable(QObject *parent = nullptr);

    // The list of lines. An index outside the list raises EStringListError.
    // A line's bytes stay valid until the next change of the table.
    qsizetype count() const { return m_lines.size(); }
    QByteArrayView line(qsizetype index) const;
    const LineStore &lines() const { return m_lines; }
    void setLine(qsizetype index, QByteArray text);
    void append(QByteArray text);
    // Puts a line back at `index` (0 to count), as before a removal.
    void insert(qsizetype index, QByteArray text);
    void remove(qsizetype index);
    void clear();
    // Replaces every line in one batch.
    void assign(LineStore lines);
    void assign(const QList<QByteArray> &lines);

    // Batches nest; the views follow once, when the outermost one ends.
    void beginUpdate();
    void endUpdate();
    bool inUpdate() const { return m_updateDepth > 0; }

    // One cell of a line. An empty list reads empty everywhere, and a write
    // into it appends the line; otherwise an index outside raises
    // EStringListError before anything changes.
    QByteArrayView cell(qsizetype index, int column) const;
    void setCell(qsizetype index, int column, QByteArrayView text);

    // A change the user typed into a cell: cut to one line, refused with
    // Exception when a note holds "=", nothing written when it changes nothing.
    void editCell(qsizetype index, int column, QByteArrayView typed);

    // Cell access with grid rows: row 0 is the title row, row r shows line r - 1.
    QByteArray CellText(int column, int row) const;
    void SetCellText(int column, int row, const QByteArray &text);

    // Whether a cell is too long to show whole or edit in place.
    bool isLongCell(qsizetype index, int column) const;

    // Sets the table to the starting one, 32 lines "0=0", in one batch.
    void reset();

    // The first `count` lines (fewer when the table has fewer), for the road
    // to the device.
    std::vector<std::string> firstLines(qsizetype count) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A user's edit; a refused one emits refused() and changes nothing.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // Deletes lines as the user asks; on the blank row of an empty list it
    // emits refused() with the list index error.
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

signals:
    // A user's edit was refused, with the message to show.
    void refused(const QString &message);

private:
    bool userChange(const std::function<void()> &change);
    void requireIndex(qsizetype index) const;
    void rowChanged(qsizetype index);

    LineStore m_lines;
    int m_updateDepth = 0;
};

// Keeps a batch open for its lifetime, so a throw inside still ends it.
class TuneTableUpdate {
public:
    explicit TuneTableUpdate(TuneTable &table) : m_table(table) { m_table.beginUpdate(); }
    ~TuneTableUpdate() { m_table.endUpdate(); }
    TuneTableUpdate(const TuneTableUpdate &) = delete;
    TuneTableUpdate &operator=(const TuneTableUpdate &) = delete;

private:
    TuneTable &m_table;
};
