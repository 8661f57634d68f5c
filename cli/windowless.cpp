#include "cli/windowless.h"

#include "cli/stopsignals.h"
#include "core/download.h"
#include "core/error.h"
#include "core/feedback.h"
#include "core/title.h"
#include "files/tunefile.h"

#include <algorithm>
#include <new>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace {
// Boxes become lines on stderr; with verbose, every stage is kept for
// stdout, to be written once the frame is sent.
class ConsoleFeedback final : public Feedback {
public:
    ConsoleFeedback(std::ostream &err, bool verbose) : m_err(err), m_verbose(verbose) {}

    Answer messageBox(std::string_view text, std::string_view, std::uint32_t) override
    {
        m_err << text << std::endl;
        return Answer::Ok;
    }
    void status(std::string_view text) override
    {
        if (m_verbose)
            m_stages.append(text).append(1, '\n');
    }
    const std::string &stages() const { return m_stages; }

private:
    std::ostream &m_err;
    bool m_verbose;
    std::string m_stages;
};

std::string missingLine(int row)
{
    const int count = row - 1;
    return "row " + std::to_string(row) + ": missing (the tune has " + std::to_string(count)
           + (count == 1 ? " row; " : " rows; ") + std::to_string(FrameRows) + " are sent)";
}

} // namespace

int DownloadWithoutWindow(std::span<const std::string> lines, const std::string &device, bool verbose,
                          std::ostream &out, std::ostream &err, const StopRequest *stop)
{
    const TuneCheck check = CheckTune(lines);
    for (const Refusal &refused : check.refusals)
        err << "row " << refused.row << ": " << refused.message << std::endl;
    if (check.missingRow != 0)
        err << missingLine(check.missingRow) << std::endl;
    if (!check.passed())
        return ExitFailed;

    ConsoleFeedback feedback(err, verbose);
    const DownloadResult result = DownloadTune(lines, feedback, device, stop);
    // The port is closed and its lock released by now: output that waits
    // for a reader holds nothing up.
    out << feedback.stages() << std::flush;
    const bool sent = result.outcome == DownloadResult::Sent;
    (sent ? out : err) << ResultText(result) << std::endl;
    // A closed pipe or a full disk behind stdout cuts no frame: the download
    // has run to its end by now, and only this is left to tell.
    if (!out)
        err << "tunvale: the output could not be written" << std::endl;
    if (result.outcome == DownloadResult::Interrupted)
        return ExitSignalBase + result.signal;
    return sent ? ExitSent : ExitFailed;
}

int RunCommandLine(const CommandLine &line, const ProgramSyntax &syntax, const char *version,
                   const PortChooser &choosePort, std::ostream &out, std::ostream &err)
{
    switch (line.action) {
    case CommandLine::Help:
    case CommandLine::HelpAll:
        out << HelpText(syntax, line.action == CommandLine::HelpAll) << std::flush;
        return ExitSent;
    case CommandLine::Version:
        out << syntax.name << ' ' << version << std::endl;
        return ExitSent;
    case CommandLine::BadUsage:
        err << syntax.name << ": " << line.error << '\n'
            << "Try '" << syntax.name << " --help'." << std::endl;
        return ExitUsage;
    case CommandLine::Window: // the window's program opens its window itself
        return ExitUsage;
    case CommandLine::Download:
        break;
    }
    int status = ExitFailed;
    const std::optional<TuneError> error = Guarded([&] {
        // Only the rows that are sent are taken out of the file's lines. A
        // cut file is said, as the windows say it, and sent as it was read.
        const TuneFileRead file = ReadTuneFile(line.downloadFile);
        if (file.cutWarning)
            err << *file.cutWarning << std::endl;
        const LineStore &read = file.lines;
        std::vector<std::string> lines;
        for (std::ptrdiff_t row = 0; row < std::min<std::ptrdiff_t>(read.size(), FrameRows); ++row)
            lines.emplace_back(read.at(row));
        const std::string device = choosePort(line.port);
        StopRequest stop;
        const StopOnSignals signals(stop);
        status = DownloadWithoutWindow(lines, device, line.verbose, out, err, &stop);
    });
    if (error)
        err << WithPeriod(error->message) << std::endl;
    return status;
}
