#pragma once

// UTF-8, the encoding of every text of the program, to and from the UTF-16
// of the Win32 "W" functions. Windows only.

#include <optional>
#include <string>
#include <string_view>
#include <windows.h>

// Nothing for bytes that are not UTF-8: a name with a replacement character
// in their place would name another file or device.
inline std::optional<std::wstring> WidenUtf8(std::string_view text)
{
    if (text.empty())
        return std::wstring();
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    std::wstring wide(size_t(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), wide.data(), size);
    return wide;
}

inline std::string NarrowToUtf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), narrow.data(), size, nullptr, nullptr);
    return narrow;
}
