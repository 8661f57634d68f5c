// The tune table without a window: the line rule, the cell rules, New, and
// what it tells a face of its changes.

#include "core/error.h"
#include "core/tunetable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Lines = std::vector<std::string>;

namespace {
// Records what a face would hear, one word per announcement.
struct Recorder final : TuneObserver {
    // Each entry is a sign and a row counted from 0: "-" for a removal, "+" for an insertion, "~"
    // for a change. A "?" marks the announcement made before the change, so "-?2" has to be
    // followed by "-2".
    std::vector<std::string> heard;
    void rowAboutToBeRemoved(std::ptrdiff_t row) override { heard.push_back("-?" + std::to_string(row)); }
    void rowRemoved(std::ptrdiff_t row) override { heard.push_back("-" + std::to_string(row)); }
    void rowAboutToBeInserted(std::ptrdiff_t row) override { heard.push_back("+?" + std::to_string(row)); }
    void rowInserted(std::ptrdiff_t row) override { heard.push_back("+" + std::to_string(row)); }
    void aboutToReset() override { heard.push_back("reset?"); }
    void resetDone() override { heard.push_back("reset"); }
    void rowChanged(std::ptrdiff_t row) override { heard.push_back("~" + std::to_string(row)); }
};

// Fills the table directly. Tests that record call this before they add the recorder, so the
// filling is not among what it hears.
TuneTable &withLines(TuneTable &table, const Lines &lines)
{
    table.assign(lines);
    return table;
}

// The message of the TuneException `f` raises, or "none".
template<typename F>
std::string errorOf(F f)
{
    // Catches TuneException alone: any other exception passes through and fails the test instead
    // of being taken for "none".
    try {
        f();
    } catch (const TuneException &e) {
        return e.message();
    }
    return "none";
}
} // namespace

struct LineRuleCase {
    const char *name;
    std::string line, note, duration;
};

class LineRule : public testing::TestWithParam<LineRuleCase> {};

// Checks the free functions and the table against the same expectations, so the two can't drift
// apart. Only the first equals sign splits: "a=b=c" gives "a" and "b=c", and a line without one is
// all duration.
TEST_P(LineRule, SplitsAtTheFirstEqualsSign)
{
    const LineRuleCase &c = GetParam();
    EXPECT_EQ(NoteOf(c.line), c.note);
    EXPECT_EQ(DurationOf(c.line), c.duration);
    TuneTable table;
    withLines(table, {c.line});
    // CellText() takes the column first and counts rows from 1, because row 0 is the title row;
    // the table's only line is therefore row 1.
    EXPECT_EQ(table.CellText(TuneTable::Note, 1), c.note);
    EXPECT_EQ(table.CellText(TuneTable::Duration, 1), c.duration);
    EXPECT_EQ(table.CellText(5, 1), c.duration); // any other column reads the duration
}

INSTANTIATE_TEST_SUITE_P(Lines, LineRule,
                         testing::Values(LineRuleCase{"PlainPair", "100=4", "100", "4"},
                                         LineRuleCase{"SecondEqualsBelongsToDuration", "a=b=c", "a", "b=c"},
                                         LineRuleCase{"NoEqualsAllDuration", "abc", "", "abc"},
                                         LineRuleCase{"EmptyLine", "", "", ""},
                                         LineRuleCase{"LeadingEquals", "=5", "", "5"},
                                         LineRuleCase{"TrailingEquals", "5=", "5", ""}),
                         [](const auto &info) { return std::string(info.param.name); });

// `line` is the row before the write and `expected` the same row after it, with `text` put into
// `column`.
struct SetCellCase {
    const char *name;
    std::string line;
    int column;
    std::string text, expected;
};

class SetCellText : public testing::TestWithParam<SetCellCase> {};

TEST_P(SetCellText, JoinsNoteAndDuration)
{
    const SetCellCase &c = GetParam();
    TuneTable table;
    // The lines around the changed one show that a write reaches its own row and no other.
    withLines(table, {"first", c.line, "last"});
    // Row 2 counted from 1 is the middle line. The part not written is read from the old line
    // first: a note "5" put into "abc" gives "5=abc", while a duration "7" replaces the whole
    // "abc" and gives "=7".
    table.SetCellText(c.column, 2, c.text);
    EXPECT_EQ(table.lines(), (Lines{"first", c.expected, "last"}));
}

INSTANTIATE_TEST_SUITE_P(Cells, SetCellText,
                         testing::Values(SetCellCase{"NoteKeepsADurationWithEquals", "a=b=c", 0, "x", "x=b=c"},
                                         SetCellCase{"DurationIntoALineWithoutEquals", "abc", 1, "7", "=7"},
                                         SetCellCase{"NoteIntoALineWithoutEquals", "abc", 0, "5", "5=abc"},
                                         SetCellCase{"DurationMayHoldEquals", "5=1", 1, "a=b", "5=a=b"},
                                         SetCellCase{"EmptyNote", "5=1", 0, "", "=1"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TuneTable, StartsWith32LinesAndATitleRow)
{
    TuneTable table;
    EXPECT_EQ(table.lines(), Lines(32, "0=0"));
    EXPECT_EQ(table.CellText(0, 0), "Note");
    EXPECT_EQ(table.CellText(1, 0), "Duration");
    // In the title row a column past the second is empty, unlike in the other rows, where it reads
    // the duration.
    EXPECT_EQ(table.CellText(2, 0), "");
}

// Tries each way to reach a missing row and compares the whole table afterwards, so a call that
// fails halfway would show.
TEST(TuneTable, RowBeyondTheListRaisesTheListIndexErrorAndChangesNothing)
{
    TuneTable table;
    // Row 32 is the last of 32 lines, at index 31. Row 33 below it is the first to fail, and the
    // message gives its index, 32.
    EXPECT_EQ(table.CellText(1, 32), "0");
    EXPECT_EQ(errorOf([&] { table.CellText(0, 33); }), "List index out of bounds (32)");
    // The read comes first: nothing changes when the row is missing.
    EXPECT_EQ(errorOf([&] { table.SetCellText(0, 40, "5"); }), "List index out of bounds (39)");
    // line(), remove() and insert() count from 0, so the number in the message is the one passed
    // in, not one less as with the cell calls.
    EXPECT_EQ(errorOf([&] { table.line(-1); }), "List index out of bounds (-1)");
    EXPECT_EQ(errorOf([&] { table.remove(32); }), "List index out of bounds (32)");
    EXPECT_EQ(errorOf([&] { table.insert(34, "x"); }), "List index out of bounds (34)");
    EXPECT_EQ(table.lines(), Lines(32, "0=0"));
    try {
        table.line(40);
    } catch (const TuneException &e) {
        // The checks above compare the text alone; this one holds the kind as well.
        EXPECT_EQ(e.error().kind, TuneError::Kind::ListIndex);
    }
}

TEST(TuneTable, EmptyTableReadsEmptyAndAppendsOnWrite)
{
    TuneTable table;
    table.clear();
    EXPECT_EQ(table.rowCount(), 1); // the blank row
    EXPECT_EQ(table.CellText(0, 1), "");
    EXPECT_EQ(table.CellText(1, 1), "");
    // In an empty table any row reads as empty, where a table with lines raises the list index
    // error for a row past its end.
    EXPECT_EQ(table.CellText(1, 40), "");
    // The row number doesn't matter while the table is empty: a write to row 7 adds the first
    // line, with an empty note.
    table.SetCellText(1, 7, "9");
    EXPECT_EQ(table.lines(), Lines{"=9"});
}

struct EditCase {
    const char *name;
    Lines before;
    int column;
    std::string typed;
    Lines after;
};

class EditCell : public testing::TestWithParam<EditCase> {};

// Text is kept up to the first line break or zero byte, so a paste can't put a second line into a
// row. On an empty table the edit adds a line, unless the text is empty: then the table stays
// empty.
TEST_P(EditCell, CutsToOneLineAndFillsTheBlankRow)
{
    const EditCase &c = GetParam();
    TuneTable table;
    withLines(table, c.before);
    // editCell() takes the row first and counts it from 0, the other way round from SetCellText().
    table.editCell(0, c.column, c.typed);
    EXPECT_EQ(table.lines(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Typing, EditCell,
    testing::Values(EditCase{"NoteTyped", {"0=0"}, 0, "10", {"10=0"}},
                    EditCase{"EqualsInDurationAccepted", {"0=0"}, 1, "1=", {"0=1="}},
                    EditCase{"BlankRowNoteAppendsALine", {}, 0, "5", {"5="}},
                    EditCase{"BlankRowDurationAppendsALine", {}, 1, "4", {"=4"}},
                    EditCase{"BlankRowEmptyTextAddsNothing", {}, 1, "", {}},
                    EditCase{"PasteKeepsThePartBeforeCrLf", {"0=0"}, 1, "12\r\n34", {"0=12"}},
                    EditCase{"PasteKeepsThePartBeforeLf", {"0=0"}, 0, "5\n6", {"5=0"}},
                    EditCase{"ZeroByteEndsTheText", {"0=0"}, 1, std::string("3\0" "9", 3), {"0=3"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TuneTable, EqualsInANoteIsRefusedAndChangesNothing)
{
    TuneTable table;
    withLines(table, {"5=1"});
    Recorder recorder;
    table.addObserver(&recorder);
    try {
        table.editCell(0, TuneTable::Note, "5=");
        // Without this the test would pass if nothing were thrown, since the checks in the handler
        // would never run.
        FAIL() << "a note with equals was taken";
    } catch (const TuneException &e) {
        EXPECT_EQ(e.error(), KeyEqualsError());
        EXPECT_EQ(e.message(), "Key may not contain equals sign (\"=\")");
    }
    EXPECT_EQ(table.lines(), Lines{"5=1"});
    // The refusal comes before any announcement, so a face never hears of a change that didn't
    // happen.
    EXPECT_TRUE(recorder.heard.empty());
    // The false result tells the caller that the table was left as it was.
    EXPECT_FALSE(table.editCell(0, TuneTable::Duration, "1")); // its own text: nothing written
    // The table holds a pointer to the recorder, which is declared later and so destroyed first.
    // Taking it out here keeps that pointer from outliving it.
    table.removeObserver(&recorder);
}

TEST(TuneTable, BatchesNestAndAreToldOnce)
{
    TuneTable table;
    Recorder recorder;
    table.addObserver(&recorder);
    {
        // The outermost batch decides when observers hear: "reset?" at its first change or start,
        // "reset" at its end, with nothing told of the single edits between.
        TuneTableUpdate outer(table);
        table.clear();
        {
            TuneTableUpdate inner(table);
            table.append("a=1");
            table.append("b=2");
        }
        EXPECT_EQ(recorder.heard, (std::vector<std::string>{"reset?"})); // the inner end tells nothing
        // Still inside the outer batch, so these two edits are as silent as those before. The
        // lines go from "a=1", "b=2" to "c=3", "b=2" and then to "c=3".
        table.setLine(0, "c=3");
        table.remove(1);
    }
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"reset?", "reset"}));
    EXPECT_EQ(table.lines(), Lines{"c=3"});

    // A throw inside a batch still ends it.
    recorder.heard.clear();
    // Row 7 doesn't exist, so line() throws while the batch is open, and unwinding runs the
    // batch's destructor. If that didn't end the update, observers would wait for a "reset" that
    // never comes.
    EXPECT_THROW(
        {
            TuneTableUpdate batch(table);
            table.line(7);
        },
        TuneException);
    EXPECT_FALSE(table.inUpdate());
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"reset?", "reset"}));
    table.removeObserver(&recorder);
}

// Each edit has to be told in the grid's terms, where an empty table still shows one blank row. A
// wrong announcement would leave a grid with more or fewer rows than the table has.
TEST(TuneTable, SingleChangesAreToldAsTheRowsAGridShows)
{
    TuneTable table;
    withLines(table, {"x=1"});
    Recorder recorder;
    table.addObserver(&recorder);
    table.SetCellText(1, 1, "4");  // a line changed
    table.remove(0);               // the last line gives way to the blank row
    table.append("a=1");           // the blank row becomes line 0
    table.append("b=2");           // a new row
    table.insert(1, "c=3");        // put back between
    table.remove(2);
    table.reset();
    // The first three edits each give "~0", because the grid keeps its single row while the table
    // goes from one line to none and back to one. The two insertions at row 1 leave "a=1", "c=3",
    // "b=2", so remove(2) takes "b=2". reset() is told as one pair, not row by row.
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"~0", "~0", "~0", "+?1", "+1", "+?1", "+1", "-?2", "-2",
                                                        "reset?", "reset"}));
    EXPECT_EQ(table.lines(), Lines(32, "0=0"));
    table.removeObserver(&recorder);
}

TEST(TuneTable, LongCellsAndTheFirstLinesForTheRoad)
{
    TuneTable table;
    // One character past the limit, to meet the exact limit in the third line from the other side.
    const std::string longNote(TuneTable::LongCellLength + 1, 'n');
    // The third line has no equals sign, so its whole text is duration, exactly as long as the
    // limit allows.
    withLines(table, {"1=1", longNote + "=4", std::string(TuneTable::LongCellLength, 'd')});
    EXPECT_FALSE(table.isLongCell(0, TuneTable::Note));
    EXPECT_TRUE(table.isLongCell(1, TuneTable::Note));
    EXPECT_FALSE(table.isLongCell(1, TuneTable::Duration));
    EXPECT_FALSE(table.isLongCell(2, TuneTable::Duration)); // at the limit: whole
    // A row that doesn't exist is simply not long; no list index error is raised here.
    EXPECT_FALSE(table.isLongCell(9, TuneTable::Note));
    EXPECT_EQ(table.firstLines(2), (Lines{"1=1", longNote + "=4"}));
    // Asking for more lines than there are gives those there are, without padding or an error.
    EXPECT_EQ(table.firstLines(32).size(), 3u);
}
