#include "win32/filedialogs.h"

#include <commdlg.h>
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
// Room for a path of 260 characters, its zero included.
constexpr DWORD PathRoom = MAX_PATH;
} // namespace

std::optional<std::wstring> TuneFileDialog::execute(HWND owner)
{
    std::vector<wchar_t> name(PathRoom, L'\0');
    m_fileName.copy(name.data(), std::min<size_t>(m_fileName.size(), PathRoom - 1));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    const wchar_t *const filters[] = {OpenFilter, SaveFilter, ImportFilter, WavFilter, RtttlFilter};
    const wchar_t *const extensions[] = {DefaultExtension, DefaultExtension, nullptr, L"wav", L"rtttl"};
    dialog.lpstrFilter = filters[m_kind];
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = PathRoom;
    dialog.lpstrDefExt = extensions[m_kind];
    dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
    const bool opens = m_kind == Open || m_kind == Import;
    const BOOL chosen = opens ? ::GetOpenFileNameW(&dialog) : ::GetSaveFileNameW(&dialog);
    if (!chosen)
        return std::nullopt;
    m_fileName = name.data();
    return m_fileName;
}
