#include "win32/form1.h"

#include "win32/accessible.h"
#include "win32/filedialogs.h"
#include "win32/grid.h"
#include "win32/portmenu.h"
#include "win32/resource.h"
#include "win32/services.h"
#include "win32/tunecore.h"
#include "cli/soundout.h"

#include <array>
#include <functional>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>

HWND Form1 = nullptr;

namespace {
constexpr wchar_t FormClass[] = L"TForm1";
constexpr wchar_t PanelClass[] = L"TPanel";
constexpr wchar_t Caption[] = L"Tunvale";

// The designed sizes, at 96 dpi.
constexpr int DesignedLeft = 327;
constexpr int DesignedTop = 167;
constexpr int ClientWidth = 337;
constexpr int ClientHeight = 374;
constexpr int PanelHeight = 41;
constexpr int ButtonTop = 8;
constexpr int ButtonHeight = 25;
constexpr int FontHeight = 11;
// While a command runs, a stage's text is painted once this long has passed
// since the last paint: painting each of a download's stages would cost more
// than the download.
constexpr DWORD StatusRepaintMs = 30;
// How often Play's row is looked at, and the status bar's field for the
// playing time.
constexpr UINT PlayPollMs = 30;
constexpr int PlayingTimeWidth = 110;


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
    {IDC_BUTTON1, L"Download", 8, 65, false},
    {IDC_BUTTON2, L"Open", 80, 57, false},
    {IDC_BUTTON3, L"Save", 211, 57, true},
    {IDC_BUTTON4, L"Close", 275, 57, true},
    {IDC_BUTTON5, L"New", 144, 57, false},
}};

struct FormState {
    HWND window = nullptr;
    HWND statusBar = nullptr;
    HWND grid = nullptr;
    HWND panel = nullptr;
    std::array<HWND, Buttons.size()> buttons{};
    HFONT font = nullptr;
    UINT dpi = USER_DEFAULT_SCREEN_DPI;
    tunecore::Tune tune;
    TuneFileDialog openDialog{TuneFileDialog::Open};
    TuneFileDialog saveDialog{TuneFileDialog::Save};
    TuneFileDialog importDialog{TuneFileDialog::Import};
    TuneFileDialog exportWavDialog{TuneFileDialog::ExportWav};
    TuneFileDialog exportRtttlDialog{TuneFileDialog::ExportRtttl};
    // Play, on its own thread; the window's timer follows it.
    TunePlayer player;
    bool playing = false;
    bool soundsShown = true;
    std::wstring playingTime;
    std::string portOption;
    // What Open said of a file it could not keep whole; Save asks about it.
    std::optional<std::string> cutWarning;
    std::wstring statusText = WideFromUtf8(tunecore::StartStatusText());
    DWORD statusPainted = 0;
    // The user let the changes go as the session ends (or they were kept
    // in a file): nothing more is asked or kept.
    bool changesLetGo = false;
    // Set once the window exists: from then on the window frees its state.
    bool ownedByWindow = false;
};

FormState *stateOf(HWND window) { return reinterpret_cast<FormState *>(::GetWindowLongPtrW(window, GWLP_USERDATA)); }

int scaled(int pixels, UINT dpi) { return ::MulDiv(pixels, int(dpi), USER_DEFAULT_SCREEN_DPI); }

void setStatusText(FormState &s, const std::wstring &text)
{
    if (text == s.statusText)
        return;
    s.statusText = text;
    ::SendMessageW(s.statusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(s.statusText.c_str()));
    const DWORD now = ::GetTickCount();
    if (now - s.statusPainted >= StatusRepaintMs) {
        ::UpdateWindow(s.statusBar);
        s.statusPainted = now;
    }
}

// Every command runs through here: an error it raises is shown, and the
// window goes on.
template<typename Command>
void runCommand(Command command)
{
    try {
        command();
    } catch (const std::bad_alloc &) {
        ReportException("Out of memory");
    } catch (const std::exception &e) {
        ReportException(e.what());
    } catch (...) {
        ReportException("");
    }
}

tunecore::PortChoice portInUse(const FormState &s)
{
    return tunecore::ChoosePort(s.portOption, EnvironmentVariable(tunecore::PortVariable()), SavedPort());
}

void updateEditMenu(FormState &s)
{
    HMENU menu = ::GetMenu(s.window);
    const auto label = [](const std::string &text, const wchar_t *keys) {
        return WideFromUtf8(text) + L"\t" + keys;
    };
    const std::wstring undo = label(s.tune.undoText(), L"Ctrl+Z");
    const std::wstring redo = label(s.tune.redoText(), L"Ctrl+Y");
    ::ModifyMenuW(menu, ID_EDIT_UNDO, MF_BYCOMMAND | MF_STRING | (s.tune.canUndo() ? MF_ENABLED : MF_GRAYED),
                  ID_EDIT_UNDO, undo.c_str());
    ::ModifyMenuW(menu, ID_EDIT_REDO, MF_BYCOMMAND | MF_STRING | (s.tune.canRedo() ? MF_ENABLED : MF_GRAYED),
                  ID_EDIT_REDO, redo.c_str());
}

int warningAnswer(std::string_view text, UINT flags)
{
    return AppMessageBox(WideFromUtf8(text), WideFromUtf8(tunecore::WarningCaption), flags);
}

// True when nothing unsaved would be lost, or the user lets it go.
bool mayDiscard(FormState &s)
{
    return s.tune.isClean() || warningAnswer(tunecore::LoseChangesQuestion, MB_YESNO) == IDYES;
}

void playEnded(FormState &s, std::string text)
{
    ::KillTimer(s.window, IDT_PLAY);
    s.playing = false;
    GridMarkPlaying(s.grid, -1);
    ::EnableMenuItem(::GetMenu(s.window), ID_DEVICE_STOP, MF_BYCOMMAND | MF_GRAYED);
    setStatusText(s, WideFromUtf8(text));
}

// From Play until the timer has seen the end.
bool isPlaying(const FormState &s) { return s.playing; }

void stopPlaying(FormState &s, std::string_view why = {})
{
    if (!isPlaying(s))
        return;
    s.player.stop();
    std::string text = s.player.endText();
    if (!why.empty() && !text.empty() && text.back() == '.')
        text.pop_back();
    playEnded(s, text + std::string(why));
}

// Device ▸ Play (F5): rows 1 to 32 as the device plays them; F5 again stops.
void playClick(FormState &s)
{
    if (isPlaying(s)) {
        stopPlaying(s);
        return;
    }
    const std::vector<std::string> lines = s.tune.firstLines(32);
    if (const std::optional<std::string> nothing = s.player.play(lines)) {
        setStatusText(s, WideFromUtf8(*nothing));
        return;
    }
    ::EnableMenuItem(::GetMenu(s.window), ID_DEVICE_STOP, MF_BYCOMMAND | MF_ENABLED);
    s.playing = true;
    ::SetTimer(s.window, IDT_PLAY, PlayPollMs, nullptr);
}

void pollPlaying(FormState &s)
{
    if (s.player.isPlaying())
        GridMarkPlaying(s.grid, s.player.rowHeard() - 1);
    else
        playEnded(s, s.player.endText());
}

// Every change of the tune: the playing time anew, and Play stops.
void tuneChanged(FormState &s)
{
    s.playingTime = WideFromUtf8(s.tune.playingTimeText());
    ::SendMessageW(s.statusBar, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(s.playingTime.c_str()));
    stopPlaying(s, ": the tune changed.");
}

void showSounds(FormState &s, bool shown)
{
    s.soundsShown = shown;
    GridShowSounds(s.grid, shown);
    ::CheckMenuItem(::GetMenu(s.window), ID_VIEW_SOUNDS, MF_BYCOMMAND | (shown ? MF_CHECKED : MF_UNCHECKED));
}

// %LOCALAPPDATA%\Tunvale\unsaved: where a changed tune is kept when the
// program ends without a question.
std::string unsavedTunesFolder()
{
    PWSTR local = nullptr;
    std::wstring folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local)))
        folder = std::wstring(local) + L"\\Tunvale\\unsaved";
    ::CoTaskMemFree(local);
    return Utf8FromWide(folder);
}

// The program ends and no one may be asked: a changed tune not let go is
// kept in a file of its own; a failure is said on stderr and in the
// Application log.
void keepTuneBeforeTheEnd(FormState &s)
{
    if (s.changesLetGo || s.tune.isClean())
        return;
    const std::string folder = unsavedTunesFolder();
    const RescueOutcome kept = folder.empty() ? RescueOutcome{std::nullopt, "The changed tune could not be kept: "
                                                                            "the folder for it is not known."}
                                              : s.tune.keep(folder, ::GetCurrentProcessId());
    if (kept.failure)
        TellRescueFailure(*kept.failure);
    s.changesLetGo = true;
}

void Button1Click(FormState &s) // Download
{
    tunecore::Presenter presenter{
        [](std::string_view text, std::string_view caption, std::uint32_t flags) {
            return AppMessageBox(WideFromUtf8(text), WideFromUtf8(caption), flags);
        },
        [&s](std::string_view text) { setStatusText(s, WideFromUtf8(text)); }};
    const tunecore::DownloadOutcome outcome =
        tunecore::Download(s.tune, presenter, portInUse(s).device, Utf8FromWide(ApplicationTitleText()));
    setStatusText(s, WideFromUtf8(outcome.status));
    ::UpdateWindow(s.statusBar);
    if (outcome.place.row >= 0)
        GridGoToCell(s.grid, outcome.place.row, outcome.place.column);
    if (!outcome.box.text.empty())
        AppMessageBox(WideFromUtf8(outcome.box.text), WideFromUtf8(outcome.box.caption), outcome.box.flags);
}

void openTuneFile(FormState &s, const std::wstring &path)
{
    s.cutWarning = s.tune.open(Utf8FromWide(path));
    s.tune.markClean();
    // No result of an earlier download speaks of this tune.
    setStatusText(s, WideFromUtf8(tunecore::StartStatusText()));
    GridRefresh(s.grid, {0, 0});
    GridFocus(s.grid);
    tuneChanged(s);
    if (s.cutWarning)
        warningAnswer(*s.cutWarning, MB_OK);
}

// Import: an RTTTL text or a MIDI file in place of the tune, one step;
// a box tells what had to change. Not saved anywhere: the tune is changed.
void importTune(FormState &s, const std::function<std::string()> &import)
{
    const std::string told = import();
    s.cutWarning.reset();
    setStatusText(s, WideFromUtf8(tunecore::StartStatusText()));
    GridRefresh(s.grid, {0, 0});
    GridFocus(s.grid);
    tuneChanged(s);
    AppMessageBox(WideFromUtf8(told), WideFromUtf8(tunecore::ImportCaption()), MB_OK);
}

void importClick(FormState &s)
{
    if (!mayDiscard(s))
        return;
    if (const std::optional<std::wstring> path = s.importDialog.execute(s.window))
        importTune(s, [&] { return s.tune.importFile(Utf8FromWide(*path)); });
}

void pasteRtttlClick(FormState &s)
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
    if (mayDiscard(s))
        importTune(s, [&] { return s.tune.importRtttl(Utf8FromWide(text), tunecore::PasteRtttlStep()); });
}

// "Written to tune.wav.", after what the export wrote.
std::wstring writtenText(const std::wstring &path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return L"Written to " + path.substr(slash == std::wstring::npos ? 0 : slash + 1) + L".";
}

void exportWavClick(FormState &s)
{
    if (const std::optional<std::wstring> path = s.exportWavDialog.execute(s.window))
        setStatusText(s, WideFromUtf8(s.tune.exportWav(Utf8FromWide(*path))) + L" " + writtenText(*path));
}

void exportRtttlClick(FormState &s)
{
    if (const std::optional<std::wstring> path = s.exportRtttlDialog.execute(s.window)) {
        s.tune.exportRtttl(Utf8FromWide(*path));
        setStatusText(s, writtenText(*path));
    }
}

void Button2Click(FormState &s) // Open
{
    if (!mayDiscard(s))
        return;
    const std::optional<std::wstring> path = s.openDialog.execute(s.window);
    if (path)
        openTuneFile(s, *path);
}

// One .RTN file dropped on the window opens as Open opens it, and one
// .rtttl, .rtx, .txt or .mid file is imported; any other drop is turned
// away without a word.
void dropFiles(FormState &s, HDROP drop)
{
    std::wstring path;
    if (::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        path.resize(::DragQueryFileW(drop, 0, nullptr, 0) + 1);
        path.resize(::DragQueryFileW(drop, 0, path.data(), UINT(path.size())));
    }
    ::DragFinish(drop);
    const size_t dot = path.find_last_of(L'.');
    const bool tuneFile =
        dot != std::wstring::npos && ::CompareStringOrdinal(path.c_str() + dot, -1, L".RTN", -1, TRUE) == CSTR_EQUAL;
    const bool imported = !tuneFile && tunecore::IsImportedTuneName(Utf8FromWide(path));
    if ((!tuneFile && !imported) || !mayDiscard(s))
        return;
    if (tuneFile)
        openTuneFile(s, path);
    else
        importTune(s, [&] { return s.tune.importFile(Utf8FromWide(path)); });
}

// At start: tunes kept since the last start are offered, the newest to open.
void offerRescuedTunes(FormState &s)
{
    const std::string folder = unsavedTunesFolder();
    const std::vector<std::string> tunes = RescuedTunesNotOffered(folder);
    if (tunes.empty())
        return;
    // Asked once: from now on they are in Open Recent.
    MarkRescuedTunesOffered(folder);
    if (warningAnswer(RescuedTuneQuestion(tunes), MB_YESNO) == IDYES && mayDiscard(s))
        openTuneFile(s, WideFromUtf8(tunes.front()));
}

HMENU recentMenuOf(HWND window)
{
    HMENU file = ::GetSubMenu(::GetMenu(window), 0);
    return file ? ::GetSubMenu(file, 2) : nullptr;
}

void fillRecentMenu(FormState &s)
{
    HMENU menu = recentMenuOf(s.window);
    while (::GetMenuItemCount(menu) > 0)
        ::DeleteMenu(menu, 0, MF_BYPOSITION);
    const std::vector<std::string> tunes = RescuedTunes(unsavedTunesFolder());
    for (size_t i = 0; i < tunes.size() && ID_RECENT_FIRST + i <= ID_RECENT_LAST; ++i) {
        const std::wstring path = WideFromUtf8(tunes[i]);
        ::AppendMenuW(menu, MF_STRING, ID_RECENT_FIRST + i, path.substr(path.find_last_of(L'\\') + 1).c_str());
    }
    if (tunes.empty())
        ::AppendMenuW(menu, MF_STRING | MF_GRAYED, ID_RECENT_NONE, L"No kept tunes");
}

void openRecent(FormState &s, UINT id)
{
    const std::vector<std::string> tunes = RescuedTunes(unsavedTunesFolder());
    const size_t at = id - ID_RECENT_FIRST;
    if (at < tunes.size() && mayDiscard(s))
        openTuneFile(s, WideFromUtf8(tunes[at]));
}

void Button3Click(FormState &s) // Save
{
    const auto declined = [](const std::optional<std::string> &question) {
        return question && warningAnswer(*question, MB_YESNO) != IDYES;
    };
    if (declined(tunecore::CutSaveQuestion(s.cutWarning)))
        return;
    const std::optional<std::wstring> path = s.saveDialog.execute(s.window);
    if (!path)
        return;
    const std::string file = Utf8FromWide(*path);
    if (declined(tunecore::SplitSaveQuestion(file)))
        return;
    s.tune.save(file);
    s.tune.markClean();
}

void Button4Click(FormState &s) // Close
{
    ::PostMessageW(s.window, WM_CLOSE, 0, 0);
}

void Button5Click(FormState &s) // New
{
    if (warningAnswer(tunecore::EraseQuestion, MB_YESNO) != IDYES)
        return;
    const tunecore::EditOutcome outcome = s.tune.newTune();
    // The fresh table is where "changed" is counted from, as at start.
    s.tune.markClean();
    s.cutWarning.reset();
    setStatusText(s, WideFromUtf8(tunecore::StartStatusText()));
    GridRefresh(s.grid, outcome.place);
    GridFocus(s.grid);
    tuneChanged(s);
    if (!outcome.refusal.empty())
        ReportException(outcome.refusal);
}

void undoOrRedo(FormState &s, bool undo)
{
    const tunecore::EditOutcome outcome = undo ? s.tune.undo() : s.tune.redo();
    GridRefresh(s.grid, outcome.place);
    GridFocus(s.grid);
    tuneChanged(s);
    if (!outcome.refusal.empty())
        ReportException(outcome.refusal);
}

INT_PTR CALLBACK OtherDeviceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        ::SetDlgItemTextW(dialog, IDC_OTHERDEVICE_TEXT, reinterpret_cast<const wchar_t *>(lParam));
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            wchar_t text[MAX_PATH] = {};
            ::GetDlgItemTextW(dialog, IDC_OTHERDEVICE_TEXT, text, MAX_PATH);
            auto *result = reinterpret_cast<std::wstring *>(::GetWindowLongPtrW(dialog, DWLP_USER));
            *result = text;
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

void choosePort(const std::string &port)
{
    if (!SavePort(port))
        throw std::runtime_error("The port could not be kept in HKEY_CURRENT_USER\\Software\\Tunvale");
}

void askOtherDevice(FormState &s)
{
    std::wstring text = WideFromUtf8(portInUse(s).device);
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(s.window, GWLP_HINSTANCE));
    // The dialog keeps its text in `text`, given as its parameter.
    if (::DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_OTHERDEVICE), s.window, OtherDeviceProc,
                          reinterpret_cast<LPARAM>(&text)) != IDOK)
        return;
    const size_t first = text.find_first_not_of(L" \t");
    const size_t last = text.find_last_not_of(L" \t");
    if (first != std::wstring::npos)
        choosePort(Utf8FromWide(text.substr(first, last - first + 1)));
}

void AboutClick(FormState &s)
{
    (void)s;
    AppMessageBox(L"Tunvale " TUNVALE_VERSION_W L"\n\n"
                      + WideFromUtf8(tunecore::PortKeptNote("the registry, HKEY_CURRENT_USER\\Software\\Tunvale, value Port")),
                  L"About Tunvale", MB_OK);
}

HMENU portMenuOf(HWND window)
{
    HMENU device = ::GetSubMenu(::GetMenu(window), 3);
    return device ? ::GetSubMenu(device, 1) : nullptr;
}

void fillPortMenu(FormState &s)
{
    const tunecore::PortChoice port = portInUse(s);
    FillPortMenu(portMenuOf(s.window), port.device, port.overrideNote);
}

void command(FormState &s, int id)
{
    switch (id) {
    case IDC_BUTTON1:
    case ID_DEVICE_DOWNLOAD:
        runCommand([&] { Button1Click(s); });
        break;
    case IDC_BUTTON2:
    case ID_FILE_OPEN:
        runCommand([&] { Button2Click(s); });
        break;
    case IDC_BUTTON3:
    case ID_FILE_SAVE:
        runCommand([&] { Button3Click(s); });
        break;
    case IDC_BUTTON4:
    case ID_FILE_CLOSE:
        Button4Click(s);
        break;
    case IDC_BUTTON5:
    case ID_FILE_NEW:
        runCommand([&] { Button5Click(s); });
        break;
    case ID_EDIT_UNDO:
        runCommand([&] { undoOrRedo(s, true); });
        break;
    case ID_EDIT_REDO:
        runCommand([&] { undoOrRedo(s, false); });
        break;
    case ID_FILE_IMPORT:
        runCommand([&] { importClick(s); });
        break;
    case ID_EDIT_PASTE_RTTTL:
        runCommand([&] { pasteRtttlClick(s); });
        break;
    case ID_FILE_EXPORT_WAV:
        runCommand([&] { exportWavClick(s); });
        break;
    case ID_FILE_EXPORT_RTTTL:
        runCommand([&] { exportRtttlClick(s); });
        break;
    case ID_DEVICE_PLAY:
        runCommand([&] { playClick(s); });
        break;
    case ID_DEVICE_STOP:
        stopPlaying(s);
        break;
    case ID_VIEW_SOUNDS:
        showSounds(s, !s.soundsShown);
        KeepSoundsColumn(s.soundsShown);
        break;
    case ID_PORT_OTHER:
        runCommand([&] { askOtherDevice(s); });
        break;
    case ID_HELP_ABOUT:
        runCommand([&] { AboutClick(s); });
        break;
    default:
        if (id >= ID_RECENT_FIRST && id <= ID_RECENT_LAST)
            runCommand([&] { openRecent(s, UINT(id)); });
        if (id >= ID_PORT_FIRST && id <= ID_PORT_LAST) {
            const std::string port = PortOfMenuItem(portMenuOf(s.window), UINT(id));
            if (!port.empty())
                runCommand([&] { choosePort(port); });
        }
        break;
    }
}

void layOut(FormState &s)
{
    RECT client{};
    ::GetClientRect(s.window, &client);
    // The status bar places itself along the bottom edge.
    ::SendMessageW(s.statusBar, WM_SIZE, 0, 0);
    // The status text, then the playing time at the right.
    const int parts[] = {std::max(0, int(client.right) - scaled(PlayingTimeWidth, s.dpi)), -1};
    ::SendMessageW(s.statusBar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
    RECT status{};
    ::GetWindowRect(s.statusBar, &status);
    const int statusHeight = status.bottom - status.top;
    const int panelHeight = scaled(PanelHeight, s.dpi);
    const int width = client.right;
    const int panelTop = std::max(0, int(client.bottom) - statusHeight - panelHeight);
    ::MoveWindow(s.grid, 0, 0, width, panelTop, TRUE);
    ::MoveWindow(s.panel, 0, panelTop, width, panelHeight, TRUE);
    const int designedWidth = ClientWidth;
    for (size_t i = 0; i < Buttons.size(); ++i) {
        const ButtonDesign &b = Buttons[i];
        const int left = b.anchoredRight ? width - scaled(designedWidth - b.left, s.dpi) : scaled(b.left, s.dpi);
        ::MoveWindow(s.buttons[i], left, scaled(ButtonTop, s.dpi), scaled(b.width, s.dpi), scaled(ButtonHeight, s.dpi),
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
    // The status bar keeps the system's font: it follows the resolution itself.
    ::SendMessageW(s.statusBar, WM_SETFONT, 0, TRUE);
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
    s.statusBar = ::CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                                    s.window, reinterpret_cast<HMENU>(IDC_STATUSBAR), instance, nullptr);
    SetAccessibleName(s.statusBar, L"Status");
    ::SendMessageW(s.statusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(s.statusText.c_str()));
    s.grid = CreateGrid(s.window, IDC_GRID, s.tune);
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
        if (s && s->grid)
            layOut(*s);
        return 0;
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
            command(*s, LOWORD(wParam));
        else if (LOWORD(wParam) == IDC_GRID && HIWORD(wParam) == GridTuneChanged)
            tuneChanged(*s);
        return 0;
    case WM_TIMER:
        if (wParam == IDT_PLAY)
            pollPlaying(*s);
        return 0;
    case WM_DROPFILES:
        runCommand([&] { dropFiles(*s, reinterpret_cast<HDROP>(wParam)); });
        return 0;
    case WM_INITMENUPOPUP:
        if (reinterpret_cast<HMENU>(wParam) == portMenuOf(window))
            runCommand([&] { fillPortMenu(*s); });
        else if (reinterpret_cast<HMENU>(wParam) == recentMenuOf(window))
            runCommand([&] { fillRecentMenu(*s); });
        else
            updateEditMenu(*s);
        return 0;
    case WM_CLOSE:
        if (mayDiscard(*s))
            ::DestroyWindow(window);
        return 0;
    case WM_QUERYENDSESSION:
        // The session may end only once the user lets the changes go; an
        // end that cannot wait (a critical one) keeps the tune instead.
        if (s->tune.isClean() || s->changesLetGo)
            return TRUE;
        if (lParam & ENDSESSION_CRITICAL) {
            keepTuneBeforeTheEnd(*s);
            return TRUE;
        }
        ::ShutdownBlockReasonCreate(window, L"The tune has changes that are not saved.");
        {
            const bool discard = mayDiscard(*s);
            ::ShutdownBlockReasonDestroy(window);
            s->changesLetGo = discard;
            return discard;
        }
    case WM_ENDSESSION:
        // Ended without our answer too (a forced log-off): nothing is lost.
        if (wParam) {
            keepTuneBeforeTheEnd(*s);
            ::DestroyWindow(window);
        }
        return 0;
    case WM_APP_KEEPTUNE:
        keepTuneBeforeTheEnd(*s);
        return 0;
    case WM_APP_OFFERKEPT:
        runCommand([&] { offerRescuedTunes(*s); });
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

    auto state = std::make_unique<FormState>();
    state->portOption = options.port;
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
    HWND window = ::CreateWindowExW(exStyle, FormClass, Caption, style, DesignedLeft, DesignedTop, expected.cx,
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
    if (!options.tuneFile.empty()) {
        runCommand([&] { openTuneFile(*s, options.tuneFile); });
        // The tune the window starts with is where its history starts.
        s->tune.forgetHistory();
    }
    // Asked once the window shows.
    ::PostMessageW(window, WM_APP_OFFERKEPT, 0, 0);
    ::SetConsoleCtrlHandler(keepOnConsoleEnd, TRUE);
    updateEditMenu(*s);
    showSounds(*s, SoundsColumnKept());
    tuneChanged(*s);
    return window;
}
