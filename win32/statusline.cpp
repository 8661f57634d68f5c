#include "win32/statusline.h"

#include "win32/accessible.h"
#include "win32/services.h"

#include <commctrl.h>
#include <vector>

namespace {
constexpr int MostLines = 6;
constexpr UINT_PTR StatusSubclass = 1;
constexpr wchar_t StateProperty[] = L"Tunvale.StatusLine";
// The text's distance from the bar's left and top edges, at 96 dpi.
constexpr int TextLeft = 4;
constexpr int TextTop = 2;
// The tooltip of a cut text wraps at this width, at 96 dpi.
constexpr int TipWidth = 400;

struct LineState {
    HWND bar = nullptr;
    HWND tooltip = nullptr;
    HFONT font = nullptr;
    UINT dpi = USER_DEFAULT_SCREEN_DPI;
    std::wstring text;
    // What is drawn: the text, or its start and "…" when it needs more
    // than MostLines lines.
    std::wstring shown;
    std::wstring tip;
    struct Field {
        std::wstring text;
        // The widest, at 96 dpi; 0 for as wide as the text.
        int width = 0;
        // As laid out, in pixels.
        int pixels = 0;
    };
    std::vector<Field> fields;
    int lines = 1;
};

int scaled(int pixels, UINT dpi) { return ::MulDiv(pixels, int(dpi), USER_DEFAULT_SCREEN_DPI); }

LineState *stateOf(HWND bar) { return static_cast<LineState *>(::GetPropW(bar, StateProperty)); }

int gripWidth(const LineState &s) { return ::GetSystemMetricsForDpi(SM_CXVSCROLL, s.dpi); }

// All the fields together; the last holds the size grip.
int fieldPixels(const LineState &s)
{
    int pixels = 0;
    for (const LineState::Field &field : s.fields)
        pixels += field.pixels;
    return pixels;
}

// The fields' widths at the resolution: a text's own with its margins, up
// to the field's widest, so the status text keeps its room.
void measureFields(LineState &s, HDC dc)
{
    for (size_t i = 0; i < s.fields.size(); ++i) {
        LineState::Field &field = s.fields[i];
        SIZE size{};
        ::GetTextExtentPoint32W(dc, field.text.c_str(), int(field.text.size()), &size);
        field.pixels = size.cx + 2 * scaled(TextLeft, s.dpi) + (i + 1 == s.fields.size() ? gripWidth(s) : 0);
        if (field.width > 0)
            field.pixels = std::min(field.pixels, scaled(field.width, s.dpi));
    }
}

// The width the text wraps at, for a parent of the given client width: up
// to the fields, or to the size grip.
int textWidth(const LineState &s, int parentWidth)
{
    const int right = s.fields.empty() ? gripWidth(s) : fieldPixels(s);
    return std::max(1, parentWidth - scaled(TextLeft, s.dpi) - right);
}

int lineHeight(HDC dc)
{
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    return std::max(1, int(metrics.tmHeight));
}

constexpr UINT WrapFlags = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_LEFT | DT_TOP;

int linesFor(HDC dc, const std::wstring &text, int width)
{
    RECT r{0, 0, width, 0};
    ::DrawTextW(dc, text.c_str(), int(text.size()), &r, WrapFlags | DT_CALCRECT);
    return std::max(1, int((r.bottom + lineHeight(dc) - 1) / lineHeight(dc)));
}

// Wraps the text at the parent's width: how many lines, and what is shown.
void wrap(LineState &s)
{
    RECT parent{};
    ::GetClientRect(::GetParent(s.bar), &parent);
    HDC dc = ::GetDC(s.bar);
    HGDIOBJ old = ::SelectObject(dc, s.font);
    measureFields(s, dc);
    const int width = textWidth(s, parent.right);
    // The text's part, then each field's; the last reaches the right edge.
    std::vector<int> parts;
    int right = int(parent.right) - fieldPixels(s);
    parts.push_back(std::max(0, right));
    for (const LineState::Field &field : s.fields) {
        right += field.pixels;
        parts.push_back(std::max(0, right));
    }
    parts.back() = -1;
    ::SendMessageW(s.bar, SB_SETPARTS, parts.size(), reinterpret_cast<LPARAM>(parts.data()));
    s.shown = s.text;
    s.lines = linesFor(dc, s.text, width);
    if (s.lines > MostLines) {
        // The longest start that fits with its "…".
        size_t fits = 0;
        size_t over = s.text.size();
        while (over - fits > 1) {
            const size_t middle = (fits + over) / 2;
            if (linesFor(dc, s.text.substr(0, middle) + L"\u2026", width) <= MostLines)
                fits = middle;
            else
                over = middle;
        }
        s.shown = s.text.substr(0, fits) + L"\u2026";
        s.lines = MostLines;
    }
    const int height = lineHeight(dc);
    ::SelectObject(dc, old);
    ::ReleaseDC(s.bar, dc);
    // One line is the bar's own height; more make it taller by theirs.
    ::SendMessageW(s.bar, SB_SETMINHEIGHT, s.lines > 1 ? WPARAM(s.lines * height + scaled(TextTop, s.dpi)) : 0, 0);
    s.tip = s.shown == s.text ? std::wstring() : s.text;
    // The tooltip is a window of its own: made when a text is first cut,
    // not at start.
    if (!s.tooltip && !s.tip.empty()) {
        s.tooltip = CreateToolTip(::GetParent(s.bar), s.bar, s.bar, s.tip);
        ::SendMessageW(s.tooltip, TTM_SETMAXTIPWIDTH, 0, scaled(TipWidth, s.dpi));
    }
    if (s.tooltip) {
        SetToolTipText(s.tooltip, s.bar, s.bar, s.tip);
        ::SendMessageW(s.tooltip, TTM_ACTIVATE, !s.tip.empty(), 0);
    }
}

void paint(LineState &s)
{
    PAINTSTRUCT ps{};
    HDC dc = ::BeginPaint(s.bar, &ps);
    RECT client{};
    ::GetClientRect(s.bar, &client);
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ old = ::SelectObject(dc, s.font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
    RECT text{client.left + scaled(TextLeft, s.dpi), client.top + scaled(TextTop, s.dpi),
              client.left + scaled(TextLeft, s.dpi) + textWidth(s, client.right), client.bottom};
    ::DrawTextW(dc, s.shown.c_str(), int(s.shown.size()), &text, WrapFlags);
    int left = client.right - fieldPixels(s);
    for (size_t i = 0; i < s.fields.size(); ++i) {
        const LineState::Field &shown = s.fields[i];
        RECT field{left, client.top, left + shown.pixels, client.bottom};
        left += shown.pixels;
        ::DrawEdge(dc, &field, BDR_SUNKENOUTER, BF_LEFT);
        field.left += scaled(TextLeft, s.dpi);
        field.top += scaled(TextTop, s.dpi);
        if (i + 1 == s.fields.size())
            field.right -= gripWidth(s);
        ::DrawTextW(dc, shown.text.c_str(), int(shown.text.size()), &field,
                    DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | DT_LEFT | DT_TOP);
    }
    ::SelectObject(dc, old);
    // The size grip, unless the window fills the screen.
    if (!::IsZoomed(::GetParent(s.bar))) {
        RECT grip{client.right - gripWidth(s), client.bottom - ::GetSystemMetricsForDpi(SM_CYHSCROLL, s.dpi),
                  client.right, client.bottom};
        ::DrawFrameControl(dc, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    }
    ::EndPaint(s.bar, &ps);
}

LRESULT CALLBACK StatusProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    auto *s = reinterpret_cast<LineState *>(data);
    switch (message) {
    case WM_PAINT:
        paint(*s);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_GETOBJECT:
        AccessibleObjectAsked();
        break;
    case WM_NCDESTROY:
        ClearAccessibleProperties(bar);
        ::RemoveWindowSubclass(bar, StatusProc, StatusSubclass);
        ::RemovePropW(bar, StateProperty);
        if (s->font)
            ::DeleteObject(s->font);
        delete s;
        break;
    default:
        break;
    }
    return ::DefSubclassProc(bar, message, wParam, lParam);
}
} // namespace

HWND CreateStatusLine(HWND parent, int id, const std::wstring &text)
{
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(parent, GWLP_HINSTANCE));
    HWND bar = ::CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (!bar)
        return nullptr;
    auto *s = new LineState;
    s->bar = bar;
    s->text = text;
    s->shown = text;
    ::SetPropW(bar, StateProperty, s);
    ::SetWindowSubclass(bar, StatusProc, StatusSubclass, reinterpret_cast<DWORD_PTR>(s));
    SetAccessibleName(bar, L"Status");
    ::SendMessageW(bar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(s->text.c_str()));
    SetStatusLineScale(bar, ::GetDpiForWindow(parent));
    return bar;
}

bool SetStatusLineText(HWND bar, const std::wstring &text)
{
    LineState *s = stateOf(bar);
    if (!s)
        return false;
    s->text = text;
    ::SendMessageW(bar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(s->text.c_str()));
    const int before = s->lines;
    wrap(*s);
    ::InvalidateRect(bar, nullptr, TRUE);
    return s->lines != before;
}

bool SetStatusLineField(HWND bar, size_t index, const std::wstring &text, int width)
{
    LineState *s = stateOf(bar);
    if (!s)
        return false;
    if (s->fields.size() <= index)
        s->fields.resize(index + 1);
    s->fields[index].text = text;
    s->fields[index].width = width;
    const int before = s->lines;
    wrap(*s);
    // SB_SETPARTS keeps the texts of the parts that stay.
    for (size_t i = 0; i < s->fields.size(); ++i)
        ::SendMessageW(bar, SB_SETTEXTW, WPARAM(i + 1), reinterpret_cast<LPARAM>(s->fields[i].text.c_str()));
    ::InvalidateRect(bar, nullptr, TRUE);
    return s->lines != before;
}

int FitStatusLine(HWND bar)
{
    if (LineState *s = stateOf(bar))
        wrap(*s);
    // The bar places itself along the bottom edge at the height it was given.
    ::SendMessageW(bar, WM_SIZE, 0, 0);
    ::InvalidateRect(bar, nullptr, TRUE);
    RECT r{};
    ::GetWindowRect(bar, &r);
    return r.bottom - r.top;
}

void SetStatusLineScale(HWND bar, UINT dpi)
{
    LineState *s = stateOf(bar);
    // The bar made its font for this resolution already.
    if (!s || (s->font && s->dpi == dpi))
        return;
    s->dpi = dpi;
    if (s->tooltip)
        ::SendMessageW(s->tooltip, TTM_SETMAXTIPWIDTH, 0, scaled(TipWidth, dpi));
    // The system's status font, at the window's resolution.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    HFONT old = s->font;
    s->font = ::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)
                  ? ::CreateFontIndirectW(&metrics.lfStatusFont)
                  : nullptr;
    ::SendMessageW(bar, WM_SETFONT, reinterpret_cast<WPARAM>(s->font), FALSE);
    if (old)
        ::DeleteObject(old);
}
