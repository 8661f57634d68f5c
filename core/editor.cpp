/*
 * Carries out the grid's edits by changing the tune table first and recording the matching history
 * step after it, so a change that throws before taking effect leaves no step behind. Typing and
 * deletion run inside Guarded and hand errors back as values; insertion and replacement let
 * exceptions reach the caller. Leaving a row, Ctrl+Delete and Esc all delete through deleteRows
 * and then work out which cell becomes current.
 */
#include "core/editor.h"

#include <algorithm>

TuneEditor::TuneEditor(HistoryBounds bounds) : m_history(m_table, bounds) {}

std::optional<TuneError> TuneEditor::type(GridCell cell, std::string_view text)
{
    return Guarded([&] {
        // Stays empty when the table has no lines, which tells the history that undo must remove
        // the line rather than restore it.
        std::optional<std::string> before;
        if (m_table.count() > 0)
            before = std::string(m_table.line(cell.row));
        if (!m_table.editCell(cell.row, cell.column, text) || m_table.count() == 0)
            return;
        std::string after(m_table.line(before ? cell.row : 0));
        m_history.recordEdit(before ? cell.row : 0, cell.column, std::move(before), std::move(after));
    });
}

bool TuneEditor::isEmptiedRow(std::ptrdiff_t row) const
{
    return row >= 0 && row < m_table.count() && m_table.cell(row, TuneTable::Note).empty()
           && m_table.cell(row, TuneTable::Duration).empty();
}

std::optional<TuneError> TuneEditor::deleteRows(std::ptrdiff_t row, std::ptrdiff_t count)
{
    return Guarded([&] {
        std::vector<std::string> lines;
        // The texts are copied before anything is removed, since the step needs them for undo. The
        // range stops at the last line even if `count` goes further.
        for (std::ptrdiff_t i = row; i >= 0 && i < row + count && i < m_table.count(); ++i)
            lines.emplace_back(m_table.line(i));
        std::ptrdiff_t done = 0;
        try {
            for (; done < count; ++done)
                m_table.remove(row);
        } catch (...) {
            // What was deleted before the failure can still come back.
            lines.resize(size_t(done));
            m_history.recordRemove(row, std::move(lines));
            throw;
        }
        m_history.recordRemove(row, std::move(lines));
    });
}

GridCell TuneEditor::leave(GridCell current, GridCell target)
{
    if (target.row == current.row || !isEmptiedRow(current.row))
        return target;
    // A row below the emptied one moves up by one.
    const std::ptrdiff_t row = target.row > current.row ? target.row - 1 : target.row;
    if (!deleteRows(current.row, 1) && onEmptiedRowDeleted)
        onEmptiedRowDeleted(current.row);
    return {std::clamp<std::ptrdiff_t>(row, 0, m_table.rowCount() - 1), target.column};
}

GridCell TuneEditor::insertRow(GridCell current)
{
    const std::ptrdiff_t row = std::clamp<std::ptrdiff_t>(current.row, 0, m_table.count());
    m_table.insert(row, std::string(TuneTable::InitialLine));
    m_history.recordInsert(row, std::string(TuneTable::InitialLine));
    return {row, current.column};
}

TuneEditor::Outcome TuneEditor::deleteRow(GridCell current)
{
    const std::ptrdiff_t row = std::max<std::ptrdiff_t>(current.row, 0);
    // Must be read before the deletion changes rowCount(). Of 5 rows, deleting row 4 makes row 3
    // current, while deleting row 2 stays on 2, now the following line.
    const bool wasLast = row == m_table.rowCount() - 1;
    if (std::optional<TuneError> error = deleteRows(row, 1))
        return {{row, current.column}, std::move(error)};
    // The last row gives way to the one above it.
    const std::ptrdiff_t next = std::min(wasLast ? row - 1 : row, m_table.rowCount() - 1);
    return {{std::max<std::ptrdiff_t>(next, 0), current.column}, std::nullopt};
}

TuneEditor::Escape TuneEditor::escape(GridCell current, std::string_view filled, std::string_view shown)
{
    // Writing the old text back through type() lets the history drop the typing step once the line
    // matches its start again.
    if (shown != filled)
        return {std::string(filled), {current, type(current, filled)}};
    if (isEmptiedRow(current.row))
        return {std::nullopt, deleteRow(current)};
    return {std::nullopt, {current, std::nullopt}};
}

void TuneEditor::newTune() { replaceAll(TuneTable::InitialLines(), "New Tune"); }

void TuneEditor::replaceAll(LineStore lines, std::string name)
{
    m_table.swapLines(lines);
    // `lines` holds what the table held: the step keeps it to bring it back.
    m_history.recordReplace(std::move(lines), std::move(name));
}

std::string OpenStepName(std::string_view path)
{
    // Either separator counts on every platform; without one, the whole path is the name.
    const size_t slash = path.find_last_of("/\\");
    return "Open " + std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
