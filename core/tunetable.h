#pragma once

#include "core/linerule.h"
#include "core/linestore.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A cell holds one line: the length of the part of text before its first
// line break or zero byte, which is all an edit may put into a cell. On the
// table's bytes, or on a face's own characters (UTF-16 for both windows).
template<typename Char>
std::ptrdiff_t SingleLineLength(std::basic_string_view<Char> text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == Char('\r') || text[i] == Char('\n') || text[i] == Char(0))
            return std::ptrdiff_t(i);
    }
    return std::ptrdiff_t(text.size());
}

// What a face learns of the table's changes, to redraw. Rows are the rows a
// grid shows: row r shows line r, and an empty table shows one blank row, so
// removing the last line or filling the blank row is a change of row 0, not
// a removal or an insertion. Inside a batch nothing is told until it ends,
// as one reset.
class TuneObserver {
public:
    virtual void rowAboutToBeRemoved(std::ptrdiff_t row) = 0;
    virtual void rowRemoved(std::ptrdiff_t row) = 0;
    virtual void rowAboutToBeInserted(std::ptrdiff_t row) = 0;
    virtual void rowInserted(std::ptrdiff_t row) = 0;
    virtual void aboutToReset() = 0;
    virtual void resetDone() = 0;
    virtual void rowChanged(std::ptrdiff_t row) = 0;

protected:
    ~TuneObserver() = default;
};

// The tune table: the lines of the tune, as bytes (one line per row; a
// line is note "=" duration), and the cell rules on them. Lines are numbered
// from 0. Only CellText and SetCellText count in grid rows, where row 0 is
// the title row and row r shows line r - 1. An index outside the list
// raises TuneException with the list index error before anything changes.
// Standard C++: both windows and the tests use it as it is.
class TuneTable {
public:
    enum Column { Note = 0, Duration = 1, ColumnCount };

    static constexpr std::ptrdiff_t InitialLineCount = 32;
    static constexpr std::string_view InitialLine = "0=0";
    // A longer cell is shown shortened and not edited in place: laying out
    // a megabyte of text would stall every repaint.
    static constexpr std::ptrdiff_t LongCellLength = 1000;

    // The starting table: 32 lines "0=0".
    static LineStore InitialLines();

    TuneTable();
    TuneTable(const TuneTable &) = delete;
    TuneTable &operator=(const TuneTable &) = delete;

    // Observers are told of every change; they must outlive the table or remove themselves.
    void addObserver(TuneObserver *observer);
    void removeObserver(TuneObserver *observer);

    // The list of lines. A line's bytes stay valid until the next change.
    std::ptrdiff_t count() const { return m_lines.size(); }
    std::string_view line(std::ptrdiff_t index) const;
    const LineStore &lines() const { return m_lines; }
    // The rows a grid shows: one per line, or the blank row of an empty list.
    std::ptrdiff_t rowCount() const { return m_lines.isEmpty() ? 1 : m_lines.size(); }

    void setLine(std::ptrdiff_t index, std::string text);
    void append(std::string text);
    // Puts a line at `index` (0 to count), as before a removal. Costs what
    // the line costs, not what the table does.
    void insert(std::ptrdiff_t index, std::string text);
    void remove(std::ptrdiff_t index);
    void clear();
    // Replaces every line in one batch.
    void assign(LineStore lines);
    void assign(const std::vector<std::string> &lines);
    // Replaces every line in one batch, handing the old ones back without a copy.
    void swapLines(LineStore &lines);
    // Sets the starting table, 32 lines "0=0", in one batch.
    void reset();

    // Batches nest; the observers hear of them once, when the outermost one ends.
    void beginUpdate();
    void endUpdate();
    bool inUpdate() const { return m_updateDepth > 0; }

    // One cell of a line. An empty list reads empty everywhere, and a write
    // into it appends the line; otherwise an index outside raises the list
    // index error before anything changes.
    std::string_view cell(std::ptrdiff_t index, int column) const;
    void setCell(std::ptrdiff_t index, int column, std::string_view text);

    // A change the user typed into a cell: cut to one line, refused with
    // the "=" error (TuneException) when a note holds "=". Returns whether
    // anything was written: nothing is when the text is the cell's own.
    bool editCell(std::ptrdiff_t index, int column, std::string_view typed);

    // Cell access with grid rows: row 0 is the title row, row r shows line r - 1.
    std::string CellText(int column, int row) const;
    void SetCellText(int column, int row, std::string_view text);

    // Whether a cell is too long to show whole or edit in place.
    bool isLongCell(std::ptrdiff_t index, int column) const;
    // The part of a cell's text a grid shows: all of it, or the first
    // LongCellLength bytes of a long one, which a face follows with "…".
    static std::string_view ShownPart(std::string_view cell) { return cell.substr(0, std::size_t(LongCellLength)); }

    // The first `count` lines (fewer when the table has fewer), for the road
    // to the device.
    std::vector<std::string> firstLines(std::ptrdiff_t count) const;

private:
    void requireIndex(std::ptrdiff_t index) const;
    void rowChanged(std::ptrdiff_t row);
    template<typename F>
    void tell(F f)
    {
        for (TuneObserver *observer : m_observers)
            f(*observer);
    }

    LineStore m_lines;
    int m_updateDepth = 0;
    std::vector<TuneObserver *> m_observers;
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
