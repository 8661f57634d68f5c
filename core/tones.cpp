/*
 * Builds the table of playable tones once and converts between note codes, MIDI notes, names and
 * durations. Codes and table places are tied by arithmetic alone, so the order of ToneNames must
 * follow the semitones.
 */
#include "core/tones.h"

#include <cmath>
#include <string>

namespace tones {
namespace {
constexpr std::string_view Names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// The octave-qualified names of the table's 50 tones, spelled once.
constexpr std::string_view ToneNames[ToneCount] = {
    "C3", "C#3", "D3", "D#3", "E3", "F3", "F#3", "G3", "G#3", "A3", "A#3", "B3",
    "C4", "C#4", "D4", "D#4", "E4", "F4", "F#4", "G4", "G#4", "A4", "A#4", "B4",
    "C5", "C#5", "D5", "D#5", "E5", "F5", "F#5", "G5", "G#5", "A5", "A#5", "B5",
    "C6", "C#6", "D6", "D#6", "E6", "F6", "F#6", "G6", "G#6", "A6", "A#6", "B6",
    "C7", "C#7",
};

std::array<Tone, ToneCount> makeTable()
{
    std::array<Tone, ToneCount> table{};
    for (int k = 1; k <= ToneCount; ++k) {
        Tone &t = table[k - 1];
        t.code = std::uint8_t(k * CodeStep);
        t.midi = MidiOfFirstTone + k - 1;
        t.name = ToneNames[k - 1];
        t.idealHz = ConcertA * std::pow(2.0, (t.midi - 69) / 12.0);
        // Code 5 is 130.81 Hz, whose half period of 3822.26 cycles becomes 3822; the played pitch
        // is then worked back from that whole number.
        t.halfPeriodCycles = int(std::lround(CycleHz / (2.0 * t.idealHz)));
        t.playedHz = CycleHz / (2.0 * t.halfPeriodCycles);
    }
    return table;
}
} // namespace

// Filled by a call at program start, so static initialisers in other files must not count on it.
const std::array<Tone, ToneCount> ToneTable = makeTable();

const Tone *ToneOf(std::uint8_t noteCode)
{
    // Code 0 divides evenly too and would index before the table, so it is tested by itself. 255 /
    // 5 is 51, beyond the last tone; 110 gives index 21, A4.
    if (noteCode == RestCode || noteCode % CodeStep != 0 || noteCode / CodeStep > ToneCount)
        return nullptr;
    return &ToneTable[noteCode / CodeStep - 1];
}

std::optional<std::uint8_t> NoteCodeOfMidi(int midi)
{
    const int k = midi - MidiOfFirstTone + 1;
    if (k < 1 || k > ToneCount)
        return std::nullopt;
    return std::uint8_t(k * CodeStep);
}

std::string NoteName(int midi)
{
    const int octave = midi / 12 - 1; // MIDI 60 is C4
    return std::string(Names[((midi % 12) + 12) % 12]) + std::to_string(octave);
}

std::optional<int> DurationMs(std::uint8_t durationCode)
{
    if ((durationCode >= 1 && durationCode <= 15) || durationCode == 255)
        return durationCode * UnitMs;
    return std::nullopt;
}

} // namespace tones
