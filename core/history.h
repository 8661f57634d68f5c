#pragma once

#include "core/linestore.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TuneTable;

// Where an undone or redone step changed the tune, for a face to show it:
// a grid row (row r shows line r), or -1 for every row; a column, or -1 for
// the whole row.
struct StepPlace {
    std::ptrdiff_t row = -1;
    int column = -1;
    bool operator==(const StepPlace &) const = default;
};

// The undo history of a tune table. Every change the user makes is one named
// step ("Edit Cell", "Insert Row", "Delete Row", "New Tune", "Open scale.RTN"), recorded
// after the table has made it. A step holds only what changed: an edited
// line before and after, the deleted lines, or for a replacement of every
// line the lines not in the table (undo and redo swap them with the table's).
//
// Typing into one cell is one step until endTyping() (the current cell
// changed), or an undo or a redo.
//
// The history is bounded (HistoryBounds): at most 100 steps and 64 MiB of
// step data. A replacement's kept lines count at their full size, and are the
// first to go past the bound, with every step before them; a step that alone
// exceeds the bound is not kept at all. The oldest steps go first otherwise.
//
// The clean mark tells whether the table is as it was when last marked
// (started, opened, saved); undoing or redoing back to it makes it clean again.
// The bounds of a history: at most this many steps, and this many bytes of step data.
struct HistoryBounds {
    static constexpr std::size_t MaxSteps = 100;
    static constexpr std::size_t MaxBytes = std::size_t(64) << 20;
    std::size_t steps = MaxSteps;
    std::size_t bytes = MaxBytes;
};

class History {
public:
    using Bounds = HistoryBounds;

    explicit History(TuneTable &table, Bounds bounds = {});
    ~History();
    History(const History &) = delete;
    History &operator=(const History &) = delete;

    // The recording of changes the table has made already.
    // A cell's line changed from `before` (none: the blank row of an empty
    // table was typed into, which made line 0) to `after`.
    void recordEdit(std::ptrdiff_t row, int column, std::optional<std::string> before, std::string after);
    // A line put in at `row` (Insert Row).
    void recordInsert(std::ptrdiff_t row, std::string line);
    // Lines deleted from `row` on, in their order.
    void recordRemove(std::ptrdiff_t row, std::vector<std::string> lines);
    // Every line replaced; `before` is what the table held.
    void recordReplace(LineStore before, std::string name);

    // The next edit, even of the same cell, starts a step of its own.
    void endTyping() { ++m_typing; }

    bool canUndo() const { return m_index > 0; }
    bool canRedo() const { return m_index < m_steps.size(); }
    // The name of the step an undo or a redo would take back or do again;
    // empty when there is none.
    std::string undoName() const;
    std::string redoName() const;
    // The Edit menu's texts: "Undo" or "Redo" and the step's name, when
    // there is one ("Undo Edit Cell").
    std::string undoText() const;
    std::string redoText() const;
    // Takes back the last step, or does again the last one undone. A step
    // that fails (memory) raises, and the history stays where it was.
    std::optional<StepPlace> undo();
    std::optional<StepPlace> redo();

    // The steps held, done and undone, and how many of them are done.
    std::size_t count() const { return m_steps.size(); }
    std::size_t index() const { return m_index; }
    // The bytes the steps hold, as the bound counts them.
    std::size_t bytes() const { return m_bytes; }

    bool isClean() const { return m_clean && *m_clean == m_index; }
    void setClean() { m_clean = m_index; }
    // Forgets every step; the table as it is now is clean.
    void clear();

    // Called after every change of the history (a step recorded, undone,
    // redone, dropped), for a face to update its Undo and Redo.
    std::function<void()> onChanged;

    struct Step;

private:
    void push(std::unique_ptr<Step> step);
    void trim();
    void dropOldest(std::size_t n);
    void changed();

    TuneTable &m_table;
    Bounds m_bounds;
    std::deque<std::unique_ptr<Step>> m_steps;
    std::size_t m_index = 0;
    std::size_t m_bytes = 0;
    std::optional<std::size_t> m_clean = 0;
    std::uint64_t m_typing = 0;
};
