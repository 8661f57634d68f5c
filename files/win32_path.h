#pragma once

// UTF-8 paths to the UTF-16 ones of the Win32 file functions, for the
// backends in files/*_win32.cpp.

#include "text/wide_win32.h"

#include <optional>
#include <string>
#include <windows.h>

namespace tunefile_detail {

// Bytes that are not UTF-8 are refused rather than read as a replacement
// character, which would name another file; so is a zero, which would end
// the name early.
inline bool widePath(const std::string &path, std::wstring &wide)
{
    const std::optional<std::wstring> name = path.empty() ? std::nullopt : WideName(path);
    if (!name || name->find(L'\0') != std::wstring::npos)
        return false;
    wide = *name;
    return true;
}

// Whether a path names a device rather than a file: "\\.\" paths, and the
// names Windows keeps for devices in any folder and with any extension
// ("COM1", "nul.RTN"). Opening one would open the device itself: a serial
// port, say.
inline bool isDeviceName(const std::wstring &path)
{
    if (path.rfind(L"\\\\.\\", 0) == 0 || path.rfind(L"//./", 0) == 0)
        return true;
    const size_t start = path.find_last_of(L"\\/:");
    std::wstring stem = path.substr(start == std::wstring::npos ? 0 : start + 1);
    stem = stem.substr(0, stem.find(L'.'));
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    for (wchar_t &c : stem)
        c = (c >= L'a' && c <= L'z') ? wchar_t(c - L'a' + L'A') : c;
    if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL" || stem == L"CONIN$" || stem == L"CONOUT$")
        return true;
    return stem.size() == 4 && (stem.rfind(L"COM", 0) == 0 || stem.rfind(L"LPT", 0) == 0) && stem[3] >= L'1'
        && stem[3] <= L'9';
}

class FileHandle {
public:
    explicit FileHandle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    ~FileHandle() { close(); }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    HANDLE get() const { return m_handle; }
    void reset(HANDLE handle)
    {
        close();
        m_handle = handle;
    }
    // False when the close reported an error.
    bool close()
    {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle == INVALID_HANDLE_VALUE || ::CloseHandle(handle);
    }

private:
    HANDLE m_handle;
};

} // namespace tunefile_detail
