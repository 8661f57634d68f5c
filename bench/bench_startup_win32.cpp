// The Windows window's start-up against a bare Win32 window, each in a fresh
// process, the two alternating in one run (under Wine: bench/run-wine.sh).
// A start is timed from CreateProcess until the program first waits for
// input (WaitForInputIdle), its window shown and painted by then; a start
// that shows no visible window of its own does not count as one. Target:
// the window within 1.3 x the bare one.
//
// Run with --bare, this program is the baseline: one top-level window of
// the window's size with a caption and a line of text, and the message loop.

#include "bench/measured.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr int Runs = 15;
constexpr double Target = 1.3;

LRESULT CALLBACK bareProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(window, &paint);
        RECT area;
        ::GetClientRect(window, &area);
        ::DrawTextW(dc, L"Tunvale", -1, &area, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        ::EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

int bareWindow(HINSTANCE instance)
{
    WNDCLASSW type{};
    type.lpfnWndProc = bareProc;
    type.hInstance = instance;
    type.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    type.lpszClassName = L"BareWindow";
    ::RegisterClassW(&type);
    HWND window = ::CreateWindowExW(0, type.lpszClassName, L"Tunvale", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                    CW_USEDEFAULT, 353, 432, nullptr, nullptr, instance, nullptr);
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::UpdateWindow(window);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}

double seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

struct Search {
    DWORD process;
    bool found;
};

BOOL CALLBACK visibleOf(HWND window, LPARAM lParam)
{
    auto *search = reinterpret_cast<Search *>(lParam);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == search->process && ::IsWindowVisible(window)) {
        search->found = true;
        return FALSE;
    }
    return TRUE;
}

// Milliseconds from the start of the command line until the program waits
// for input with a window shown; 0 when it never did within 20 s.
double startMs(std::wstring commandLine)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    LARGE_INTEGER start;
    ::QueryPerformanceCounter(&start);
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) {
        std::fprintf(stderr, "could not start %ls (error %lu)\n", commandLine.c_str(), ::GetLastError());
        std::exit(1);
    }
    // Under Wine the first wait for input may come before any window is
    // made: the start ends at the first wait with a window shown.
    bool shown = false;
    LARGE_INTEGER idle = start;
    for (int k = 0; k < 20000 && !shown; ++k) {
        if (::WaitForInputIdle(child.hProcess, 1) != 0 && k > 0)
            continue;
        Search search{child.dwProcessId, false};
        ::EnumWindows(visibleOf, reinterpret_cast<LPARAM>(&search));
        shown = search.found && ::WaitForInputIdle(child.hProcess, 0) == 0;
        ::QueryPerformanceCounter(&idle);
        if (!shown)
            ::Sleep(1);
    }
    ::TerminateProcess(child.hProcess, 0);
    ::WaitForSingleObject(child.hProcess, 10000);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    if (!shown)
        std::fprintf(stderr, "%ls: no window shown within 20 s\n", commandLine.c_str());
    return shown ? seconds(start, idle) * 1000.0 : 0;
}

std::wstring quoted(const std::wstring &path) { return L"\"" + path + L"\""; }
} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR arguments, int)
{
    if (std::wstring(arguments) == L"--bare")
        return bareWindow(instance);

    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring me(self, length);
    // The window's program lies beside this one.
    const std::wstring folder = me.substr(0, me.find_last_of(L"\\/") + 1);
    const std::wstring program = quoted(folder + TUNVALE_WINDOW_PROGRAM);
    const std::wstring bare = quoted(me) + L" --bare";

    std::vector<double> window, baseline;
    for (int run = -1; run < Runs; ++run) { // run -1 warms the disk and Wine's server
        const bool programFirst = run % 2 == 0;
        const double first = startMs(programFirst ? program : bare);
        const double second = startMs(programFirst ? bare : program);
        if (run < 0)
            continue;
        window.push_back(programFirst ? first : second);
        baseline.push_back(programFirst ? second : first);
    }
    const double w = MeasuredMedian(window, "the window's start");
    const double b = MeasuredMedian(baseline, "the bare window's start");
    std::printf("start-up until the window waits for input, median of %d fresh processes each:\n", Runs);
    std::printf("window %ls %.1f ms, bare Win32 window %.1f ms: ratio %.2f (target <= %.1f) %s\n",
                TUNVALE_WINDOW_PROGRAM, w, b, w / b, Target, w / b <= Target ? "ok" : "OVER TARGET");
    const auto [wMin, wMax] = std::minmax_element(window.begin(), window.end());
    const auto [bMin, bMax] = std::minmax_element(baseline.begin(), baseline.end());
    std::printf("range: window %.1f-%.1f ms, bare Win32 window %.1f-%.1f ms\n", *wMin, *wMax, *bMin, *bMax);
    std::fflush(stdout);
    return w / b <= Target ? 0 : 2;
}
