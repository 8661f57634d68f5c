#include "app/windowless.h"

#include "core/download.h"
#include "core/feedback.h"

#include <ostream>

namespace {
// Boxes become lines on stderr; with verbose, every stage on stdout.
class ConsoleFeedback final : public Feedback {
public:
    ConsoleFeedback(std::ostream &out, std::ostream &err, bool verbose) : m_out(out), m_err(err), m_verbose(verbose) {}

    Answer messageBox(std::string_view text, std::string_view, std::uint32_t) override
    {
        m_err << text << std::endl;
        return Answer::Ok;
    }
    void status(std::string_view text) override
    {
        if (m_verbose)
            m_out << text << std::endl;
    }

private:
    std::ostream &m_out;
    std::ostream &m_err;
    bool m_verbose;
};

std::string missingLine(int row)
{
    const int count = row - 1;
    return "row " + std::to_string(row) + ": missing (the tune has " + std::to_string(count)
           + (count == 1 ? " row; " : " rows; ") + std::to_string(FrameRows) + " are sent)";
}
} // namespace

int DownloadWithoutWindow(std::span<const std::string> lines, const std::string &device, bool verbose,
                          std::ostream &out, std::ostream &err)
{
    const TuneCheck check = CheckTune(lines);
    for (const Refusal &refused : check.refusals)
        err << "row " << refused.row << ": " << refused.message << std::endl;
    if (check.missingRow != 0)
        err << missingLine(check.missingRow) << std::endl;
    if (!check.passed())
        return ExitFailed;

    ConsoleFeedback feedback(out, err, verbose);
    const DownloadResult result = DownloadTune(lines, feedback, device);
    const bool sent = result.outcome == DownloadResult::Sent;
    (sent ? out : err) << ResultText(result) << std::endl;
    // A closed pipe or a full disk behind stdout cuts no frame: the download
    // has run to its end by now, and only this is left to tell.
    if (!out) {
        err << "tunvale: the output could not be written" << std::endl;
    }
    return sent ? ExitSent : ExitFailed;
}
