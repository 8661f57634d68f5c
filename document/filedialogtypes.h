#pragma once

// The one entry of each file dialog's type list, for both windows: Open and
// Save list tune files, Import the tunes it reads, the Exports what they
// write. The faces form their platform's patterns from the endings.

#include "core/import.h"

#include <array>
#include <span>
#include <string_view>

struct FileDialogType {
    // The entry as the list shows it.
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

// The dialogs, as both faces' dialog classes name them (TuneFileDialog::Open).
struct FileDialogKinds {
    enum Kind { Open, Save, Import, ExportWav, ExportRtttl };
};

// Each dialog's type, by its kind. Open's and Save's labels differ in the
// case of "Pic", as designed.
inline constexpr std::array<FileDialogType, 5> FileDialogTypes{{
    {"Pic Ringtone File", filedialogtypes::TuneFileEndings, "RTN"},
    {"PIC Ringtone File", filedialogtypes::TuneFileEndings, "RTN"},
    {"RTTTL or MIDI tune", ForeignTuneEndings, ""},
    {"WAV sound", filedialogtypes::WavEndings, "wav"},
    {"RTTTL ringtone", filedialogtypes::RtttlEndings, "rtttl"},
}};
