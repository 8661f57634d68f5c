// Drives Tunvale.exe from outside, as a user would, through the window's own
// messages (Wine's accessibility interfaces do not answer): it finds the
// window, types into the current cell's edit box, clicks buttons, reads the
// status line, the cells and the message boxes, and answers them. Each
// scenario starts its own Tunvale.exe and prints "ok: ..." or "FAIL: ...",
// then "win32_window: N passed, M failed".
//
//   win32_window EXE download FILE.RTN   opens FILE from the command line,
//                                        downloads it, ends on "Data Sent."
//   win32_window EXE refused FILE.RTN    the start table, then a refused
//                                        note typed into FILE's row 1
//   win32_window EXE new                 New asks first, No keeps the tune
//   win32_window EXE files IN OUT        Open IN, Save OUT, in the dialogs
//   win32_window EXE cut IN OUT          IN, with a zero byte in line 2, says
//                                        so when opened and before a Save
//   win32_window EXE undo                typing undone and redone, also
//                                        through the Edit menu's access keys
//   win32_window EXE keys                Esc, an emptied row, Ctrl+Delete,
//                                        Ctrl+Z and Ctrl+Y, Close's question
//   win32_window EXE layout [DPI]        the designed sizes and texts, row 1's
//                                        note in sight, the minimum size,
//                                        minimise and the taskbar button
//   win32_window EXE show FILE SECONDS   left open for a screenshot
//   win32_window EXE title MISSING TITLE the file error's box, captioned TITLE
//   win32_window EXE port FILE PORT      Other device… opens on the port in
//                                        use and chooses PORT; the failure
//                                        to reach it can be read whole
//   win32_window SETUP setup-cancel QUESTION [ARGUMENTS]
//                                        the installer's (or uninstaller's)
//                                        Cancel asks QUESTION first
//   win32_window EXE uninstall-running UNINSTALLER FOLDER
//                                        the uninstaller refuses while EXE runs,
//                                        and goes on once it has ended
//   win32_window EXE habits FILE         the title, Save, Insert Row, the
//                                        port field, the question; FILE changes
//   win32_window EXE endsession          a critical end of the session with
//                                        a changed tune (105): no question,
//                                        the tune kept
//   win32_window EXE kept                the start after it offers the kept
//                                        tune; a start after that does not
//   win32_window EXE sounds FILE RTTTL   the Sounds column and View ▸ Sounds
//                                        column, the playing time after an
//                                        edit, Import of RTTTL, Paste RTTTL,
//                                        RTTTL and FILE dropped on the window
//   win32_window EXE play FILE WAV       Play to its end, Export WAV to WAV,
//                                        Stop, F5 again, a change that stops it
//   win32_window EXE nosound FILE        Play without a sound output

#include "text/wide_win32.h"
#include "win32/resource.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

namespace {
// check() is the one place that changes these two counters. wmain prints both and returns 1 when
// failed is not zero, so a scenario that returns early after a failed check still fails the run.
int passed = 0;
int failed = 0;
// An upper limit, not a delay: the waits that use it return as soon as what they wait for has
// happened.
constexpr DWORD WaitMs = 15000;

// Returns its argument so that a scenario can stop where the later steps would have nothing to
// work on. std::endl flushes each line, so the results so far are out even when a later step hangs
// or the run is killed.
bool check(bool ok, const std::string &what)
{
    if (ok) {
        ++passed;
        std::cout << "ok: " << what << std::endl;
    } else {
        ++failed;
        std::cout << "FAIL: " << what << std::endl;
    }
    return ok;
}

// Tests the condition first, so it is evaluated at least once, then every 50 ms until it holds or
// ms have passed. Many callers assign a captured variable inside the condition; after a timeout
// that variable still holds the last value seen, which their failure text then shows.
bool waitFor(const std::function<bool()> &done, DWORD ms = WaitMs)
{
    const DWORD start = ::GetTickCount();
    while (!done()) {
        // The unsigned difference stays right when the tick count wraps: a start of 0xFFFFFFF0 and
        // a present count of 0x10 give 32 ms.
        if (::GetTickCount() - start > ms)
            return false;
        ::Sleep(50);
    }
    return true;
}

// Memory in the window's process, for the common controls' messages whose
// pointers the system does not carry across.
class RemoteBuffer {
public:
    // The process handle is borrowed: it must stay open until this buffer is destroyed, as the
    // destructor frees the memory through it.
    RemoteBuffer(HANDLE process, size_t size) : m_process(process), m_size(size)
    {
        // Null when the allocation fails; the destructor then has nothing to free.
        m_address = ::VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~RemoteBuffer()
    {
        if (m_address)
            ::VirtualFreeEx(m_process, m_address, 0, MEM_RELEASE);
    }
    // Valid only in the other process. Here it may be passed in messages or to write() and read(),
    // but never dereferenced.
    void *address() const { return m_address; }
    // The offset is in bytes from the start of the block, and offset plus size must stay within
    // the size given to the constructor.
    bool write(const void *data, size_t size, size_t offset = 0)
    {
        return ::WriteProcessMemory(m_process, static_cast<char *>(m_address) + offset, data, size, nullptr);
    }
    bool read(void *data, size_t size, size_t offset = 0) const
    {
        return ::ReadProcessMemory(m_process, static_cast<char *>(m_address) + offset, data, size, nullptr);
    }

private:
    HANDLE m_process;
    size_t m_size;
    void *m_address = nullptr;
};

// Sends WM_GETTEXT because GetWindowText does not fetch the text of a control in another process,
// while the system does carry this message's buffer across. At most 1023 characters come back; if
// the window does not answer within 5 seconds, the zeroed buffer gives an empty string.
std::wstring windowText(HWND window)
{
    wchar_t text[1024] = {};
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 5000, &result);
    return text;
}

std::wstring className(HWND window)
{
    wchar_t name[256] = {};
    ::GetClassNameW(window, name, 256);
    return name;
}

class Window {
public:
    // The window's program, or another whose main window is of class `main`.
    explicit Window(const std::wstring &exe, const std::wstring &arguments = L"", const std::wstring &main = L"TForm1")
    {
        std::wstring commandLine = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &m_process))
            return;
        ::WaitForInputIdle(m_process.hProcess, WaitMs);
        waitFor([&] { return (form = findTopLevel(main, L"")) != nullptr && ::IsWindowVisible(form); });
        if (!form || main != L"TForm1")
            return;
        HWND panel = ::GetDlgItem(form, IDC_PANEL);
        for (int id = IDC_BUTTON1; id <= IDC_BUTTON5; ++id)
            buttons.push_back(::GetDlgItem(panel, id));
        status = ::GetDlgItem(form, IDC_STATUSBAR);
        HWND grid = ::GetDlgItem(form, IDC_GRID);
        list = ::FindWindowExW(grid, nullptr, WC_LISTVIEWW, nullptr);
        edit = ::GetDlgItem(list, IDC_CELLEDIT);
    }
    ~Window()
    {
        if (!m_process.hProcess)
            return;
        if (::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(m_process.hProcess, 1);
            ::WaitForSingleObject(m_process.hProcess, WaitMs);
        }
        ::CloseHandle(m_process.hThread);
        ::CloseHandle(m_process.hProcess);
    }
    bool started() const { return form && list && edit && status && buttons.size() == 5; }

    // A visible top-level window of this process by class and, if given, caption.
    HWND findTopLevel(const std::wstring &cls, const std::wstring &caption, HWND other = nullptr) const
    {
        struct Search {
            DWORD pid;
            std::wstring cls, caption;
            HWND other;
            HWND found = nullptr;
        } search{m_process.dwProcessId, cls, caption, other};
        ::EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto &s = *reinterpret_cast<Search *>(data);
                DWORD pid = 0;
                ::GetWindowThreadProcessId(window, &pid);
                if (pid != s.pid || window == s.other || !::IsWindowVisible(window) || className(window) != s.cls)
                    return TRUE;
                if (!s.caption.empty() && windowText(window) != s.caption)
                    return TRUE;
                s.found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // A message box or dialog, once it shows; never `other`.
    HWND waitDialog(const std::wstring &caption = L"", HWND other = nullptr) const
    {
        HWND dialog = nullptr;
        waitFor([&] { return (dialog = findTopLevel(L"#32770", caption, other)) != nullptr; });
        return dialog;
    }
    bool noDialog(DWORD ms = 700) const
    {
        ::Sleep(ms);
        return findTopLevel(L"#32770", L"") == nullptr;
    }

    // The longest static text of a box: its message.
    static std::wstring boxText(HWND box)
    {
        std::wstring text;
        for (HWND child = ::FindWindowExW(box, nullptr, L"Static", nullptr); child;
             child = ::FindWindowExW(box, child, L"Static", nullptr)) {
            // A message box's icon is a Static control as well, with little or no text, which is
            // why the longest text is taken rather than the first.
            const std::wstring t = windowText(child);
            if (t.size() > text.size())
                text = t;
        }
        return text;
    }

    // Posted, not sent, so this program does not wait inside the click's handling. Callers that go
    // on to look for another box first wait until this one is gone.
    static void answer(HWND box, int button) { ::PostMessageW(::GetDlgItem(box, button), BM_CLICK, 0, 0); }

    // Maps an id to its place in buttons: IDC_BUTTON3 gives index 2. It needs started() to be
    // true. The click is posted because its handler may open a modal box, and a sent message would
    // not return until that box was answered.
    void click(int id) const { ::PostMessageW(buttons[size_t(id - IDC_BUTTON1)], BM_CLICK, 0, 0); }
    // Posts the command a menu choice would produce, without opening the menu; like click(), it
    // does not wait for the result.
    void menu(int id) const { ::PostMessageW(form, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

    // Waits until the window has handled everything sent before.
    void settle() const
    {
        // WM_NULL does nothing, but it is answered only when the window's thread next takes
        // messages. A sent message can overtake posted ones, so the pause gives posted keys and
        // clicks time to be taken, and the second WM_NULL waits for a handler still busy. An open
        // message box also takes messages, so this returns while one is up.
        DWORD_PTR result = 0;
        ::SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, WaitMs, &result);
        ::Sleep(100);
        ::SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, WaitMs, &result);
    }

    // The status line's text, or with part 1 the port field at its right.
    std::wstring statusText(WPARAM part = 0) const
    {
        RemoteBuffer buffer(m_process.hProcess, 2048);
        DWORD_PTR length = 0;
        ::SendMessageTimeoutW(status, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(buffer.address()), SMTO_NORMAL, 5000,
                              &length);
        wchar_t text[1024] = {};
        buffer.read(text, sizeof text - sizeof(wchar_t));
        return text;
    }

    // Row and column count from 0, with column 0 the note and column 1 the duration: cell(2, 0) is
    // row 3's note.
    std::wstring cell(int row, int column) const
    {
        // The item structure lies at the start of the block and its text right behind it. The
        // structure is copied as this program lays it out, so both programs must have the same
        // pointer size.
        RemoteBuffer buffer(m_process.hProcess, sizeof(LVITEMW) + 1024);
        LVITEMW item{};
        // The list's subitem 0 is passed over, so the note is subitem 1 and the duration subitem
        // 2.
        item.iSubItem = column + 1;
        item.cchTextMax = 500;
        // An address in the other process, since the list view there is what follows it.
        item.pszText = reinterpret_cast<wchar_t *>(static_cast<char *>(buffer.address()) + sizeof(LVITEMW));
        buffer.write(&item, sizeof item);
        DWORD_PTR result = 0;
        ::SendMessageTimeoutW(list, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(buffer.address()),
                              SMTO_NORMAL, 5000, &result);
        wchar_t text[512] = {};
        // The 500 characters allowed above are 1000 bytes. The local buffer has 1024, so a zero
        // always follows the text.
        buffer.read(text, 1000, sizeof(LVITEMW));
        return text;
    }

    // This message carries no pointer, so it needs no RemoteBuffer.
    int rows() const { return int(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

    // Drops one file on the window as the shell does: a DROPFILES block in
    // the window's own memory (left there: the drop's end cannot free it).
    void dropFile(const std::wstring &path) const
    {
        std::vector<char> block(sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t), 0);
        auto *files = reinterpret_cast<DROPFILES *>(block.data());
        files->pFiles = sizeof(DROPFILES);
        files->fWide = TRUE;
        std::memcpy(block.data() + sizeof(DROPFILES), path.c_str(), path.size() * sizeof(wchar_t));
        void *remote = ::VirtualAllocEx(m_process.hProcess, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (remote && ::WriteProcessMemory(m_process.hProcess, remote, block.data(), block.size(), nullptr))
            ::PostMessageW(form, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
    }
    int columnWidth(int column) const { return int(::SendMessageW(list, LVM_GETCOLUMNWIDTH, WPARAM(column + 1), 0)); }

    // The text a tooltip of this process holds for the control `tool`
    // (registered by its handle in `window`), empty when none does.
    std::wstring toolTip(HWND window, HWND tool) const
    {
        std::vector<HWND> tips;
        for (HWND tip = nullptr; (tip = ::FindWindowExW(nullptr, tip, TOOLTIPS_CLASSW, nullptr)) != nullptr;) {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(tip, &pid);
            if (pid == m_process.dwProcessId)
                tips.push_back(tip);
        }
        constexpr size_t Chars = 2048;
        for (HWND tip : tips) {
            RemoteBuffer buffer(m_process.hProcess, sizeof(TOOLINFOW) + Chars * sizeof(wchar_t));
            TOOLINFOW info{};
            info.cbSize = sizeof info;
            info.hwnd = window;
            info.uId = reinterpret_cast<UINT_PTR>(tool);
            info.lpszText = reinterpret_cast<wchar_t *>(static_cast<char *>(buffer.address()) + sizeof(TOOLINFOW));
            const wchar_t none = 0;
            buffer.write(&info, sizeof info);
            buffer.write(&none, sizeof none, sizeof(TOOLINFOW));
            DWORD_PTR result = 0;
            ::SendMessageTimeoutW(tip, TTM_GETTEXTW, Chars, reinterpret_cast<LPARAM>(buffer.address()), SMTO_NORMAL,
                                  5000, &result);
            std::wstring text(Chars, L'\0');
            buffer.read(text.data(), (Chars - 1) * sizeof(wchar_t), sizeof(TOOLINFOW));
            text.resize(wcsnlen(text.c_str(), Chars));
            if (!text.empty())
                return text;
        }
        return {};
    }

    std::wstring editText() const { return windowText(edit); }

    // Replaces the current cell's text by typing, one character at a time.
    void type(const std::wstring &text) const
    {
        DWORD_PTR result = 0;
        ::SendMessageTimeoutW(edit, EM_SETSEL, 0, -1, SMTO_NORMAL, 5000, &result);
        ::SendMessageTimeoutW(edit, WM_CHAR, L'\b', 0, SMTO_NORMAL, 5000, &result);
        for (wchar_t c : text)
            ::PostMessageW(edit, WM_CHAR, c, 1);
        settle();
    }
    // Alt and a menu's access key, then an item's: the menu bar from the keyboard.
    void menuKeys(wchar_t menuKey, wchar_t itemKey) const
    {
        ::PostMessageW(form, WM_SYSCHAR, menuKey, 1 | (1 << 29));
        // The item's key once the menu has opened.
        waitFor([&] { return findTopLevel(L"#32768", L"") != nullptr; }, 5000);
        ::PostMessageW(form, WM_CHAR, itemKey, 1);
        settle();
        // A key that chose nothing leaves the menu open: Esc twice closes it.
        for (int i = 0; i < 2 && findTopLevel(L"#32768", L""); ++i) {
            ::PostMessageW(form, WM_KEYDOWN, VK_ESCAPE, 1);
            settle();
        }
    }
    void key(UINT vk) const
    {
        ::PostMessageW(edit, WM_KEYDOWN, vk, 1);
        settle();
    }
    // A key with Ctrl held: the window's thread shares this one's key state
    // for the while.
    void ctrlKey(UINT vk) const
    {
        const DWORD self = ::GetCurrentThreadId();
        const DWORD target = ::GetWindowThreadProcessId(form, nullptr);
        ::AttachThreadInput(self, target, TRUE);
        BYTE keys[256] = {};
        ::GetKeyboardState(keys);
        keys[VK_CONTROL] = 0x80;
        keys[VK_LCONTROL] = 0x80;
        ::SetKeyboardState(keys);
        ::PostMessageW(edit, WM_KEYDOWN, vk, 1);
        settle();
        keys[VK_CONTROL] = 0;
        keys[VK_LCONTROL] = 0;
        ::SetKeyboardState(keys);
        ::AttachThreadInput(self, target, FALSE);
    }

    // Also used with a short limit to show that the program is still running.
    bool ended(DWORD ms = WaitMs) const { return ::WaitForSingleObject(m_process.hProcess, ms) == WAIT_OBJECT_0; }
    // Meaningful only once ended() has returned true; before that the system reports STILL_ACTIVE.
    DWORD exitCode() const
    {
        DWORD code = 0;
        ::GetExitCodeProcess(m_process.hProcess, &code);
        return code;
    }

    // These handles are set once by the constructor and belong to the other process, so nothing
    // here destroys them.
    HWND form = nullptr;
    HWND status = nullptr;
    HWND list = nullptr;
    HWND edit = nullptr;
    std::vector<HWND> buttons;

private:
    // Zeroed so that the destructor can tell by the null process handle that the program was never
    // started.
    PROCESS_INFORMATION m_process{};
};

std::wstring fileNameOf(const std::wstring &path) { return path.substr(path.find_last_of(L"\\/") + 1); }

std::string quoted(const std::wstring &text)
{
    std::string shown(1, '"');
    shown.append(Utf8FromWide(text));
    shown.push_back('"');
    return shown;
}

// Returns false only when no box came. A wrong text is a failed check, but the box is answered all
// the same, so the program is not left waiting and the scenario can go on.
bool expectBox(Window &w, const std::wstring &caption, const std::wstring &text, int answerWith, const std::string &what)
{
    HWND box = w.waitDialog(caption);
    if (!check(box != nullptr, what + ": a box captioned " + quoted(caption)))
        return false;
    const std::wstring shown = Window::boxText(box);
    check(shown == text, what + ": the box says " + quoted(shown));
    Window::answer(box, answerWith);
    // Without this wait, the next waitDialog() could find the same box again while it is closing.
    waitFor([&] { return !::IsWindow(box); });
    return true;
}

bool closeClean(Window &w, const std::string &what)
{
    // The exit code is read only after the program has ended. If Close does ask something, nobody
    // answers, ended() times out and the check fails.
    w.click(IDC_BUTTON4);
    return check(w.ended() && w.exitCode() == 0, what + ": Close ends the program with 0, asking nothing");
}

void scenarioDownload(const std::wstring &exe, const std::wstring &file)
{
    Window w(exe, L"\"" + file + L"\"");
    if (!check(w.started(), "the window starts with a tune named on the command line"))
        return;
    w.click(IDC_BUTTON1);
    std::wstring status;
    // A failure text ends the wait as well, so a failed download is reported at once instead of
    // after 30 seconds.
    waitFor([&] { return (status = w.statusText()) == L"Data Sent." || status.starts_with(L"Download failed"); }, 30000);
    check(status == L"Data Sent.", "Download ends on \"Data Sent.\": " + quoted(status));
    check(w.noDialog(), "no box after a download that was sent");
    closeClean(w, "after the download");
}

void scenarioRefused(const std::wstring &exe, const std::wstring &file)
{
    {
        Window w(exe);
        if (!check(w.started(), "the window starts"))
            return;
        w.click(IDC_BUTTON1);
        expectBox(w, L"Error", L"Duration must be between 1 and 15 or 255", IDOK, "the start table");
        w.settle();
        check(w.noDialog(), "the start table: one box only");
        check(w.statusText() == L"Not sent: row 1, duration refused.", "the start table: status " + quoted(w.statusText()));
        closeClean(w, "the start table");
    }
    Window w(exe, L"\"" + file + L"\"");
    if (!check(w.started(), "the window starts with a tune"))
        return;
    w.key(VK_DOWN);
    w.key(VK_DOWN);
    w.type(L"7");
    check(w.cell(2, 0) == L"7", "typing 7 into row 3's note writes it at once: " + quoted(w.cell(2, 0)));
    w.key(VK_UP);
    w.click(IDC_BUTTON1);
    expectBox(w, L"Error", L"only 0-255 in increments of 5 can be used for notes", IDOK, "a refused note");
    w.settle();
    check(w.statusText() == L"Not sent: row 3, note refused.", "a refused note: status " + quoted(w.statusText()));
    check(w.editText() == L"7", "a refused note: its cell is the current one");
    // Unsaved changes: Close asks whether to save; Don't Save ends the program.
    w.click(IDC_BUTTON4);
    expectBox(w, L"Warning", L"Save changes to " + fileNameOf(file) + L"?", IDNO, "Close after an edit");
    check(w.ended(), "Close after an edit, answered Don't Save, ends the program");
}

void scenarioNew(const std::wstring &exe)
{
    Window w(exe);
    if (!check(w.started(), "the window starts"))
        return;
    w.type(L"100");
    w.key(VK_RIGHT);
    w.type(L"4");
    check(w.cell(0, 0) == L"100" && w.cell(0, 1) == L"4", "row 1 reads 100 and 4");
    w.click(IDC_BUTTON5);
    expectBox(w, L"Warning", L"Do you wish to erase all data", IDNO, "New");
    w.settle();
    check(w.cell(0, 0) == L"100" && w.cell(0, 1) == L"4", "New answered No keeps the tune");
    w.click(IDC_BUTTON5);
    expectBox(w, L"Warning", L"Do you wish to erase all data", IDYES, "New again");
    w.settle();
    check(w.cell(0, 0) == L"0" && w.cell(0, 1) == L"0" && w.rows() == 32, "New answered Yes: 32 rows of 0 and 0");
    w.click(IDC_BUTTON4);
    if (HWND box = w.waitDialog(L"Warning"))
        Window::answer(box, IDNO); // Don't Save
    w.ended();
}

// Runs a file dialog: the name typed into its file name box, then OK.
bool useFileDialog(Window &w, const std::wstring &caption, const std::wstring &path, const std::string &what)
{
    HWND dialog = w.waitDialog(caption);
    if (!check(dialog != nullptr, what + ": the dialog " + quoted(caption) + " opens"))
        return false;
    ::Sleep(500);
    HWND name = ::GetDlgItem(dialog, 0x47c); // the file name combo box
    if (!name)
        name = ::GetDlgItem(dialog, 0x480); // or the plain edit box
    if (!check(name != nullptr, what + ": the dialog has a file name box"))
        return false;
    // The system carries WM_SETTEXT's string across, so no RemoteBuffer is needed. It is sent so
    // that the name is in the box before the posted OK is handled.
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()), SMTO_NORMAL, 5000, &result);
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
    return check(waitFor([&] { return !::IsWindow(dialog); }), what + ": the dialog closes on OK");
}

void scenarioFiles(const std::wstring &exe, const std::wstring &in, const std::wstring &out)
{
    Window w(exe);
    if (!check(w.started(), "the window starts"))
        return;
    w.click(IDC_BUTTON2);
    if (!useFileDialog(w, L"Open", in, "Open"))
        return;
    w.settle();
    check(w.noDialog(), "Open: no error box");
    check(w.cell(0, 0) != L"0" || w.cell(0, 1) != L"0", "Open: the file's rows are shown: " + quoted(w.cell(0, 0)) + "=" +
                                                             quoted(w.cell(0, 1)));
    // Row 1's note as the edit box shows it, typed again, is the same bytes.
    const std::wstring shown = windowText(w.edit);
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(w.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str()), SMTO_NORMAL, 5000, &result);
    w.settle();
    check(w.noDialog() && w.cell(0, 0) == shown, "the note typed again as shown: " + quoted(w.cell(0, 0)));
    // The tune has its file now: Save As asks for another.
    w.menu(ID_FILE_SAVEAS);
    if (!useFileDialog(w, L"Save As", out, "Save As"))
        return;
    w.settle();
    check(w.noDialog(), "Save As: no error box");
    check(windowText(w.form) == fileNameOf(out) + L" \u2013 Tunvale", "the title names the saved file: " + quoted(windowText(w.form)));
    closeClean(w, "after Save As");
}

// A file that holds a zero byte loads cut: Open says so in a Warning, and
// Save asks first; No saves nothing, Yes saves the table as loaded.
void scenarioCut(const std::wstring &exe, const std::wstring &in, const std::wstring &out)
{
    const std::wstring cut = L"Line 2 was cut at a zero byte; 13 bytes after it were not read.";
    Window w(exe);
    if (!check(w.started(), "the window starts"))
        return;
    w.click(IDC_BUTTON2);
    if (!useFileDialog(w, L"Open", in, "Open"))
        return;
    expectBox(w, L"Warning", cut, IDOK, "Open of a cut file");
    w.settle();
    // A line without "=" is all duration.
    check(w.rows() == 2 && w.cell(1, 0).empty() && w.cell(1, 1) == L"1",
          "the cut file loads as two rows, the second \"1\": " + std::to_string(w.rows()) + " rows, "
              + quoted(w.cell(1, 0)) + "=" + quoted(w.cell(1, 1)));
    w.click(IDC_BUTTON3);
    expectBox(w, L"Warning", L"This tune was cut when it was opened: " + cut + L" Save anyway?", IDNO, "Save");
    check(w.noDialog(), "Save answered No: no file dialog");
    w.menu(ID_FILE_SAVEAS);
    expectBox(w, L"Warning", L"This tune was cut when it was opened: " + cut + L" Save anyway?", IDYES, "Save As");
    if (!useFileDialog(w, L"Save As", out, "Save As"))
        return;
    w.settle();
    check(w.noDialog(), "Save: no error box");
    closeClean(w, "after Save");
}

// The session ends in a way that cannot wait for an answer: the changed
// tune goes to a file of its own and nothing is asked.
void scenarioEndSession(const std::wstring &exe)
{
    Window w(exe);
    if (!check(w.started(), "the window starts"))
        return;
    w.type(L"105");
    w.key(VK_DOWN);
    DWORD_PTR mayEnd = 0;
    ::SendMessageTimeoutW(w.form, WM_QUERYENDSESSION, 0, ENDSESSION_CRITICAL, SMTO_NORMAL, WaitMs, &mayEnd);
    check(mayEnd == TRUE, "a critical end of the session is let go");
    check(w.noDialog(), "without a question");
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(w.form, WM_ENDSESSION, TRUE, ENDSESSION_CRITICAL, SMTO_NORMAL, WaitMs, &result);
    check(w.ended(), "the program ends with the session");
}

void scenarioKept(const std::wstring &exe)
{
    {
        Window w(exe);
        if (!check(w.started(), "the window starts"))
            return;
        HWND box = w.waitDialog(L"Warning");
        if (!check(box != nullptr, "the start offers the kept tune"))
            return;
        const std::wstring text = Window::boxText(box);
        const std::wstring first = L"A changed tune was kept when Tunvale ended without saving it: ";
        check(text.starts_with(first) && text.ends_with(L".RTN. Open it now?")
                  && text.find(L"\\Tunvale\\unsaved\\tune-") != std::wstring::npos,
              "the box names the kept file: " + quoted(text));
        Window::answer(box, IDYES);
        waitFor([&] { return !::IsWindow(box); });
        w.settle();
        check(w.cell(0, 0) == L"105", "Yes opens it: row 1 reads " + quoted(w.cell(0, 0)));
        closeClean(w, "after opening the kept tune");
    }
    Window again(exe);
    if (check(again.started(), "the window starts again"))
        check(again.noDialog(), "the kept tune is offered once only");
}

void scenarioUndo(const std::wstring &exe)
{
    Window w(exe);
    if (!check(w.started(), "the window starts"))
        return;
    w.type(L"100");
    w.key(VK_DOWN);
    w.type(L"105");
    check(w.cell(0, 0) == L"100" && w.cell(1, 0) == L"105", "two cells typed");
    w.menu(ID_EDIT_UNDO);
    w.settle();
    check(w.cell(1, 0) == L"0" && w.cell(0, 0) == L"100", "Undo takes back the last cell's typing: " + quoted(w.cell(1, 0)));
    w.menu(ID_EDIT_UNDO);
    w.settle();
    check(w.cell(0, 0) == L"0", "Undo again takes back the first: " + quoted(w.cell(0, 0)));
    w.menu(ID_EDIT_REDO);
    w.settle();
    check(w.cell(0, 0) == L"100" && w.cell(1, 0) == L"0", "Redo puts the first back: " + quoted(w.cell(0, 0)));
    // Named after their step, Undo and Redo keep their access keys.
    w.menuKeys(L'e', L'u');
    check(w.cell(0, 0) == L"0", "Alt+E, U undoes: " + quoted(w.cell(0, 0)));
    w.menuKeys(L'e', L'r');
    check(w.cell(0, 0) == L"100", "Alt+E, R redoes: " + quoted(w.cell(0, 0)));
    w.click(IDC_BUTTON4);
    if (HWND box = w.waitDialog(L"Warning"))
        Window::answer(box, IDNO); // Don't Save
    w.ended();
}

void scenarioKeys(const std::wstring &exe)
{
    Window w(exe);
    if (!check(w.started(), "the window starts"))
        return;
    w.key(VK_DOWN);
    w.type(L"55");
    w.key(VK_ESCAPE);
    check(w.cell(1, 0) == L"0" && w.editText() == L"0", "Esc takes back the typing in the cell: " + quoted(w.cell(1, 0)));
    w.type(L"");
    w.key(VK_RIGHT);
    w.type(L"");
    check(w.rows() == 32, "an emptied row stays while it is current");
    w.key(VK_DOWN);
    check(w.rows() == 31, "leaving the emptied row deletes it: " + std::to_string(w.rows()) + " rows");
    check(w.statusText() == L"Row 2 was empty and was deleted; Ctrl+Z brings it back",
          "the status line says so: " + quoted(w.statusText()));
    w.ctrlKey(VK_DELETE);
    check(w.rows() == 30, "Ctrl+Delete deletes the current row: " + std::to_string(w.rows()) + " rows");
    w.ctrlKey('Z');
    check(w.rows() == 31, "Ctrl+Z brings it back: " + std::to_string(w.rows()) + " rows");
    w.ctrlKey('Y');
    check(w.rows() == 30, "Ctrl+Y deletes it again: " + std::to_string(w.rows()) + " rows");
    w.ctrlKey(VK_END);
    w.key(VK_DOWN);
    w.key(VK_INSERT);
    check(w.rows() == 30, "Down on the last row and Insert add no row");
    check(w.cell(29, 1) == w.editText(), "Ctrl+End goes to the last row's duration");
    w.click(IDC_BUTTON4);
    expectBox(w, L"Warning", L"Save changes to the untitled tune?", IDCANCEL, "Close after deleting rows");
    check(!w.ended(1000), "Close answered Cancel keeps the window");
    // Four steps: the emptied note with Esc's typing, the emptied
    // duration, the row deleted on leaving it, and Ctrl+Delete.
    for (int i = 0; i < 4; ++i)
        w.ctrlKey('Z');
    check(w.rows() == 32 && w.cell(1, 0) == L"0" && w.cell(1, 1) == L"0", "undone back to the start: 32 rows of 0 and 0");
    closeClean(w, "undone back to the start, the tune is clean again");
}

// The editor's habits on FILE, a copy it may change: the title with the
// file and the unsaved mark, Save without a dialog, Insert Row and its
// Undo, a download's result cleared by the next edit, the port field, and
// the three-button question, whose Cancel keeps the window.
void scenarioHabits(const std::wstring &exe, const std::wstring &file)
{
    Window w(exe, L"\"" + file + L"\"");
    if (!check(w.started(), "the window starts with a tune"))
        return;
    const std::wstring name = fileNameOf(file);
    check(windowText(w.form) == name + L" \u2013 Tunvale", "the title names the tune: " + quoted(windowText(w.form)));
    check(w.statusText(1) == L"Port: COM1", "the port field: " + quoted(w.statusText(1)));
    w.type(L"105");
    check(windowText(w.form) == L"\u2022 " + name + L" \u2013 Tunvale", "an edit marks the title: " + quoted(windowText(w.form)));
    w.click(IDC_BUTTON3);
    w.settle();
    check(w.noDialog(), "Save writes the tune's own file without a dialog");
    check(windowText(w.form) == name + L" \u2013 Tunvale", "after Save the mark is gone: " + quoted(windowText(w.form)));

    const int rows = w.rows();
    w.menu(ID_EDIT_INSERTROW);
    w.settle();
    check(w.rows() == rows + 1 && w.cell(0, 0) == L"0" && w.cell(0, 1) == L"0" && w.cell(1, 0) == L"105",
          "Insert Row puts 0=0 above the current row: " + std::to_string(w.rows()) + " rows, row 2 " + quoted(w.cell(1, 0)));
    w.menu(ID_EDIT_UNDO);
    w.settle();
    check(w.rows() == rows && w.cell(0, 0) == L"105", "Undo takes the row out again");

    w.type(L"7");
    w.click(IDC_BUTTON1);
    expectBox(w, L"Error", L"only 0-255 in increments of 5 can be used for notes", IDOK, "a refused note");
    w.settle();
    check(w.statusText() == L"Not sent: row 1, note refused.", "the result: " + quoted(w.statusText()));
    w.type(L"100");
    check(w.statusText() == L"PIC Tunvale v1.0 by Hallorin", "an edit puts the start text back: " + quoted(w.statusText()));

    w.click(IDC_BUTTON4);
    // In Windows' words: Save, Don't Save, Cancel.
    if (HWND box = w.waitDialog(L"Warning")) {
        const auto label = [&](int id) { return windowText(::GetDlgItem(box, id)); };
        check(label(IDYES) == L"&Save" && label(IDNO) == L"Do&n't Save" && label(IDCANCEL) == L"Cancel",
              "the question's buttons: " + quoted(label(IDYES)) + ", " + quoted(label(IDNO)) + ", " + quoted(label(IDCANCEL)));
    }
    expectBox(w, L"Warning", L"Save changes to " + name + L"?", IDCANCEL, "Close after an edit");
    check(!w.ended(1000) && w.cell(0, 0) == L"100", "Cancel keeps the window and the edit");
    w.click(IDC_BUTTON4);
    expectBox(w, L"Warning", L"Save changes to " + name + L"?", IDNO, "Close again");
    check(w.ended(), "Don't Save ends the program");

    // The next run: File > Examples, then File > Open Recent's first, the tune saved above.
    Window next(exe);
    if (!check(next.started(), "the window starts again"))
        return;
    next.menu(ID_EXAMPLE_FIRST);
    next.settle();
    check(windowText(next.form) == L"melody.RTN \u2013 Tunvale" && next.rows() == 32,
          "File > Examples opens the first example beside the program: " + quoted(windowText(next.form)));
    next.menu(ID_RECENT_FIRST + 1);
    next.settle();
    check(windowText(next.form) == name + L" \u2013 Tunvale" && next.cell(0, 0) == L"105",
          "File > Open Recent opens the tune saved before: " + quoted(windowText(next.form)));
    closeClean(next, "after a recent tune");
}

// For a picture: FILE opened, a refused note typed into row 3, the window's
// frame printed as "frame LEFT TOP RIGHT BOTTOM", then left open for SECONDS.
void scenarioShow(const std::wstring &exe, const std::wstring &file, int seconds)
{
    // Apart from the start, nothing is checked here. When the sleep is over, w's destructor ends
    // the program.
    Window w(exe, L"\"" + file + L"\"");
    if (!check(w.started(), "the window starts"))
        return;
    w.key(VK_DOWN);
    w.key(VK_DOWN);
    w.type(L"7");
    w.key(VK_RIGHT);
    RECT frame{};
    ::GetWindowRect(w.form, &frame);
    std::cout << "frame " << frame.left << ' ' << frame.top << ' ' << frame.right << ' ' << frame.bottom << std::endl;
    ::Sleep(DWORD(seconds) * 1000);
}

// Run as another executable name with a missing tune file: the file error's
// box is captioned with the title taken from that name.
void scenarioTitle(const std::wstring &exe, const std::wstring &missing, const std::wstring &title)
{
    Window w(exe, L"\"" + missing + L"\"");
    HWND box = w.waitDialog(title);
    if (!check(box != nullptr, "a missing tune file gives a box captioned " + quoted(title)))
        return;
    check(Window::boxText(box) == L"Cannot open file " + missing + L".", "its text: " + quoted(Window::boxText(box)));
    Window::answer(box, IDOK);
    w.settle();
    Window started(exe);
    if (check(started.started(), "the window starts as " + quoted(title)))
        check(started.rows() == 32, "with the start table");
    closeClean(started, "as " + Utf8FromWide(title));
}

// The lines TEXT takes, wrapped at WIDTH in the system's status font at DPI,
// and the height of one.
std::pair<int, int> statusLines(const std::wstring &text, int width, UINT dpi)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
    HFONT font = ::CreateFontIndirectW(&metrics.lfStatusFont);
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, font);
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc, &tm);
    RECT r{0, 0, width, 0};
    ::DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    ::DeleteObject(font);
    const int height = std::max(1, int(tm.tmHeight));
    return {(int(r.bottom) + height - 1) / height, height};
}

// Device > Port > Other device…: the box opens on the port in use, and the
// port typed in is kept and used. The failure to reach it, longer than the
// window is wide, is shown whole.
void scenarioPort(const std::wstring &exe, const std::wstring &file, const std::wstring &port)
{
    Window w(exe, L"\"" + file + L"\"");
    if (!check(w.started(), "the window starts"))
        return;
    RECT startStatus{};
    ::GetWindowRect(w.status, &startStatus);
    const auto otherDevice = [&](const std::wstring &shows, const std::wstring &type, const std::string &what) {
        w.menu(ID_PORT_OTHER);
        HWND dialog = w.waitDialog(L"Other device");
        if (!check(dialog != nullptr, what + ": Other device… asks for a port"))
            return;
        HWND box = ::GetDlgItem(dialog, IDC_OTHERDEVICE_TEXT);
        check(windowText(box) == shows, what + ": the box opens with " + quoted(windowText(box)));
        if (type.empty()) {
            Window::answer(dialog, IDCANCEL);
        } else {
            DWORD_PTR result = 0;
            ::SendMessageTimeoutW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(type.c_str()), SMTO_NORMAL, 5000, &result);
            Window::answer(dialog, IDOK);
        }
        waitFor([&] { return !::IsWindow(dialog); });
    };
    otherDevice(L"COM1", port, "nothing chosen yet");
    otherDevice(port, L"", "chosen");
    w.click(IDC_BUTTON1);
    std::wstring status;
    waitFor([&] { return (status = w.statusText()).starts_with(L"Download failed") || status == L"Data Sent."; });
    check(status.starts_with(L"Download failed at byte 1 of 78: ") && status.find(L"(" + port + L": ") != std::wstring::npos,
          "the download goes to " + quoted(port) + ": " + quoted(status));

    RECT bar{};
    ::GetClientRect(w.status, &bar);
    const UINT dpi = ::GetDpiForWindow(w.form);
    const auto [lines, lineHeight] = statusLines(status, bar.right - ::GetSystemMetricsForDpi(SM_CXVSCROLL, dpi), dpi);
    RECT statusRect{};
    RECT panel{};
    ::GetWindowRect(w.status, &statusRect);
    ::GetWindowRect(::GetDlgItem(w.form, IDC_PANEL), &panel);
    check(lines >= 2, "the failure takes " + std::to_string(lines) + " lines at the window's width");
    check(w.toolTip(w.status, w.status).empty(), "shown whole, it has no tooltip");
    check(bar.bottom >= lines * lineHeight && panel.bottom == statusRect.top,
          "the status line is " + std::to_string(bar.bottom) + " px high, room for " + std::to_string(lines) +
              " lines of " + std::to_string(lineHeight) + " px, the panel right above it");
    // A failure naming a port of 400 characters: six lines at most, the
    // text itself kept whole for screen readers.
    const std::wstring longPort = port + std::wstring(400, L'x');
    otherDevice(port, longPort, "a long name");
    w.click(IDC_BUTTON1);
    waitFor([&] { return (status = w.statusText()).find(longPort) != std::wstring::npos; });
    ::GetClientRect(w.status, &bar);
    const int sixLines = 6 * lineHeight;
    check(status.find(longPort) != std::wstring::npos && bar.bottom >= sixLines && bar.bottom < sixLines + lineHeight,
          "a failure of " + std::to_string(status.size()) + " characters: the status line is " +
              std::to_string(bar.bottom) + " px high, six lines");
    check(w.toolTip(w.status, w.status) == status, "cut there, its tooltip holds all of it");
    otherDevice(longPort, port, "the long name");

    // New gives the start text back, and with it the status line's one line.
    w.click(IDC_BUTTON5);
    expectBox(w, L"Warning", L"Do you wish to erase all data", IDYES, "New");
    w.settle();
    ::GetWindowRect(w.status, &statusRect);
    ::GetWindowRect(::GetDlgItem(w.form, IDC_PANEL), &panel);
    check(statusRect.bottom - statusRect.top == startStatus.bottom - startStatus.top && panel.bottom == statusRect.top,
          "after New the status line is one line high again: " + std::to_string(statusRect.bottom - statusRect.top) +
              " px");
    closeClean(w, "after the failed download");
}

// The installer or the uninstaller, started with ARGUMENTS: Cancel asks
// QUESTION first; No keeps it, Yes ends it.
void scenarioSetupCancel(const std::wstring &setup, const std::wstring &question, const std::wstring &arguments)
{
    Window w(setup, arguments, L"#32770");
    if (!check(w.form != nullptr, "it shows its first page"))
        return;
    const auto cancel = [&] {
        ::PostMessageW(w.form, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(w.form, IDCANCEL)));
    };
    cancel();
    HWND box = w.waitDialog(L"", w.form);
    if (!check(box != nullptr, "Cancel asks first"))
        return;
    check(Window::boxText(box) == question, "it asks " + quoted(Window::boxText(box)));
    Window::answer(box, IDNO);
    waitFor([&] { return !::IsWindow(box); });
    check(!w.ended(1000), "No keeps it going");
    cancel();
    box = w.waitDialog(L"", w.form);
    if (box)
        Window::answer(box, IDYES);
    check(box && w.ended(), "asked again, Yes ends it");
}

// While EXE runs, the uninstaller (run in place, so that its exit code is
// its own) refuses and removes nothing.
void scenarioUninstallRunning(const std::wstring &exe, const std::wstring &uninstaller, const std::wstring &folder)
{
    Window w(exe);
    if (!check(w.started(), "the installed window starts"))
        return;
    std::wstring commandLine = L"\"" + uninstaller + L"\" /S _?=" + folder;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!check(::CreateProcessW(uninstaller.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &startup, &process),
               "the uninstaller starts"))
        return;
    ::WaitForSingleObject(process.hProcess, WaitMs);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    check(code == 2, "the uninstaller refuses while Tunvale runs: exit code " + std::to_string(code));
    check(::GetFileAttributesW(exe.c_str()) != INVALID_FILE_ATTRIBUTES, "Tunvale.exe is still there");

    // Not silent, it says so and waits; once Tunvale has ended, Retry goes on.
    Window u(uninstaller, L"_?=" + folder, L"#32770");
    HWND box = u.form;
    if (!check(box != nullptr, "the uninstaller, not silent, shows a box"))
        return;
    check(Window::boxText(box) == L"Tunvale is running. Close it, then press Retry.", "it says " + quoted(Window::boxText(box)));
    closeClean(w, "while the uninstaller waits");
    Window::answer(box, IDRETRY);
    waitFor([&] { return !::IsWindow(box); });
    HWND page = u.waitDialog();
    if (!check(page != nullptr, "Retry goes on to the uninstaller's first page"))
        return;
    // Leaving it again: Cancel, and Yes to its question.
    ::PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(page, IDCANCEL)));
    if (HWND question = u.waitDialog(L"", page))
        Window::answer(question, IDYES);
    check(u.ended() && ::GetFileAttributesW(exe.c_str()) != INVALID_FILE_ATTRIBUTES,
          "cancelled there, it ends and Tunvale.exe is still there");
}

void scenarioLayout(const std::wstring &exe, UINT dpi)
{
    Window w(exe);
    if (!check(w.started(), "the window starts"))
        return;
    wchar_t caption[64] = {};
    ::GetWindowTextW(w.form, caption, 64);
    check(std::wstring(caption) == L"Tunvale", "caption " + quoted(caption));
    RECT client{};
    ::GetClientRect(w.form, &client);
    check(client.right == ::MulDiv(337, int(dpi), 96) && client.bottom == ::MulDiv(374, int(dpi), 96),
          "client area " + std::to_string(client.right) + " x " + std::to_string(client.bottom) + " at " +
              std::to_string(dpi) + " dpi");
    check(w.statusText() == L"PIC Tunvale v1.0 by Hallorin", "first status " + quoted(w.statusText()));
    const wchar_t *captions[] = {L"Download", L"Open", L"Save", L"Close", L"New"};
    for (size_t i = 0; i < 5; ++i)
        check(windowText(w.buttons[i]) == captions[i], "button " + quoted(captions[i]));
    check(w.rows() == 32 && w.cell(0, 0) == L"0" && w.cell(31, 1) == L"0", "32 rows of 0 and 0");
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(w.form, nullptr), &gui);
    check(gui.hwndFocus == w.edit, "the edit box of row 1's note has the focus");
    check(w.editText() == L"0", "the edit box holds row 1's note");
    RECT editBox{};
    ::GetClientRect(w.edit, &editBox);
    DWORD_PTR at = 0;
    ::SendMessageTimeoutW(w.edit, EM_POSFROMCHAR, 0, 0, SMTO_NORMAL, 5000, &at);
    const int x = short(LOWORD(at));
    check(x >= 0 && x < editBox.right, "row 1's \"0\" is in sight in its edit box, at x " + std::to_string(x));
    // Tab: the grid, Download, Open, Save, Close, New, and back to the grid.
    const auto focused = [&] {
        GUITHREADINFO now{};
        now.cbSize = sizeof now;
        ::GetGUIThreadInfo(::GetWindowThreadProcessId(w.form, nullptr), &now);
        return now.hwndFocus;
    };
    std::string order;
    for (int i = 0; i < 6; ++i) {
        ::PostMessageW(focused(), WM_KEYDOWN, VK_TAB, 1);
        w.settle();
        const HWND now = focused();
        order += now == w.edit ? "grid" : Utf8FromWide(windowText(now));
        order += i < 5 ? " " : "";
    }
    check(order == "Download Open Save Close New grid", "Tab goes " + order);
    const HWND owner = ::GetWindow(w.form, GW_OWNER);
    check(owner && className(owner) == L"TApplication" && windowText(owner) == L"Tunvale",
          "the window's owner is the application's window, titled " + quoted(owner ? windowText(owner) : L""));

    // The title bar's minimise button takes the window to the owner's
    // taskbar button; one click there, which restores a minimised window,
    // brings it back, the focus where it was.
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(w.form, WM_SYSCOMMAND, SC_MINIMIZE, 0, SMTO_NORMAL, 5000, &result);
    w.settle();
    check(owner && ::IsIconic(owner) && !::IsWindowVisible(w.form),
          "minimised: the taskbar button's window is minimised, the window hidden with it");
    ::SendMessageTimeoutW(owner, WM_SYSCOMMAND, SC_RESTORE, 0, SMTO_NORMAL, 5000, &result);
    w.settle();
    check(owner && !::IsIconic(owner) && ::IsWindowVisible(w.form) && !::IsIconic(w.form),
          "one click on the taskbar button restores the window");
    GUITHREADINFO restored{};
    restored.cbSize = sizeof restored;
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(w.form, nullptr), &restored);
    check(restored.hwndActive == w.form && restored.hwndFocus == w.edit,
          "restored, the window is active and the focus in the grid's cell again: active " +
              Utf8FromWide(className(restored.hwndActive)) + ", focus " + Utf8FromWide(className(restored.hwndFocus)));

    // Made as small as it goes, the buttons stay apart and the grid shows rows.
    ::SetWindowPos(w.form, nullptr, 0, 0, 60, 60, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    w.settle();
    RECT small{};
    ::GetClientRect(w.form, &small);
    bool apart = true;
    for (size_t i = 0; i < w.buttons.size(); ++i) {
        for (size_t j = i + 1; j < w.buttons.size(); ++j) {
            RECT a{}, b{}, both{};
            ::GetWindowRect(w.buttons[i], &a);
            ::GetWindowRect(w.buttons[j], &b);
            apart = apart && !::IntersectRect(&both, &a, &b);
        }
    }
    const int rowsShown = int(::SendMessageW(w.list, LVM_GETCOUNTPERPAGE, 0, 0));
    check(small.right >= ::MulDiv(337, int(dpi), 96) && apart && rowsShown >= 3,
          "the smallest window: client area " + std::to_string(small.right) + " x " + std::to_string(small.bottom) +
              ", the buttons " + (apart ? "apart" : "on top of each other") + ", " + std::to_string(rowsShown) +
              " rows in sight");
    // The taskbar button's Close closes the window, which asks nothing of a clean tune.
    ::PostMessageW(owner, WM_CLOSE, 0, 0);
    check(w.ended() && w.exitCode() == 0, "the taskbar button's Close ends the program with 0");
}
} // namespace

namespace {
// The grid's Sounds column, after Note and Duration.
constexpr int SoundsColumn = 2;
// The status line's field of the playing time, after the text and the port.
constexpr WPARAM PlayingTimePart = 2;

void putOnClipboard(const std::wstring &text)
{
    if (!::OpenClipboard(nullptr))
        return;
    ::EmptyClipboard();
    HGLOBAL data = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (data) {
        std::memcpy(::GlobalLock(data), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        ::GlobalUnlock(data);
        ::SetClipboardData(CF_UNICODETEXT, data);
    }
    ::CloseClipboard();
}

// HKCU\Software\Tunvale, value SoundsColumn; -1 while it is not there.
int keptSoundsColumn()
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Tunvale", L"SoundsColumn", RRF_RT_REG_DWORD, nullptr, &value,
                       &size) != ERROR_SUCCESS)
        return -1;
    return int(value);
}

std::wstring rowText(const Window &w, int row)
{
    return w.cell(row, 0) + L"=" + w.cell(row, 1) + L" " + w.cell(row, SoundsColumn);
}

// FILE is 110=4, PAUSE=1, 65=2, 65=2, 250=3, END=1; RTTTL holds
// "imported:d=8,o=5,b=120:c,d,4e".
void scenarioSounds(const std::wstring &exe, const std::wstring &file, const std::wstring &rtttl)
{
    Window w(exe, L"\"" + file + L"\"");
    if (!check(w.started(), "the window starts with the tune"))
        return;
    check(w.cell(0, SoundsColumn) == L"A4 \u00b7 500 ms" && w.cell(1, SoundsColumn) == L"rest \u00b7 125 ms"
              && w.cell(4, SoundsColumn) == L"C#7 \u00b7 375 ms" && w.cell(5, SoundsColumn) == L"end",
          "the Sounds column: " + quoted(w.cell(0, SoundsColumn)) + ", " + quoted(w.cell(1, SoundsColumn)) + ", "
              + quoted(w.cell(4, SoundsColumn)) + ", " + quoted(w.cell(5, SoundsColumn)));
    check(w.statusText(PlayingTimePart) == L"Plays 1.5 s", "the playing time: " + quoted(w.statusText(PlayingTimePart)));
    check(w.statusText(1) == L"Port: COM1", "the port field stays beside it: " + quoted(w.statusText(1)));

    // View > Sounds column hides it and keeps the choice; again shows it.
    // (Another process's menu cannot be read: its check mark is not looked at.)
    const int shownWidth = w.columnWidth(SoundsColumn);
    w.menu(ID_VIEW_SOUNDS);
    w.settle();
    check(shownWidth > 0 && w.columnWidth(SoundsColumn) == 0 && keptSoundsColumn() == 0,
          "View > Sounds column hides it (" + std::to_string(shownWidth) + " px, then "
              + std::to_string(w.columnWidth(SoundsColumn)) + "), kept as " + std::to_string(keptSoundsColumn()));
    w.menu(ID_VIEW_SOUNDS);
    w.settle();
    check(w.columnWidth(SoundsColumn) == shownWidth && keptSoundsColumn() == 1, "chosen again, it shows and is kept shown");

    // An edit keeps the playing time current; a refused row sounds of nothing.
    w.key(VK_RIGHT);
    w.type(L"15");
    check(w.cell(0, SoundsColumn) == L"A4 \u00b7 1875 ms" && w.statusText(PlayingTimePart) == L"Plays 2.9 s",
          "after an edit: " + quoted(w.cell(0, SoundsColumn)) + ", " + quoted(w.statusText(PlayingTimePart)));
    w.key(VK_DOWN);
    w.key(VK_LEFT);
    w.type(L"7");
    check(w.cell(1, SoundsColumn).empty(), "a refused note: its Sounds cell is empty: " + quoted(w.cell(1, SoundsColumn)));

    // File > Import: the dialog, the question (the tune changed), the rows and the box.
    w.menu(ID_FILE_IMPORT);
    if (useFileDialog(w, L"Open", rtttl, "Import")) {
        expectBox(w, L"Warning", L"Save changes to " + fileNameOf(file) + L"?", IDNO, "Import after an edit");
        expectBox(w, L"Import", L"3 notes: 29 END rows added to make 32 rows.", IDOK, "Import");
        w.settle();
        check(w.rows() == 32 && rowText(w, 0) == L"125=2 C5 \u00b7 250 ms" && rowText(w, 1) == L"135=2 D5 \u00b7 250 ms"
                  && rowText(w, 2) == L"145=4 E5 \u00b7 500 ms" && rowText(w, 3) == L"END=1 end",
              "the imported rows: " + quoted(rowText(w, 0)) + ", " + quoted(rowText(w, 2)) + ", " + quoted(rowText(w, 3))
                  + ", " + std::to_string(w.rows()) + " rows");
        check(w.statusText(PlayingTimePart) == L"Plays 1.0 s", "the imported tune's playing time: " +
                                                                  quoted(w.statusText(PlayingTimePart)));
    }

    // Edit > Paste RTTTL: the clipboard's text, after the question.
    putOnClipboard(L"p:d=4,o=5,b=120:a,8b");
    w.menu(ID_EDIT_PASTERTTTL);
    expectBox(w, L"Warning", L"Save changes to the untitled tune?", IDNO, "Paste RTTTL");
    expectBox(w, L"Import", L"2 notes: 30 END rows added to make 32 rows.", IDOK, "Paste RTTTL");
    w.settle();
    check(rowText(w, 0) == L"170=4 A5 \u00b7 500 ms" && rowText(w, 1) == L"180=2 B5 \u00b7 250 ms",
          "the pasted rows: " + quoted(rowText(w, 0)) + ", " + quoted(rowText(w, 1)));
    // A malformed one is refused with its place, and the tune stays.
    putOnClipboard(L"x:d=4,o=5,b=120:h");
    w.menu(ID_EDIT_PASTERTTTL);
    expectBox(w, L"Warning", L"Save changes to the untitled tune?", IDNO, "Paste RTTTL again");
    HWND refused = w.waitDialog();
    check(refused && Window::boxText(refused).find(L"RTTTL: unknown note 'h' at character 17") == 0,
          "a malformed RTTTL text: " + quoted(refused ? Window::boxText(refused) : L""));
    if (refused)
        Window::answer(refused, IDOK);
    w.settle();
    check(rowText(w, 0) == L"170=4 A5 \u00b7 500 ms", "the tune stays as it was: " + quoted(rowText(w, 0)));

    // A dropped RTTTL file is imported; a dropped tune file opens.
    w.dropFile(rtttl);
    expectBox(w, L"Warning", L"Save changes to the untitled tune?", IDNO, "a dropped RTTTL file");
    expectBox(w, L"Import", L"3 notes: 29 END rows added to make 32 rows.", IDOK, "a dropped RTTTL file");
    w.settle();
    check(rowText(w, 0) == L"125=2 C5 \u00b7 250 ms", "the dropped RTTTL file's rows: " + quoted(rowText(w, 0)));
    w.dropFile(file);
    expectBox(w, L"Warning", L"Save changes to the untitled tune?", IDNO, "a dropped tune file");
    w.settle();
    check(rowText(w, 0) == L"110=4 A4 \u00b7 500 ms" && windowText(w.form) == fileNameOf(file) + L" \u2013 Tunvale",
          "the dropped tune file opens: " + quoted(rowText(w, 0)) + ", " + quoted(windowText(w.form)));
    closeClean(w, "after the dropped tune file");
}

std::wstring waitStatus(const Window &w, const std::function<bool(const std::wstring &)> &done, DWORD ms = 30000)
{
    std::wstring status;
    waitFor([&] { return done(status = w.statusText()); }, ms);
    return status;
}

// FILE as for the Sounds; WAV is where Export WAV writes. The sound goes
// to the check's own server, which keeps what it heard.
void scenarioPlay(const std::wstring &exe, const std::wstring &file, const std::wstring &wav)
{
    Window w(exe, L"\"" + file + L"\"");
    if (!check(w.started(), "the window starts with the tune to play"))
        return;
    const std::wstring start = w.statusText();
    w.menu(ID_DEVICE_PLAY);
    std::wstring status = waitStatus(w, [&](const std::wstring &text) { return text != start; });
    check(status == L"Played rows 1\u20135; row 6 is END.", "Play ends with where it stopped: " + quoted(status));
    check(w.noDialog(0), "no box after Play");

    // Export > WAV: what Play played.
    w.menu(ID_FILE_EXPORTWAV);
    if (useFileDialog(w, L"Save As", wav, "Export WAV")) {
        w.settle();
        check(w.statusText() == L"Played rows 1\u20135; row 6 is END. Written to " + fileNameOf(wav) + L".",
              "Export WAV: " + quoted(w.statusText()));
    }

    // A long row 1: Stop, F5 again, and a change while it plays.
    w.key(VK_RIGHT);
    w.type(L"255");
    check(w.statusText(PlayingTimePart) == L"Plays 32.9 s", "the playing time follows: " + quoted(w.statusText(PlayingTimePart)));
    w.menu(ID_DEVICE_PLAY);
    w.settle();
    w.menu(ID_DEVICE_STOP);
    status = waitStatus(w, [](const std::wstring &text) { return text.starts_with(L"Stopped"); }, 5000);
    check(status == L"Stopped at row 1.", "Device > Stop: " + quoted(status));
    w.key(VK_F5);
    w.settle();
    w.key(VK_F5);
    w.settle();
    check(w.statusText() == L"Stopped at row 1.", "F5 plays, F5 again stops: " + quoted(w.statusText()));
    w.key(VK_F5);
    w.settle();
    w.type(L"15");
    status = waitStatus(w, [](const std::wstring &text) { return text.ends_with(L"the tune changed."); }, 5000);
    check(status == L"Stopped at row 1: the tune changed.", "a change while playing stops it: " + quoted(status));
    check(w.cell(0, 1) == L"15" && w.statusText(PlayingTimePart) == L"Plays 2.9 s",
          "the change is kept: " + quoted(w.cell(0, 1)) + ", " + quoted(w.statusText(PlayingTimePart)));
    w.click(IDC_BUTTON4);
    if (HWND box = w.waitDialog(L"Warning"))
        Window::answer(box, IDNO);
    check(w.ended(), "Close, Don't Save, ends the program");
}

// Without a sound output Play says so at once, and editing goes on.
void scenarioNoSound(const std::wstring &exe, const std::wstring &file)
{
    Window w(exe, L"\"" + file + L"\"");
    if (!check(w.started(), "the window starts with the tune"))
        return;
    const std::wstring start = w.statusText();
    w.key(VK_F5);
    const std::wstring status = waitStatus(w, [&](const std::wstring &text) { return text != start; }, 10000);
    check(status == L"No sound output found.", "Play without a sound output: " + quoted(status));
    w.type(L"125");
    check(w.cell(0, 0) == L"125" && w.cell(0, SoundsColumn) == L"C5 \u00b7 500 ms", "editing goes on: " + quoted(rowText(w, 0)));
    w.click(IDC_BUTTON4);
    if (HWND box = w.waitDialog(L"Warning"))
        Window::answer(box, IDNO);
    check(w.ended(), "Close, Don't Save, ends the program");
}
} // namespace

int wmain(int argc, wchar_t *argv[])
{
    // Sizes as the window has them, not scaled for this program.
    ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    if (argc < 3) {
        std::cerr << "usage: win32_window EXE SCENARIO [FILES]" << std::endl;
        return 2;
    }
    const std::wstring exe = argv[1];
    const std::wstring scenario = argv[2];
    const auto arg = [&](int i) { return i < argc ? std::wstring(argv[i]) : std::wstring(); };
    if (scenario == L"download")
        scenarioDownload(exe, arg(3));
    else if (scenario == L"refused")
        scenarioRefused(exe, arg(3));
    else if (scenario == L"new")
        scenarioNew(exe);
    else if (scenario == L"files")
        scenarioFiles(exe, arg(3), arg(4));
    else if (scenario == L"cut")
        scenarioCut(exe, arg(3), arg(4));
    else if (scenario == L"undo")
        scenarioUndo(exe);
    else if (scenario == L"show")
        scenarioShow(exe, arg(3), std::max(1, _wtoi(arg(4).c_str())));
    else if (scenario == L"title")
        scenarioTitle(exe, arg(3), arg(4));
    else if (scenario == L"port")
        scenarioPort(exe, arg(3), arg(4));
    else if (scenario == L"setup-cancel")
        scenarioSetupCancel(exe, arg(3), arg(4));
    else if (scenario == L"uninstall-running")
        scenarioUninstallRunning(exe, arg(3), arg(4));
    else if (scenario == L"habits")
        scenarioHabits(exe, arg(3));
    else if (scenario == L"keys")
        scenarioKeys(exe);
    else if (scenario == L"endsession")
        scenarioEndSession(exe);
    else if (scenario == L"kept")
        scenarioKept(exe);
    else if (scenario == L"sounds")
        scenarioSounds(exe, arg(3), arg(4));
    else if (scenario == L"play")
        scenarioPlay(exe, arg(3), arg(4));
    else if (scenario == L"nosound")
        scenarioNoSound(exe, arg(3));

    else if (scenario == L"layout")
        scenarioLayout(exe, argc > 3 ? UINT(_wtoi(argv[3])) : USER_DEFAULT_SCREEN_DPI);
    else {
        std::cerr << "win32_window: no scenario " << Utf8FromWide(scenario) << std::endl;
        return 2;
    }
    std::cout << "win32_window: " << passed << " passed, " << failed << " failed" << std::endl;
    return failed == 0 ? 0 : 1;
}
