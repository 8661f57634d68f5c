// The document's commands, as both windows run them, against a face that
// records what it is asked and answers from a script: Save and Save As, the
// question before changes are lost, the title, a result cleared by the next
// change, Insert Row, the emptied row's note, the recent tunes and the examples.

#include "core/presentation.h"
#include "core/questions.h"
#include "document/document.h"
#include "files/tunefile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
namespace fs = std::filesystem;

// One box as it was asked. The text is copied because the view handed to messageBox need not
// outlive the call.
struct AskedBox {
    std::string text;
    std::uint32_t flags;
};

// Stands in for a window. A test fills answers and paths before it runs a command; each box or
// dialog takes the front entry, and the other members record what the document asked for or
// reported.
class ScriptedFace final : public DocumentFace {
public:
    Answer messageBox(std::string_view text, std::string_view, std::uint32_t flags) override
    {
        boxes.push_back({std::string(text), flags});
        // With no answer left the box returns Ok, so a plain error box needs no scripting, while a
        // real question must have its answer queued.
        if (answers.empty())
            return Answer::Ok;
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void status(std::string_view text) override { statusText = text; }
    std::optional<std::string> askOpenPath() override { return next(); }
    std::optional<std::string> askSavePath(std::string_view suggested) override
    {
        // Noted before the choice is made, so a cancelled dialog still leaves its suggestion here.
        offered.emplace_back(suggested);
        return next();
    }
    void showCell(StepPlace cell) override { shown.push_back(cell); }
    void redraw() override { ++redraws; }
    void keepRecentTunes(const std::vector<std::string> &paths) override { kept = paths; }

    std::deque<Answer> answers;
    // The dialogs' choices in turn; nothing: cancelled.
    std::deque<std::optional<std::string>> paths;
    std::vector<AskedBox> boxes;
    std::vector<std::string> offered;
    std::vector<StepPlace> shown;
    std::vector<std::string> kept;
    std::string statusText;
    int redraws = 0;

private:
    // The choice for either file dialog. An empty queue cancels without counting, whereas a queued
    // nullopt cancels and is counted in dialogs.
    std::optional<std::string> next()
    {
        if (paths.empty())
            return std::nullopt;
        std::optional<std::string> path = paths.front();
        paths.pop_front();
        ++dialogs;
        return path;
    }

public:
    // Counts the dialogs that took an entry from paths, not those cancelled because the queue was
    // empty.
    int dialogs = 0;
};

std::string readAll(const fs::path &path)
{
    // Binary, so that the \r\n line ends reach the comparison unchanged on any platform.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next command reads it.
void writeFile(const fs::path &path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// Gives each test an untitled document, a fresh face and a folder of its own, which TearDown
// deletes with its contents.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep tests that run at the same time apart. A
        // parameterised test has a slash in its name, which makes a folder within a folder, so
        // create_directories is needed below.
        m_dir = fs::temp_directory_path() / ("document_commands-" + std::to_string(::getpid()) + "-"
                                             + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string path(const char *name) const { return (m_dir / name).string(); }
    // Types into row 1's note, as the grid does.
    void type(std::string_view text) { document.editor().type({0, TuneTable::Note}, text); }

    fs::path m_dir;
    // Declared before document, which is constructed with it; members are destroyed in reverse, so
    // the face also outlives the document.
    ScriptedFace face;
    TuneDocument document{face, "tunvale"};
};

TEST_F(DocumentTest, SaveWritesTheTunesOwnFileAndSaveAsAlwaysAsks)
{
    // Untitled: Save asks for a file, offering none.
    type("100");
    face.paths = {path("a.RTN")};
    EXPECT_TRUE(document.save());
    EXPECT_EQ(face.offered, std::vector<std::string>{""});
    EXPECT_EQ(document.path(), path("a.RTN"));
    EXPECT_FALSE(document.isModified());
    EXPECT_EQ(document.windowTitle("* "), "a.RTN \u2013 Tunvale");

    // With its file: no dialog, no question, the file written.
    type("105");
    EXPECT_EQ(document.windowTitle("* "), "* a.RTN \u2013 Tunvale");
    EXPECT_TRUE(document.save());
    // Still the one dialog of the first save: the second wrote straight to the known path.
    EXPECT_EQ(face.dialogs, 1);
    EXPECT_TRUE(face.boxes.empty());
    // The first line is row 1 as note=duration, with the duration still at its starting 0.
    EXPECT_EQ(readAll(path("a.RTN")).substr(0, 7), "105=0\r\n");

    // Save As asks, offering the tune's file; cancelled, nothing changes.
    EXPECT_FALSE(document.saveAs());
    // The queue of paths was used up by the first save, so this dialog counted as cancelled, yet
    // its suggestion was recorded.
    EXPECT_EQ(face.offered.back(), path("a.RTN"));
    face.paths = {path("b.RTN")};
    EXPECT_TRUE(document.saveAs());
    EXPECT_EQ(document.path(), path("b.RTN"));
    EXPECT_TRUE(fs::exists(path("b.RTN")));
}

TEST_F(DocumentTest, SaveAsAsksBeforeReplacingAnotherFileOnly)
{
    writeFile(path("other.RTN"), "1=1\r\n");
    face.paths = {path("other.RTN")};
    face.answers = {Answer::No};
    EXPECT_FALSE(document.saveAs());
    ASSERT_EQ(face.boxes.size(), 1u);
    EXPECT_EQ(face.boxes[0].text, "other.RTN already exists.\nDo you want to replace it?");
    EXPECT_EQ(face.boxes[0].flags, Box::YesNo);
    // Refusing must leave the old file byte for byte, so nothing may be written before the answer.
    EXPECT_EQ(readAll(path("other.RTN")), "1=1\r\n");

    face.paths = {path("other.RTN")};
    face.answers = {Answer::Yes};
    EXPECT_TRUE(document.saveAs());
    // An untouched tune has 32 rows, each written as "0=0\r\n", 5 bytes, 160 in all.
    EXPECT_EQ(readAll(path("other.RTN")).size(), 32u * 5);

    // Its own file, chosen again: no question.
    face.boxes.clear();
    face.paths = {path("other.RTN")};
    EXPECT_TRUE(document.saveAs());
    EXPECT_TRUE(face.boxes.empty());
}

// One way through the question. goesOn is what mayLoseChanges returns, saved whether the tune ends
// up unmodified; they differ for DontSave, which goes on with the changes unsaved.
struct LoseCase {
    const char *name;
    bool titled;
    Answer answer;
    // Two levels of nothing: nullopt means no dialog is expected, while a null pointer inside
    // means one comes and is cancelled.
    std::optional<const char *> dialog; // the Save dialog's choice, if one comes
    bool goesOn;
    bool saved;
};

class LoseChanges : public DocumentTest, public ::testing::WithParamInterface<LoseCase> {};

TEST_P(LoseChanges, TheThreeButtonQuestion)
{
    const LoseCase c = GetParam();
    // A titled tune can be saved without a dialog; an untitled one has to ask for a path first.
    if (c.titled) {
        writeFile(path("tune.RTN"), "1=1\r\n");
        document.openFile(path("tune.RTN"));
    }
    type("100");
    face.answers = {c.answer};
    if (c.dialog)
        face.paths = {*c.dialog ? std::optional<std::string>(path(*c.dialog)) : std::nullopt};
    EXPECT_EQ(document.mayLoseChanges(), c.goesOn);
    // Stops the test here if no box came, since the next lines read boxes[0].
    ASSERT_FALSE(face.boxes.empty());
    EXPECT_EQ(face.boxes[0].text, c.titled ? "Save changes to tune.RTN?" : "Save changes to the untitled tune?");
    EXPECT_EQ(face.boxes[0].flags, Box::YesNoCancel);
    EXPECT_EQ(face.dialogs, c.dialog ? 1 : 0);
    EXPECT_EQ(document.isModified(), !c.saved);
    // Whatever came of it, the edit is still there.
    EXPECT_EQ(document.table().cell(0, TuneTable::Note), "100");
}

// Yes lets the caller go on only if the save succeeds: a cancelled dialog or a path in a folder
// that does not exist counts as staying. Answer::None is treated like Cancel, so changes are not
// lost when no question could be shown. The names become part of the test names and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, LoseChanges,
    ::testing::Values(LoseCase{"Cancel", true, Answer::Cancel, std::nullopt, false, false},
                      LoseCase{"DontSave", true, Answer::No, std::nullopt, true, false},
                      LoseCase{"SaveToItsFile", true, Answer::Yes, std::nullopt, true, true},
                      LoseCase{"SaveUntitled", false, Answer::Yes, "new.RTN", true, true},
                      LoseCase{"SaveDialogCancelled", false, Answer::Yes, nullptr, false, false},
                      LoseCase{"SaveFails", false, Answer::Yes, "missing-folder/new.RTN", false, false},
                      LoseCase{"NoBoxCanBeShown", false, Answer::None, std::nullopt, false, false}),
    [](const ::testing::TestParamInfo<LoseCase> &info) { return std::string(info.param.name); });

TEST_F(DocumentTest, NoQuestionWithoutChangesAndNewKeepsItsOwn)
{
    EXPECT_TRUE(document.mayLoseChanges());
    type("100");
    face.answers = {Answer::Yes};
    document.newTune();
    // One box in total, so the earlier mayLoseChanges on an untouched tune showed none.
    ASSERT_EQ(face.boxes.size(), 1u);
    EXPECT_EQ(face.boxes[0].text, EraseQuestion);
    EXPECT_EQ(face.boxes[0].flags, Box::YesNo);
    EXPECT_FALSE(document.isModified());
    // Undo brings the erased tune back.
    document.undo();
    EXPECT_EQ(document.table().cell(0, TuneTable::Note), "100");
}

TEST_F(DocumentTest, AFailedOpenKeepsTheTuneAndShowsTheError)
{
    type("100");
    // Starting with a file that cannot be read must leave both the typed note and the empty path
    // as they were.
    document.start(path("missing.RTN"));
    ASSERT_EQ(face.boxes.size(), 1u);
    EXPECT_EQ(face.boxes[0].text, "Cannot open file " + path("missing.RTN") + ".");
    EXPECT_EQ(face.boxes[0].flags, Box::Ok | Box::IconError);
    EXPECT_EQ(document.table().cell(0, TuneTable::Note), "100");
    EXPECT_TRUE(document.path().empty());
}

TEST_F(DocumentTest, AnImportIsOneChangedStepWithoutAFile)
{
    writeFile(path("tune.RTN"), "1=1\r\n");
    document.openFile(path("tune.RTN"));
    // The reader is passed as a function, so its exception is caught inside import. The first
    // argument becomes the name of the undo step.
    document.import("Import melody.mid", [] {
        LineStore lines;
        lines.append("100=4");
        return lines;
    });
    EXPECT_EQ(document.table().line(0), "100=4");
    // The imported lines no longer belong to tune.RTN; without a path, the next Save asks for one
    // and cannot overwrite that file.
    EXPECT_TRUE(document.path().empty());
    EXPECT_TRUE(document.isModified());
    EXPECT_EQ(document.editor().history().undoText(), "Undo Import melody.mid");
    // A failed read keeps the tune, and says why.
    face.answers = {Answer::No};
    // The return type is spelled out because a body that only throws would be deduced as void. The
    // error is looked for in the last box, whatever was asked before it.
    document.import("Import bad.mid", []() -> LineStore { throw TuneException(ReadError()); });
    EXPECT_EQ(document.table().line(0), "100=4");
    EXPECT_EQ(face.boxes.back().text, "Stream read error.");
}

TEST(WindowTitle, NamesTheFileWithTheMark)
{
    EXPECT_EQ(WindowTitle("", ""), "Tunvale");
    EXPECT_EQ(WindowTitle("", "\u2022 "), "\u2022 Tunvale");
    EXPECT_EQ(WindowTitle("melody.RTN", ""), "melody.RTN \u2013 Tunvale");
    // "[*]" is the placeholder Qt replaces with its own modified mark, so it has to pass through
    // unchanged.
    EXPECT_EQ(WindowTitle("melody.RTN", "[*]"), "[*]melody.RTN \u2013 Tunvale");
    // Both kinds of separator are understood on every platform.
    EXPECT_EQ(FileNameOf("C:\\tunes\\melody.RTN"), "melody.RTN");
    EXPECT_EQ(FileNameOf("/home/u/melody.RTN"), "melody.RTN");
}

TEST(TuneFileName, EndsInRtnInAnyCase)
{
    // A name that is nothing but the ending still counts, while "RTN" without its dot does not.
    for (const char *name : {"a.RTN", "/x/a.rtn", "C:\\x\\b.Rtn", "/x/.rtn"})
        EXPECT_TRUE(IsTuneFileName(name)) << name;
    for (const char *name : {"", "a.RTN.txt", "a.txt", "RTN", "a.RTNx"})
        EXPECT_FALSE(IsTuneFileName(name)) << name;
}

TEST_F(DocumentTest, AResultIsClearedByTheNextChange)
{
    // The start table's durations are refused: nothing reaches a port.
    document.download("/nonexistent/port");
    EXPECT_EQ(face.statusText, "Not sent: row 1, duration refused.");
    ASSERT_FALSE(face.shown.empty());
    // Places count rows from 0, messages from 1: row 1 in the text is StepPlace 0 here.
    EXPECT_EQ(face.shown.back(), (StepPlace{0, TuneTable::Duration}));
    type("100");
    EXPECT_EQ(face.statusText, StartStatusText);

    // Only the note was changed, so row 1's duration is refused again and there is a result for
    // undo to clear.
    document.download("/nonexistent/port");
    document.undo();
    EXPECT_EQ(face.statusText, StartStatusText);
    document.download("/nonexistent/port");
    // The refused download between undo and redo does not touch the history, so there is still a
    // step to redo.
    document.redo();
    EXPECT_EQ(face.statusText, StartStatusText);
}

TEST_F(DocumentTest, InsertRowIsOneStepAndAnEmptiedRowSaysItWent)
{
    type("100");
    document.insertRow({0, TuneTable::Duration});
    EXPECT_EQ(document.table().count(), 33);
    EXPECT_EQ(document.table().line(0), "0=0");
    EXPECT_EQ(document.table().line(1), "100=0");
    EXPECT_EQ(face.shown.back(), (StepPlace{0, TuneTable::Duration}));
    EXPECT_EQ(document.editor().history().undoText(), "Undo Insert Row");
    document.undo();
    EXPECT_EQ(document.table().count(), 32);
    EXPECT_EQ(document.table().line(0), "100=0");

    // Row 5 emptied and left.
    TuneEditor &editor = document.editor();
    editor.type({4, TuneTable::Note}, "");
    editor.type({4, TuneTable::Duration}, "");
    // Emptying the cells does not delete the row; moving from it to another row does.
    editor.leave({4, TuneTable::Duration}, {5, TuneTable::Duration});
    EXPECT_EQ(face.statusText, "Row 5 was empty and was deleted; Ctrl+Z brings it back");
    document.undo();
    EXPECT_EQ(face.statusText, StartStatusText);
    EXPECT_EQ(document.table().count(), 32);
}

TEST_F(DocumentTest, RecentTunesKeepTheLastEightAndShowTheMissing)
{
    std::vector<std::string> files;
    for (int i = 0; i < 10; ++i) {
        // The joined string is a temporary, but it lives until the end of the statement, long
        // enough for path to read it.
        files.push_back(path(("t" + std::to_string(i) + ".RTN").c_str()));
        writeFile(files.back(), "1=1\r\n");
    }
    // Starts with a duplicate and an empty entry, neither of which may take up a place in the
    // list.
    document.setRecentTunes({files[9], files[9], ""});
    for (int i = 0; i < 9; ++i)
        document.openFile(files[size_t(i)]);
    document.openFile(files[2]); // again: to the front, once
    // Opening t0 to t8 leaves t8 down to t1, eight tunes. Opening t2 again moves it to the front
    // without pushing one out: t2, t8, t7, t6, t5, t4, t3, t1.
    ASSERT_EQ(face.kept.size(), MaxRecentTunes);
    EXPECT_EQ(face.kept[0], files[2]);
    EXPECT_EQ(face.kept[1], files[8]);
    EXPECT_EQ(std::count(face.kept.begin(), face.kept.end(), files[2]), 1);

    fs::remove(files[8]);
    const std::vector<RecentTune> shown = document.recentTunes();
    ASSERT_EQ(shown.size(), MaxRecentTunes);
    // A deleted file keeps its place and is only marked as absent until removeMissingRecentTunes
    // is called.
    EXPECT_EQ(shown[1], (RecentTune{files[8], false}));
    EXPECT_TRUE(shown[0].present);
    document.removeMissingRecentTunes();
    EXPECT_EQ(face.kept.size(), MaxRecentTunes - 1);
    EXPECT_EQ(std::count(face.kept.begin(), face.kept.end(), files[8]), 0);
}

TEST_F(DocumentTest, ExamplesAreTheTuneFilesOfTheirFolder)
{
    // Written in the opposite order to the one expected, to show that the list is sorted and does
    // not follow the folder's own order.
    writeFile(path("b.RTN"), "");
    writeFile(path("a.rtn"), "");
    writeFile(path("notes.txt"), "");
    // A folder with a tune's name must not be listed.
    fs::create_directories(m_dir / "folder.RTN");
    EXPECT_EQ(ExampleTunes(m_dir.string()), (std::vector<std::string>{path("a.rtn"), path("b.RTN")}));
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(ExampleTunes(path("none")).empty());
}

TEST_F(DocumentTest, TheSessionsEndKeepsACopyWhenNoOneMayBeAsked)
{
    type("100");
    document.setUnsavedFolder(path("unsaved"), 7);
    // False says that no one may be asked: the changed tune is written to the unsaved folder and
    // the session may end without a box.
    EXPECT_TRUE(document.sessionMayEnd(false));
    EXPECT_TRUE(face.boxes.empty());
    std::vector<fs::path> copies(fs::directory_iterator(m_dir / "unsaved"), fs::directory_iterator());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readAll(copies[0]).substr(0, 7), "100=0\r\n");
    // The close that follows asks nothing; a change after it asks again.
    EXPECT_TRUE(document.mayClose());
    // The kept copy covers only the tune as it was then, so a further edit makes the question
    // necessary again.
    type("105");
    face.answers = {Answer::Cancel};
    EXPECT_FALSE(document.mayClose());

    // The next start offers it once; it is listed as kept, not as recent.
    ScriptedFace next;
    // A second document with its own face plays the next run of the program; all it shares with
    // the first is the folder.
    TuneDocument started{next, "tunvale"};
    started.setUnsavedFolder(path("unsaved"), 8);
    next.answers = {Answer::Yes};
    started.offerKeptTunes();
    ASSERT_EQ(next.boxes.size(), 1u);
    EXPECT_EQ(next.boxes[0].flags, Box::YesNo);
    // Yes opened the kept copy, which holds the note as it was when the session ended, not the
    // later 105.
    EXPECT_EQ(started.table().line(0), "100=0");
    EXPECT_TRUE(started.recentTunes().empty());
    EXPECT_EQ(started.keptTunes(), std::vector<std::string>{copies[0].string()});
    started.offerKeptTunes();
    // The count stays at one because the first offer marked the copy as offered, though keptTunes
    // still lists it.
    EXPECT_EQ(next.boxes.size(), 1u);
}
} // namespace
