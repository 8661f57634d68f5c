/*
 * Keeps the tune in one LineStore and reports changes to it as changes of grid rows. A single
 * change checks its index, alters the store and names the row; a change of the whole table runs
 * inside a TuneTableUpdate, whose depth count silences row messages and leaves one pair of reset
 * calls around the batch. Cell access is built on this: reading takes one part of a line, and
 * writing joins the new part with the old other one and ends in setLine or append.
 */
#include "core/tunetable.h"

#include "core/error.h"

#include <algorithm>
#include <cassert>

LineStore TuneTable::InitialLines()
{
    return LineStore::fromList(std::vector<std::string>(size_t(InitialLineCount), std::string(InitialLine)));
}

TuneTable::TuneTable() : m_lines(InitialLines()) {}

void TuneTable::addObserver(TuneObserver *observer) { m_observers.push_back(observer); }

// Drops every registration of the observer, so one added twice is gone after one call.
void TuneTable::removeObserver(TuneObserver *observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void TuneTable::requireIndex(std::ptrdiff_t index) const
{
    if (index < 0 || index >= m_lines.size())
        ThrowListIndexError(index);
}

std::string_view TuneTable::line(std::ptrdiff_t index) const
{
    requireIndex(index);
    return m_lines.at(index);
}

void TuneTable::rowChanged(std::ptrdiff_t row)
{
    if (!inUpdate())
        tell([row](TuneObserver &o) { o.rowChanged(row); });
}

void TuneTable::setLine(std::ptrdiff_t index, std::string text)
{
    requireIndex(index);
    m_lines.set(index, std::move(text));
    rowChanged(index);
}

void TuneTable::append(std::string text) { insert(m_lines.size(), std::move(text)); }

// Takes one index more than requireIndex would: an index equal to the size adds at the end.
void TuneTable::insert(std::ptrdiff_t index, std::string text)
{
    if (index < 0 || index > m_lines.size())
        ThrowListIndexError(index);
    const auto put = [this, index](std::string line) {
        if (index == m_lines.size())
            m_lines.append(std::move(line));
        else
            m_lines.insert(index, std::move(line));
    };
    // The blank row of an empty list becomes the first line: same row count.
    if (m_lines.isEmpty() || inUpdate()) {
        put(std::move(text));
        // On an empty list the index can only be 0, the blank row; inside a batch this call tells
        // nothing.
        rowChanged(0);
        return;
    }
    // Observers hear of the row once before and once after the store changes, so at the first call
    // they still read the old rows.
    tell([index](TuneObserver &o) { o.rowAboutToBeInserted(index); });
    put(std::move(text));
    tell([index](TuneObserver &o) { o.rowInserted(index); });
}

void TuneTable::remove(std::ptrdiff_t index)
{
    requireIndex(index);
    // The last line gives way to the blank row: same row count.
    if (m_lines.size() == 1 || inUpdate()) {
        m_lines.remove(index);
        rowChanged(0);
        return;
    }
    tell([index](TuneObserver &o) { o.rowAboutToBeRemoved(index); });
    m_lines.remove(index);
    tell([index](TuneObserver &o) { o.rowRemoved(index); });
}

void TuneTable::clear()
{
    // Lives until the function returns, so resetDone comes after the lines have changed.
    TuneTableUpdate batch(*this);
    m_lines.clear();
}

void TuneTable::assign(LineStore lines)
{
    TuneTableUpdate batch(*this);
    m_lines = std::move(lines);
}

void TuneTable::assign(const std::vector<std::string> &lines) { assign(LineStore::fromList(lines)); }

void TuneTable::swapLines(LineStore &lines)
{
    TuneTableUpdate batch(*this);
    std::swap(m_lines, lines);
}

void TuneTable::reset() { assign(InitialLines()); }

void TuneTable::beginUpdate()
{
    // With two nested batches the depth goes 0, 1, 2, 1, 0: only the first step up and the last
    // step down are told.
    if (m_updateDepth++ == 0)
        tell([](TuneObserver &o) { o.aboutToReset(); });
}

void TuneTable::endUpdate()
{
    assert(m_updateDepth > 0);
    if (--m_updateDepth == 0)
        tell([](TuneObserver &o) { o.resetDone(); });
}

std::string_view TuneTable::cell(std::ptrdiff_t index, int column) const
{
    // Tested before line(), which would raise the list index error for the blank row that an empty
    // list shows.
    if (m_lines.isEmpty())
        return {};
    const std::string_view text = line(index);
    return column == Note ? NoteOf(text) : DurationOf(text);
}

void TuneTable::setCell(std::ptrdiff_t index, int column, std::string_view text)
{
    // The read comes first, so an index past a non-empty list fails before any change.
    std::string formed = column == Note ? JoinLine(text, cell(index, Duration)) : JoinLine(cell(index, Note), text);
    if (index >= 0 && index < m_lines.size())
        setLine(index, std::move(formed));
    else
        append(std::move(formed));
}

bool TuneTable::editCell(std::ptrdiff_t index, int column, std::string_view typed)
{
    const std::string_view text = typed.substr(0, size_t(SingleLineLength(typed)));
    // Compared before the "=" check, so leaving a cell as it was is never refused. On an empty
    // list, typing nothing adds no line.
    if (text == cell(index, column))
        return false;
    if (column == Note && text.find('=') != std::string_view::npos)
        throw TuneException(KeyEqualsError());
    setCell(index, column, text);
    return true;
}

std::string TuneTable::CellText(int column, int row) const
{
    if (row == 0) {
        switch (column) {
        case Note:
            return "Note";
        case Duration:
            return "Duration";
        default:
            return {};
        }
    }
    return std::string(cell(std::ptrdiff_t(row) - 1, column));
}

// Row 0 becomes index -1: the list index error when there are lines, an appended line when there
// are none.
void TuneTable::SetCellText(int column, int row, std::string_view text)
{
    setCell(std::ptrdiff_t(row) - 1, column, text);
}

bool TuneTable::isLongCell(std::ptrdiff_t index, int column) const
{
    // The range test comes first, so an index outside gives false instead of an error. A cell of
    // 1000 bytes is not long yet, one of 1001 is.
    return index >= 0 && index < m_lines.size() && std::ptrdiff_t(cell(index, column).size()) > LongCellLength;
}

std::vector<std::string> TuneTable::firstLines(std::ptrdiff_t count) const
{
    std::vector<std::string> lines;
    const std::ptrdiff_t n = std::min(count, m_lines.size());
    // A negative count is raised to 0 here, since as a size_t it would ask for an enormous
    // reserve; the loop then copies nothing.
    lines.reserve(size_t(std::max<std::ptrdiff_t>(n, 0)));
    for (std::ptrdiff_t i = 0; i < n; ++i)
        lines.emplace_back(m_lines.at(i));
    return lines;
}
