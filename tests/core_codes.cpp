// The note and duration codes: every accepted text, the refusals and their
// boxes, and the one check of a tune that they wrap. No port is involved.

#include "core/check.h"
#include "core/download.h"
#include "core/feedback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Unscoped, so a value reaches CellRefusal below as a plain number, Note as 0 and Duration as 1:
// the order matters.
enum Converter { Note, Duration };

// What a conversion showed: its boxes, and any status text (there must be none).
struct Recorder final : Feedback {
    struct Shown {
        std::string text, caption;
        std::uint32_t flags;
    };
    Answer messageBox(std::string_view text, std::string_view caption, std::uint32_t flags) override
    {
        boxes.push_back({std::string(text), std::string(caption), flags});
        return Answer::Ok;
    }
    void status(std::string_view text) override { statuses.emplace_back(text); }
    std::vector<Shown> boxes;
    std::vector<std::string> statuses;
};

// One conversion and its expected outcome. The name becomes part of the test's name, so it must be
// unique and hold only letters and digits.
struct CodeCase {
    std::string name;
    Converter converter;
    std::string text;
    int code; // -1: refused
};

std::vector<CodeCase> codeCases()
{
    std::vector<CodeCase> cases;
    // 52 cases: 0, 5 and so on to 255. The two ends are also what PAUSE and END give below.
    for (int value = 0; value <= 255; value += 5)
        cases.push_back({"Note" + std::to_string(value), Note, std::to_string(value), value});
    for (const char *pause : {"PAUSE", "Pause", "pause", "pAuSe"})
        cases.push_back({std::string("Note") + pause + "IsZero", Note, pause, 0});
    for (const char *end : {"END", "End", "end"})
        cases.push_back({std::string("Note") + end + "Is255", Note, end, 255});
    const std::vector<CodeCase> refused{
        {"NoteLeadingZero", Note, "05", -1},        {"NoteSign", Note, "+5", -1},
        {"NoteNegative", Note, "-5", -1},           {"NoteDecimal", Note, "5.0", -1},
        {"NoteNotAMultipleOf5", Note, "3", -1},     {"NoteAboveTheRange", Note, "256", -1},
        {"NoteBlankBefore", Note, " 5", -1},        {"NoteBlankAfter", Note, "5 ", -1},
        {"NoteEmpty", Note, "", -1},                {"NoteBlankAfterEnd", Note, "END ", -1},
        // An accented letter is not upper-cased into a match.
        {"NoteAccentedLetter", Note, "\xe9nd", -1},
    };
    cases.insert(cases.end(), refused.begin(), refused.end());
    for (int value = 1; value <= 15; ++value)
        cases.push_back({"Duration" + std::to_string(value), Duration, std::to_string(value), value});
    // 255 is accepted although the run above stops at 15, so 16 and 254 test both edges of the gap
    // between them.
    const std::vector<CodeCase> durations{
        {"Duration255", Duration, "255", 255},      {"DurationZero", Duration, "0", -1},
        {"Duration16", Duration, "16", -1},         {"Duration254", Duration, "254", -1},
        {"DurationLeadingZero", Duration, "01", -1}, {"DurationBlankAfter", Duration, "1 ", -1},
        {"DurationEndIsNone", Duration, "end", -1}, {"DurationENDIsNone", Duration, "END", -1},
        {"DurationEmpty", Duration, "", -1},
    };
    cases.insert(cases.end(), durations.begin(), durations.end());
    return cases;
}

class Codes : public testing::TestWithParam<CodeCase> {
protected:
    // A conversion sets BuildError on refusal but does not clear it on success, so without this a
    // case would inherit an earlier one's refusal.
    void SetUp() override { BuildError = 0; }
};

TEST_P(Codes, AcceptedOrRefusedWithItsBox)
{
    const CodeCase &c = GetParam();
    Recorder feedback;
    const std::uint8_t got = c.converter == Note ? NoteToCode(c.text, feedback) : DurationToCode(c.text, feedback);
    EXPECT_TRUE(feedback.statuses.empty());
    // 0 is the code of PAUSE, yet a refusal returns 0 too; only BuildError and the box tell the
    // two apart.
    if (c.code >= 0) {
        EXPECT_EQ(int(got), c.code);
        EXPECT_EQ(BuildError, 0);
        EXPECT_TRUE(feedback.boxes.empty());
        return;
    }
    EXPECT_EQ(int(got), 0);
    EXPECT_EQ(BuildError, 1);
    // Ends the test here on a mismatch, as the checks below index the first box.
    ASSERT_EQ(feedback.boxes.size(), 1u);
    // The box says what the one check says.
    EXPECT_EQ(feedback.boxes[0].text, CellRefusal(c.converter, c.text));
    EXPECT_EQ(feedback.boxes[0].text, c.converter == Note ? NoteRefusedMessage : DurationRefusedMessage);
    EXPECT_EQ(feedback.boxes[0].caption, "Error");
    EXPECT_EQ(feedback.boxes[0].flags, Box::Ok);
}

INSTANTIATE_TEST_SUITE_P(Texts, Codes, testing::ValuesIn(codeCases()),
                         [](const auto &info) { return info.param.name; });

TEST(Codes, ARefusalStaysUntilCleared)
{
    Recorder feedback;
    // A plain TEST runs without the fixture's SetUp, so the flag is cleared here.
    BuildError = 0;
    NoteToCode("7", feedback);
    EXPECT_EQ(BuildError, 1);
    // Both texts are valid and give their codes, but the flag set by 7 stays at 1, so a caller can
    // convert many cells and look once at the end.
    EXPECT_EQ(NoteToCode("5", feedback), 5);
    EXPECT_EQ(DurationToCode("4", feedback), 4);
    EXPECT_EQ(BuildError, 1);
}

// Rows count from 1, so lines[1] is row 2; a missingRow of 0 means that none is reported missing.
struct CheckCase {
    const char *name;
    std::vector<std::string> lines;
    std::vector<Refusal> refusals;
    int missingRow;
};

std::vector<CheckCase> checkCases()
{
    const std::vector<std::string> valid(FrameRows, "100=4");
    std::vector<std::string> longer = valid;
    // Both cells would be refused if this row were read, 7 as a note and 0 as a duration, so an
    // empty refusal list shows it was skipped.
    longer.push_back("7=0");
    std::vector<std::string> bad = valid;
    // Row 2 fails in its note only. Row 17, set next, fails in both cells, with an empty note and
    // a duration of 16: three refusals in all.
    bad[1] = "7=4";
    bad[16] = "=16";
    std::vector<Refusal> everyCell;
    for (int row = 1; row <= FrameRows; ++row) {
        everyCell.push_back({row, NoteColumn, NoteRefusedMessage});
        everyCell.push_back({row, DurationColumn, DurationRefusedMessage});
    }
    // Three lines make row 4 the first missing one, and abc, without an equals sign, is refused in
    // both cells. No lines at all differs: missingRow stays 0 and each row gives two refusals.
    return {
        {"ThirtyTwoValidRows", valid, {}, 0},
        {"RowsPastThe32ndAreNotRead", longer, {}, 0},
        {"EveryRefusedCellInRowOrderTheNoteFirst",
         bad,
         {{2, NoteColumn, NoteRefusedMessage}, {17, NoteColumn, NoteRefusedMessage}, {17, DurationColumn, DurationRefusedMessage}},
         0},
        {"RefusalsBeforeTheFirstMissingRow",
         {"100=4", "abc", "5=5"},
         {{2, NoteColumn, NoteRefusedMessage}, {2, DurationColumn, DurationRefusedMessage}},
         4},
        {"NoLinesEveryCellReadsEmpty", {}, everyCell, 0},
    };
}

class TuneChecks : public testing::TestWithParam<CheckCase> {};

TEST_P(TuneChecks, EveryRefusalAndTheFirstMissingRow)
{
    const CheckCase &c = GetParam();
    const TuneCheck check = CheckTune(c.lines);
    EXPECT_EQ(check.refusals, c.refusals);
    EXPECT_EQ(check.missingRow, c.missingRow);
    // Either a refusal or a missing row alone is enough to fail a tune.
    EXPECT_EQ(check.passed(), c.refusals.empty() && c.missingRow == 0);
}

INSTANTIATE_TEST_SUITE_P(Tunes, TuneChecks, testing::ValuesIn(checkCases()),
                         [](const auto &info) { return std::string(info.param.name); });
} // namespace
