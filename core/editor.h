#pragma once

#include "core/error.h"
#include "core/history.h"
#include "core/tunetable.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A cell of the grid: row r shows line r (on an empty table, row 0 is the
// blank row); column as TuneTable numbers them.
struct GridCell {
    std::ptrdiff_t row = 0;
    int column = TuneTable::Note;
    bool operator==(const GridCell &) const = default;
};

// The grid's edit rules, as plain operations on the tune table and its undo
// history, which every window calls the same way: it forwards the user's
// typing and keys here, moves its current cell where the answer says, and
// shows a refusal's message (WithPeriod, an error box). Each change is
// recorded as one step of the history.
//
// - Typing writes the cell at once, cut to one line; a note with "=" is
//   refused and the line keeps its note. Typing into the blank row of an
//   empty table makes its first line; the user adds no row otherwise.
// - A row whose note and duration are both empty is deleted when the user
//   leaves it, whichever way (click, arrow, Ctrl+Up/Down).
// - Esc takes back the typing in the current cell since its edit box was
//   filled; with nothing to take back, it deletes an emptied row.
// - Ctrl+Delete deletes the current row; on the blank row of an empty table
//   it is refused with the list index error.
class TuneEditor {
public:
    explicit TuneEditor(HistoryBounds bounds = {});
    TuneEditor(const TuneEditor &) = delete;
    TuneEditor &operator=(const TuneEditor &) = delete;

    TuneTable &table() { return m_table; }
    const TuneTable &table() const { return m_table; }
    History &history() { return m_history; }
    const History &history() const { return m_history; }

    // The user's text in a cell's edit box, as it now reads. Written unless
    // it equals the cell; the refusal's error when a note holds "=".
    std::optional<TuneError> type(GridCell cell, std::string_view text);

    // Whether the row holds a line whose note and duration are both empty.
    bool isEmptiedRow(std::ptrdiff_t row) const;

    // The user moves from `current` to `target`. An emptied current row is
    // deleted first (one step); a target below it has moved up by one.
    // Returns where the move lands, within the rows there are.
    GridCell leave(GridCell current, GridCell target);

    // Called once an emptied row was deleted as the user left it, with the
    // row it was, for a face to say so.
    std::function<void(std::ptrdiff_t row)> onEmptiedRowDeleted;

    // Insert Row: a line "0=0" above `current` (on the blank row of an
    // empty table, the first line), as one step. The new row's cell comes back.
    GridCell insertRow(GridCell current);

    // Ctrl+Delete on `current`: the row's line is deleted (one step) and the
    // cell to make current comes back; on the blank row of an empty table
    // the list index error comes back and nothing changes.
    struct Outcome {
        GridCell current;
        std::optional<TuneError> error;
    };
    Outcome deleteRow(GridCell current);
    // Deletes `count` rows from `row` on as one step, as a face's generic
    // removal asks; refused with the list index error past the lines.
    std::optional<TuneError> deleteRows(std::ptrdiff_t row, std::ptrdiff_t count);

    // Esc, with the text the cell's edit box was last filled with from the
    // table and the text it holds now. The box is to show `refill` when set.
    struct Escape {
        std::optional<std::string> refill;
        Outcome outcome;
    };
    Escape escape(GridCell current, std::string_view filled, std::string_view shown);

    // The current cell changed: typing starts a new step.
    void endTyping() { m_history.endTyping(); }

    // New: the starting table, 32 lines "0=0", as the step "New Tune".
    void newTune();
    // Open, a dropped file: every line replaced, as one step named `name`
    // ("Open scale.RTN").
    void replaceAll(LineStore lines, std::string name);

    // Undo and redo; where the step changed the tune, or nothing when there
    // was no step. A step that fails raises (TuneException, bad_alloc).
    std::optional<StepPlace> undo() { return m_history.undo(); }
    std::optional<StepPlace> redo() { return m_history.redo(); }

private:
    TuneTable m_table;
    History m_history;
};

// The step name of an Open: "Open " and the file's name without its folder.
std::string OpenStepName(std::string_view path);
