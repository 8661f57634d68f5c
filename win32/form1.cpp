#include "win32/form1.h"

// The core's and the document's headers come before anything of Windows.
#include "cli/soundout.h"
#include "core/codes.h"
#include "core/import.h"
#include "core/portchoice.h"
#include "core/presentation.h"
#include "document/document.h"
#include "document/formdesign.h"

#include "win32/accessible.h"
#include "win32/filedialogs.h"
#include "win32/grid.h"
#include "win32/portmenu.h"
#include "win32/resource.h"
#include "win32/services.h"
#include "win32/statusline.h"

#include <array>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <memory>

HWND Form1 = nullptr;

namespace {
using namespace FormDesign;

constexpr wchar_t FormClass[] = L"TForm1";
constexpr wchar_t PanelClass[] = L"TPanel";
constexpr wchar_t Caption[] = L"Tunvale";
// The mark before the file's name while the tune has unsaved changes.
constexpr char ModifiedMark[] = "\u2022 ";
// The port field's widest, at the right of the status line.
constexpr int PortFieldWidth = ClientWidth / 4;
constexpr wchar_t PortKeptIn[] = L"the registry, HKEY_CURRENT_USER\\Software\\Tunvale, value Port";
// The grid keeps room for its title row and a few rows; the window is never
// narrower than designed, where the left and right buttons would meet.
constexpr int MinimumGridHeight = 100;
// How often Play's row is looked at.
constexpr UINT PlayPollMs = 30;
// The status line's fields: the port, then the playing time at the right end.
constexpr size_t PortField = 0;
constexpr size_t PlayingTimeField = 1;
// The menu bar's Device menu, and its Port submenu.
constexpr int DeviceMenuPosition = 3;
constexpr int PortMenuPosition = 4;

struct ButtonDesign {
    int id;
    const wchar_t *caption;
    int left;
    int width;
    // Kept at its distance from the panel's right edge.
    bool anchoredRight;
};
// In tab order: Download, Open, Save, Close, New.
constexpr std::array<ButtonDesign, 5> Buttons{{
    {IDC_BUTTON1, L"Download", DownloadLeft, DownloadWidth, false},
    {IDC_BUTTON2, L"Open", OpenLeft, ButtonWidth, false},
    {IDC_BUTTON3, L"Save", SaveLeft, ButtonWidth, true},
    {IDC_BUTTON4, L"Close", CloseLeft, ButtonWidth, true},
    {IDC_BUTTON5, L"New", NewLeft, ButtonWidth, false},
}};

// Rounds to the nearest pixel: 65 designed pixels are 81 at 120 dpi (81.25) and 98 at 144 dpi
// (97.5).
int scaled(int pixels, UINT dpi) { return ::MulDiv(pixels, int(dpi), USER_DEFAULT_SCREEN_DPI); }

// The window's state, and the face the document draws through; it hears
// of every change of the tune, whoever makes it.
struct FormState final : DocumentFace, TuneObserver {
    explicit FormState(std::string applicationTitle) : document(*this, std::move(applicationTitle))
    {
        document.table().addObserver(this);
    }
    ~FormState() { document.table().removeObserver(this); }

    Answer messageBox(std::string_view text, std::string_view caption, std::uint32_t flags) override
    {
        return Answer(AppMessageBox(WideFromUtf8(text), WideFromUtf8(caption), flags));
    }
    void status(std::string_view text) override;
    std::optional<std::string> askOpenPath() override
    {
        const std::optional<std::wstring> path = openDialog.execute(window);
        return path ? std::optional(Utf8FromWide(*path)) : std::nullopt;
    }
    std::optional<std::string> askSavePath(std::string_view suggested) override
    {
        const std::optional<std::wstring> path = saveDialog.execute(window, WideFromUtf8(suggested));
        return path ? std::optional(Utf8FromWide(*path)) : std::nullopt;
    }
    void showCell(StepPlace cell) override
    {
        GridRefresh(grid, cell);
        GridFocus(grid);
    }
    void redraw() override;
    void keepRecentTunes(const std::vector<std::string> &paths) override { KeepRecentTunes(paths); }

    PortInUse portInUse() const { return PortInUseNow(portOption, SavedPort()); }

    // The tune changed: its playing time anew, and Play stops.
    void tuneChanged();
    void rowAboutToBeRemoved(std::ptrdiff_t) override {}
    void rowRemoved(std::ptrdiff_t) override { tuneChanged(); }
    void rowAboutToBeInserted(std::ptrdiff_t) override {}
    void rowInserted(std::ptrdiff_t) override { tuneChanged(); }
    void aboutToReset() override {}
    void resetDone() override { tuneChanged(); }
    void rowChanged(std::ptrdiff_t) override { tuneChanged(); }

    HWND window = nullptr;
    HWND statusBar = nullptr;
    HWND grid = nullptr;
    HWND panel = nullptr;
    std::array<HWND, Buttons.size()> buttons{};
    HFONT font = nullptr;
    UINT dpi = USER_DEFAULT_SCREEN_DPI;
    TuneDocument document;
    TuneFileDialog openDialog{TuneFileDialog::Open};
    TuneFileDialog saveDialog{TuneFileDialog::Save};
    TuneFileDialog importDialog{TuneFileDialog::Import};
    TuneFileDialog exportWavDialog{TuneFileDialog::ExportWav};
    TuneFileDialog exportRtttlDialog{TuneFileDialog::ExportRtttl};
    // Play, on the player's own thread; the window's timer follows it from
    // Play until it has seen the end.
    TunePlayer player;
    bool playing = false;
    bool soundsShown = true;
    std::wstring playingTime;
    std::string portOption;
    std::wstring statusText = WideFromUtf8(StartStatusText);
    std::wstring portText;
    std::wstring title = Caption;
    DWORD statusPainted = 0;
    // The client size the controls were last laid out for.
    SIZE laidOut{-1, -1};
    // Set once the window exists: from then on the window frees its state.
    bool ownedByWindow = false;
};

// Null until WM_NCCREATE has stored the state and again after WM_NCDESTROY, so code that can run
// outside that span must test it.
FormState *stateOf(HWND window) { return reinterpret_cast<FormState *>(::GetWindowLongPtrW(window, GWLP_USERDATA)); }

void layOut(FormState &s);

void FormState::status(std::string_view text)
{
    const std::wstring shown = WideFromUtf8(text);
    if (shown == statusText)
        return;
    statusText = shown;
    // A text that takes another number of lines moves the grid and the panel.
    if (SetStatusLineText(statusBar, statusText))
        layOut(*this);
    const DWORD now = ::GetTickCount();
    if (now - statusPainted >= DWORD(StatusRepaintMs)) {
        ::UpdateWindow(statusBar);
        statusPainted = now;
    }
}

void updateEditMenu(FormState &s)
{
    HMENU menu = ::GetMenu(s.window);
    const History &history = s.document.editor().history();
    // The step's name keeps the item's access key: "&Undo Edit Cell".
    const auto label = [](const std::string &text, const wchar_t *keys) {
        return L"&" + WideFromUtf8(text) + L"\t" + keys;
    };
    const std::wstring undo = label(history.undoText(), L"Ctrl+Z");
    const std::wstring redo = label(history.redoText(), L"Ctrl+Y");
    ::ModifyMenuW(menu, ID_EDIT_UNDO, MF_BYCOMMAND | MF_STRING | (history.canUndo() ? MF_ENABLED : MF_GRAYED),
                  ID_EDIT_UNDO, undo.c_str());
    ::ModifyMenuW(menu, ID_EDIT_REDO, MF_BYCOMMAND | MF_STRING | (history.canRedo() ? MF_ENABLED : MF_GRAYED),
                  ID_EDIT_REDO, redo.c_str());
}

void FormState::redraw()
{
    if (!window)
        return;
    const std::wstring shown = WideFromUtf8(document.windowTitle(ModifiedMark));
    if (shown != title) {
        title = shown;
        ::SetWindowTextW(window, title.c_str());
    }
    updateEditMenu(*this);
}

// The port field: at start, and whenever the port may have changed (a
// choice, a download, the Port menu opening), not at every edit, since the
// port rule reads the registry and the adapters.
void showPort(FormState &s)
{
    const std::wstring port = L"Port: " + WideFromUtf8(s.portInUse().device);
    if (s.statusBar && port != s.portText) {
        s.portText = port;
        if (SetStatusLineField(s.statusBar, PortField, s.portText, PortFieldWidth))
            layOut(s);
    }
}

void showPlayingTime(FormState &s)
{
    const std::wstring time = WideFromUtf8(sound::PlayingTimeText(sound::PlanTune(s.document.table().firstLines(FrameRows))));
    if (s.statusBar && time != s.playingTime) {
        s.playingTime = time;
        if (SetStatusLineField(s.statusBar, PlayingTimeField, s.playingTime, 0))
            layOut(s);
    }
}

void playEnded(FormState &s, const std::string &text)
{
    ::KillTimer(s.window, IDT_PLAY);
    s.playing = false;
    GridMarkPlaying(s.grid, -1);
    ::EnableMenuItem(::GetMenu(s.window), ID_DEVICE_STOP, MF_BYCOMMAND | MF_GRAYED);
    s.status(text);
}

void stopPlaying(FormState &s)
{
    if (!s.playing)
        return;
    s.player.stop();
    playEnded(s, s.player.endText());
}

// Device ▸ Play (F5): rows 1 to 32 as the device plays them; F5 again stops.
void playClick(FormState &s)
{
    if (s.playing) {
        stopPlaying(s);
        return;
    }
    if (const std::optional<std::string> nothing = s.player.play(s.document.table().firstLines(FrameRows))) {
        s.status(*nothing);
        return;
    }
    s.playing = true;
    ::EnableMenuItem(::GetMenu(s.window), ID_DEVICE_STOP, MF_BYCOMMAND | MF_ENABLED);
    ::SetTimer(s.window, IDT_PLAY, PlayPollMs, nullptr);
}

void pollPlaying(FormState &s)
{
    if (!s.playing)
        return;
    if (s.player.isPlaying())
        GridMarkPlaying(s.grid, s.player.rowHeard() - 1);
    else
        playEnded(s, s.player.endText());
}

void FormState::tuneChanged()
{
    if (!statusBar)
        return;
    showPlayingTime(*this);
    if (playing)
        playEnded(*this, player.stopForChange());
}

void showSounds(FormState &s, bool shown)
{
    s.soundsShown = shown;
    GridShowSounds(s.grid, shown);
    ::CheckMenuItem(::GetMenu(s.window), ID_VIEW_SOUNDS, MF_BYCOMMAND | (shown ? MF_CHECKED : MF_UNCHECKED));
}

// Edit ▸ Paste RTTTL: the clipboard's text, opened only now.
void pasteRtttl(FormState &s)
{
    std::wstring text;
    if (::OpenClipboard(s.window)) {
        if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
            if (const auto *chars = static_cast<const wchar_t *>(::GlobalLock(data))) {
                text = chars;
                ::GlobalUnlock(data);
            }
        }
        ::CloseClipboard();
    }
    s.document.pasteRtttl(Utf8FromWide(text));
}

void importClick(FormState &s)
{
    if (const std::optional<std::wstring> path = s.importDialog.execute(s.window))
        s.document.importTuneFile(Utf8FromWide(*path));
}

void exportWavClick(FormState &s)
{
    if (const std::optional<std::wstring> path = s.exportWavDialog.execute(s.window))
        s.document.exportWav(Utf8FromWide(*path));
}

void exportRtttlClick(FormState &s)
{
    if (const std::optional<std::wstring> path = s.exportRtttlDialog.execute(s.window))
        s.document.exportRtttl(Utf8FromWide(*path));
}

HMENU fileMenuOf(HWND window) { return ::GetSubMenu(::GetMenu(window), 0); }
HMENU recentMenuOf(HWND window) { return ::GetSubMenu(fileMenuOf(window), 2); }
HMENU examplesMenuOf(HWND window) { return ::GetSubMenu(fileMenuOf(window), 3); }

HMENU portMenuOf(HWND window)
{
    HMENU device = ::GetSubMenu(::GetMenu(window), DeviceMenuPosition);
    return device ? ::GetSubMenu(device, PortMenuPosition) : nullptr;
}

void clearMenu(HMENU menu)
{
    while (::GetMenuItemCount(menu) > 0)
        ::DeleteMenu(menu, 0, MF_BYPOSITION);
}

std::wstring fileNameOf(const std::string &path) { return WideFromUtf8(FileNameOf(path)); }

// %LOCALAPPDATA%\Tunvale\unsaved: where a changed tune is kept when the
// program ends without a question. Asked of SHGetFolderPathW, whose answer
// needs no COM allocator to free: a start loads no COM library for it.
std::string unsavedTunesFolder()
{
    wchar_t local[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, local)))
        return {};
    return Utf8FromWide(std::wstring(local) + L"\\Tunvale\\unsaved");
}

void fillRecentMenu(FormState &s)
{
    HMENU menu = recentMenuOf(s.window);
    clearMenu(menu);
    const std::vector<RecentTune> tunes = s.document.recentTunes();
    bool missing = false;
    // Item i opens the recent tune i (command()).
    for (size_t i = 0; i < tunes.size() && ID_RECENT_FIRST + i <= ID_RECENT_LAST; ++i) {
        // A missing file stays in sight, greyed, until it is removed.
        const std::wstring text = WideFromUtf8(RecentTuneText(i, tunes[i].path));
        ::AppendMenuW(menu, MF_STRING | (tunes[i].present ? MF_ENABLED : MF_GRAYED), UINT(ID_RECENT_FIRST + i), text.c_str());
        missing = missing || !tunes[i].present;
    }
    // The tunes kept when the program ended without saving them.
    const std::vector<std::string> kept = s.document.keptTunes();
    if (!kept.empty())
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    for (size_t i = 0; i < kept.size() && ID_KEPT_FIRST + i <= ID_KEPT_LAST; ++i)
        ::AppendMenuW(menu, MF_STRING, UINT(ID_KEPT_FIRST + i), fileNameOf(kept[i]).c_str());
    if (tunes.empty() && kept.empty())
        ::AppendMenuW(menu, MF_STRING | MF_GRAYED, ID_RECENT_NONE, WideFromUtf8(NoRecentTunesText).c_str());
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING | (missing ? MF_ENABLED : MF_GRAYED), ID_RECENT_REMOVEMISSING,
                  WideFromUtf8(RemoveMissingTunesText).c_str());
}

// The example tunes installed beside the program, in its examples folder.
std::string examplesFolder()
{
    const std::wstring exe = ExecutablePath();
    return Utf8FromWide(exe.substr(0, exe.find_last_of(L"\\/") + 1) + L"examples");
}

void fillExamplesMenu(FormState &s)
{
    HMENU menu = examplesMenuOf(s.window);
    clearMenu(menu);
    const std::vector<std::string> examples = ExampleTunes(examplesFolder());
    // Item i opens the example i (command()).
    for (size_t i = 0; i < examples.size() && ID_EXAMPLE_FIRST + i <= ID_EXAMPLE_LAST; ++i)
        ::AppendMenuW(menu, MF_STRING, UINT(ID_EXAMPLE_FIRST + i), fileNameOf(examples[i]).c_str());
    if (examples.empty())
        ::AppendMenuW(menu, MF_STRING | MF_GRAYED, ID_EXAMPLE_NONE, WideFromUtf8(NoExamplesText).c_str());
}

// One .RTN file dropped on the window opens as Open opens it, and one
// .rtttl, .rtx, .txt, .mid or .midi file is imported; any other drop is
// turned away without a word.
void dropFiles(FormState &s, HDROP drop)
{
    std::wstring path;
    if (::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        path.resize(::DragQueryFileW(drop, 0, nullptr, 0) + 1);
        path.resize(::DragQueryFileW(drop, 0, path.data(), UINT(path.size())));
    }
    ::DragFinish(drop);
    const std::string file = Utf8FromWide(path);
    if (IsTuneFileName(file))
        s.document.openFile(file);
    else if (IsForeignTuneName(file))
        s.document.importTuneFile(file);
}

INT_PTR CALLBACK OtherDeviceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // The parameter is the std::wstring the box starts with and fills.
        ::SetDlgItemTextW(dialog, IDC_OTHERDEVICE_TEXT, reinterpret_cast<const std::wstring *>(lParam)->c_str());
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            HWND box = ::GetDlgItem(dialog, IDC_OTHERDEVICE_TEXT);
            std::wstring text(size_t(::GetWindowTextLengthW(box)) + 1, L'\0');
            text.resize(size_t(::GetWindowTextW(box, text.data(), int(text.size()))));
            *reinterpret_cast<std::wstring *>(::GetWindowLongPtrW(dialog, DWLP_USER)) = text;
            ::EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            ::EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void choosePort(FormState &s, const std::string &port)
{
    if (!SavePort(port))
        throw TuneException(RefusedError("The port could not be kept in HKEY_CURRENT_USER\\Software\\Tunvale"));
    showPort(s);
}

void askOtherDevice(FormState &s)
{
    std::wstring text = WideFromUtf8(s.portInUse().device);
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(s.window, GWLP_HINSTANCE));
    // The dialog keeps its text in `text`, given as its parameter.
    if (::DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_OTHERDEVICE), s.window, OtherDeviceProc,
                          reinterpret_cast<LPARAM>(&text)) != IDOK)
        return;
    const size_t first = text.find_first_not_of(L" \t");
    const size_t last = text.find_last_not_of(L" \t");
    if (first != std::wstring::npos)
        choosePort(s, Utf8FromWide(text.substr(first, last - first + 1)));
}

void AboutClick(FormState &s)
{
    s.messageBox("Tunvale " TUNVALE_VERSION "\n\n" + PortKeptNote(Utf8FromWide(PortKeptIn)), "About Tunvale", Box::Ok);
}

void fillPortMenu(FormState &s)
{
    const PortInUse port = s.portInUse();
    const std::string_view setBy = PortSetBy(port.source);
    FillPortMenu(portMenuOf(s.window), port.device, setBy.empty() ? std::string() : PortInUseNote(port.device, setBy));
    showPort(s);
}

void command(FormState &s, int id)
{
    TuneDocument &document = s.document;
    switch (id) {
    case IDC_BUTTON1:
    case ID_DEVICE_DOWNLOAD:
        showPort(s);
        document.download(s.portInUse().device);
        ::UpdateWindow(s.statusBar);
        break;
    case IDC_BUTTON2:
    case ID_FILE_OPEN:
        document.open();
        break;
    case IDC_BUTTON3:
    case ID_FILE_SAVE:
        document.save();
        break;
    case ID_FILE_SAVEAS:
        document.saveAs();
        break;
    case IDC_BUTTON4:
    case ID_FILE_CLOSE:
        ::PostMessageW(s.window, WM_CLOSE, 0, 0);
        break;
    case IDC_BUTTON5:
    case ID_FILE_NEW:
        document.newTune();
        break;
    case ID_EDIT_UNDO:
        document.undo();
        break;
    case ID_EDIT_REDO:
        document.redo();
        break;
    case ID_FILE_IMPORT:
        importClick(s);
        break;
    case ID_FILE_EXPORTWAV:
        exportWavClick(s);
        break;
    case ID_FILE_EXPORTRTTTL:
        exportRtttlClick(s);
        break;
    case ID_EDIT_PASTERTTTL:
        pasteRtttl(s);
        break;
    case ID_VIEW_SOUNDS:
        showSounds(s, !s.soundsShown);
        KeepSoundsColumnShown(s.soundsShown);
        break;
    case ID_DEVICE_PLAY:
        playClick(s);
        break;
    case ID_DEVICE_STOP:
        stopPlaying(s);
        break;
    case ID_EDIT_INSERTROW: {
        const StepPlace at = GridCurrentCell(s.grid);
        document.insertRow({at.row, at.column});
        break;
    }
    case ID_RECENT_REMOVEMISSING:
        document.removeMissingRecentTunes();
        break;
    case ID_PORT_OTHER:
        document.run([&] { askOtherDevice(s); });
        break;
    case ID_HELP_ABOUT:
        AboutClick(s);
        break;
    default:
        if (id >= ID_RECENT_FIRST && id <= ID_RECENT_LAST) {
            const std::vector<RecentTune> tunes = document.recentTunes();
            if (size_t(id - ID_RECENT_FIRST) < tunes.size())
                document.openFile(tunes[size_t(id - ID_RECENT_FIRST)].path);
        } else if (id >= ID_KEPT_FIRST && id <= ID_KEPT_LAST) {
            const std::vector<std::string> kept = document.keptTunes();
            if (size_t(id - ID_KEPT_FIRST) < kept.size())
                document.openFile(kept[size_t(id - ID_KEPT_FIRST)]);
        } else if (id >= ID_EXAMPLE_FIRST && id <= ID_EXAMPLE_LAST) {
            const std::vector<std::string> examples = ExampleTunes(examplesFolder());
            if (size_t(id - ID_EXAMPLE_FIRST) < examples.size())
                document.openFile(examples[size_t(id - ID_EXAMPLE_FIRST)]);
        } else if (id >= ID_PORT_FIRST && id <= ID_PORT_LAST) {
            const std::string port = PortOfMenuItem(portMenuOf(s.window), UINT(id));
            if (!port.empty())
                document.run([&] { choosePort(s, port); });
        }
        break;
    }
}

void layOut(FormState &s)
{
    RECT client{};
    ::GetClientRect(s.window, &client);
    // The status line places itself along the bottom edge, as high as its
    // text needs; the port and the playing time take the right of it.
    const int statusHeight = FitStatusLine(s.statusBar);
    const int panelHeight = scaled(PanelHeight, s.dpi);
    const int width = client.right;
    s.laidOut = {client.right, client.bottom};
    const int panelTop = std::max(0, int(client.bottom) - statusHeight - panelHeight);
    ::MoveWindow(s.grid, 0, 0, width, panelTop, TRUE);
    ::MoveWindow(s.panel, 0, panelTop, width, panelHeight, TRUE);
    for (size_t i = 0; i < Buttons.size(); ++i) {
        const ButtonDesign &b = Buttons[i];
        const int left = b.anchoredRight ? width - scaled(ClientWidth - b.left, s.dpi) : scaled(b.left, s.dpi);
        ::MoveWindow(s.buttons[i], left, scaled(ButtonMargin, s.dpi), scaled(b.width, s.dpi), scaled(ButtonHeight, s.dpi),
                     TRUE);
    }
}

void applyScale(FormState &s)
{
    HFONT old = s.font;
    // "MS Sans Serif" at 8 points, as designed; the font mapper picks its
    // nearest where it is missing.
    s.font = ::CreateFontW(-scaled(FontHeight, s.dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                           L"MS Sans Serif");
    for (HWND button : s.buttons)
        ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), TRUE);
    GridSetScale(s.grid, s.font, s.dpi);
    // The status line keeps the system's status font, at the window's resolution.
    SetStatusLineScale(s.statusBar, s.dpi);
    if (old)
        ::DeleteObject(old);
    layOut(s);
}

LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A plain container: the buttons' clicks go to the window.
    if (message == WM_COMMAND)
        return ::SendMessageW(::GetParent(window), message, wParam, lParam);
    return ::DefWindowProcW(window, message, wParam, lParam);
}

bool createControls(FormState &s, HINSTANCE instance)
{
    s.dpi = ::GetDpiForWindow(s.window);
    s.statusBar = CreateStatusLine(s.window, IDC_STATUSBAR, s.statusText);
    s.grid = CreateGrid(s.window, IDC_GRID, s.document.editor());
    s.panel = ::CreateWindowExW(WS_EX_CONTROLPARENT, PanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0,
                                0, s.window, reinterpret_cast<HMENU>(IDC_PANEL), instance, nullptr);
    if (!s.statusBar || !s.grid || !s.panel)
        return false;
    for (size_t i = 0; i < Buttons.size(); ++i) {
        // No default button: Enter and Esc press none.
        s.buttons[i] = ::CreateWindowExW(0, WC_BUTTONW, Buttons[i].caption,
                                         WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, s.panel,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(Buttons[i].id)), instance, nullptr);
        if (!s.buttons[i])
            return false;
    }
    applyScale(s);
    return true;
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    FormState *s = stateOf(window);
    switch (message) {
    case WM_NCCREATE: {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
        auto *state = static_cast<FormState *>(create->lpCreateParams);
        state->window = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_CREATE:
        return createControls(*s, reinterpret_cast<CREATESTRUCTW *>(lParam)->hInstance) ? 0 : -1;
    case WM_SIZE:
        // The first show sends the size the controls were made for: no
        // second layout then.
        if (s && s->grid && (LOWORD(lParam) != s->laidOut.cx || HIWORD(lParam) != s->laidOut.cy))
            layOut(*s);
        return 0;
    case WM_GETMINMAXINFO:
        if (s && s->statusBar) {
            RECT status{};
            ::GetWindowRect(s->statusBar, &status);
            RECT outer{0, 0, scaled(ClientWidth, s->dpi),
                       scaled(MinimumGridHeight + PanelHeight, s->dpi) + status.bottom - status.top};
            ::AdjustWindowRectExForDpi(&outer, DWORD(::GetWindowLongPtrW(window, GWL_STYLE)), TRUE,
                                       DWORD(::GetWindowLongPtrW(window, GWL_EXSTYLE)), s->dpi);
            auto *limits = reinterpret_cast<MINMAXINFO *>(lParam);
            limits->ptMinTrackSize = {outer.right - outer.left, outer.bottom - outer.top};
        }
        return 0;
    case WM_SYSCOMMAND:
        // Minimised, the application's window takes the window with it to
        // its taskbar button, and one click there brings both back.
        if ((wParam & 0xFFF0) == SC_MINIMIZE && ApplicationWindow()) {
            ::ShowWindow(ApplicationWindow(), SW_MINIMIZE);
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    case WM_DPICHANGED: {
        s->dpi = HIWORD(wParam);
        const RECT *suggested = reinterpret_cast<const RECT *>(lParam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        applyScale(*s);
        return 0;
    }
    case WM_ACTIVATE:
        // The focus comes back where it was: the grid's cell or a button.
        if (LOWORD(wParam) != WA_INACTIVE && !::IsIconic(window)) {
            HWND focus = ::GetFocus();
            if (!focus || !::IsChild(window, focus))
                GridFocus(s->grid);
        }
        return 0;
    case WM_COMMAND:
        if (lParam == 0 || HIWORD(wParam) == BN_CLICKED)
            s->document.run([&] { command(*s, LOWORD(wParam)); });
        return 0;
    case WM_TIMER:
        if (wParam == IDT_PLAY)
            pollPlaying(*s);
        return 0;
    case WM_DROPFILES:
        s->document.run([&] { dropFiles(*s, reinterpret_cast<HDROP>(wParam)); });
        return 0;
    case WM_INITMENUPOPUP: {
        const HMENU menu = reinterpret_cast<HMENU>(wParam);
        s->document.run([&] {
            if (menu == portMenuOf(window))
                fillPortMenu(*s);
            else if (menu == recentMenuOf(window))
                fillRecentMenu(*s);
            else if (menu == examplesMenuOf(window))
                fillExamplesMenu(*s);
            else
                updateEditMenu(*s);
        });
        return 0;
    }
    case WM_CLOSE:
        if (s->document.mayClose())
            ::DestroyWindow(window);
        return 0;
    case WM_QUERYENDSESSION:
        // The session may end only once the user lets the changes go; an
        // end that cannot wait (a critical one) keeps the tune instead.
        if (!s->document.isModified())
            return TRUE;
        if (lParam & ENDSESSION_CRITICAL) {
            s->document.keepBeforeTheEnd();
            return TRUE;
        }
        ::ShutdownBlockReasonCreate(window, L"The tune has changes that are not saved.");
        {
            const bool mayEnd = s->document.sessionMayEnd(true);
            ::ShutdownBlockReasonDestroy(window);
            return mayEnd;
        }
    case WM_ENDSESSION:
        // Ended without our answer too (a forced log-off): nothing is lost.
        if (wParam) {
            s->document.keepBeforeTheEnd();
            ::DestroyWindow(window);
        }
        return 0;
    case WM_APP_KEEPTUNE:
        s->document.keepBeforeTheEnd();
        return 0;
    case WM_APP_OFFERKEPT:
        s->document.offerKeptTunes();
        return 0;
    case WM_DESTROY:
        s->player.stop();
        ::KillTimer(window, IDT_PLAY);
        ShowApplicationWindow(false);
        if (Form1 == window)
            Form1 = nullptr;
        ::PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        if (s && s->font)
            ::DeleteObject(s->font);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (s && s->ownedByWindow)
            delete s;
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}
// A console the program was started from, or given, that closes (or Ctrl+C
// in it, a log-off, a shutdown) ends the program once this returns: the
// window keeps its tune first. The handler runs on a thread of its own.
BOOL WINAPI keepOnConsoleEnd(DWORD event)
{
    (void)event;
    if (HWND form = Form1)
        ::SendMessageTimeoutW(form, WM_APP_KEEPTUNE, 0, 0, SMTO_BLOCK, 4000, nullptr);
    return FALSE;
}
} // namespace

HWND CreateForm1(HINSTANCE instance, const StartOptions &options)
{
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = FormProc;
    form.hInstance = instance;
    form.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(MAINICON));
    form.hIconSm = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(MAINICON), IMAGE_ICON,
                                                   ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
    form.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form.lpszMenuName = MAKEINTRESOURCEW(IDR_MAINMENU);
    form.lpszClassName = FormClass;
    WNDCLASSEXW panel{};
    panel.cbSize = sizeof panel;
    panel.lpfnWndProc = PanelProc;
    panel.hInstance = instance;
    panel.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    panel.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    panel.lpszClassName = PanelClass;
    if (!::RegisterClassExW(&form) || !::RegisterClassExW(&panel))
        return nullptr;

    auto state = std::make_unique<FormState>(Utf8FromWide(ApplicationTitleText()));
    state->portOption = options.port;
    state->document.setRecentTunes(SavedRecentTunes());
    state->document.setUnsavedFolder(unsavedTunesFolder(), ::GetCurrentProcessId());
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES;
    // The client area below the menu bar is the designed size, at the window's resolution.
    const auto outerSize = [style, exStyle](UINT dpi) {
        RECT outer{0, 0, scaled(ClientWidth, dpi), scaled(ClientHeight, dpi)};
        ::AdjustWindowRectExForDpi(&outer, style, TRUE, exStyle, dpi);
        return SIZE{outer.right - outer.left, outer.bottom - outer.top};
    };
    // Made at that size for the resolution the application's window has, so
    // the controls are laid out once; resized only where the window's own
    // resolution turns out to differ.
    const UINT expectedDpi = ::GetDpiForWindow(ApplicationWindow());
    const SIZE expected = expectedDpi ? outerSize(expectedDpi) : SIZE{0, 0};
    HWND window = ::CreateWindowExW(exStyle, FormClass, Caption, style, Left, Top, expected.cx,
                                    expected.cy, ApplicationWindow(), nullptr, instance, state.get());
    if (!window)
        return nullptr;
    FormState *s = state.release();
    s->ownedByWindow = true;
    if (s->dpi != expectedDpi) {
        const SIZE outer = outerSize(s->dpi);
        ::SetWindowPos(window, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Form1 = window;
    s->document.start(Utf8FromWide(options.tuneFile));
    s->redraw();
    showPort(*s);
    showPlayingTime(*s);
    if (!SoundsColumnShown())
        showSounds(*s, false);
    GridPrepareFirstPaint(s->grid);
    // Asked once the window shows.
    ::PostMessageW(window, WM_APP_OFFERKEPT, 0, 0);
    ::SetConsoleCtrlHandler(keepOnConsoleEnd, TRUE);
    return window;
}
