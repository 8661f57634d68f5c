#pragma once

#include "core/tones.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A tune as the device plays it: which rows sound, for how long, and the
// samples of it at 44.1 kHz. The device plays rows 1 to 32 in turn and stops
// at END; a row it would refuse stops the playing there, as the download
// would refuse the whole tune.
namespace sound {

inline constexpr int SampleRate = 44100;
// A square wave at full scale is harsh; a quarter of it is loud enough.
inline constexpr std::int16_t Amplitude = 8192;

// One row as the device plays it. Lengths are in instruction cycles (us).
struct PlayedRow {
    int row = 0;                       // from 1
    const tones::Tone *tone = nullptr; // nothing for a rest
    std::int64_t startUs = 0;
    std::int64_t lengthUs = 0;
    std::int64_t soundedUs = 0;        // the tone's part; the rest of the row is silent
};

struct TunePlan {
    enum class Stop { AllRows, End, Refused, Missing };
    std::vector<PlayedRow> rows;
    Stop stop = Stop::AllRows;
    int stopRow = 0;            // the END, refused or missing row; 0 after all rows
    std::string_view reason;    // "note refused", "duration refused", ...
    std::int64_t lengthUs = 0;  // the playing time
};

// What the rows of a tune given by its lines play; lines beyond 32 are not
// looked at. A tune without lines reads as empty texts, as the check does.
TunePlan PlanTune(std::span<const std::string> lines);

// The first sample at or after a time.
std::int64_t SampleAt(std::int64_t us);
// The samples of a plan: a square wave at each tone's played pitch, its
// every half period a whole number of the device's cycles, starting high
// at its row's start; silence in rests and gaps.
std::vector<std::int16_t> RenderTune(const TunePlan &plan);
// The row (from 1) sounding at a sample, or 0 past the end.
int RowAtSample(const TunePlan &plan, std::int64_t sample);

// The title of the column both grids show beside the tune's two.
inline constexpr std::string_view SoundsColumnTitle = "Sounds";
// "C4 · 500 ms", "rest · 250 ms", "end", or empty for a row with a refused cell.
std::string SoundsText(std::string_view line);
// "Plays 7.4 s", "Plays 2 min 3.5 s".
std::string PlayingTimeText(const TunePlan &plan);
// Where and why the playing stopped: "Played rows 1–4; row 5: note refused."
std::string PlayedText(const TunePlan &plan);

} // namespace sound
