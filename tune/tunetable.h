#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>

// The line rule: a line is note "=" duration. The note is the text before the
// first "=" (empty when there is none); the duration is the text after it, or
// the whole line when there is no "=".
QByteArray NoteOf(const QByteArray &line);
QByteArray DurationOf(const QByteArray &line);
QByteArray JoinLine(const QByteArray &note, const QByteArray &duration);

// The text an edit box may put into a cell: its part before the first line
// break or zero byte.
QByteArray SingleLine(const QByteArray &text);

inline const char *const KeyEqualsMessage = "Key may not contain equals sign (\"=\")";

// The tune table: the lines of the tune, as bytes, and the grid's model over
// them. Model row r shows line r; while the list is empty the model shows one
// blank row.
class TuneTable : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Note = 0, Duration = 1, ColumnCount };

    static constexpr int InitialLineCount = 32;
    static inline const QByteArray InitialLine = "0=0";

    explicit TuneTable(QObject *parent = nullptr);

    // The list of lines. An index outside the list raises EStringListError.
    qsizetype count() const { return m_lines.size(); }
    const QByteArray &line(qsizetype index) const;
    const QList<QByteArray> &lines() const { return m_lines; }
    void setLine(qsizetype index, const QByteArray &text);
    void append(const QByteArray &text);
    void remove(qsizetype index);
    void clear();
    // Replaces every line in one batch.
    void assign(QList<QByteArray> lines);

    // Batches nest; the views follow once, when the outermost one ends.
    void beginUpdate();
    void endUpdate();
    bool inUpdate() const { return m_updateDepth > 0; }

    // Cell access with grid rows: row 0 is the title row, row r shows line r - 1.
    QByteArray CellText(int column, int row) const;
    void SetCellText(int column, int row, const QByteArray &text);

    // A change the user typed into a cell: cut at a line break, refused with
    // Exception when a note holds "=", nothing written when it changes nothing.
    void EditCell(int column, int row, const QByteArray &text);

    // Sets the table to the starting one, 32 lines "0=0", in one batch.
    void reset();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    void requireIndex(qsizetype index) const;
    void rowChanged(qsizetype index);

    QList<QByteArray> m_lines;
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
