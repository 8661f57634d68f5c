// The core comes before anything of Windows.
#include "core/error.h"
#include "document/filedialogtypes.h"
#include "text/wide_win32.h"
#include "win32/filedialogs.h"
#include "win32/services.h"

#include <algorithm>
#include <cderr.h>
#include <commdlg.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {
// Room for the longest path Windows names, 32,767 characters, and its zero;
// a dialog that still finds it too small says how much it needs.
constexpr DWORD PathRoom = 32768;

// The label and the patterns, each ending in a zero, and a zero after the
// pair; Windows matches the patterns without regard to case.
std::wstring filterOf(const FileDialogType &type)
{
    std::wstring filter = WideFromUtf8(type.label) + L'\0';
    for (size_t i = 0; i < type.endings.size(); ++i)
        filter += (i ? L";*." : L"*.") + WideFromUtf8(type.endings[i]);
    return filter + L'\0';
}
} // namespace

std::optional<std::wstring> TuneFileDialog::execute(HWND owner, const std::wstring &offered)
{
    // The dialog's folder views are COM objects.
    EnsureCom();
    const std::wstring &shown = offered.empty() ? m_fileName : offered;
    const FileDialogType &type = FileDialogTypes[m_kind];
    const std::wstring filter = filterOf(type);
    const std::wstring suffix = WideFromUtf8(type.defaultSuffix);
    const bool opens = m_kind == Open || m_kind == Import;
    std::vector<wchar_t> name(std::max<size_t>(PathRoom, shown.size() + 1), L'\0');
    for (;;) {
        shown.copy(name.data(), std::min(shown.size(), name.size() - 1));
        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = owner;
        dialog.lpstrFilter = filter.c_str();
        dialog.nFilterIndex = 1;
        dialog.lpstrFile = name.data();
        dialog.nMaxFile = DWORD(name.size());
        dialog.lpstrDefExt = suffix.empty() ? nullptr : suffix.c_str();
        dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
        if (opens ? ::GetOpenFileNameW(&dialog) : ::GetSaveFileNameW(&dialog)) {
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
        throw TuneException(RefusedError(std::string(opens ? "The Open" : "The Save") + " dialog failed (error "
                                         + code + ")"));
    }
}
