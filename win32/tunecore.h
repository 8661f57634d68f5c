#pragma once

// The window's one way to the core. The grid and the commands ask here and
// draw what they are told; every rule of the tune is the core's. No
// <windows.h> in this header: it may be included beside the core's.

#include "core/questions.h"
#include "files/rescue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tunecore {

// What a cell shows beyond its text.
struct CellMark {
    enum Kind { Plain, Refused, NotSent };
    Kind kind = Plain;
    // Why: the refusal's message, or that the row is not sent.
    std::string reason;
};

// Where the grid's current cell goes after a change; rows count from 0 (the
// first line), -1 when the change names no cell.
struct CellPlace {
    int row = -1;
    int column = -1;
};

// What a change of the grid came to.
struct EditOutcome {
    // The message to show as an error box; empty when the change was taken.
    std::string refusal;
    // The cell to make current afterwards (the row may have moved up).
    CellPlace place;
};

// A box and the status line, as the core asks for them while it runs.
struct Presenter {
    std::function<int(std::string_view text, std::string_view caption, std::uint32_t flags)> box;
    std::function<void(std::string_view text)> status;
};

// The tune the window edits, with its history.
class Tune {
public:
    Tune();
    ~Tune();
    Tune(const Tune &) = delete;
    Tune &operator=(const Tune &) = delete;

    // Rows the grid shows: one per line, or the one blank row of an empty tune.
    int rowCount() const;
    // The title row's text of a column: "Note", "Duration".
    std::string columnTitle(int column) const;
    int lineCount() const;
    std::string cellText(int row, int column) const;
    // A cell too long to lay out is shown shortened and not edited in place.
    bool isLongCell(int row, int column) const;
    CellMark cellMark(int row, int column) const;
    // What the row plays on the device: "C4 · 500 ms", "rest · 250 ms",
    // "end", or empty for a refused row (UTF-8).
    std::string soundsText(int row) const;
    // The grey of a row past 32, the only mark of the Sounds column.
    CellMark soundsMark(int row) const;
    // The first `count` lines, fewer when the tune has fewer.
    std::vector<std::string> firstLines(int count) const;

    // The edit box of a cell changed to `text`.
    EditOutcome typeInto(int row, int column, const std::string &text);
    // A paste into a cell, as one line.
    std::string pastedText(std::string_view clipboard) const;
    // The user moves from `from` to `to`: an emptied row left behind goes.
    EditOutcome leaveRow(CellPlace from, CellPlace to);
    // Esc in a cell whose box was filled with `filledWith` and shows `shown`.
    EditOutcome escape(CellPlace at, const std::string &filledWith, const std::string &shown);
    // Ctrl+Delete.
    EditOutcome deleteRow(CellPlace at);
    // Typing in one cell is one step until the current cell changes.
    void endTyping();

    // New, after the question: the whole tune at once.
    EditOutcome newTune();
    // Open: the file's lines replace the tune as one step. Returns the
    // sentence that says the file was not kept whole, if it was not.
    // Throws TuneException (its message is the box's text).
    std::optional<std::string> open(const std::string &path);
    // Save: every line to `path`. Throws TuneException.
    void save(const std::string &path) const;
    // The tune kept in a file of its own in `folder` (files/rescue.h).
    RescueOutcome keep(const std::string &folder, std::uint64_t process) const;

    // Import: the rows of an RTTTL text or a MIDI file (by its first bytes) replace the tune as
    // one step; what had to change comes back, to be told. A malformed one
    // throws TuneException naming its place, and the tune stays.
    std::string importFile(const std::string &path);
    // The same for RTTTL text (Edit ▸ Paste RTTTL).
    std::string importRtttl(std::string_view text, const std::string &stepName);
    // Export: what Play plays as WAV, and the tune as RTTTL (its name from
    // the file's). The WAV's text for the status line comes back.
    std::string exportWav(const std::string &path) const;
    void exportRtttl(const std::string &path) const;
    // "Plays 7.4 s".
    std::string playingTimeText() const;

    // The tune as it is now is where the history starts.
    void forgetHistory();
    bool canUndo() const;
    bool canRedo() const;
    // "Undo Edit Cell", "Redo Delete Row"; the menu's text.
    std::string undoText() const;
    std::string redoText() const;
    EditOutcome undo();
    EditOutcome redo();

    // Whether the tune changed since it was started, opened or saved.
    bool isClean() const;
    void markClean();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Edit ▸ Paste RTTTL's step and the caption of the box after an import.
std::string PasteRtttlStep();
std::string ImportCaption();
// Whether a dropped file is a tune Import reads, by its name.
bool IsImportedTuneName(const std::string &path);

// The Download command to `port`: boxes and stages go to `presenter` as they
// happen; the result's text for the status line, and the cell to make
// current, come back.
struct MessageBoxText {
    std::string text;
    std::string caption;
    std::uint32_t flags = 0;
};
struct DownloadOutcome {
    std::string status;
    CellPlace place;
    // A box to show after the status line was set (a missing row); empty
    // text when there is none.
    MessageBoxText box;
};
DownloadOutcome Download(const Tune &tune, Presenter &presenter, const std::string &port,
                         const std::string &applicationTitle);

// What a Save asks first, or nothing: about a tune whose file was cut
// when it was opened, and about a file with several names (files/tunefile.h).
std::optional<std::string> CutSaveQuestion(const std::optional<std::string> &cutWarning);
std::optional<std::string> SplitSaveQuestion(const std::string &path);

// The application's title from the executable's path (UTF-8).
std::string ApplicationTitle(const std::string &executablePath);
// The status line's text at start and after New or Open.
std::string StartStatusText();
// An error message as its box shows it.
std::string WithPeriod(const std::string &message);
// The About box's word on where the port chosen in the menu is kept.
std::string PortKeptNote(const std::string &keptIn);
// The name of the variable that names the port.
std::string PortVariable();
// The port a download goes to: the option, the variable, the saved choice,
// COM1; and when the option or the variable overrides the saved choice, the
// Port menu's note that says so, else empty.
struct PortChoice {
    std::string device;
    std::string overrideNote;
};
PortChoice ChoosePort(const std::string &option, const std::string &environment, const std::string &saved);

// The questions' texts and caption are the core's (core/questions.h).
using ::EraseQuestion;
using ::LoseChangesQuestion;
using ::WarningCaption;

} // namespace tunecore
