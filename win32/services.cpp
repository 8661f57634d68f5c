/*
 * Gives the program its owner window, modal boxes, tooltips, COM start, registry settings and a
 * few system lookups. The owner window is a zero-size popup that holds the taskbar button; its
 * procedure passes activation, focus and closing on to a window it owns, and hides or shows those
 * windows with itself. CreateApplicationWindow sets the handle and title that the boxes use, so a
 * box shown earlier would have neither. ReportError and RunGuarded reach AppMessageBox through one
 * shared Feedback object. The COM state is a plain variable without a lock, meant for the GUI
 * thread.
 */
#include "win32/services.h"

#include "core/presentation.h"
#include "win32/portmenu.h"

#include <commctrl.h>
#include <objbase.h>
#include <iterator>
#include <vector>

namespace {
constexpr wchar_t ApplicationClass[] = L"TApplication";

HWND hApplication = nullptr;
std::wstring applicationTitle;

bool takesInput(HWND window) { return ::IsWindowVisible(window) && ::IsWindowEnabled(window); }

// The window of the program that should have the input in the owner's
// place: the one of its windows last active (a box over the main window),
// else the first that takes input.
HWND ownedInput(HWND owner)
{
    // GetLastActivePopup gives the owner itself back when no popup of its own was active, hence
    // the comparison.
    HWND last = ::GetLastActivePopup(owner);
    if (last != owner && takesInput(last))
        return last;
    struct Search {
        HWND owner;
        HWND found = nullptr;
    } search{owner};
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto &s = *reinterpret_cast<Search *>(data);
            if (::GetWindow(window, GW_OWNER) != s.owner || !takesInput(window))
                return TRUE;
            // Returning FALSE stops the enumeration at the first match; with no match `found`
            // stays null and the callers leave the input where it is.
            s.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The owner window takes no part of its own: a click on its taskbar button
// lands on the main window.
LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            if (HWND main = ownedInput(window))
                ::SetActiveWindow(main);
        }
        return 0;
    case WM_SETFOCUS:
        if (HWND popup = ownedInput(window))
            ::SetFocus(popup);
        return 0;
    case WM_SIZE:
        // Its taskbar button minimises and restores the program as one:
        // the main window and its boxes go and come back with it.
        if (wParam == SIZE_MINIMIZED) {
            ::ShowOwnedPopups(window, FALSE);
        } else {
            ::ShowOwnedPopups(window, TRUE);
            // While the owned windows were hidden, ownedInput could not find them, so an
            // activation that came before this message was not handed over. It is tried again now
            // that they are visible.
            if (::GetActiveWindow() == window) {
                if (HWND main = ownedInput(window))
                    ::SetActiveWindow(main);
            }
        }
        return 0;
    case WM_CLOSE:
        // The taskbar's Close closes the main window, which asks first.
        if (HWND popup = ownedInput(window))
            ::PostMessageW(popup, WM_CLOSE, 0, 0);
        // Not passing the message to DefWindowProcW keeps the owner window from being destroyed,
        // and the windows it owns with it.
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

struct DisabledWindows {
    DWORD thread = ::GetCurrentThreadId();
    std::vector<HWND> windows;
};

BOOL CALLBACK disableWindow(HWND window, LPARAM data)
{
    auto &disabled = *reinterpret_cast<DisabledWindows *>(data);
    // Only windows disabled here are recorded, so one that was already disabled stays so when
    // AppMessageBox enables the list again.
    if (::IsWindowVisible(window) && ::IsWindowEnabled(window)) {
        ::EnableWindow(window, FALSE);
        disabled.windows.push_back(window);
    }
    return TRUE;
}
} // namespace

namespace {
// The tooltip knows a tool by the pair of `hwnd` and `uId`, so SetToolTipText must be given the
// same window and tool as CreateToolTip. TTF_SUBCLASS lets the tooltip watch the tool's mouse
// messages itself, with no relaying by the window.
TOOLINFOW toolInfo(HWND window, HWND tool, std::wstring &text)
{
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = window;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    info.lpszText = text.data();
    return info;
}
} // namespace

HWND CreateToolTip(HWND owner, HWND window, HWND tool, std::wstring &text)
{
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(owner, GWLP_HINSTANCE));
    HWND tooltip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                     0, 0, 0, 0, owner, nullptr, instance, nullptr);
    if (tooltip) {
        TOOLINFOW info = toolInfo(window, tool, text);
        ::SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
    return tooltip;
}

void SetToolTipText(HWND tooltip, HWND window, HWND tool, std::wstring &text)
{
    TOOLINFOW info = toolInfo(window, tool, text);
    ::SendMessageW(tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

namespace {
// A failed start is remembered, so EnsureCom does not try again unless EndCom has reset the state.
enum class ComState { NotStarted, Started, Failed };
ComState com = ComState::NotStarted;
} // namespace

bool EnsureCom()
{
    // SUCCEEDED also accepts S_FALSE, COM already started on this thread, which needs its
    // CoUninitialize just the same.
    if (com == ComState::NotStarted)
        com = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) ? ComState::Started
                                                                                                   : ComState::Failed;
    return com == ComState::Started;
}

void EndCom()
{
    if (com == ComState::Started)
        ::CoUninitialize();
    com = ComState::NotStarted;
}

std::wstring ExecutablePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        // A path that does not fit returns the full buffer size, so only a smaller length means a
        // whole path. The buffer grows from 260 to 520 characters and on; a failure returns 0 and
        // gives an empty path.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string EnvironmentVariable(const std::string &name)
{
    const std::wstring wide = WideFromUtf8(name);
    // This call counts the ending zero, the one that reads the value does not: for COM3 they
    // return 5 and 4, and the resize drops the zero. A variable set to nothing gives the same
    // empty result as one not set.
    const DWORD size = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    value.resize(::GetEnvironmentVariableW(wide.c_str(), value.data(), size));
    return Utf8FromWide(value);
}

HWND CreateApplicationWindow(HINSTANCE instance, const std::wstring &title)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ApplicationProc;
    wc.hInstance = instance;
    wc.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.lpszClassName = ApplicationClass;
    ::RegisterClassExW(&wc);
    applicationTitle = title;
    // A popup with a caption: its taskbar button shows the title. Zero size
    // in the middle of the screen, so it is never seen.
    const int x = ::GetSystemMetrics(SM_CXSCREEN) / 2;
    const int y = ::GetSystemMetrics(SM_CYSCREEN) / 2;
    hApplication = ::CreateWindowExW(0, ApplicationClass, title.c_str(),
                                     WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_MINIMIZEBOX, x, y, 0, 0,
                                     nullptr, nullptr, instance, nullptr);
    return hApplication;
}

HWND ApplicationWindow() { return hApplication; }
const std::wstring &ApplicationTitleText() { return applicationTitle; }

void ShowApplicationWindow(bool shown)
{
    // Shown without activation, so the window that has the input keeps it.
    if (hApplication)
        ::ShowWindow(hApplication, shown ? SW_SHOWNOACTIVATE : SW_HIDE);
}

namespace {
// Whether to save, in Windows' words: Save (the default), Don't Save and
// Cancel, as IDYES, IDNO and IDCANCEL. A plain Yes/No/Cancel box where the
// task dialog cannot be shown.
int saveQuestion(const std::wstring &text, const std::wstring &caption)
{
    // The buttons carry the ids of a Yes/No/Cancel box, so callers read the answer alike from
    // either dialog.
    const TASKDIALOG_BUTTON buttons[] = {{IDYES, L"&Save"}, {IDNO, L"Do&n't Save"}};
    TASKDIALOGCONFIG dialog{};
    dialog.cbSize = sizeof dialog;
    dialog.hwndParent = hApplication;
    dialog.dwFlags = TDF_POSITION_RELATIVE_TO_WINDOW;
    dialog.dwCommonButtons = TDCBF_CANCEL_BUTTON;
    dialog.pszWindowTitle = caption.c_str();
    dialog.pszMainInstruction = text.c_str();
    dialog.cButtons = UINT(std::size(buttons));
    dialog.pButtons = buttons;
    dialog.nDefaultButton = IDYES;
    int pressed = 0;
    if (SUCCEEDED(::TaskDialogIndirect(&dialog, &pressed, nullptr, nullptr)))
        return pressed;
    return ::MessageBoxW(hApplication, text.c_str(), caption.c_str(), MB_YESNOCANCEL);
}
} // namespace

int AppMessageBox(const std::wstring &text, const std::wstring &caption, UINT flags)
{
    const HWND active = ::GetActiveWindow();
    const HWND focus = ::GetFocus();
    // MessageBoxW disables only its owner, so the thread's other top-level windows are disabled by
    // hand, before the box exists and could be caught among them.
    DisabledWindows disabled;
    ::EnumThreadWindows(disabled.thread, disableWindow, reinterpret_cast<LPARAM>(&disabled));
    // For a Yes/No/Cancel question only the button type counts; an icon or default button in
    // `flags` is not passed on.
    const int answer = (flags & MB_TYPEMASK) == MB_YESNOCANCEL ? saveQuestion(text, caption)
                                                               : ::MessageBoxW(hApplication, text.c_str(), caption.c_str(), flags);
    // Windows are enabled first, since a disabled window cannot take the focus. The box runs a
    // message loop in which a window may be destroyed, so both handles are checked before use.
    for (HWND window : disabled.windows)
        ::EnableWindow(window, TRUE);
    if (active && ::IsWindow(active))
        ::SetActiveWindow(active);
    if (focus && ::IsWindow(focus))
        ::SetFocus(focus);
    return answer;
}

namespace {
class BoxesOnly final : public Feedback {
public:
    Answer messageBox(std::string_view text, std::string_view caption, std::uint32_t flags) override
    {
        return Answer(AppMessageBox(WideFromUtf8(text), WideFromUtf8(caption), flags));
    }
    void status(std::string_view) override {}
};
constexpr wchar_t RecentTunesValue[] = L"RecentTunes";
constexpr wchar_t SoundsColumnValue[] = L"SoundsColumn";
} // namespace

Feedback &ApplicationBoxes()
{
    static BoxesOnly boxes;
    return boxes;
}

void ReportError(const TuneError &error)
{
    const BoxToShow box = ErrorBox(error, Utf8FromWide(applicationTitle));
    ApplicationBoxes().messageBox(box.text, box.caption, box.flags);
}

bool RunGuarded(const std::function<void()> &command)
{
    return RunShown(ApplicationBoxes(), Utf8FromWide(applicationTitle), command);
}

std::vector<std::string> SavedRecentTunes()
{
    std::vector<std::string> paths;
    DWORD size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, PortSettingsKey, RecentTunesValue, RRF_RT_REG_MULTI_SZ, nullptr, nullptr,
                       &size) != ERROR_SUCCESS)
        return paths;
    // One zero character beyond the data, so the search below finds an end even for a last name
    // stored without one.
    std::wstring kept(size / sizeof(wchar_t) + 1, L'\0');
    size = DWORD(kept.size() * sizeof(wchar_t));
    if (::RegGetValueW(HKEY_CURRENT_USER, PortSettingsKey, RecentTunesValue, RRF_RT_REG_MULTI_SZ, nullptr, kept.data(),
                       &size) != ERROR_SUCCESS)
        return paths;
    // Zero-ended names, an empty one after the last.
    for (size_t at = 0; at < kept.size() && kept[at];) {
        // For the characters a, zero, b, zero, zero the names start at 0 and 2, and the zero at 4
        // ends the loop.
        const size_t end = kept.find(L'\0', at);
        paths.push_back(Utf8FromWide(std::wstring_view(kept).substr(at, end - at)));
        at = end + 1;
    }
    return paths;
}

void KeepRecentTunes(const std::vector<std::string> &paths)
{
    // Each path gets its zero and the list one more. An empty path would read back as the end of
    // the list and hide those after it; an empty list is written as a single zero.
    std::wstring kept;
    for (const std::string &path : paths)
        kept += WideFromUtf8(path) + L'\0';
    kept += L'\0';
    // A list that cannot be kept costs the user nothing now: no box for it.
    ::RegSetKeyValueW(HKEY_CURRENT_USER, PortSettingsKey, RecentTunesValue, REG_MULTI_SZ, kept.data(),
                      DWORD(kept.size() * sizeof(wchar_t)));
}

bool SoundsColumnShown()
{
    // Preset to 1 because a read that finds no value leaves it alone, which shows the column until
    // a choice is kept.
    DWORD shown = 1;
    DWORD size = sizeof shown;
    ::RegGetValueW(HKEY_CURRENT_USER, PortSettingsKey, SoundsColumnValue, RRF_RT_REG_DWORD, nullptr, &shown, &size);
    return shown != 0;
}

void KeepSoundsColumnShown(bool shown)
{
    const DWORD value = shown ? 1 : 0;
    ::RegSetKeyValueW(HKEY_CURRENT_USER, PortSettingsKey, SoundsColumnValue, REG_DWORD, &value, sizeof value);
}
