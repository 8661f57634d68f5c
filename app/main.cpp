#include "app/form1.h"
#include "app/portchoice.h"
#include "app/services.h"
#include "cli/commandline.h"
#include "cli/windowless.h"

#include <QApplication>
#include <QIcon>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

namespace {
// Qt's own options for the window, as every Qt program takes them
// (QGuiApplication, QApplication and the X11 platform): the parser lets them
// pass, and QApplication takes them from argv. Qt offers no list of them
// to a program of its own, so --help-all's list is kept here.
constexpr ToolkitOption QtOptions[] = {
    {"platform", "name[:options]", "The platform plugin: xcb, wayland, offscreen, ..."},
    {"platformpluginpath", "path", "Where to look for platform plugins."},
    {"platformtheme", "theme", "The platform theme."},
    {"plugin", "plugin", "An additional plugin to load (an input device's, say)."},
    {"qwindowgeometry", "geometry", "The main window's geometry, as X11's -geometry."},
    {"qwindowicon", "icon", "The default window icon."},
    {"qwindowtitle", "title", "The title of the first window."},
    {"reverse", "", "Lays the window out right to left."},
    {"session", "session", "The session to restore."},
    {"style", "style", "The widget style: Fusion, Windows, ...", true},
    {"stylesheet", "file", "A style sheet file for the window.", true},
    {"widgetcount", "", "Prints at the end how many widgets were left undestroyed."},
    {"display", "display", "X11: the display to connect to (hostname:screen_number)."},
    {"geometry", "geometry", "X11: the main window's geometry."},
    {"title", "title", "X11: the title of the first window."},
    {"icon", "icon", "X11: the default window icon."},
    {"name", "name", "X11: the application's resource name."},
    {"visual", "id", "X11: the visual to use."},
    {"nograb", "", "X11: never grab the mouse or the keyboard."},
    {"dograb", "", "X11: grab even when running under a debugger."},
    {"sync", "", "X11: synchronous X calls, for debugging."},
};

constexpr ProgramSyntax Syntax{
    .name = "tunvale",
    .window = true,
    .portHelp = {},
    .toolkitOptions = QtOptions,
};

// What is raised while the window is made or after it is gone still gets a
// box, with no window to own it.
class NoWindowFeedback final : public Feedback {
public:
    int messageBox(std::string_view text, std::string_view caption, std::uint32_t flags) override
    {
        return AppMessageBox(nullptr, FromRoad(text), FromRoad(caption), flags);
    }
    void status(std::string_view) override {}
};

int runWindow(int &argc, char *argv[], const CommandLine &options)
{
    // QApplication takes Qt's options out of argv; the parser has let them pass.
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
    // Read before any application object exists: only the window needs a display.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLine options = ParseCommandLine(arguments, Syntax);
    if (options.action == CommandLine::Window)
        return runWindow(argc, argv, options);

    // The port chosen in the menu is read through QSettings.
    QCoreApplication app(argc, argv);
    // A reader of the output that goes away must not end a frame half-sent.
    std::signal(SIGPIPE, SIG_IGN);
    const auto choosePort = [](const std::optional<std::string> &option) {
        return CurrentPort(option ? QByteArray::fromStdString(*option) : QByteArray()).device.toStdString();
    };
    return RunCommandLine(options, Syntax, TUNVALE_VERSION, choosePort, std::cout, std::cerr);
}
