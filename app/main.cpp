#include "app/form1.h"
#include "app/options.h"
#include "app/portchoice.h"
#include "app/services.h"
#include "app/sessionend.h"
#include "cli/windowless.h"

#include <QApplication>
#include <QIcon>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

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

// While QApplication is made, Qt's platform messages wait here. When no
// platform plugin starts (-platform x, no display), Qt would print a page
// and abort(); instead one line says why, with the status of bad usage.
struct HeldMessage {
    QtMsgType type;
    const char *category; // Qt's categories are static
    QString text;
};
QtMessageHandler qtHandler = nullptr;
std::vector<HeldMessage> heldMessages;

void startMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const bool platform = context.category && QByteArray(context.category).startsWith("qt.qpa");
    if (type != QtFatalMsg) {
        if (platform)
            heldMessages.push_back({type, context.category, text});
        else
            qtHandler(type, context, text);
        return;
    }
    QString why = heldMessages.empty() ? text.section(QLatin1Char('\n'), 0, 0) : heldMessages.front().text.trimmed();
    const QString listed = QStringLiteral("Available platform plugins are: ");
    if (const qsizetype at = text.indexOf(listed); at >= 0)
        why += QStringLiteral("; available: ") + text.mid(at + listed.size()).trimmed();
    std::cerr << TunvaleSyntax.name << ": the window cannot start: " << why.toStdString() << std::endl;
    // Qt is part-made; nothing of it may run on the way out.
    std::_Exit(ExitUsage);
}

void holdStartMessages() { qtHandler = qInstallMessageHandler(startMessage); }

void releaseStartMessages()
{
    qInstallMessageHandler(qtHandler);
    for (const HeldMessage &message : heldMessages)
        qtHandler(message.type, QMessageLogContext(nullptr, 0, nullptr, message.category), message.text);
    heldMessages.clear();
}

int runWindow(int &argc, char *argv[], const CommandLine &options)
{
    // QApplication takes Qt's options out of argv; the parser has let them pass.
    holdStartMessages();
    QApplication app(argc, argv);
    releaseStartMessages();
    KeepTunesWhenEnded(&app);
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
    // Read before any application object exists: only the window needs a display.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLine options = ParseCommandLine(arguments, TunvaleSyntax);
    if (options.action == CommandLine::Window)
        return runWindow(argc, argv, options);

    // The port chosen in the menu is read through QSettings.
    QCoreApplication app(argc, argv);
    // A reader of the output that goes away must not end a frame half-sent.
    std::signal(SIGPIPE, SIG_IGN);
    const auto choosePort = [](const std::optional<std::string> &option) {
        return CurrentPort(option ? QByteArray::fromStdString(*option) : QByteArray()).device;
    };
    return RunCommandLine(options, TunvaleSyntax, TUNVALE_VERSION, choosePort, std::cout, std::cerr);
}
