// The seam to the core. The core's headers come before anything of Windows.
#include "win32/tunecore.h"

#include "core/codes.h"
#include "core/download.h"
#include "core/editor.h"
#include "core/feedback.h"
#include "core/marks.h"
#include "core/portchoice.h"
#include "core/presentation.h"
#include "core/import.h"
#include "core/sound.h"
#include "core/wav.h"
#include "core/title.h"
#include "files/tunefile.h"

#include <algorithm>

namespace tunecore {

namespace {
// A missing error becomes an empty refusal, which the window reads as the change being taken; the
// place is passed on in both cases.
EditOutcome outcomeOf(const TuneEditor::Outcome &outcome)
{
    return {outcome.error ? outcome.error->message : std::string(),
            {int(outcome.current.row), outcome.current.column}};
}

// For results that carry only a place, so the refusal is always empty. Without a place the default
// CellPlace stays, row -1 and column -1, which names no cell.
EditOutcome outcomeOf(const std::optional<StepPlace> &place)
{
    if (!place)
        return {};
    return {{}, {int(place->row), place->column}};
}

// A row's text in the table; the blank row of an empty table reads empty.
bool hasLine(const TuneTable &table, int row) { return row >= 0 && row < table.count(); }
} // namespace

// Defined here and only declared in the header, so whoever includes the header needs none of the
// editor's types.
struct Tune::Impl {
    TuneEditor editor;
};

Tune::Tune() : m(std::make_unique<Impl>()) {}
// Defaulted here rather than in the header, because unique_ptr can delete Impl only where it is a
// complete type.
Tune::~Tune() = default;

int Tune::lineCount() const { return int(m->editor.table().count()); }
int Tune::rowCount() const { return int(m->editor.table().rowCount()); }
// CellText counts the title row as row 0, unlike cell() below, where row 0 is the first line.
std::string Tune::columnTitle(int column) const { return m->editor.table().CellText(column, 0); }

std::string Tune::cellText(int row, int column) const
{
    const TuneTable &table = m->editor.table();
    // The grid may ask for row 0 of an empty tune, since it shows one blank row there while
    // count() is 0; the check keeps such a row from reaching cell().
    return hasLine(table, row) ? std::string(table.cell(row, column)) : std::string();
}

bool Tune::isLongCell(int row, int column) const
{
    return hasLine(m->editor.table(), row) && m->editor.table().isLongCell(row, column);
}

CellMark Tune::cellMark(int row, int column) const
{
    // The leading :: picks the core's type over this namespace's own CellMark. The blank row is
    // judged as an empty text, because cellText answers for it.
    const ::CellMark mark = MarkOf(row, column, cellText(row, column));
    // Kinds are matched by name, not by number, so the two enums need not agree in order; a kind
    // that is neither Refused nor NotSent shows as Plain.
    return {mark.kind == ::CellMark::Refused   ? CellMark::Refused
            : mark.kind == ::CellMark::NotSent ? CellMark::NotSent
                                               : CellMark::Plain,
            std::string(mark.reason)};
}

std::string Tune::soundsText(int row) const
{
    const TuneTable &table = m->editor.table();
    return hasLine(table, row) ? sound::SoundsText(table.line(row)) : std::string();
}

CellMark Tune::soundsMark(int row) const
{
    return RowIsSent(row) ? CellMark{} : CellMark{CellMark::NotSent, std::string(NotSentMessage)};
}

namespace {
// Shared by both imports. The refusal is thrown before the editor is touched, so a malformed tune
// leaves the lines and their history as they were.
std::string replaceByImport(TuneEditor &editor, const ImportResult &imported, const std::string &stepName)
{
    if (!imported.tune)
        throw TuneException(RefusedError(imported.error));
    editor.replaceAll(LineStore::fromList(imported.tune->lines), stepName);
    return ChangesText(imported.tune->changes);
}
} // namespace

std::string Tune::importRtttl(std::string_view text, const std::string &stepName)
{
    return replaceByImport(m->editor, ImportRtttl(text), stepName);
}

std::string Tune::importFile(const std::string &path)
{
    return replaceByImport(m->editor, ImportTuneBytes(ReadWholeFile(path)), ImportStepName(path));
}

std::string Tune::exportWav(const std::string &path) const
{
    // Only the first FrameRows lines are planned, the same limit Download uses, so the sound file
    // holds no more than the device would get.
    const sound::TunePlan plan = sound::PlanTune(firstLines(FrameRows));
    SaveFileBytes(WavBytes(sound::RenderTune(plan), sound::SampleRate), path);
    return sound::PlayedText(plan);
}

void Tune::exportRtttl(const std::string &path) const
{
    // Either slash ends the folder part: in "C:\tunes\my.song.txt" the last is at 8, so the name
    // starts at 9 as "my.song.txt".
    const size_t slash = path.find_last_of("/\\");
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // Cuts at the last dot only, giving "my.song". Without a dot find_last_of returns npos and the
    // whole name stays; ".txt" leaves an empty name.
    name = name.substr(0, name.find_last_of('.'));
    SaveFileBytes(ExportRtttl(firstLines(FrameRows), name), path);
}

std::string Tune::playingTimeText() const { return sound::PlayingTimeText(sound::PlanTune(firstLines(FrameRows))); }

std::string PasteRtttlStep() { return std::string(PasteRtttlStepName); }
std::string ImportCaption() { return std::string(::ImportCaption); }
bool IsImportedTuneName(const std::string &path) { return IsForeignTuneName(path); }

std::vector<std::string> Tune::firstLines(int count) const { return m->editor.table().firstLines(count); }

EditOutcome Tune::typeInto(int row, int column, const std::string &text)
{
    // The place returned is the typed cell whether or not there is an error, so a refusal keeps
    // the user where the text was typed.
    const std::optional<TuneError> error = m->editor.type({row, column}, text);
    return {error ? error->message : std::string(), {row, column}};
}

std::string Tune::pastedText(std::string_view clipboard) const
{
    return std::string(clipboard.substr(0, size_t(SingleLineLength(clipboard))));
}

EditOutcome Tune::leaveRow(CellPlace from, CellPlace to)
{
    // The editor decides where the move lands, which can differ from `to` when a row goes; callers
    // must use the returned place.
    const GridCell landed = m->editor.leave({from.row, from.column}, {to.row, to.column});
    return {{}, {int(landed.row), landed.column}};
}

EditOutcome Tune::escape(CellPlace at, const std::string &filledWith, const std::string &shown)
{
    return outcomeOf(m->editor.escape({at.row, at.column}, filledWith, shown).outcome);
}

EditOutcome Tune::deleteRow(CellPlace at) { return outcomeOf(m->editor.deleteRow({at.row, at.column})); }

void Tune::endTyping() { m->editor.endTyping(); }

EditOutcome Tune::newTune()
{
    m->editor.newTune();
    return {{}, {0, 0}};
}

std::optional<std::string> Tune::open(const std::string &path)
{
    // Reading comes first, so an exception from it leaves the present tune alone.
    TuneFileRead read = ReadTuneFile(path);
    m->editor.replaceAll(std::move(read.lines), ::OpenStepName(path));
    // A member of a local is not moved implicitly on return, hence the std::move; taking
    // read.lines above left this member untouched.
    return std::move(read.cutWarning);
}

void Tune::save(const std::string &path) const { SaveTuneFile(m->editor.table().lines(), path); }

RescueOutcome Tune::keep(const std::string &folder, std::uint64_t process) const
{
    return RescueTune(m->editor.table().lines(), folder, process);
}

void Tune::forgetHistory() { m->editor.history().clear(); }
bool Tune::canUndo() const { return m->editor.history().canUndo(); }
bool Tune::canRedo() const { return m->editor.history().canRedo(); }
std::string Tune::undoText() const { return m->editor.history().undoText(); }
std::string Tune::redoText() const { return m->editor.history().redoText(); }
EditOutcome Tune::undo() { return outcomeOf(m->editor.undo()); }
EditOutcome Tune::redo() { return outcomeOf(m->editor.redo()); }
bool Tune::isClean() const { return m->editor.history().isClean(); }
void Tune::markClean() { m->editor.history().setClean(); }

namespace {
// Lets the core's download talk to the window through the Presenter's callbacks. It keeps a
// reference, so the Presenter must outlive it; Download creates it for one call only.
class PresenterFeedback final : public Feedback {
public:
    explicit PresenterFeedback(Presenter &presenter) : m_presenter(presenter) {}
    Answer messageBox(std::string_view text, std::string_view caption, std::uint32_t flags) override
    {
        // Calling an empty std::function throws, so a Presenter without a box answers None
        // instead. Otherwise the callback's int is converted to Answer unchecked, so it must
        // return the core's own values.
        return m_presenter.box ? Answer(m_presenter.box(text, caption, flags)) : Answer::None;
    }
    void status(std::string_view text) override
    {
        if (m_presenter.status)
            m_presenter.status(text);
    }

private:
    Presenter &m_presenter;
};
} // namespace

DownloadOutcome Download(const Tune &tune, Presenter &presenter, const std::string &port,
                         const std::string &applicationTitle)
{
    PresenterFeedback feedback(presenter);
    // Boxes and stages reach the presenter during this call; what is built from the result below
    // is for after it.
    const DownloadResult result = DownloadTune(tune.firstLines(FrameRows), feedback, port);
    const DownloadPresentation shown = PresentDownload(result, applicationTitle);
    // Place and box start out empty: row -1 and an empty text tell the window there is no cell to
    // go to and no box to show.
    DownloadOutcome outcome{shown.status, {}, {}};
    if (shown.current)
        outcome.place = {int(shown.current->row), shown.current->column};
    if (shown.box)
        outcome.box = {shown.box->text, shown.box->caption, shown.box->flags};
    return outcome;
}

std::optional<std::string> CutSaveQuestion(const std::optional<std::string> &cutWarning)
{
    // The :: is needed: unqualified, the name would find this function first and call itself
    // without end. The same holds for the other wrappers here that share a core name.
    return ::CutSaveQuestion(cutWarning);
}
std::optional<std::string> SplitSaveQuestion(const std::string &path) { return ::SplitSaveQuestion(path); }
std::string ApplicationTitle(const std::string &executablePath) { return ApplicationTitleFrom(executablePath); }
std::string WithPeriod(const std::string &message) { return ::WithPeriod(message); }
std::string StartStatusText() { return std::string(::StartStatusText); }
std::string PortKeptNote(const std::string &keptIn) { return ::PortKeptNote(keptIn); }
std::string PortVariable() { return ComPortVariable; }

PortChoice ChoosePort(const std::string &option, const std::string &environment, const std::string &saved)
{
    const PortInUse inUse = ::ChoosePort(option, environment, saved);
    // An empty setBy means that nothing overrode the saved choice, so the note stays empty as
    // well; the device is filled in either way.
    const std::string_view setBy = PortSetBy(inUse.source);
    return {inUse.device, setBy.empty() ? std::string() : PortInUseNote(inUse.device, setBy)};
}

} // namespace tunecore
