#pragma once

// The document both windows show: the tune with its editor and history, the
// file it came from, the clean mark and what Open said of a cut file; and
// every command on it, written once: Open, Save, Save As, New, the question
// before changes are lost, a dropped file, the start file, Download and its
// result. A window is event wiring over it: it forwards its buttons, menus
// and drops here and draws what the document tells it through DocumentFace.

#include "core/download.h"
#include "core/editor.h"
#include "core/feedback.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The program's name, as every window title ends.
inline constexpr std::string_view ProgramName = "Tunvale";

// The recent tunes kept: the last opened or saved first; and the most kept
// tunes File ▸ Open Recent lists.
inline constexpr std::size_t MaxRecentTunes = 8;
inline constexpr std::size_t MaxKeptTunesListed = 10;

// What the document asks of the window that shows it, beyond the core's
// Feedback (message boxes, the status line). Paths are UTF-8.
class DocumentFace : public Feedback {
public:
    // The file to open, from the face's dialog; nothing when it was cancelled.
    virtual std::optional<std::string> askOpenPath() = 0;
    // The file to save to, offering `suggested` (empty for none); nothing
    // when the dialog was cancelled. The face asks no overwrite question:
    // the document does.
    virtual std::optional<std::string> askSavePath(std::string_view suggested) = 0;
    // Makes a cell current, its edit box focused: row -1 keeps the current
    // row (within the rows there are), column -1 the current column.
    virtual void showCell(StepPlace cell) = 0;
    // The title, the Edit menu's texts or Open Recent may have changed.
    virtual void redraw() = 0;
    // The recent tunes changed: the face keeps them in its settings.
    virtual void keepRecentTunes(const std::vector<std::string> &paths) = 0;

protected:
    ~DocumentFace() = default;
};

// A recent tune as File ▸ Open Recent shows it: a missing file greyed.
struct RecentTune {
    std::string path;
    bool present = true;
    bool operator==(const RecentTune &) const = default;
};

// File ▸ Open Recent's and File ▸ Examples' texts, for both windows: an
// item "&1 melody.RTN" (its number the access key), and what stands in an
// empty list.
std::string RecentTuneText(std::size_t index, std::string_view path);
inline constexpr std::string_view NoRecentTunesText = "No recent tunes";
inline constexpr std::string_view RemoveMissingTunesText = "&Remove Missing Tunes";
inline constexpr std::string_view NoExamplesText = "No examples installed";

// "melody.RTN": a path's file name, after its last "/" or "\".
std::string FileNameOf(std::string_view path);

// The window's title: "melody.RTN – Tunvale", `modifiedMark` before the
// name ("• " on Windows, Qt's "[*]"); an untitled tune reads "Tunvale".
std::string WindowTitle(std::string_view fileName, std::string_view modifiedMark);

// Whether a dropped file is a tune file: its name ends in ".RTN", in any case.
bool IsTuneFileName(std::string_view path);

// The example tunes in `folder` (the *.RTN files, by name); none when the
// folder is missing.
std::vector<std::string> ExampleTunes(const std::string &folder);

// The text of the question before changes are lost.
std::string SaveChangesQuestion(std::string_view fileName);
// The question before a dialog's choice replaces another file.
std::string ReplaceQuestion(std::string_view fileName);

class TuneDocument {
public:
    // `applicationTitle` captions error boxes.
    TuneDocument(DocumentFace &face, std::string applicationTitle);
    TuneDocument(const TuneDocument &) = delete;
    TuneDocument &operator=(const TuneDocument &) = delete;

    TuneEditor &editor() { return m_editor; }
    const TuneEditor &editor() const { return m_editor; }
    TuneTable &table() { return m_editor.table(); }
    // The file the tune came from or was saved to; empty for an untitled tune.
    const std::string &path() const { return m_path; }
    // Whether the tune changed since it was started, opened or saved.
    bool isModified() const { return !m_editor.history().isClean(); }
    // The window's title with the mark a face puts while the tune is modified.
    std::string windowTitle(std::string_view modifiedMark) const;
    const std::string &applicationTitle() const { return m_applicationTitle; }

    // Runs a command of the face as the document runs its own: an error
    // that leaves it is shown (RunShown). Whether it ran to its end.
    bool run(const std::function<void()> &command);

    // The commands. Each shows its own errors and questions.
    // Open: the question, the dialog, the file.
    void open();
    // A file given otherwise (a drop, Open Recent, Examples): the question, the file.
    void openFile(const std::string &path);
    // The tune named at start: no question, and the history starts with it.
    void start(const std::string &path);
    // Save: to the tune's own file without a dialog, else as Save As.
    // Whether the tune was saved.
    bool save();
    // Save As: always the dialog, offering the tune's own file.
    bool saveAs();
    // New: its own question, then the starting table; Undo brings the old one back.
    void newTune();
    // An import from another kind of file (the hook for File ▸ Import):
    // the question, then `read`'s lines replace the tune as one step named
    // `stepName`. The tune has no tune file of its own then and counts as
    // changed, so Save asks where to keep it. `read` raises TuneException.
    void import(const std::string &stepName, const std::function<LineStore()> &read);
    // Download to `device`: the result in the status line, the refused cell shown.
    void download(const std::string &device, const StopRequest *stop = nullptr);
    void undo();
    void redo();
    // Edit ▸ Insert Row above `current`.
    void insertRow(GridCell current);

    // Before changes are lost (Close, the title bar, Open, a drop, the
    // session's end): "Save changes to melody.RTN?" with Save (the
    // default), Don't Save and Cancel. True to go on; Cancel, a cancelled
    // or a failed save keep the tune.
    bool mayLoseChanges();
    // Where a changed tune is kept when the program ends without a
    // question (files/rescue.h), and what tells this program's copies apart.
    void setUnsavedFolder(std::string folder, std::uint64_t process);
    // The desktop session is ending. When the user may be asked, the
    // question decides; when not, a changed tune is kept in a new file of
    // the unsaved folder first. A copy that cannot be written keeps the
    // session where an error may be shown (false, and a box that says so);
    // where not, it is said on stderr and in the system log. Afterwards the
    // close that follows asks nothing.
    bool sessionMayEnd(bool userMayBeAsked, bool errorMayBeShown = false);
    // The program ends without a question (a signal, the display gone, a
    // critical end): a changed tune not let go is kept as above.
    void keepBeforeTheEnd();
    // At start: the tunes kept since the last start are offered once, the
    // newest to open; from then on File ▸ Open Recent lists them.
    void offerKeptTunes();
    // The kept tunes, newest first, for File ▸ Open Recent.
    std::vector<std::string> keptTunes() const;
    // The window is closing (Close, the title bar): whether it may.
    bool mayClose();

    // File ▸ Open Recent, as the face keeps it: set once at start.
    void setRecentTunes(std::vector<std::string> paths);
    std::vector<RecentTune> recentTunes() const;
    // Takes the missing files off the list.
    void removeMissingRecentTunes();

private:
    void load(const std::string &path);
    bool saveTo(const std::string &path);
    void replaced();
    void remember(const std::string &path);
    void historyChanged();
    // A status text that speaks of the tune as it is now: the next change
    // puts the start text back.
    void resultStatus(const std::string &text);

    DocumentFace &m_face;
    std::string m_applicationTitle;
    TuneEditor m_editor;
    std::string m_path;
    // What the byte rule lost of the file the tune was opened from; a Save says so first.
    std::optional<std::string> m_cutWarning;
    std::vector<std::string> m_recent;
    std::string m_unsavedFolder;
    std::uint64_t m_process = 0;
    bool m_resultShown = false;
    // The user let the changes go as the session ends: the close asks nothing more.
    bool m_changesLetGo = false;
};
