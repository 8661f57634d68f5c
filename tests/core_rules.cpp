// The core's small rules: the one error and its guard, the application
// title and the period, the port choice, the marks and what a window shows
// of a download.

#include "core/error.h"
#include "core/feedback.h"
#include "core/marks.h"
#include "core/portchoice.h"
#include "core/presentation.h"
#include "core/title.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

// Whatever a command throws must come back as a value, since nothing may leave Guarded. The cases
// go from the core's own exception, which keeps its kind and text, to types that it knows nothing
// about.
TEST(Error, GuardedTurnsWhatLeavesACommandIntoItsError)
{
    // Stays false if the throw really left the command, as the assignment comes after it.
    bool after = false;
    EXPECT_EQ(Guarded([&] {
                  throw TuneException(OpenError("/x"));
                  after = true;
              }),
              (TuneError{TuneError::Kind::Open, "Cannot open file /x"}));
    EXPECT_FALSE(after);
    // Running out of memory has an error of its own and must not end up as Unknown, though
    // bad_alloc is a std::exception as well.
    EXPECT_EQ(Guarded([] { throw std::bad_alloc(); }), OutOfMemoryError());
    // The text of a foreign exception is not passed on: the kind is Unknown and the message is
    // empty.
    EXPECT_EQ(Guarded([] { throw std::runtime_error("not ours"); }), (TuneError{TuneError::Kind::Unknown, ""}));
    // An int is no std::exception, so only a handler for everything can catch it.
    EXPECT_EQ(Guarded([] { throw 42; }), (TuneError{TuneError::Kind::Unknown, ""}));
    // No error is an empty optional, not a TuneError of some neutral kind.
    EXPECT_EQ(Guarded([] {}), std::nullopt);
}

TEST(Error, FixedTexts)
{
    // The index is printed as it was given, with neither 1 added nor a negative one changed.
    EXPECT_EQ(ListIndexError(5).message, "List index out of bounds (5)");
    EXPECT_EQ(ListIndexError(-1).message, "List index out of bounds (-1)");
    EXPECT_EQ(OutOfMemoryError().message, "Out of memory");
    // These texts are compared whole and have no period at the end; ErrorBox adds one, as the last
    // test of this file shows.
    EXPECT_EQ(KeyEqualsError().message, "Key may not contain equals sign (\"=\")");
    EXPECT_EQ(CreateError("/a b").message, "Cannot create file /a b");
    EXPECT_EQ(ReadError().message, "Stream read error");
    EXPECT_EQ(WriteError().message, "Stream write error");
    // The pointer from what() is read while the temporary exception still lives, until the end of
    // the full expression.
    EXPECT_STREQ(TuneException(WriteError()).what(), "Stream write error");
}

namespace {
// std::string's own fill constructor repeats a single byte, and the letters repeated here take two
// bytes each in UTF-8.
std::string repeat(const std::string &text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}
} // namespace

// The name becomes part of the test's name in GoogleTest, so it must be unique in its list and
// made of letters, digits or underscores.
struct TextCase {
    const char *name;
    std::string given, expected;
};

// An empty fixture of its own for each rule: GoogleTest ties a list of values to a suite, so two
// rules that share TextCase still need two classes.
class ApplicationTitle : public testing::TestWithParam<TextCase> {};

TEST_P(ApplicationTitle, FromTheExecutablesPath)
{
    EXPECT_EQ(ApplicationTitleFrom(GetParam().given), GetParam().expected);
}

// The folder is cut first, after the last slash or backslash, and then the name at its first dot;
// the other way round "/a.b/ToneTool" would lose its name. The first character keeps its case and
// the rest become lower case, beyond ASCII too. The limit counts characters: 300 two-byte letters
// give 255 of them, 510 bytes.
INSTANTIATE_TEST_SUITE_P(
    Paths, ApplicationTitle,
    testing::Values(TextCase{"UpperCaseNameAndExtension", "/x/TONES.EXE", "Tones"},
                    TextCase{"WindowsFolders", "C:\\Apps\\TONES.EXE", "Tones"},
                    TextCase{"CutAtTheFirstDot", "/opt/tone.Player.exe", "tone"},
                    TextCase{"FirstLetterKeptAsItIs", "Tone.Player.exe", "Tone"},
                    TextCase{"NoExtensionNoFolder", "abc", "abc"},
                    TextCase{"DotInAFolderNameDoesNotCount", "/a.b/ToneTool", "Tonetool"},
                    TextCase{"LeadingDotGivesAnEmptyTitle", "/x/.hidden", ""},
                    TextCase{"AtMost255Characters", std::string(300, 'A'), "A" + std::string(254, 'a')},
                    TextCase{"LettersBeyondAscii", "/x/\xc3\x89T\xc3\x89\xc3\x89.exe", "\xc3\x89t\xc3\xa9\xc3\xa9"},
                    TextCase{"CyrillicAndGreek", "\xd0\x9c\xd0\x98\xce\xa3", "\xd0\x9c\xd0\xb8\xcf\x83"},
                    TextCase{"AtMost255CharactersNotBytes", repeat("\xc3\x89", 300),
                             "\xc3\x89" + repeat("\xc3\xa9", 254)}),
    [](const auto &info) { return std::string(info.param.name); });

// The rule compares the last byte with the period's code, 0x2E. A closing parenthesis (0x29) and a
// space (0x20) are below it and get no period; a slash (0x2F) is above it and does. The last byte
// of an accented letter, 0xA9, must count as above, so it has to be compared as unsigned.
class PeriodRule : public testing::TestWithParam<TextCase> {};

TEST_P(PeriodRule, AddsAPeriodAboveThePeriodsCode) { EXPECT_EQ(WithPeriod(GetParam().given), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Messages, PeriodRule,
                         testing::Values(TextCase{"EndsInALetter", "Stream write error", "Stream write error."},
                                         TextCase{"EndsInADigit", "code 5", "code 5."},
                                         TextCase{"EndsInAParenthesis", "List index out of bounds (5)",
                                                  "List index out of bounds (5)"},
                                         TextCase{"EndsInAPeriod", "Done.", "Done."},
                                         TextCase{"EndsInASpace", "odd ", "odd "},
                                         TextCase{"EndsInASlashAboveThePeriod", "a/", "a/."},
                                         TextCase{"EndsBeyondAscii", "caf\xc3\xa9", "caf\xc3\xa9."},
                                         TextCase{"EmptyStaysEmpty", "", ""}),
                         [](const auto &info) { return std::string(info.param.name); });

// The adapter comes last and has a default, so the cases that don't concern it can leave it out.
struct PortCase {
    const char *name;
    std::string option, environment, saved;
    PortInUse expected;
    std::string adapter = {};
};

class PortPrecedence : public testing::TestWithParam<PortCase> {};

TEST_P(PortPrecedence, FirstGivenWins)
{
    const PortCase &c = GetParam();
    EXPECT_EQ(ChoosePort(c.option, c.environment, c.saved, c.adapter), c.expected);
}

// The order is option, environment variable, menu choice, first adapter found, then /dev/ttyS0.
// The result also says which source won, so the right path with the wrong source fails. An adapter
// never displaces a port chosen in the menu: /dev/ttyS1 stays although /dev/ttyACM2 is there.
INSTANTIATE_TEST_SUITE_P(
    Sources, PortPrecedence,
    testing::Values(PortCase{"NothingGivenTheFirstSerialPort", "", "", "", {"/dev/ttyS0", PortSource::Default}},
                    PortCase{"ChosenInTheMenu", "", "", "/dev/ttyUSB0", {"/dev/ttyUSB0", PortSource::Saved}},
                    PortCase{"VariableOverTheMenu", "", "/dev/ttyACM0", "/dev/ttyUSB0",
                             {"/dev/ttyACM0", PortSource::Environment}},
                    PortCase{"OptionOverVariableAndMenu", "/tmp/vport", "/dev/ttyACM0", "/dev/ttyUSB0",
                             {"/tmp/vport", PortSource::Option}},
                    PortCase{"OptionAlone", "/dev/ttyUSB1", "", "", {"/dev/ttyUSB1", PortSource::Option}},
                    PortCase{"NothingChosenTheFirstAdapter", "", "", "", {"/dev/ttyACM2", PortSource::Adapter}, "/dev/ttyACM2"},
                    PortCase{"TheMenuOverTheAdapter", "", "", "/dev/ttyS1", {"/dev/ttyS1", PortSource::Saved}, "/dev/ttyACM2"}),
    [](const auto &info) { return std::string(info.param.name); });

// Only the option and the variable override the menu's choice, and the
// menu's note names which did.
TEST(PortSetBy, OptionAndVariableAreNamedTheMenuAndDefaultAreNot)
{
    EXPECT_EQ(PortSetBy(PortSource::Option), "--port");
    EXPECT_EQ(PortSetBy(PortSource::Environment), "TUNVALE_COM1");
    EXPECT_EQ(PortSetBy(PortSource::Saved), "");
    EXPECT_EQ(PortSetBy(PortSource::Default), "");
    EXPECT_EQ(PortInUseNote("/tmp/vport", PortSetBy(PortSource::Option)), "In use: /tmp/vport, set by --port");
}

// Rows count from 0 here, so row 31 is the one users see as row 32. Column 0 is the note and
// column 1 the duration.
struct MarkCase {
    const char *name;
    std::ptrdiff_t row;
    int column;
    std::string text;
    CellMark expected;
};

class Marks : public testing::TestWithParam<MarkCase> {};

TEST_P(Marks, RefusedInTheRowsSentNotSentBeyond)
{
    const MarkCase &c = GetParam();
    EXPECT_EQ(MarkOf(c.row, c.column, c.text), c.expected);
}

namespace {
// The view DurationRefused is shared with the refused download further down, so the grid's mark
// and that result carry the same wording.
constexpr std::string_view NoteRefused = "only 0-255 in increments of 5 can be used for notes";
constexpr std::string_view DurationRefused = "Duration must be between 1 and 15 or 255";
const CellMark NotSent{CellMark::NotSent, "not sent: only rows 1 to 32 are downloaded"};
} // namespace

// The pair at the edge matters most: index 31 is still checked, index 32 is not sent even when its
// text is valid. Where a row is both beyond 32 and wrong, as with "0" in row 40, only the first is
// told, because the device never gets it.
INSTANTIATE_TEST_SUITE_P(
    Cells, Marks,
    testing::Values(MarkCase{"ValidNote", 3, 0, "end", {}}, MarkCase{"ValidDuration", 3, 1, "255", {}},
                    MarkCase{"RefusedNote", 3, 0, "7", {CellMark::Refused, NoteRefused}},
                    MarkCase{"RefusedDurationInRow32", 31, 1, "0", {CellMark::Refused, DurationRefused}},
                    MarkCase{"EmptyNoteOfTheBlankRow", 0, 0, "", {CellMark::Refused, NoteRefused}},
                    MarkCase{"Row33ValidIsNotSent", 32, 0, "100", NotSent},
                    MarkCase{"Row40RefusedIsNotSentOnly", 39, 1, "0", NotSent}),
    [](const auto &info) { return std::string(info.param.name); });

// Three parts are checked for each outcome: the status line, the cell to go to and the message
// box. Only a missing row opens a box, and only a refused row moves the cell.
TEST(Presentation, WhatAWindowShowsOfEachOutcome)
{
    // A result left at its defaults stands for a download that was sent.
    DownloadResult sent;
    DownloadPresentation shown = PresentDownload(sent, "Tunvale");
    EXPECT_EQ(shown.status, "Data Sent.");
    EXPECT_FALSE(shown.current);
    EXPECT_FALSE(shown.box);

    DownloadResult refused;
    refused.outcome = DownloadResult::Refused;
    // The refused row counts from 1, as in the status text, while the grid cell counts from 0: row
    // 5 becomes cell row 4. The column is the same in both.
    refused.refused = {5, 1, DurationRefused};
    shown = PresentDownload(refused, "Tunvale");
    EXPECT_EQ(shown.status, "Not sent: row 5, duration refused.");
    EXPECT_EQ(shown.current, (GridCell{4, 1}));
    EXPECT_FALSE(shown.box);

    DownloadResult missing;
    missing.outcome = DownloadResult::MissingRow;
    // Row 11 is the first one missing, so the tune has 10 rows, and the box gives the zero-based
    // index of that row, 10.
    missing.missingRow = 11;
    shown = PresentDownload(missing, "Tunvale");
    EXPECT_EQ(shown.status, "Not sent: the tune has 10 rows; 32 are sent.");
    EXPECT_FALSE(shown.current);
    EXPECT_EQ(shown.box, (BoxToShow{"List index out of bounds (10)", "Tunvale", Box::Ok | Box::IconError}));

    DownloadResult failed;
    failed.outcome = DownloadResult::Failed;
    failed.failedByte = 3;
    shown = PresentDownload(failed, "Tunvale");
    // Searching backwards from position 0 can only match at the start, so this checks how the
    // status begins and leaves the rest of its text open.
    EXPECT_EQ(shown.status.rfind("Download failed at byte 3 of 78", 0), 0u);
    EXPECT_FALSE(shown.current);
    EXPECT_FALSE(shown.box);
}

TEST(Presentation, ErrorBoxAddsThePeriod)
{
    EXPECT_EQ(ErrorBox(WriteError(), "Tunvale"), (BoxToShow{"Stream write error.", "Tunvale", Box::Ok | Box::IconError}));
}
