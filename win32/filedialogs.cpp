#include "win32/filedialogs.h"

#include <commdlg.h>
#include <vector>

namespace {
// The label and the pattern, each ending in a zero, and a zero after the
// last pair. The two labels differ in the case of "Pic", as designed.
constexpr wchar_t OpenFilter[] = L"Pic Ringtone File\0*.RTN\0";
constexpr wchar_t SaveFilter[] = L"PIC Ringtone File\0*.RTN\0";
constexpr wchar_t DefaultExtension[] = L"RTN";
// Room for a path of 260 characters, its zero included.
constexpr DWORD PathRoom = MAX_PATH;
} // namespace

std::optional<std::wstring> TuneFileDialog::execute(HWND owner, const std::wstring &offered)
{
    std::vector<wchar_t> name(PathRoom, L'\0');
    const std::wstring &shown = offered.empty() ? m_fileName : offered;
    shown.copy(name.data(), std::min<size_t>(shown.size(), PathRoom - 1));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = m_kind == Open ? OpenFilter : SaveFilter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = PathRoom;
    dialog.lpstrDefExt = DefaultExtension;
    dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
    const BOOL chosen = m_kind == Open ? ::GetOpenFileNameW(&dialog) : ::GetSaveFileNameW(&dialog);
    if (!chosen)
        return std::nullopt;
    m_fileName = name.data();
    return m_fileName;
}
