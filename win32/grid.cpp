#include "win32/grid.h"

#include "core/marks.h"
#include "core/sound.h"
#include "document/formdesign.h"

#include "win32/accessible.h"
#include "win32/resource.h"
#include "win32/services.h"

#include <algorithm>
#include <utility>
#include <commctrl.h>
#include <windowsx.h>

namespace {
constexpr wchar_t GridClass[] = L"TValueListEditor";
using FormDesign::DurationColumnWidth;
using FormDesign::NoteColumnWidth;
using FormDesign::RowHeight;
// The list's columns: the row numbers, then the tune's two, then what each
// row sounds like, which takes no input.
constexpr int NumberColumn = 0;
constexpr int FirstTuneColumn = 1;
constexpr int SoundsColumn = FirstTuneColumn + TuneTable::ColumnCount;
// A dark red: plain red is too faint on white to read as text.
constexpr COLORREF RefusedTextColour = RGB(0xb0, 0x00, 0x00);
constexpr UINT_PTR ListSubclass = 1;
constexpr UINT_PTR EditSubclass = 2;

struct GridState {
    explicit GridState(TuneEditor &e) : editor(e), table(e.table()) {}
    TuneEditor &editor;
    TuneTable &table;
    HWND window = nullptr;
    HWND list = nullptr;
    HWND edit = nullptr;
    HWND tooltip = nullptr;
    HIMAGELIST rowHeight = nullptr;
    HFONT font = nullptr;
    UINT dpi = USER_DEFAULT_SCREEN_DPI;
    int noteWidth = NoteColumnWidth;
    bool soundsShown = true;
    // The row Play is sounding, shaded; -1 for none.
    int playingRow = -1;
    // The current cell: a row of the grid (0 is the first line) and a
    // column of the tune (0 note, 1 duration).
    int row = 0;
    int column = 0;
    // The text the edit box was last filled with from the tune, for Esc.
    std::string filledWith;
    bool filling = false;
    // The text a list view item asks for, kept until it asks again.
    std::wstring shown;
    std::wstring tip;
    std::wstring description;
};

GridState *stateOf(HWND grid) { return reinterpret_cast<GridState *>(::GetWindowLongPtrW(grid, GWLP_USERDATA)); }
int scaled(int pixels, UINT dpi) { return ::MulDiv(pixels, int(dpi), USER_DEFAULT_SCREEN_DPI); }

std::wstring columnName(const GridState &s, int column) { return WideFromUtf8(s.table.CellText(column, 0)); }

int rowCount(const GridState &s) { return int(s.table.rowCount()); }

// A cell's bytes; the blank row of an empty tune reads empty.
std::string_view cellText(const GridState &s, int row, int column)
{
    return row >= 0 && row < s.table.count() ? s.table.cell(row, column) : std::string_view();
}

CellMark markOf(const GridState &s, int row, int column) { return MarkOf(row, column, cellText(s, row, column)); }

// The mark of a list cell: the Sounds column has only the grey of a row not sent.
CellMark listMarkOf(const GridState &s, int row, int subItem)
{
    return subItem == SoundsColumn ? SoundsMarkOf(row) : markOf(s, row, std::max(0, subItem - FirstTuneColumn));
}

// What the row sounds like on the device; empty on the blank row of an empty tune.
std::string soundsOf(const GridState &s, int row)
{
    return row >= 0 && row < s.table.count() ? sound::SoundsText(s.table.line(row)) : std::string();
}

int numberColumnWidth(const GridState &s)
{
    // Room for the digits of the last row number, at least three.
    const int digits = std::max(3, int(std::to_wstring(rowCount(s)).size()));
    return scaled(10 + 7 * digits, s.dpi);
}

// The last column shown, Sounds or else Duration, fills what the others leave.
void fitColumns(GridState &s)
{
    RECT client{};
    ::GetClientRect(s.list, &client);
    // A list of no size (as made, or minimised) has nothing to fit: its
    // first real size fits the columns.
    if (::IsRectEmpty(&client))
        return;
    const int numbers = numberColumnWidth(s);
    ListView_SetColumnWidth(s.list, NumberColumn, numbers);
    ListView_SetColumnWidth(s.list, FirstTuneColumn, s.noteWidth);
    const int duration = s.soundsShown ? scaled(DurationColumnWidth, s.dpi) : 0;
    const int rest = std::max(scaled(20, s.dpi), int(client.right) - numbers - s.noteWidth - duration - scaled(2, s.dpi));
    ListView_SetColumnWidth(s.list, FirstTuneColumn + 1, s.soundsShown ? duration : rest);
    ListView_SetColumnWidth(s.list, SoundsColumn, s.soundsShown ? rest : 0);
}

void placeEdit(GridState &s)
{
    // As the columns: placed at the list's first real size.
    RECT area{};
    ::GetClientRect(s.list, &area);
    if (::IsRectEmpty(&area))
        return;
    RECT cell{};
    if (s.row >= ListView_GetItemCount(s.list)
        || !ListView_GetSubItemRect(s.list, s.row, FirstTuneColumn + s.column, LVIR_BOUNDS, &cell)) {
        ::ShowWindow(s.edit, SW_HIDE);
        return;
    }
    RECT header{};
    ::GetWindowRect(ListView_GetHeader(s.list), &header);
    const int headerBottom = header.bottom - header.top;
    // Out of sight under the title row while the list is scrolled away from it.
    if (cell.bottom <= headerBottom) {
        ::SetWindowPos(s.edit, HWND_TOP, cell.left, -cell.bottom, 0, 0, SWP_NOACTIVATE);
        return;
    }
    RECT before{};
    ::GetClientRect(s.edit, &before);
    ::SetWindowPos(s.edit, HWND_TOP, cell.left + 1, cell.top, cell.right - cell.left - 1, cell.bottom - cell.top - 1,
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
    RECT after{};
    ::GetClientRect(s.edit, &after);
    if (after.right != before.right) {
        // The box keeps the scroll it had at its old width: filled while it
        // had none, it showed nothing of its text. From the start again,
        // then to the caret, the selection as it was.
        DWORD start = 0;
        DWORD end = 0;
        ::SendMessageW(s.edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        ::SendMessageW(s.edit, EM_SETSEL, 0, 0);
        ::SendMessageW(s.edit, EM_SETSEL, start, end);
    }
}

// The edit box's name and description for screen readers, and its tooltip.
void describeCell(GridState &s)
{
    const CellMark mark = markOf(s, s.row, s.column);
    SetAccessibleName(s.edit, L"Row " + std::to_wstring(s.row + 1) + L", " + columnName(s, s.column));
    s.tip = WideFromUtf8(mark.reason);
    // What the row sounds like is read with the cell, as the column shows it.
    const std::string sounds = s.soundsShown ? soundsOf(s, s.row) : std::string();
    s.description = s.tip;
    if (!sounds.empty())
        s.description += (s.description.empty() ? L"" : L"; ") + WideFromUtf8(sound::SoundsColumnTitle) + L" "
                         + WideFromUtf8(sounds);
    SetAccessibleDescription(s.edit, s.description);
    // The tooltip is a window of its own: made when a cell first has a
    // reason to show, not at start.
    if (s.tooltip)
        SetToolTipText(s.tooltip, s.list, s.edit, s.tip);
    else if (!s.tip.empty())
        s.tooltip = CreateToolTip(s.window, s.list, s.edit, s.tip);
    ::InvalidateRect(s.edit, nullptr, TRUE);
}

void fillEdit(GridState &s)
{
    s.filledWith = std::string(cellText(s, s.row, s.column));
    // A cell too long to lay out shows its start and is not edited in place.
    const bool isLong = s.table.isLongCell(s.row, s.column);
    const std::wstring shown = isLong ? WideFromTune(TuneTable::ShownPart(s.filledWith)) + L"\u2026"
                                      : WideFromTune(s.filledWith);
    s.filling = true;
    ::SendMessageW(s.edit, EM_SETREADONLY, isLong, 0);
    ::SetWindowTextW(s.edit, shown.c_str());
    s.filling = false;
    // Arriving in a cell selects its text: typing replaces it.
    ::SendMessageW(s.edit, EM_SETSEL, 0, -1);
    describeCell(s);
}

void recount(GridState &s)
{
    const int rows = rowCount(s);
    if (ListView_GetItemCount(s.list) != rows)
        ListView_SetItemCountEx(s.list, rows, LVSICF_NOSCROLL);
    s.row = std::clamp(s.row, 0, rows - 1);
    fitColumns(s);
    ::InvalidateRect(s.list, nullptr, TRUE);
}

void showCell(GridState &s, int row, int column)
{
    s.row = std::clamp(row, 0, rowCount(s) - 1);
    s.column = std::clamp(column, 0, 1);
    ListView_SetItemState(s.list, -1, 0, LVIS_FOCUSED | LVIS_SELECTED);
    ListView_SetItemState(s.list, s.row, LVIS_FOCUSED, LVIS_FOCUSED);
    ListView_EnsureVisible(s.list, s.row, FALSE);
    fillEdit(s);
    placeEdit(s);
}

void showOutcome(GridState &s, const TuneEditor::Outcome &outcome)
{
    recount(s);
    showCell(s, int(outcome.current.row), outcome.current.column);
    if (outcome.error)
        ReportError(*outcome.error);
}

// The user moves to another cell; leaving a row may delete it, and the
// core says where the move lands then.
void moveTo(GridState &s, int row, int column)
{
    row = std::clamp(row, 0, rowCount(s) - 1);
    column = std::clamp(column, 0, 1);
    if (row == s.row && column == s.column) {
        ::SendMessageW(s.edit, EM_SETSEL, 0, -1);
        return;
    }
    s.editor.endTyping();
    GridCell landed{row, column};
    if (row != s.row)
        landed = s.editor.leave({s.row, s.column}, landed);
    showOutcome(s, {landed, std::nullopt});
}

void typed(GridState &s)
{
    if (s.filling)
        return;
    const int length = ::GetWindowTextLengthW(s.edit);
    std::wstring text(size_t(length) + 1, L'\0');
    text.resize(size_t(::GetWindowTextW(s.edit, text.data(), length + 1)));
    const std::string bytes = TuneFromWide(text);
    const std::ptrdiff_t rowsBefore = s.table.count();
    const std::optional<TuneError> refusal = s.editor.type({s.row, s.column}, bytes);
    if (s.table.count() != rowsBefore)
        recount(s);
    ListView_RedrawItems(s.list, s.row, s.row);
    describeCell(s);
    if (refusal)
        ReportError(*refusal);
}

void paste(GridState &s)
{
    if (!::IsClipboardFormatAvailable(CF_UNICODETEXT) || !::OpenClipboard(s.edit))
        return;
    std::wstring text;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto *locked = static_cast<const wchar_t *>(::GlobalLock(data))) {
            text = locked;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    // A paste is one line, as typing is, in the tune's characters.
    const std::wstring line = WideFromTune(TuneFromWide(text.substr(0, size_t(SingleLineLength(std::wstring_view(text))))));
    ::SendMessageW(s.edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(line.c_str()));
}

// The high bit, seen as a negative value, means the key is down. The state belongs to the message
// being handled, not to the moment of the call.
bool ctrlHeld() { return ::GetKeyState(VK_CONTROL) < 0; }
bool shiftHeld() { return ::GetKeyState(VK_SHIFT) < 0; }
bool altHeld() { return ::GetKeyState(VK_MENU) < 0; }

// At least 1, since a list too low for a full row counts none and Page Up and Page Down would then
// not move.
int rowsPerPage(const GridState &s) { return std::max(1, int(ListView_GetCountPerPage(s.list))); }

// The grid's keys, from the edit box; true when the key was the grid's.
bool gridKey(GridState &s, WPARAM key)
{
    if (altHeld())
        return false;
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageW(s.edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const int length = ::GetWindowTextLengthW(s.edit);
    const bool allSelected = start == 0 && int(end) == length;
    const int last = rowCount(s) - 1;
    switch (key) {
    case VK_UP:
        moveTo(s, ctrlHeld() ? 0 : s.row - 1, s.column);
        return true;
    case VK_DOWN:
        moveTo(s, ctrlHeld() ? last : s.row + 1, s.column);
        return true;
    case VK_RETURN:
        moveTo(s, s.row + 1, s.column);
        return true;
    case VK_PRIOR:
        moveTo(s, s.row - rowsPerPage(s), s.column);
        return true;
    case VK_NEXT:
        moveTo(s, s.row + rowsPerPage(s), s.column);
        return true;
    case VK_HOME:
        if (ctrlHeld()) {
            moveTo(s, 0, 0);
            return true;
        }
        if ((start == 0 && end == 0) || allSelected) {
            moveTo(s, s.row, 0);
            return true;
        }
        return false;
    case VK_END:
        if (ctrlHeld()) {
            moveTo(s, last, 1);
            return true;
        }
        if ((int(start) == length && int(end) == length) || allSelected) {
            moveTo(s, s.row, 1);
            return true;
        }
        return false;
    case VK_LEFT:
        if (s.column > 0 && !shiftHeld() && ((start == 0 && end == 0) || allSelected)) {
            moveTo(s, s.row, s.column - 1);
            return true;
        }
        return false;
    case VK_RIGHT:
        if (s.column < 1 && !shiftHeld() && ((int(start) == length && int(end) == length) || allSelected)) {
            moveTo(s, s.row, s.column + 1);
            return true;
        }
        return false;
    case VK_ESCAPE: {
        std::wstring shown(size_t(length) + 1, L'\0');
        shown.resize(size_t(::GetWindowTextW(s.edit, shown.data(), length + 1)));
        showOutcome(s, s.editor.escape({s.row, s.column}, s.filledWith, TuneFromWide(shown)).outcome);
        return true;
    }
    case VK_DELETE:
        if (ctrlHeld() && !shiftHeld()) {
            showOutcome(s, s.editor.deleteRow({s.row, s.column}));
            return true;
        }
        return false;
    case VK_INSERT:
        // No row can be added by hand.
        return !shiftHeld() && !ctrlHeld();
    default:
        return false;
    }
}

void guarded(GridState &s, void (*what)(GridState &))
{
    RunGuarded([&] { what(s); });
}

LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    auto &s = *reinterpret_cast<GridState *>(data);
    switch (message) {
    case WM_GETDLGCODE: {
        // Every key but Tab is the grid's; Tab leaves it for the buttons.
        const LRESULT code = ::DefSubclassProc(edit, message, wParam, lParam);
        const auto *msg = reinterpret_cast<const MSG *>(lParam);
        if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_TAB)
            return code & ~DLGC_WANTALLKEYS;
        return code | DLGC_WANTALLKEYS | DLGC_WANTARROWS;
    }
    case WM_KEYDOWN: {
        bool handled = true;
        RunGuarded([&] { handled = gridKey(s, wParam); });
        if (handled)
            return 0;
        break;
    }
    case WM_CHAR:
        // Enter and Esc were the grid's keys; the box would only beep.
        if (wParam == L'\r' || wParam == 0x1B || wParam == L'\n')
            return 0;
        break;
    case WM_PASTE:
        guarded(s, paste);
        return 0;
    case WM_SETFOCUS:
        ::SendMessageW(edit, EM_SETSEL, 0, -1);
        break;
    case WM_GETOBJECT:
        AccessibleObjectAsked();
        break;
    case WM_NCDESTROY:
        ClearAccessibleProperties(edit);
        ::RemoveWindowSubclass(edit, EditProc, EditSubclass);
        break;
    default:
        break;
    }
    return ::DefSubclassProc(edit, message, wParam, lParam);
}

LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    auto &s = *reinterpret_cast<GridState *>(data);
    switch (message) {
    case WM_COMMAND:
        if (reinterpret_cast<HWND>(lParam) == s.edit && HIWORD(wParam) == EN_CHANGE)
            guarded(s, typed);
        return 0;
    case WM_CTLCOLOREDIT:
        if (reinterpret_cast<HWND>(lParam) == s.edit) {
            const LRESULT brush = ::DefSubclassProc(list, message, wParam, lParam);
            const CellMark mark = markOf(s, s.row, s.column);
            if (mark.kind == CellMark::Refused)
                ::SetTextColor(reinterpret_cast<HDC>(wParam), RefusedTextColour);
            else if (mark.kind == CellMark::NotSent)
                ::SetTextColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_GRAYTEXT));
            return brush;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // A click makes its cell the current one; the list selects nothing of its own.
        LVHITTESTINFO hit{};
        hit.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (ListView_SubItemHitTest(list, &hit) >= 0 && hit.iItem >= 0) {
            // The Sounds column takes no input: a click there keeps the column.
            const int column = hit.iSubItem == SoundsColumn ? s.column : std::max(0, hit.iSubItem - FirstTuneColumn);
            RunGuarded([&] { moveTo(s, hit.iItem, column); });
        }
        ::SetFocus(s.edit);
        return 0;
    }
    case WM_SETFOCUS:
        ::SetFocus(s.edit);
        return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_SIZE: {
        const LRESULT result = ::DefSubclassProc(list, message, wParam, lParam);
        placeEdit(s);
        return result;
    }
    case WM_GETOBJECT:
        AccessibleObjectAsked();
        break;
    case WM_NCDESTROY:
        ClearAccessibleProperties(list);
        ::RemoveWindowSubclass(list, ListProc, ListSubclass);
        break;
    default:
        break;
    }
    return ::DefSubclassProc(list, message, wParam, lParam);
}

LRESULT customDraw(GridState &s, NMLVCUSTOMDRAW *draw)
{
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
        const int row = int(draw->nmcd.dwItemSpec);
        draw->clrTextBk = ::GetSysColor(COLOR_WINDOW);
        draw->clrText = ::GetSysColor(COLOR_WINDOWTEXT);
        const CellMark mark = listMarkOf(s, row, draw->iSubItem);
        if (row == s.playingRow) {
            // The playing row: a light wash of the selection's colour, its text as before.
            const COLORREF h = ::GetSysColor(COLOR_HIGHLIGHT);
            const COLORREF w = ::GetSysColor(COLOR_WINDOW);
            draw->clrTextBk = RGB((GetRValue(h) + 3 * GetRValue(w)) / 4, (GetGValue(h) + 3 * GetGValue(w)) / 4,
                                  (GetBValue(h) + 3 * GetBValue(w)) / 4);
        }
        if (draw->iSubItem == NumberColumn) {
            // Row numbers read as a header; those not sent are grey with their row.
            draw->clrTextBk = ::GetSysColor(COLOR_BTNFACE);
            draw->clrText = ::GetSysColor(mark.kind == CellMark::NotSent ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
        } else if (mark.kind == CellMark::Refused) {
            draw->clrText = RefusedTextColour;
        } else if (mark.kind == CellMark::NotSent) {
            draw->clrText = ::GetSysColor(COLOR_GRAYTEXT);
        }
        return CDRF_NEWFONT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

LRESULT notify(GridState &s, NMHDR *header)
{
    if (header->hwndFrom == s.list) {
        switch (header->code) {
        case LVN_GETDISPINFOW: {
            auto *info = reinterpret_cast<NMLVDISPINFOW *>(header);
            if (!(info->item.mask & LVIF_TEXT) || !info->item.pszText || info->item.cchTextMax <= 0)
                return 0;
            const int row = info->item.iItem;
            if (info->item.iSubItem == NumberColumn)
                s.shown = std::to_wstring(row + 1);
            else if (info->item.iSubItem == SoundsColumn)
                s.shown = WideFromUtf8(soundsOf(s, row));
            else
                s.shown = WideFromTune(cellText(s, row, info->item.iSubItem - FirstTuneColumn));
            ::lstrcpynW(info->item.pszText, s.shown.c_str(), info->item.cchTextMax);
            return 0;
        }
        case LVN_GETINFOTIPW: {
            auto *tip = reinterpret_cast<NMLVGETINFOTIPW *>(header);
            POINT at{};
            ::GetCursorPos(&at);
            ::ScreenToClient(s.list, &at);
            LVHITTESTINFO hit{};
            hit.pt = at;
            if (ListView_SubItemHitTest(s.list, &hit) >= 0 && hit.iItem >= 0) {
                const CellMark mark = listMarkOf(s, hit.iItem, hit.iSubItem);
                ::lstrcpynW(tip->pszText, WideFromUtf8(mark.reason).c_str(), tip->cchTextMax);
            }
            return 0;
        }
        case NM_CUSTOMDRAW:
            return customDraw(s, reinterpret_cast<NMLVCUSTOMDRAW *>(header));
        case LVN_ENDSCROLL:
            placeEdit(s);
            return 0;
        default:
            return 0;
        }
    }
    switch (header->code) {
    // The Note column's width is the user's to drag; the numbers' is not,
    // and the Duration column fills the rest.
    case HDN_BEGINTRACKW:
    case HDN_BEGINTRACKA:
        return reinterpret_cast<NMHEADERW *>(header)->iItem != FirstTuneColumn;
    case HDN_ENDTRACKW:
    case HDN_ENDTRACKA:
    case HDN_ITEMCHANGEDW:
    case HDN_ITEMCHANGEDA: {
        const int note = ListView_GetColumnWidth(s.list, FirstTuneColumn);
        if (note != s.noteWidth) {
            s.noteWidth = note;
            fitColumns(s);
        }
        placeEdit(s);
        return 0;
    }
    default:
        return 0;
    }
}

bool createChildren(GridState &s, HINSTANCE instance)
{
    // A tab stop: Tab lands on the list, which hands the focus to the cell.
    s.list = ::CreateWindowExW(0, WC_LISTVIEWW, L"Tune",
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPCHILDREN | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL
                                   | LVS_NOSORTHEADER,
                               0, 0, 0, 0, s.window, nullptr, instance, nullptr);
    if (!s.list)
        return false;
    ListView_SetExtendedListViewStyle(s.list, LVS_EX_GRIDLINES | LVS_EX_INFOTIP | LVS_EX_DOUBLEBUFFER);
    const std::pair<std::wstring, int> columns[] = {{L"", 30},
                                                    {columnName(s, 0), NoteColumnWidth},
                                                    {columnName(s, 1), DurationColumnWidth},
                                                    {WideFromUtf8(sound::SoundsColumnTitle), 78}};
    for (int i = 0; i < int(std::size(columns)); ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
        column.fmt = i == NumberColumn ? LVCFMT_RIGHT : LVCFMT_LEFT;
        column.pszText = const_cast<wchar_t *>(columns[i].first.c_str());
        column.cx = columns[i].second;
        column.iSubItem = i;
        ListView_InsertColumn(s.list, i, &column);
    }
    s.edit = ::CreateWindowExW(0, WC_EDITW, L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 0, 0, s.list,
                               reinterpret_cast<HMENU>(IDC_CELLEDIT), instance, nullptr);
    if (!s.edit)
        return false;
    ::SetWindowSubclass(s.list, ListProc, ListSubclass, reinterpret_cast<DWORD_PTR>(&s));
    ::SetWindowSubclass(s.edit, EditProc, EditSubclass, reinterpret_cast<DWORD_PTR>(&s));
    SetAccessibleName(s.list, L"Tune");
    ListView_SetItemCountEx(s.list, rowCount(s), 0);
    return true;
}

LRESULT CALLBACK GridProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    GridState *s = stateOf(window);
    switch (message) {
    case WM_NCCREATE: {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
        auto *state = new GridState(*static_cast<TuneEditor *>(create->lpCreateParams));
        state->window = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_CREATE:
        if (!createChildren(*s, reinterpret_cast<CREATESTRUCTW *>(lParam)->hInstance))
            return -1;
        showCell(*s, 0, 0);
        return 0;
    case WM_SIZE:
        ::MoveWindow(s->list, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        fitColumns(*s);
        placeEdit(*s);
        return 0;
    case WM_SETFOCUS:
        ::SetFocus(s->edit);
        return 0;
    case WM_NOTIFY:
        return notify(*s, reinterpret_cast<NMHDR *>(lParam));
    case WM_NCDESTROY:
        if (s) {
            if (s->rowHeight)
                ImageList_Destroy(s->rowHeight);
            delete s;
        }
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace

HWND CreateGrid(HWND parent, int id, TuneEditor &editor)
{
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(parent, GWLP_HINSTANCE));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = GridProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = GridClass;
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (!::GetClassInfoExW(instance, GridClass, &existing) && !::RegisterClassExW(&wc))
        return nullptr;
    return ::CreateWindowExW(WS_EX_CONTROLPARENT, GridClass, L"Tune", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                             0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, &editor);
}

void GridRefresh(HWND grid, StepPlace place)
{
    GridState &s = *stateOf(grid);
    recount(s);
    showCell(s, place.row >= 0 ? int(place.row) : s.row, place.column >= 0 ? place.column : s.column);
}

void GridGoToCell(HWND grid, int row, int column)
{
    GridState &s = *stateOf(grid);
    s.editor.endTyping();
    showCell(s, row, column);
    ::SetFocus(s.edit);
}

void GridFocus(HWND grid)
{
    // The text is selected explicitly as well, since a box that already has the focus gets no
    // WM_SETFOCUS.
    GridState &s = *stateOf(grid);
    ::SetFocus(s.edit);
    ::SendMessageW(s.edit, EM_SETSEL, 0, -1);
}

StepPlace GridCurrentCell(HWND grid)
{
    const GridState &s = *stateOf(grid);
    return {s.row, s.column};
}

void GridSetScale(HWND grid, HFONT font, UINT dpi)
{
    GridState &s = *stateOf(grid);
    // Must come before s.dpi is overwritten, as the width is still measured at the old resolution:
    // 166 at 96 dpi becomes 249 at 144.
    s.noteWidth = ::MulDiv(s.noteWidth, int(dpi), int(s.dpi));
    s.dpi = dpi;
    s.font = font;
    ::SendMessageW(s.list, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    ::SendMessageW(s.edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // The rows' height comes from the small images: one pixel wide, 18 high.
    HIMAGELIST old = s.rowHeight;
    // At 144 dpi the image, and with it the row, is 27 pixels high. The old image list is
    // destroyed only after the list view has the new one.
    s.rowHeight = ImageList_Create(1, scaled(RowHeight, dpi), ILC_COLOR32, 1, 0);
    ListView_SetImageList(s.list, s.rowHeight, LVSIL_SMALL);
    if (old)
        ImageList_Destroy(old);
    fitColumns(s);
    // Font, row height and column widths have all changed by now, so the box is placed last.
    placeEdit(s);
}

HWND GridEditBox(HWND grid) { return stateOf(grid)->edit; }

void GridShowSounds(HWND grid, bool shown)
{
    GridState &s = *stateOf(grid);
    s.soundsShown = shown;
    fitColumns(s);
    placeEdit(s);
    describeCell(s);
}

void GridMarkPlaying(HWND grid, int row)
{
    GridState &s = *stateOf(grid);
    const int before = std::exchange(s.playingRow, row);
    if (before == row)
        return;
    for (const int changed : {before, row})
        if (changed >= 0 && changed < ListView_GetItemCount(s.list))
            ListView_RedrawItems(s.list, changed, changed);
}

void GridPrepareFirstPaint(HWND grid)
{
    // A list view lays out its rows when it first paints; where they need a
    // scroll bar, it then changes its frame in the middle of the window's
    // first paint, which is laid out and painted again. Printed once into
    // a memory DC while the window is hidden, that is done before it shows.
    GridState &s = *stateOf(grid);
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 1, 1);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::SendMessageW(s.list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
}
