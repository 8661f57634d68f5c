#include "win32/filedialogs.h"

#include <algorithm>
#include <cderr.h>
#include <commdlg.h>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// The label and the pattern, each ending in a zero, and a zero after the
// last pair. The two labels differ in the case of "Pic", as designed.
constexpr wchar_t OpenFilter[] = L"Pic Ringtone File\0*.RTN\0";
constexpr wchar_t SaveFilter[] = L"PIC Ringtone File\0*.RTN\0";
constexpr wchar_t ImportFilter[] = L"RTTTL or MIDI tune\0*.rtttl;*.rtx;*.txt;*.mid;*.midi\0";
constexpr wchar_t WavFilter[] = L"WAV sound\0*.wav\0";
constexpr wchar_t RtttlFilter[] = L"RTTTL ringtone\0*.rtttl\0";
constexpr wchar_t DefaultExtension[] = L"RTN";
// Room for the longest path Windows names, 32,767 characters, and its zero;
// a dialog that still finds it too small says how much it needs.
constexpr DWORD PathRoom = 32768;
} // namespace

std::optional<std::wstring> TuneFileDialog::execute(HWND owner)
{
    std::vector<wchar_t> name(std::max<size_t>(PathRoom, m_fileName.size() + 1), L'\0');
    const wchar_t *const filters[] = {OpenFilter, SaveFilter, ImportFilter, WavFilter, RtttlFilter};
    const wchar_t *const extensions[] = {DefaultExtension, DefaultExtension, nullptr, L"wav", L"rtttl"};
    const bool opens = m_kind == Open || m_kind == Import;
    for (;;) {
        m_fileName.copy(name.data(), std::min(m_fileName.size(), name.size() - 1));
        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = owner;
        dialog.lpstrFilter = filters[m_kind];
        dialog.nFilterIndex = 1;
        dialog.lpstrFile = name.data();
        dialog.nMaxFile = DWORD(name.size());
        dialog.lpstrDefExt = extensions[m_kind];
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
        throw std::runtime_error(std::string(opens ? "The Open" : "The Save") + " dialog failed (error "
                                 + code + ")");
    }
}
