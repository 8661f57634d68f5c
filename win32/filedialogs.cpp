// The core comes before anything of Windows.
#include "core/error.h"
#include "win32/filedialogs.h"
#include "win32/services.h"

#include <algorithm>
#include <cderr.h>
#include <commdlg.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {
// The label and the pattern, each ending in a zero, and a zero after the
// last pair. The two labels differ in the case of "Pic", as designed.
constexpr wchar_t OpenFilter[] = L"Pic Ringtone File\0*.RTN\0";
constexpr wchar_t SaveFilter[] = L"PIC Ringtone File\0*.RTN\0";
constexpr wchar_t DefaultExtension[] = L"RTN";
// Room for the longest path Windows names, 32,767 characters, and its zero;
// a dialog that still finds it too small says how much it needs.
constexpr DWORD PathRoom = 32768;
} // namespace

std::optional<std::wstring> TuneFileDialog::execute(HWND owner, const std::wstring &offered)
{
    // The dialog's folder views are COM objects.
    EnsureCom();
    const std::wstring &shown = offered.empty() ? m_fileName : offered;
    std::vector<wchar_t> name(std::max<size_t>(PathRoom, shown.size() + 1), L'\0');
    for (;;) {
        shown.copy(name.data(), std::min(shown.size(), name.size() - 1));
        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = owner;
        dialog.lpstrFilter = m_kind == Open ? OpenFilter : SaveFilter;
        dialog.nFilterIndex = 1;
        dialog.lpstrFile = name.data();
        dialog.nMaxFile = DWORD(name.size());
        dialog.lpstrDefExt = DefaultExtension;
        dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
        if (m_kind == Open ? ::GetOpenFileNameW(&dialog) : ::GetSaveFileNameW(&dialog)) {
            m_fileName = name.data();
            return m_fileName;
        }
        const DWORD error = ::CommDlgExtendedError();
        if (error == 0) // cancelled
            return std::nullopt;
        // The first two characters hold the room the name needs.
        const size_t needed = *reinterpret_cast<const WORD *>(name.data());
        if (error == FNERR_BUFFERTOOSMALL && needed > name.size()) {
            name.assign(needed + 1, L'\0');
            continue;
        }
        char code[16];
        std::snprintf(code, sizeof code, "0x%04lX", static_cast<unsigned long>(error));
        throw TuneException(RefusedError(std::string(m_kind == Open ? "The Open" : "The Save") + " dialog failed (error "
                                         + code + ")"));
    }
}
