#include "app/commandline.h"
#include "app/form1.h"
#include "app/services.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {
// What is raised while the window is made or after it is gone still gets a
// box, with no window to own it.
class NoWindowFeedback final : public Feedback {
public:
    int messageBox(const QString &text, const QString &caption, quint32 flags) override
    {
        return AppMessageBox(nullptr, text, caption, flags);
    }
    void status(const QString &) override {}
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
} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    AddTunvaleOptions(parser);
    // Read before any application object exists: only the window needs a display.
    const CommandLine options = ParseCommandLine(parser, arguments);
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
        return DownloadFromCommandLine(options, out, err);
    }
}
