/*
 * Ties the tune editor to its file, the device and the window: it decides when to ask the user,
 * when to read or write, and what the title, status and recent list then show. User commands go
 * through run, and may nest. What a command brings in is read before the present tune is touched,
 * and the path and the clean mark change only after a read or write has succeeded. The history's
 * change callback redraws the face and takes back texts and consents that an edit has made stale.
 */
#include "document/document.h"

#include "core/presentation.h"
#include "core/questions.h"
#include "files/rescue.h"
#include "files/tunefile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {
// Goes through char8_t because a path made from plain char is read in the platform's narrow
// encoding, which need not be UTF-8.
std::filesystem::path fsPath(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const std::filesystem::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A path the document keeps: made absolute, so a tune named at start
// stays the same file whichever folder a later dialog leaves current.
std::string absoluteOf(const std::string &path)
{
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(fsPath(path), error);
    // When no absolute path can be made, the path is kept as given. lexically_normal folds "." and
    // ".." by text alone, without looking at the disk.
    return error ? path : utf8Of(full.lexically_normal());
}

// Folds only ASCII letters, so the result does not depend on the user's locale.
bool sameLetters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}
} // namespace

std::string FileNameOf(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Counts from 1 for the user: index 0 with "songs/a.rtn" gives "&1 a.rtn", where "&" makes the
// digit the menu's access key.
std::string RecentTuneText(std::size_t index, std::string_view path)
{
    std::string text = "&";
    return text.append(std::to_string(index + 1)).append(" ").append(FileNameOf(path));
}

std::string WindowTitle(std::string_view fileName, std::string_view modifiedMark)
{
    std::string title(modifiedMark);
    if (!fileName.empty())
        title.append(fileName).append(" \u2013 ");
    return title.append(ProgramName);
}

bool IsTuneFileName(std::string_view path)
{
    constexpr std::string_view Suffix = ".RTN";
    return path.size() >= Suffix.size() && sameLetters(path.substr(path.size() - Suffix.size()), Suffix);
}

std::vector<std::string> ExampleTunes(const std::string &folder)
{
    std::vector<std::string> tunes;
    std::error_code error;
    // A folder that cannot be opened sets error and yields no entries, so the list is simply
    // empty.
    for (const auto &entry : std::filesystem::directory_iterator(fsPath(folder), error)) {
        const std::string path = utf8Of(entry.path());
        if (entry.is_regular_file(error) && IsTuneFileName(path))
            tunes.push_back(path);
    }
    // Directory order is unspecified; sorting keeps the list the same from one call to the next.
    std::sort(tunes.begin(), tunes.end());
    return tunes;
}

std::string SaveChangesQuestion(std::string_view fileName)
{
    return "Save changes to " + (fileName.empty() ? std::string("the untitled tune") : std::string(fileName)) + "?";
}

std::string ReplaceQuestion(std::string_view fileName)
{
    return std::string(fileName) + " already exists.\nDo you want to replace it?";
}

TuneDocument::TuneDocument(DocumentFace &face, std::string applicationTitle)
    : m_face(face), m_applicationTitle(std::move(applicationTitle))
{
    // Both callbacks hold this, so the document must stay where it was built for as long as the
    // editor may call them.
    m_editor.history().onChanged = [this] { historyChanged(); };
    m_editor.onEmptiedRowDeleted = [this](std::ptrdiff_t row) {
        resultStatus("Row " + std::to_string(row + 1) + " was empty and was deleted; Ctrl+Z brings it back");
    };
}

std::string TuneDocument::windowTitle(std::string_view modifiedMark) const
{
    return WindowTitle(FileNameOf(m_path), isModified() ? modifiedMark : std::string_view());
}

bool TuneDocument::run(const std::function<void()> &command)
{
    return RunShown(m_face, m_applicationTitle, command);
}

// Runs on the history's onChanged. Clearing m_changesLetGo makes mayClose ask again about changes
// made after an earlier consent.
void TuneDocument::historyChanged()
{
    // Any change after the session's question counts anew.
    m_changesLetGo = false;
    // A result spoke of the tune as it was.
    if (m_resultShown) {
        m_resultShown = false;
        m_face.status(StartStatusText);
    }
    m_face.redraw();
}

// Marks the text as a result, so that the next change puts the start text back; a plain status
// call would leave it standing.
void TuneDocument::resultStatus(const std::string &text)
{
    m_face.status(text);
    m_resultShown = true;
}

// Reading comes first: if it throws, the lines, path and cut warning of the present tune are
// untouched. The warning is kept after its box is shown, because save and saveAs ask about it
// before writing.
void TuneDocument::load(const std::string &path)
{
    TuneFileRead read = ReadTuneFile(path);
    m_editor.replaceAll(std::move(read.lines), OpenStepName(path));
    m_cutWarning = std::move(read.cutWarning);
    m_path = absoluteOf(path);
    remember(m_path);
    replaced();
    if (m_cutWarning)
        m_face.messageBox(*m_cutWarning, WarningCaption, Box::Ok);
}

// The last step once a tune has taken the place of another. Callers set m_path before it, so that
// the redraw finds the new name.
void TuneDocument::replaced()
{
    m_editor.history().setClean();
    // A download's result spoke of the tune that is gone.
    m_resultShown = false;
    m_face.status(StartStatusText);
    m_face.redraw();
    // Ready to type into, whichever button or menu brought it.
    m_face.showCell({});
}

void TuneDocument::open()
{
    run([this] {
        // Asked before the file dialog, so a user who cancels here never has to choose a file.
        // Cancelling the dialog leaves the tune as it is.
        if (!mayLoseChanges())
            return;
        if (const std::optional<std::string> path = m_face.askOpenPath())
            load(*path);
    });
}

void TuneDocument::openFile(const std::string &path)
{
    run([&] {
        if (mayLoseChanges())
            load(path);
    });
}

// Asks nothing about unsaved changes, unlike openFile. An empty path keeps the table the editor
// was built with.
void TuneDocument::start(const std::string &path)
{
    if (!path.empty())
        run([&] { load(path); });
    // The tune the window starts with is where its history starts.
    m_editor.history().clear();
}

// Returns false only when the user declines the split question; a failed write leaves by
// exception. The path, clean mark and cut warning are updated after SaveTuneFile, so after a
// failure the tune still counts as unsaved under its old name.
bool TuneDocument::saveTo(const std::string &path)
{
    const auto declined = [this](const std::optional<std::string> &question) {
        return question && m_face.messageBox(*question, WarningCaption, Box::YesNo) != Answer::Yes;
    };
    if (declined(SplitSaveQuestion(path)))
        return false;
    SaveTuneFile(m_editor.table().lines(), path);
    // What is on disk now is the table as it is: nothing of the file is cut any more.
    m_cutWarning.reset();
    m_path = absoluteOf(path);
    m_editor.history().setClean();
    remember(m_path);
    m_face.redraw();
    return true;
}

bool TuneDocument::save()
{
    // The command returns nothing, so the outcome comes out through this variable. It stays false
    // when a question is declined or something throws, and mayLoseChanges relies on that.
    bool saved = false;
    run([this, &saved] {
        // saveAs asks the cut question itself, so an untitled tune goes there before it is asked
        // here.
        if (m_path.empty()) {
            saved = saveAs();
            return;
        }
        if (const std::optional<std::string> question = CutSaveQuestion(m_cutWarning);
            question && m_face.messageBox(*question, WarningCaption, Box::YesNo) != Answer::Yes)
            return;
        saved = saveTo(m_path);
    });
    return saved;
}

// The questions come in order: the cut warning, the path, replacing another file, then the split
// question in saveTo. Declining one ends the command with nothing written.
bool TuneDocument::saveAs()
{
    bool saved = false;
    run([this, &saved] {
        if (const std::optional<std::string> question = CutSaveQuestion(m_cutWarning);
            question && m_face.messageBox(*question, WarningCaption, Box::YesNo) != Answer::Yes)
            return;
        const std::optional<std::string> path = m_face.askSavePath(m_path);
        if (!path)
            return;
        // Another file the dialog's choice would replace; the tune's own is no surprise.
        if (*path != m_path && SavedFileNames(*path) > 0
            && m_face.messageBox(ReplaceQuestion(FileNameOf(*path)), WarningCaption, Box::YesNo) != Answer::Yes)
            return;
        saved = saveTo(*path);
    });
    return saved;
}

// Asks the erase question whether or not there are changes, and offers no saving, unlike the
// commands that use mayLoseChanges.
void TuneDocument::newTune()
{
    run([this] {
        if (m_face.messageBox(EraseQuestion, WarningCaption, Box::YesNo) != Answer::Yes)
            return;
        m_editor.newTune();
        m_cutWarning.reset();
        m_path.clear();
        replaced();
    });
}

// The reader is called only after the user has agreed, and before anything is replaced, so a
// reader that throws leaves the tune alone.
void TuneDocument::import(const std::string &stepName, const std::function<LineStore()> &read)
{
    run([&] {
        if (!mayLoseChanges())
            return;
        LineStore lines = read();
        m_editor.replaceAll(std::move(lines), stepName);
        m_cutWarning.reset();
        m_path.clear();
        // These steps repeat replaced() without its setClean: the imported lines are in no file
        // yet and must not be marked as saved.
        m_resultShown = false;
        m_face.status(StartStatusText);
        m_face.redraw();
        m_face.showCell({});
    });
}

void TuneDocument::download(const std::string &device, const StopRequest *stop)
{
    run([&] {
        // firstLines hands over a copy of at most FrameRows lines, so longer tables are cut here
        // without a word to the user.
        const DownloadResult result = DownloadTune(m_editor.table().firstLines(FrameRows), m_face, device, stop);
        const DownloadPresentation shown = PresentDownload(result, m_applicationTitle);
        resultStatus(shown.status);
        // The boxes are closed by now: the user lands on the cell to fix.
        if (shown.current)
            m_face.showCell({shown.current->row, shown.current->column});
        if (shown.box)
            m_face.messageBox(shown.box->text, shown.box->caption, shown.box->flags);
    });
}

void TuneDocument::undo()
{
    run([this] {
        // No place comes back when there is no step to take; the selection then stays where it is.
        if (const std::optional<StepPlace> place = m_editor.undo())
            m_face.showCell(*place);
    });
}

void TuneDocument::redo()
{
    run([this] {
        if (const std::optional<StepPlace> place = m_editor.redo())
            m_face.showCell(*place);
    });
}

void TuneDocument::insertRow(GridCell current)
{
    run([&] {
        const GridCell row = m_editor.insertRow(current);
        m_face.showCell({row.row, row.column});
    });
}

// True means the caller may drop the present tune. After Yes that depends on save(), so a
// cancelled dialog or a failed write keeps the tune; Cancel lands in the default case.
bool TuneDocument::mayLoseChanges()
{
    if (!isModified())
        return true;
    switch (m_face.messageBox(SaveChangesQuestion(FileNameOf(m_path)), WarningCaption, Box::YesNoCancel)) {
    case Answer::Yes:
        return save();
    case Answer::No:
        return true;
    default:
        return false;
    }
}

// A consent given in sessionMayEnd counts here too, so a window closing with the session does not
// ask a second time.
bool TuneDocument::mayClose() { return m_changesLetGo || mayLoseChanges(); }

void TuneDocument::setUnsavedFolder(std::string folder, std::uint64_t process)
{
    m_unsavedFolder = std::move(folder);
    m_process = process;
}

// Either asks the user or, when that is not allowed, writes the tune to the unsaved folder. If
// that write fails, the session is held back only where the error can be shown; otherwise the
// failure is passed to TellRescueFailure and the session may end. setUnsavedFolder has to come
// first for the folder to be known.
bool TuneDocument::sessionMayEnd(bool userMayBeAsked, bool errorMayBeShown)
{
    if (!isModified() || m_changesLetGo)
        return true;
    if (userMayBeAsked) {
        if (!mayLoseChanges())
            return false;
    } else {
        const RescueOutcome kept = RescueTune(m_editor.table().lines(), m_unsavedFolder, m_process);
        if (!kept.file) {
            if (errorMayBeShown) {
                // failure is read without a test, so RescueTune must set it whenever it gives no
                // file.
                m_face.messageBox(*kept.failure, m_applicationTitle, Box::Ok | Box::IconError);
                return false;
            }
            TellRescueFailure(*kept.failure);
        }
    }
    m_changesLetGo = true;
    return true;
}

// With both arguments false there is no path that returns false, so the result can be dropped.
void TuneDocument::keepBeforeTheEnd() { sessionMayEnd(false, false); }

void TuneDocument::offerKeptTunes()
{
    run([this] {
        const std::vector<std::string> tunes = RescuedTunesNotOffered(m_unsavedFolder);
        if (tunes.empty())
            return;
        // Asked once: from now on they are in Open Recent.
        MarkRescuedTunesOffered(m_unsavedFolder);
        // Only the first tune is opened. The marking above is done before the question, so
        // answering No does not bring it back at the next start.
        if (m_face.messageBox(RescuedTuneQuestion(tunes), WarningCaption, Box::YesNo) == Answer::Yes)
            openFile(tunes.front());
    });
}

std::vector<std::string> TuneDocument::keptTunes() const
{
    std::vector<std::string> tunes = m_unsavedFolder.empty() ? std::vector<std::string>() : RescuedTunes(m_unsavedFolder);
    if (tunes.size() > MaxKeptTunesListed)
        tunes.resize(MaxKeptTunesListed);
    return tunes;
}

// Moves the path to the front: with A, B, C listed, remembering C gives C, A, B. The path must not
// refer to an element of m_recent, since the erase would shift it; callers pass m_path. It must
// also be absolute, as the folder test compares the beginnings of two texts.
void TuneDocument::remember(const std::string &path)
{
    // A kept tune is listed with the kept ones.
    if (!m_unsavedFolder.empty() && path.rfind(absoluteOf(m_unsavedFolder), 0) == 0)
        return;
    std::erase(m_recent, path);
    m_recent.insert(m_recent.begin(), path);
    if (m_recent.size() > MaxRecentTunes)
        m_recent.resize(MaxRecentTunes);
    m_face.keepRecentTunes(m_recent);
}

// Keeps the first of equal paths and the given order, and ignores what goes beyond MaxRecentTunes.
// The face is not told to store the list.
void TuneDocument::setRecentTunes(std::vector<std::string> paths)
{
    m_recent.clear();
    for (std::string &path : paths) {
        if (!path.empty() && std::find(m_recent.begin(), m_recent.end(), path) == m_recent.end()
            && m_recent.size() < MaxRecentTunes)
            m_recent.push_back(std::move(path));
    }
}

std::vector<RecentTune> TuneDocument::recentTunes() const
{
    std::vector<RecentTune> tunes;
    for (const std::string &path : m_recent) {
        // Starts as false, so a path whose check is cut short by an exception is listed as
        // missing. The disk is looked at anew on each call.
        bool present = false;
        Guarded([&] { present = SavedFileNames(path) > 0; });
        tunes.push_back({path, present});
    }
    return tunes;
}

void TuneDocument::removeMissingRecentTunes()
{
    // Walks the list recentTunes returned, which holds its own copies, so erasing from m_recent
    // does not disturb the loop.
    for (const RecentTune &tune : recentTunes())
        if (!tune.present)
            std::erase(m_recent, tune.path);
    m_face.keepRecentTunes(m_recent);
    m_face.redraw();
}
