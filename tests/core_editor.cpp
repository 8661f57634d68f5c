// The grid's edit rules and the undo history, as a window drives them:
// typing, leaving an emptied row, Esc, Ctrl+Delete, New and Open, each one
// named step that undoes and redoes; the clean mark and the bounds.

#include "core/editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

namespace {
using Script = std::function<void(TuneEditor &)>;

// One scenario for the suite below: `script` runs on a table holding `start` and has to leave
// `after`. `steps` also fixes how many steps the history may hold, so an empty list means the
// script must leave nothing to undo.
struct StepCase {
    const char *name;
    Lines start;
    Script script;
    Lines after;
    std::vector<std::string> steps; // the undo names, the last first
};

// Row 4 differs from its 31 neighbours on purpose. Were the rows all alike, a deletion of the
// wrong row, or an undo that put it back in the wrong place, would still compare equal.
Lines tune()
{
    Lines lines(32, "100=4");
    lines[4] = "35=2";
    return lines;
}

// Works on its own copy, taken by value, so the caller's list stays whole. `index` must be below
// the size, as erasing at end() is undefined.
Lines without(Lines lines, size_t index)
{
    lines.erase(lines.begin() + std::ptrdiff_t(index));
    return lines;
}

LineStore store(const Lines &lines) { return LineStore::fromList(lines); }
} // namespace

class EveryChangeIsOneStep : public testing::TestWithParam<StepCase> {};

// Walks the history down to the start and up again, comparing the whole table at both ends, so a
// step that undoes well but redoes badly is caught too.
TEST_P(EveryChangeIsOneStep, UndoesToTheStartAndRedoesToTheEnd)
{
    const StepCase &c = GetParam();
    TuneEditor editor;
    editor.table().assign(c.start);
    // Clearing after the table is filled makes the given rows the starting point: the count below
    // covers the script's steps alone, and isClean() after the last undo refers to these rows.
    editor.history().clear();
    c.script(editor);
    EXPECT_EQ(editor.table().lines(), c.after);
    // ASSERT rather than EXPECT: with another count the undo loop would stop short of the start or
    // run past it, and the checks after it would fail for that one reason.
    ASSERT_EQ(editor.history().count(), c.steps.size());
    for (const std::string &step : c.steps) {
        // The name is read before the undo, since undoing moves on to the step before it.
        EXPECT_EQ(editor.history().undoName(), step);
        EXPECT_TRUE(editor.undo());
    }
    EXPECT_FALSE(editor.history().canUndo());
    EXPECT_EQ(editor.table().lines(), c.start);
    // An undo with nothing left must report false and leave the clean mark alone, which the next
    // line checks.
    EXPECT_FALSE(editor.undo()); // nothing more
    EXPECT_TRUE(editor.history().isClean());
    for (size_t i = 0; i < c.steps.size(); ++i)
        EXPECT_TRUE(editor.redo());
    EXPECT_EQ(editor.table().lines(), c.after);
    EXPECT_FALSE(editor.history().canRedo());
    // With each step redone the table is away from its clean state again, unless the script left
    // no step: then start and end are the same point and it stays clean.
    EXPECT_EQ(editor.history().isClean(), c.steps.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, EveryChangeIsOneStep,
    testing::Values(
        StepCase{"CtrlDeleteTheSame32RowsBack", tune(),
                 [](TuneEditor &e) { EXPECT_EQ(e.deleteRow({4, 1}).current, (GridCell{4, 1})); }, without(tune(), 4),
                 {"Delete Row"}},
        StepCase{"TypingIntoOneCellIsOneStep", tune(),
                 [](TuneEditor &e) {
                     // Five texts go into the one cell with no endTyping() between, the fourth
                     // shorter than the third. They still join into one step, and its undo brings
                     // back the "100" from before the first key, not "12".
                     for (const char *text : {"1", "12", "120", "12", "125"})
                         EXPECT_FALSE(e.type({2, 0}, text));
                 },
                 [] {
                     // A lambda called on the spot, because the expected table is tune() with one
                     // row altered and an initializer list can't express that.
                     Lines l = tune();
                     l[2] = "125=4";
                     return l;
                 }(),
                 {"Edit Cell"}},
        StepCase{"TwoCellsAndBackIntoTheFirstThreeSteps", {"5=1", "6=2"},
                 [](TuneEditor &e) {
                     // The rows go "5=1", "7=1", "7=3", "9=3" for the first line and second cell
                     // in turn. endTyping() closes a step, so the return to the first cell opens a
                     // third one instead of growing the first.
                     e.type({0, 0}, "7");
                     e.endTyping();
                     e.type({0, 1}, "3");
                     e.endTyping();
                     e.type({0, 0}, "9");
                 },
                 {"9=3", "6=2"}, {"Edit Cell", "Edit Cell", "Edit Cell"}},
        StepCase{"EmptiedRowLeftItsTwoEditsAndItsDeletion", {"5=1", "6=2", "7=3"},
                 [](TuneEditor &e) {
                     // Row 1 goes from "6=2" to "=2" to "=". Only when it is left with both cells
                     // empty is it deleted, as a third step on top of the two edits. The row below
                     // moves up, so a move to {2, 1} lands on {1, 1}.
                     e.type({1, 0}, "");
                     e.endTyping();
                     e.type({1, 1}, "");
                     EXPECT_EQ(e.leave({1, 1}, {2, 1}), (GridCell{1, 1}));
                 },
                 {"5=1", "7=3"}, {"Delete Row", "Edit Cell", "Edit Cell"}},
        StepCase{"EscOnAnEmptyRowDeletesIt", {"5=1", "=", "7=3"},
                 [](TuneEditor &e) {
                     // The row is "=" already and there is no typed text to take back, so Esc
                     // deletes the row. The current cell keeps index 1, which now names "7=3".
                     const TuneEditor::Escape esc = e.escape({1, 1}, "", "");
                     EXPECT_FALSE(esc.refill);
                     EXPECT_EQ(esc.outcome.current, (GridCell{1, 1}));
                 },
                 {"5=1", "7=3"}, {"Delete Row"}},
        StepCase{"TypingTakenBackWithEscLeavesNoStep", {"5=1"},
                 [](TuneEditor &e) {
                     // Both texts belong to one open step. Esc gets the text to return to, "1",
                     // and the one typed, "99"; it hands "1" back in `refill` and takes the open
                     // step out instead of adding one that reverses it. That is why this case
                     // expects an empty history.
                     e.type({0, 1}, "9");
                     e.type({0, 1}, "99");
                     const TuneEditor::Escape esc = e.escape({0, 1}, "1", "99");
                     EXPECT_EQ(esc.refill, "1");
                     EXPECT_FALSE(esc.outcome.error);
                 },
                 {"5=1"}, {}},
        StepCase{"EqualsInANoteRefusedNoStep", {"5=1"},
                 [](TuneEditor &e) { EXPECT_EQ(e.type({0, 0}, "="), KeyEqualsError()); }, {"5=1"}, {}},
        StepCase{"BlankRowTypedIntoThenDeleted", {},
                 [](TuneEditor &e) {
                     // Typing into the blank row of an empty table adds a line, so the undo of
                     // this edit has to remove that line again and not merely empty its cell.
                     e.type({0, 0}, "5");
                     EXPECT_FALSE(e.deleteRow({0, 0}).error);
                 },
                 {}, {"Delete Row", "Edit Cell"}},
        StepCase{"NewTune", {"5=1", "6=2"}, [](TuneEditor &e) { e.newTune(); }, Lines(32, "0=0"), {"New Tune"}},
        StepCase{"OpenTheTableBeforeBack", tune(),
                 [](TuneEditor &e) {
                     // The typing is not closed by endTyping(), yet the Open that follows is a
                     // step of its own. Undoing the Open gives back the table with "1=4" in row 3,
                     // and the next undo gives back "100=4".
                     e.type({3, 0}, "1");
                     e.replaceAll(store({"PAUSE=1", "200=8", "END=255"}), OpenStepName("/tmp/x/tune.RTN"));
                 },
                 {"PAUSE=1", "200=8", "END=255"}, {"Open tune.RTN", "Edit Cell"}},
        StepCase{"SeveralRowsDeletedAtOnce", {"a=1", "b=2", "c=3", "d=4"},
                 [](TuneEditor &e) { EXPECT_FALSE(e.deleteRows(1, 2)); }, {"a=1", "d=4"}, {"Delete 2 Rows"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Follows the current cell through deletions until the table is empty, then checks that a refused
// deletion leaves no trace in the history.
TEST(Editor, CtrlDeleteMovesUpFromTheLastRowAndIsRefusedOnTheBlankRow)
{
    TuneEditor editor;
    editor.table().assign(Lines{"a=1", "b=2", "c=3"});
    // Row 2 was the last of three, so the current cell moves up to row 1. Deleting row 0 next
    // keeps index 0, because "b=2" moves up into it.
    EXPECT_EQ(editor.deleteRow({2, 1}).current, (GridCell{1, 1}));
    EXPECT_EQ(editor.deleteRow({0, 0}).current, (GridCell{0, 0}));
    EXPECT_EQ(editor.table().lines(), Lines{"b=2"});
    EXPECT_EQ(editor.deleteRow({0, 1}).current, (GridCell{0, 1})); // the only row: the blank row is left
    EXPECT_EQ(editor.table().count(), 0);
    // Taken before the refused call, so the comparison at the end shows that the refusal added no
    // step.
    const std::size_t steps = editor.history().count();
    const TuneEditor::Outcome refused = editor.deleteRow({0, 1});
    // The blank row is shown but is no line of the table: index 0 is out of bounds while the count
    // is 0.
    EXPECT_EQ(refused.error, ListIndexError(0));
    EXPECT_EQ(refused.current, (GridCell{0, 1}));
    EXPECT_EQ(editor.history().count(), steps);
    // Esc on the blank row changes nothing.
    const TuneEditor::Escape esc = editor.escape({0, 0}, "", "");
    EXPECT_FALSE(esc.refill);
    EXPECT_FALSE(esc.outcome.error);
    EXPECT_EQ(editor.table().count(), 0);
}

// `landed` is where a move from `current` to `target` ends once a deletion has shifted the rows:
// leaving the empty row 1 for {3, 1} lands on {2, 1}, while a target above the deleted row keeps
// its index.
struct LeaveCase {
    const char *name;
    Lines start;
    GridCell current, target, landed;
    Lines after;
};

class LeavingARow : public testing::TestWithParam<LeaveCase> {};

TEST_P(LeavingARow, DeletesAnEmptiedRowOnly)
{
    const LeaveCase &c = GetParam();
    TuneEditor editor;
    editor.table().assign(c.start);
    // No typing comes before this call, so what counts is what the row holds when it is left, not
    // how it came to be empty.
    EXPECT_EQ(editor.leave(c.current, c.target), c.landed);
    EXPECT_EQ(editor.table().lines(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, LeavingARow,
    testing::Values(LeaveCase{"RowBelowMovesUpByOne", {"a=1", "=", "c=3", "d=4"}, {1, 0}, {3, 1}, {2, 1},
                              {"a=1", "c=3", "d=4"}},
                    LeaveCase{"RowAboveStays", {"a=1", "=", "c=3"}, {1, 1}, {0, 0}, {0, 0}, {"a=1", "c=3"}},
                    LeaveCase{"SameRowKeepsIt", {"a=1", "=", "c=3"}, {1, 0}, {1, 1}, {1, 1}, {"a=1", "=", "c=3"}},
                    LeaveCase{"OneCellEmptiedIsKept", {"a=1", "=5", "c=3"}, {1, 0}, {2, 0}, {2, 0},
                              {"a=1", "=5", "c=3"}},
                    LeaveCase{"EmptyLineWithoutEquals", {"", "b=2"}, {0, 0}, {1, 0}, {0, 0}, {"b=2"}}),
    [](const auto &info) { return std::string(info.param.name); });

// A window uses the returned place to show the change, so each undo and redo must name the row and
// column of its own step, with -1 where no single row or column applies.
TEST(History, UndoAndRedoSayWhereTheStepWas)
{
    TuneEditor editor;
    editor.table().assign(Lines(60, "100=4"));
    editor.type({40, 1}, "8");
    editor.endTyping();
    // Moves the typed row from 40 to 39. Undo runs from the newest step back, so row 10 is in
    // place again before the typing's index 40 is used.
    editor.deleteRow({10, 0});
    editor.newTune();
    EXPECT_EQ(editor.undo(), (StepPlace{-1, -1})); // every row
    EXPECT_EQ(editor.undo(), (StepPlace{10, -1})); // the deleted row, back
    EXPECT_EQ(editor.undo(), (StepPlace{40, 1}));  // the typing, in its own cell
    EXPECT_EQ(editor.table().lines(), Lines(60, "100=4"));
    // Redo starts with the oldest undone step and names the same place as its undo did; the
    // deletion is then next in line.
    EXPECT_EQ(editor.redo(), (StepPlace{40, 1}));
    EXPECT_EQ(editor.history().redoName(), "Delete Row");
}

TEST(History, AnUndoEndsTheTypingOfACell)
{
    TuneEditor editor;
    editor.table().assign(Lines{"5=1"});
    editor.type({0, 1}, "2");
    // Called while the cell's typing is still open. If the undo did not end it, the "3" below
    // could be joined to a step that has already been undone.
    editor.undo();
    editor.type({0, 1}, "3");
    editor.type({0, 1}, "34");
    EXPECT_EQ(editor.history().count(), 1u); // the undone step is gone, the new typing is one step
    editor.undo();
    EXPECT_EQ(editor.table().lines(), Lines{"5=1"});
}

// One long walk along the history, with the saved state first ahead of and then behind the current
// position.
TEST(History, CleanMarkFollowsOpenSaveAndUndo)
{
    TuneEditor editor;
    History &history = editor.history();
    EXPECT_TRUE(history.isClean()); // started
    editor.type({0, 0}, "5");
    EXPECT_FALSE(history.isClean());
    editor.undo();
    EXPECT_TRUE(history.isClean()); // back to the start
    editor.redo();
    // Keeps "5" and "55" apart as two steps, so there is a state before the saved one to undo to.
    editor.endTyping();
    editor.type({0, 0}, "55");
    history.setClean(); // saved
    EXPECT_TRUE(history.isClean());
    // Typing on in the saved cell is a step of its own, so the saved state stays reachable.
    editor.type({0, 0}, "550");
    // The steps are "5", "55" and "550". Had the last joined the second, undo would jump from
    // "550=0" straight to "5=0", past the saved "55=0".
    EXPECT_EQ(history.count(), 3u);
    editor.undo();
    EXPECT_TRUE(history.isClean());
    EXPECT_EQ(editor.table().line(0), "55=0");
    editor.undo();
    EXPECT_FALSE(history.isClean());
    // A new change drops the saved state, which was undone: it cannot come back.
    editor.type({0, 1}, "7");
    editor.undo();
    EXPECT_FALSE(history.isClean());
    // Opening is itself a step, so the new table is not clean until setClean() marks it.
    editor.replaceAll(store({"a=1"}), "Open a.RTN");
    history.setClean(); // opened
    EXPECT_TRUE(history.isClean());
}

TEST(History, BoundByCountDropsTheOldestSteps)
{
    TuneEditor editor(HistoryBounds{3, HistoryBounds::MaxBytes});
    for (int i = 0; i < 5; ++i) {
        // Rows 0 to 4 get the notes 1 to 5, one step each. With a bound of three, the steps for
        // rows 0 and 1 are dropped and those for rows 2 to 4 remain.
        editor.type({i, 0}, std::to_string(i + 1));
        editor.endTyping();
    }
    EXPECT_EQ(editor.history().count(), 3u);
    // undo() tests false once the history is empty, which ends the loop after the three kept
    // steps.
    while (editor.undo()) {
    }
    // Rows 0 and 1 keep their typing: those steps were dropped.
    EXPECT_EQ(editor.table().line(0), "1=0");
    EXPECT_EQ(editor.table().line(1), "2=0");
    EXPECT_EQ(editor.table().line(2), "0=0");
    EXPECT_FALSE(editor.history().isClean()); // the start is out of reach
}

TEST(History, BoundByMemoryDropsReplacedTablesFirst)
{
    constexpr std::size_t Bound = 1 << 20;
    TuneEditor editor(HistoryBounds{HistoryBounds::MaxSteps, Bound});
    // Twice the bound of 1 MiB, so a single step that keeps this table can't fit.
    const Lines big(200000, "100=4"); // about 2 MB with its index
    editor.replaceAll(store(big), "Open big.RTN");
    EXPECT_EQ(editor.history().count(), 1u); // it keeps the small starting table
    editor.type({0, 0}, "5");
    editor.endTyping();
    // Opening another tune would keep the big one: past the bound, it goes
    // with every step before it.
    editor.replaceAll(store({"a=1"}), "Open small.RTN");
    EXPECT_LE(editor.history().bytes(), Bound);
    // Even the newest step goes when it alone is over the bound, so this Open can't be undone.
    EXPECT_EQ(editor.history().count(), 0u);
    EXPECT_FALSE(editor.history().canUndo());
    // Small steps stay within the bound.
    for (int i = 0; i < 50; ++i)
        editor.type({0, 1}, std::to_string(i));
    // Fifty texts in one cell are a single step, so long typing doesn't pile up memory.
    EXPECT_EQ(editor.history().count(), 1u);
    EXPECT_LE(editor.history().bytes(), Bound);
}

TEST(History, AStepHoldsOnlyWhatChanged)
{
    TuneEditor editor;
    editor.table().assign(Lines(100000, "100=4"));
    editor.history().clear();
    editor.deleteRow({500, 0});
    editor.type({7, 1}, "12");
    // The texts of 100,000 rows take at least 500,000 bytes, so a step that copied the table would
    // be far past this limit. Two steps together have to stay under it.
    EXPECT_LT(editor.history().bytes(), 1000u);
}

TEST(Editor, OpenStepNameTakesTheFileName)
{
    // Both kinds of slash end a folder name, on whatever platform the test runs, and a bare file
    // name is taken whole.
    EXPECT_EQ(OpenStepName("/home/u/scale.RTN"), "Open scale.RTN");
    EXPECT_EQ(OpenStepName("C:\\Tunes\\melody.RTN"), "Open melody.RTN");
    EXPECT_EQ(OpenStepName("tune.RTN"), "Open tune.RTN");
}
