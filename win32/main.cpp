// Tunvale.exe: the window on Windows. The entry makes the application's
// hidden owner window and Form1, opens a tune named on the command line, and
// runs the message loop.

// The command line's parser and the core come before anything of Windows.
#include "cli/commandline.h"
#include "cli/windowless.h"
#include "core/portchoice.h"
#include "core/title.h"

#include "win32/form1.h"
#include "win32/portmenu.h"
#include "win32/resource.h"
#include "win32/services.h"

#include <commctrl.h>
#include <exception>
#include <shellapi.h>
#include <sstream>
#include <vector>

namespace {
// "tunvale [FILE.RTN] [--port COMn]": a double-clicked tune file comes as
// the one argument. The window's program takes the same command line on
// Windows as on Linux, read by the same parser; Windows' window toolkit has
// no options of its own.
constexpr ProgramSyntax WindowSyntax{.name = "tunvale", .window = true, .portHelp = {}, .toolkitOptions = {}};

std::vector<std::string> commandLineArguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR *given = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    for (int i = 1; given && i < count; ++i)
        arguments.push_back(Utf8FromWide(given[i]));
    if (given)
        ::LocalFree(given);
    return arguments;
}

// --help, --version, --download and bad usage: what a console would have
// printed is shown in a box, as the program has no console.
int runWithoutWindow(const CommandLine &line)
{
    std::ostringstream out;
    std::ostringstream err;
    const PortChooser choose = [](const std::optional<std::string> &option) {
        return PortInUseNow(option.value_or(std::string()), SavedPort()).device;
    };
    const int code = RunCommandLine(line, WindowSyntax, TUNVALE_VERSION, choose, out, err);
    const std::string text = out.str() + err.str();
    AppMessageBox(WideFromUtf8(text), ApplicationTitleText(), code == ExitSent ? MB_OK : MB_OK | MB_ICONERROR);
    return code;
}

int run(HINSTANCE instance, int show)
{
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                        ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
    ::InitCommonControlsEx(&controls);
    // Held until the process ends: the uninstaller and the installer look
    // for it and wait while Tunvale runs, as its files cannot go then.
    ::CreateMutexW(nullptr, FALSE, TUNVALE_RUNNING_MUTEX);
    CreateApplicationWindow(instance, WideFromUtf8(ApplicationTitleFrom(Utf8FromWide(ExecutablePath()))));
    const CommandLine line = ParseCommandLine(commandLineArguments(), WindowSyntax);
    if (line.action != CommandLine::Window)
        return runWithoutWindow(line);
    HWND form = CreateForm1(instance, {line.port.value_or(std::string()), WideFromUtf8(line.tuneFile)});
    if (!form)
        throw TuneException(RefusedError("The main window could not be created"));
    // Started minimised, the application's window is minimised, not the
    // main window: its taskbar button then brings both back.
    const bool minimised = show == SW_MINIMIZE || show == SW_SHOWMINIMIZED || show == SW_SHOWMINNOACTIVE;
    ::ShowWindow(form, minimised ? SW_SHOWNOACTIVATE : show);
    ShowApplicationWindow(true);
    if (minimised)
        ::ShowWindow(ApplicationWindow(), SW_SHOWMINNOACTIVE);
    HACCEL keys = ::LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_ACCELERATORS));

    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (Form1 && (::TranslateAcceleratorW(Form1, keys, &message) || ::IsDialogMessageW(Form1, &message)))
            continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return int(message.wParam);
}
} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    int code = 0;
    RunGuarded([&] { code = run(instance, show); });
    EndCom();
    // The window's program ends with 0, as designed; --download and bad
    // usage give the command line's statuses.
    return code;
}
