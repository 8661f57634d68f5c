/*
 * Defines the program's options on a QCommandLineParser and turns what it parsed into one
 * CommandLine. AddTunvaleOptions must run on the parser first, since ParseCommandLine asks for
 * those options by name. Problems are returned as BadUsage with a reason; nothing is printed and
 * the program is not ended here. The port alone may come from the raw bytes, by a second scan that
 * has to follow the parser's own rules.
 */
#include "app/commandline.h"

#include <QCommandLineParser>
#include <QFile>

namespace {
const QString DownloadOption = QStringLiteral("download");
const QString PortOption = QStringLiteral("port");
const QString VerboseOption = QStringLiteral("verbose");

// The last --port value among the raw arguments, as QCommandLineParser
// takes it ("--port VALUE" or "--port=VALUE"); null when there is none.
QByteArray rawPortValue(const QList<QByteArray> &raw)
{
    QByteArray value;
    for (qsizetype i = 1; i < raw.size(); ++i) {
        // After "--" the parser takes everything as file names, so a later "--port" is not an
        // option.
        if (raw[i] == "--")
            break;
        // Moving i past the value keeps it from being read as an option itself. Later finds
        // overwrite earlier ones: "--port a --port=b" gives "b".
        if (raw[i] == "--port" && i + 1 < raw.size())
            value = raw[++i];
        else if (raw[i].startsWith("--port="))
            value = raw[i].mid(7);
    }
    return value;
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
    // The third text names a value and so makes the option require one; --verbose has none and is
    // a plain flag.
    parser.addOption({DownloadOption, QStringLiteral("Send FILE.RTN to the device without opening a window."),
                      QStringLiteral("FILE.RTN")});
    parser.addOption({PortOption,
                      QStringLiteral("The serial device to use, ahead of TUNVALE_COM1 and the port chosen in the menu."),
                      QStringLiteral("DEVICE")});
    parser.addOption({VerboseOption, QStringLiteral("With --download: print every stage of the download.")});
    // This only describes the argument in the help text; ParseCommandLine checks the number of
    // files.
    parser.addPositionalArgument(QStringLiteral("FILE.RTN"), QStringLiteral("A tune to open in the window."),
                                 QStringLiteral("[FILE.RTN]"));
}

CommandLine ParseCommandLine(QCommandLineParser &parser, const QStringList &arguments,
                             const QList<QByteArray> &rawArguments)
{
    CommandLine line;
    auto bad = [&line](const QString &why) {
        line.action = CommandLine::BadUsage;
        line.error = why;
        return line;
    };
    if (!parser.parse(arguments))
        return bad(parser.errorText());
    // Checked before the port and files, so a request for help is answered even when those are
    // wrong.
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
        // If raw arguments are given but hold no --port value, the result is empty and is refused
        // below, rather than encoded from the text.
        line.port = rawArguments.isEmpty() ? QFile::encodeName(parser.value(PortOption)) : rawPortValue(rawArguments);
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
    // A download has returned by now, so what remains is for the window.
    if (line.verbose)
        return bad(QStringLiteral("--verbose goes with --download."));
    if (files.size() > 1)
        return bad(QStringLiteral("Only one tune file can be opened; \"%1\" is one too many.").arg(files.at(1)));
    // With no file named, value(0) gives an empty string and the window opens without a tune.
    line.tuneFile = files.value(0);
    return line;
}
