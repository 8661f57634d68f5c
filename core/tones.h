#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the device plays, fixed once: the firmware's include is generated
// from this table, and the windows render and show a tune by it.
//
// The device runs a PIC16F628A on its internal 4 MHz oscillator: one
// instruction cycle is 1 us. A note is a square wave on RB5 whose every
// half period lasts a whole number of cycles, so the pitch it plays is the
// ideal pitch rounded to that grid; the table keeps both.
namespace tones {

inline constexpr double CycleHz = 1'000'000.0; // instruction cycles per second
inline constexpr double ConcertA = 440.0;      // MIDI 69

// Note code 5k (k = 1 to 50) plays the equal-tempered semitone MIDI 47 + k:
// 5 = C3, 65 = C4, 110 = A4, 250 = C#7. 0 is silence, 255 ends the tune.
inline constexpr int CodeStep = 5;
inline constexpr int ToneCount = 50;
inline constexpr int MidiOfFirstTone = 48; // code 5
inline constexpr std::uint8_t RestCode = 0;
inline constexpr std::uint8_t EndCode = 255;

// A duration code d lasts d units; a sounded row's last GapMs are silent, so
// that two equal notes in a row are heard as two.
inline constexpr int UnitMs = 125;
inline constexpr double GapMs = 12.5;
inline constexpr int UnitCycles = UnitMs * 1000;
inline constexpr int GapCycles = 12'500;

struct Tone {
    std::uint8_t code;      // 5, 10, ... 250
    int midi;               // 48 .. 97
    std::string_view name;  // "C3", "C#3", ... "C#7"
    double idealHz;         // equal temperament, A4 = 440 Hz
    int halfPeriodCycles;   // what the firmware waits between two edges
    double playedHz;        // CycleHz / (2 * halfPeriodCycles)
};

extern const std::array<Tone, ToneCount> ToneTable;

// The tone of a note code, or nothing for 0, 255 and codes between steps.
const Tone *ToneOf(std::uint8_t noteCode);

// The note code of a MIDI note, or nothing outside C3 to C#7.
std::optional<std::uint8_t> NoteCodeOfMidi(int midi);

// The name of a MIDI note in the table's spelling ("C#4"), any octave.
std::string NoteName(int midi);

// How long a duration code lasts, in ms, or nothing for a code the device
// refuses (0, 16 to 254).
std::optional<int> DurationMs(std::uint8_t durationCode);

} // namespace tones
