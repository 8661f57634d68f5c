#pragma once

// The program's texts are UTF-8; both windows draw UTF-16; a tune's bytes are
// kept as bytes and shown as Windows-1252.
//
// One rule for what does not convert: a bad UTF-8 sequence (a stray or
// missing continuation byte, an overlong form, a surrogate, beyond U+10FFFF)
// or a lone UTF-16 surrogate makes a name (a path, a port) refused, since any
// stand-in would name another file or device, and shows in a text for people
// as one U+FFFD per maximal bad part, as Unicode recommends.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The character at the front of non-empty UTF-8 text and the bytes it took;
// for a bad sequence, valid is false and length covers its maximal part.
struct Utf8Step {
    char32_t code;
    std::size_t length;
    bool valid;
};
Utf8Step NextUtf8(std::string_view text);
void AppendUtf8(char32_t code, std::string &out);

// A name: nothing when it does not convert exactly.
std::optional<std::u16string> Utf16Name(std::string_view utf8);

// Texts for people: U+FFFD in place of what does not convert.
std::u16string Utf16Text(std::string_view utf8);
std::string Utf8Text(std::u16string_view utf16);

// A tune's bytes as Windows-1252. The five bytes that code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) show as the C1 code points of the
// same value, so every byte has exactly one character and a file saves back
// byte for byte.
std::u16string ShownTuneBytes(std::string_view bytes);
// The way back; "?" for each character the code page lacks.
std::string TypedTuneBytes(std::u16string_view text);
