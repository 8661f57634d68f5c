#pragma once

// The one entry of each file dialog's type list, for both windows: Open and
// Save list tune files, Import the tunes it reads, the Exports what they
// write. The faces form their platform's patterns from the endings.

#include "core/import.h"

#include <array>
#include <span>
#include <string_view>

struct FileDialogType {
    // The entry as the list shows it. Open's and Save's differ in the case
    // of "Pic", as designed.
    std::string_view label;
    // The name endings listed, without the dot.
    std::span<const std::string_view> endings;
    // Added to a name typed without an ending; empty for none.
    std::string_view defaultSuffix;
};

namespace filedialogtypes {
inline constexpr std::array<std::string_view, 1> TuneFileEndings{"RTN"};
inline constexpr std::array<std::string_view, 1> WavEndings{"wav"};
inline constexpr std::array<std::string_view, 1> RtttlEndings{"rtttl"};
} // namespace filedialogtypes

inline constexpr FileDialogType OpenDialogType{"Pic Ringtone File", filedialogtypes::TuneFileEndings, "RTN"};
inline constexpr FileDialogType SaveDialogType{"PIC Ringtone File", filedialogtypes::TuneFileEndings, "RTN"};
inline constexpr FileDialogType ImportDialogType{"RTTTL or MIDI tune", ForeignTuneEndings, ""};
inline constexpr FileDialogType ExportWavDialogType{"WAV sound", filedialogtypes::WavEndings, "wav"};
inline constexpr FileDialogType ExportRtttlDialogType{"RTTTL ringtone", filedialogtypes::RtttlEndings, "rtttl"};
