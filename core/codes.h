#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// What the device understands: the frame it takes and the codes inside it.

// Frame: 13 header bytes, a note code and a duration code for each of the 32
// rows, one zero byte. No length, count or checksum.
inline constexpr std::string_view FrameHeader = "PIC_TONE_V1.0";
inline constexpr int FrameRows = 32;
inline constexpr int FrameHeaderSize = int(FrameHeader.size());
inline constexpr int FrameSize = FrameHeaderSize + 2 * FrameRows + 1;
static_assert(FrameHeaderSize == 13 && FrameSize == 78);

struct CodeEntry {
    std::string_view text;
    std::uint8_t code;
};

// Accepted note texts, in the order they are tried: the multiples of 5 from 0
// to 255 in plain decimal, then PAUSE and END.
extern const std::array<CodeEntry, 54> NoteCodes;
// Accepted duration texts: 1 to 15 and 255.
extern const std::array<CodeEntry, 16> DurationCodes;

// Exact whole-text lookups. Notes are upper-cased first (a to z only, the
// length never changes); durations are taken as they are.
std::optional<std::uint8_t> LookupNoteCode(std::string_view text);
std::optional<std::uint8_t> LookupDurationCode(std::string_view text);

// The texts that give a code, for showing what a device received.
std::optional<std::string_view> NoteTextOf(std::uint8_t code);
std::optional<std::string_view> DurationTextOf(std::uint8_t code);
