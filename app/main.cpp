#include "app/commandline.h"
#include "app/form1.h"
#include "app/portchoice.h"
#include "app/services.h"
#include "app/windowless.h"
#include "files/tunefile.h"
#include "core/tunetable.h"
#include "core/codes.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QTextStream>

#include <csignal>
#include <iostream>

namespace {
// What is raised while the window is made or after it is gone still gets a
// box, with no window to own it.
class NoWindowFeedback final : public Feedback {
public:
    Answer messageBox(std::string_view text, std::string_view caption, std::uint32_t flags) override
    {
        return AppMessageBox(nullptr, FromRoad(text), FromRoad(caption), flags);
    }
    void status(std::string_view) override {}
};

// Without a window a box is a line on stderr.
class ConsoleBoxes final : public Feedback {
public:
    Answer messageBox(std::string_view text, std::string_view, std::uint32_t) override
    {
        std::cerr << text << std::endl;
        return Answer::Ok;
    }
    void status(std::string_view) override {}
};

int runWindow(int &argc, char *argv[], const CommandLine &options)
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tunvale/tunvale.png")));
    // Ties the window to the installed desktop entry and its icon (Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tunvale.Tunvale"));

    NoWindowFeedback feedback;
    RunCommand(feedback, [&] {
        TForm1 form;
        form.show();
        StartWindow(form, options);
        QApplication::exec();
    });
    return 0;
}

// The download without a window: the file read as Open reads it, then the
// same road as the window's.
int runDownload(const CommandLine &options)
{
    ConsoleBoxes boxes;
    int status = ExitFailed;
    RunCommand(boxes, [&] {
        TuneTable table;
        table.assign(ReadTuneFile(FilePathOf(options.downloadFile)).lines);
        status = DownloadWithoutWindow(table.firstLines(FrameRows), CurrentPort(options.port).device,
                                       options.verbose, std::cout, std::cerr);
    });
    return status;
}
} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    QList<QByteArray> rawArguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
        rawArguments << QByteArray(argv[i]);
    }
    QCommandLineParser parser;
    AddTunvaleOptions(parser);
    // Read before any application object exists: only the window needs a display.
    const CommandLine options = ParseCommandLine(parser, arguments, rawArguments);
    if (options.action == CommandLine::Window)
        return runWindow(argc, argv, options);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tunvale"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TUNVALE_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);
    switch (options.action) {
    case CommandLine::Help:
        out << parser.helpText();
        return 0;
    case CommandLine::Version:
        out << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion() << Qt::endl;
        return 0;
    case CommandLine::BadUsage:
        err << "tunvale: " << options.error << Qt::endl << "Try 'tunvale --help'." << Qt::endl;
        return ExitUsage;
    default:
        // A reader of the output that goes away must not end a frame half-sent.
        std::signal(SIGPIPE, SIG_IGN);
        return runDownload(options);
    }
}
