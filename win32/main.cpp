// tunvale.exe: the window on Windows. The entry makes the application's
// hidden owner window and Form1, opens a tune named on the command line, and
// runs the message loop.

#include "win32/form1.h"
#include "win32/resource.h"
#include "win32/services.h"
#include "win32/tunecore.h"

#include <commctrl.h>
#include <exception>
#include <objbase.h>
#include <shellapi.h>

namespace {
// "tunvale [--port COMn] [FILE.RTN]": a double-clicked tune file comes as
// the one argument.
StartOptions parseCommandLine()
{
    StartOptions options;
    int count = 0;
    LPWSTR *arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!arguments)
        return options;
    for (int i = 1; i < count; ++i) {
        const std::wstring argument = arguments[i];
        if (argument == L"--port" && i + 1 < count)
            options.port = Utf8FromWide(arguments[++i]);
        else if (argument.starts_with(L"--port="))
            options.port = Utf8FromWide(argument.substr(7));
        else if (options.tuneFile.empty())
            options.tuneFile = argument;
    }
    ::LocalFree(arguments);
    return options;
}

int run(HINSTANCE instance, int show)
{
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                        ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
    ::InitCommonControlsEx(&controls);
    CreateApplicationWindow(instance, WideFromUtf8(tunecore::ApplicationTitle(Utf8FromWide(ExecutablePath()))));
    HWND form = CreateForm1(instance, parseCommandLine());
    if (!form)
        throw std::runtime_error("The main window could not be created");
    ::ShowWindow(form, show);
    ShowApplicationWindow(true);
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
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    try {
        run(instance, show);
    } catch (const std::exception &e) {
        ReportException(e.what());
    } catch (...) {
        ReportException("");
    }
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return 0;
}
