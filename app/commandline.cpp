#include "app/commandline.h"

#include "app/form1.h"
#include "app/portchoice.h"
#include "app/services.h"
#include "files/tunefile.h"
#include "tune/download.h"
#include "tune/feedback.h"
#include "tune/tunetable.h"

#include <QCommandLineParser>
#include <QTextStream>

#include <new>

namespace {
const QString DownloadOption = QStringLiteral("download");
const QString PortOption = QStringLiteral("port");
const QString VerboseOption = QStringLiteral("verbose");

// Boxes become lines on stderr; the status line is kept back one text, so the
// last one can go to stdout or stderr as it tells success or failure.
class ConsoleFeedback final : public Feedback {
public:
    ConsoleFeedback(QTextStream &out, QTextStream &err, bool verbose) : m_out(out), m_err(err), m_verbose(verbose) {}

    int messageBox(const QString &text, const QString &, quint32) override
    {
        m_err << text << Qt::endl;
        return IDOK;
    }
    void status(const QString &text) override
    {
        if (m_verbose && !m_last.isNull())
            m_out << m_last << Qt::endl;
        m_last = text;
    }
    const QString &last() const { return m_last; }

private:
    QTextStream &m_out;
    QTextStream &m_err;
    bool m_verbose;
    QString m_last;
};

// Takes a refusal's box text in place of the box.
class RefusalRecorder final : public Feedback {
public:
    int messageBox(const QString &text, const QString &, quint32) override
    {
        refusals.append(text);
        return IDOK;
    }
    void status(const QString &) override {}

    QStringList refusals;
};

// Prints every refused cell of rows 1 to 32 as "row R: MESSAGE", through the
// same conversions the download uses, and gives how many there were. A
// missing row raises as it would there, after the rows before it are told.
int printRefusedCells(const TuneTable &table, QTextStream &err)
{
    int refused = 0;
    for (int row = 1; row <= FrameRows; ++row) {
        RefusalRecorder recorder;
        NoteToCode(table.CellText(TuneTable::Note, row), recorder);
        DurationToCode(table.CellText(TuneTable::Duration, row), recorder);
        for (const QString &refusal : std::as_const(recorder.refusals))
            err << QStringLiteral("row %1: %2").arg(row).arg(refusal) << Qt::endl;
        refused += int(recorder.refusals.size());
    }
    return refused;
}

int download(const CommandLine &options, QTextStream &out, QTextStream &err)
{
    TuneTable table;
    table.assign(LoadTuneFile(options.downloadFile));
    if (printRefusedCells(table, err) > 0)
        return ExitFailed;

    ConsoleFeedback feedback(out, err, options.verbose);
    DownloadTune(table, feedback, CurrentPort(options.port).device);
    if (feedback.last() == QString::fromLatin1(DataSentText)) {
        out << feedback.last() << Qt::endl;
        return ExitSent;
    }
    err << feedback.last() << Qt::endl;
    return ExitFailed;
}
} // namespace

void AddTunvaleOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Writes tunes for the PIC tone device and sends them over a serial port.\n"
                       "Without --download the window opens, with FILE.RTN in it when one is named.\n"
                       "\n"
                       "The port is --port, else the environment variable TUNVALE_COM1 (when not\n"
                       "empty), else the port chosen in the menu, else /dev/ttyS0 (the first\n"
                       "serial port, \"com1:\").\n"
                       "\n"
                       "Exit status: 0 when sent; 1 on a refused row, a file error or a failed\n"
                       "download; 2 on bad usage."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({DownloadOption, QStringLiteral("Send FILE.RTN to the device without opening a window."),
                      QStringLiteral("FILE.RTN")});
    parser.addOption({PortOption,
                      QStringLiteral("The serial device to use, ahead of TUNVALE_COM1 and the port chosen in the menu."),
                      QStringLiteral("DEVICE")});
    parser.addOption({VerboseOption, QStringLiteral("With --download: print every stage of the download.")});
    parser.addPositionalArgument(QStringLiteral("FILE.RTN"), QStringLiteral("A tune to open in the window."),
                                 QStringLiteral("[FILE.RTN]"));
}

CommandLine ParseCommandLine(QCommandLineParser &parser, const QStringList &arguments)
{
    CommandLine line;
    auto bad = [&line](const QString &why) {
        line.action = CommandLine::BadUsage;
        line.error = why;
        return line;
    };
    if (!parser.parse(arguments))
        return bad(parser.errorText());
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        line.action = CommandLine::Help;
        return line;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        line.action = CommandLine::Version;
        return line;
    }

    const QStringList files = parser.positionalArguments();
    line.verbose = parser.isSet(VerboseOption);
    if (parser.isSet(PortOption)) {
        line.port = parser.value(PortOption);
        if (line.port.isEmpty())
            return bad(QStringLiteral("--port needs a device path."));
    }
    if (parser.isSet(DownloadOption)) {
        line.action = CommandLine::Download;
        line.downloadFile = parser.value(DownloadOption);
        if (line.downloadFile.isEmpty())
            return bad(QStringLiteral("--download needs a tune file."));
        if (!files.isEmpty())
            return bad(QStringLiteral("--download takes its one file; \"%1\" is one too many.").arg(files.first()));
        return line;
    }
    if (line.verbose)
        return bad(QStringLiteral("--verbose goes with --download."));
    if (files.size() > 1)
        return bad(QStringLiteral("Only one tune file can be opened; \"%1\" is one too many.").arg(files.at(1)));
    line.tuneFile = files.value(0);
    return line;
}

int DownloadFromCommandLine(const CommandLine &options, QTextStream &out, QTextStream &err)
{
    try {
        return download(options, out, err);
    } catch (const Exception &e) {
        err << WithPeriod(e.message()) << Qt::endl;
    } catch (const std::bad_alloc &) {
        err << WithPeriod(QString::fromLatin1(OutOfMemoryMessage)) << Qt::endl;
    }
    return ExitFailed;
}

void StartWindow(TForm1 &form, const CommandLine &options)
{
    form.setPortOption(options.port);
    if (!options.tuneFile.isEmpty())
        RunCommand(form, [&] { form.OpenTuneFile(options.tuneFile); });
}
