// The seam to the core. The core's headers come before anything of Windows.
#include "win32/tunecore.h"

#include "core/check.h"
#include "core/codes.h"
#include "core/download.h"
#include "core/feedback.h"
#include "core/linerule.h"

#include <algorithm>

namespace tunecore {

namespace {
// Until the core's table and history land: the lines as they are.
constexpr int InitialLineCount = 32;
constexpr std::string_view InitialLine = "0=0";
} // namespace

struct Tune::Impl {
    std::vector<std::string> lines = std::vector<std::string>(InitialLineCount, std::string(InitialLine));
    bool clean = true;
};

Tune::Tune() : m(std::make_unique<Impl>()) {}
Tune::~Tune() = default;

int Tune::lineCount() const { return int(m->lines.size()); }
int Tune::rowCount() const { return std::max(1, lineCount()); }

std::string Tune::cellText(int row, int column) const
{
    if (row < 0 || row >= lineCount())
        return {};
    const std::string &line = m->lines[size_t(row)];
    return std::string(column == NoteColumn ? NoteOf(line) : DurationOf(line));
}

CellMark Tune::cellMark(int row, int column) const
{
    if (row >= FrameRows)
        return {CellMark::NotSent, "not sent: only rows 1 to 32 are downloaded"};
    if (row < 0 || row >= lineCount())
        return {};
    const std::string_view why = CellRefusal(column, cellText(row, column));
    return why.empty() ? CellMark{} : CellMark{CellMark::Refused, std::string(why)};
}

std::vector<std::string> Tune::lines() const { return m->lines; }

EditOutcome Tune::typeInto(int row, int column, const std::string &text)
{
    if (row < 0 || row >= lineCount())
        return {};
    std::string &line = m->lines[size_t(row)];
    line = column == NoteColumn ? JoinLine(text, DurationOf(line)) : JoinLine(NoteOf(line), text);
    m->clean = false;
    return {{}, {row, column}};
}

std::string Tune::pastedText(std::string_view clipboard) const { return std::string(clipboard); }
EditOutcome Tune::leaveRow(CellPlace, CellPlace to) { return {{}, to}; }
EditOutcome Tune::escape(CellPlace at, const std::string &) { return {{}, at}; }

EditOutcome Tune::deleteRow(CellPlace at)
{
    if (at.row < 0 || at.row >= lineCount())
        return {};
    m->lines.erase(m->lines.begin() + at.row);
    m->clean = false;
    return {{}, {std::min(at.row, rowCount() - 1), at.column}};
}

void Tune::endTyping() {}

EditOutcome Tune::newTune()
{
    m->lines.assign(InitialLineCount, std::string(InitialLine));
    m->clean = false;
    return {{}, {0, 0}};
}

void Tune::replaceAll(std::vector<std::string> lines, const std::string &)
{
    m->lines = std::move(lines);
    m->clean = false;
}

void Tune::forgetHistory() {}
bool Tune::canUndo() const { return false; }
bool Tune::canRedo() const { return false; }
std::string Tune::undoText() const { return "Undo"; }
std::string Tune::redoText() const { return "Redo"; }
EditOutcome Tune::undo() { return {}; }
EditOutcome Tune::redo() { return {}; }
bool Tune::isClean() const { return m->clean; }
void Tune::markClean() { m->clean = true; }

namespace {
class PresenterFeedback final : public Feedback {
public:
    explicit PresenterFeedback(Presenter &presenter) : m_presenter(presenter) {}
    int messageBox(std::string_view text, std::string_view caption, std::uint32_t flags) override
    {
        return m_presenter.box ? m_presenter.box(text, caption, flags) : 0;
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

DownloadOutcome Download(const Tune &tune, Presenter &presenter, const std::string &port)
{
    PresenterFeedback feedback(presenter);
    const std::vector<std::string> lines = tune.lines();
    const DownloadResult result = DownloadTune(lines, feedback, port);
    DownloadOutcome outcome{ResultText(result), {}, {}};
    if (result.outcome == DownloadResult::Refused)
        outcome.place = {result.refused.row - 1, result.refused.column};
    else if (result.outcome == DownloadResult::MissingRow)
        outcome.error = "List index out of bounds (" + std::to_string(result.missingRow - 1) + ")";
    return outcome;
}

std::string ApplicationTitle(const std::string &executablePath)
{
    std::string name = executablePath.substr(executablePath.find_last_of('\\') + 1);
    name = name.substr(0, name.find('.'));
    for (size_t i = 1; i < name.size(); ++i)
        if (name[i] >= 'A' && name[i] <= 'Z')
            name[i] = char(name[i] - 'A' + 'a');
    return name.substr(0, 255);
}

std::string WithPeriod(std::string message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

std::string ChoosePort(const std::string &option, const std::string &environment, const std::string &saved)
{
    for (const std::string *port : {&option, &environment, &saved})
        if (!port->empty())
            return *port;
    return DefaultPort();
}

std::string DefaultPort() { return "COM1"; }

} // namespace tunecore
