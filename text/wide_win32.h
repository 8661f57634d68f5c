#pragma once

// The text conversions of text/encoding.h on the wchar_t strings of the Win32
// "W" functions, which are UTF-16 there. Windows only.

#include "text/encoding.h"

#include <optional>
#include <string>
#include <string_view>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the W functions take UTF-16");

inline std::u16string Utf16Of(std::wstring_view wide) { return std::u16string(wide.begin(), wide.end()); }

inline std::wstring WideOf(const std::u16string &utf16) { return std::wstring(utf16.begin(), utf16.end()); }

// A path, a port or another name; nothing when it is not UTF-8.
inline std::optional<std::wstring> WideName(std::string_view utf8)
{
    const std::optional<std::u16string> name = Utf16Name(utf8);
    return name ? std::optional<std::wstring>(WideOf(*name)) : std::nullopt;
}

// Texts for people, U+FFFD for what does not convert.
inline std::wstring WideFromUtf8(std::string_view utf8) { return WideOf(Utf16Text(utf8)); }
inline std::string Utf8FromWide(std::wstring_view wide) { return Utf8Text(Utf16Of(wide)); }

// A tune's bytes, shown and typed as Windows-1252.
inline std::wstring WideFromTune(std::string_view bytes) { return WideOf(ShownTuneBytes(bytes)); }
inline std::string TuneFromWide(std::wstring_view wide) { return TypedTuneBytes(Utf16Of(wide)); }
