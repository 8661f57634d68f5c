/*
 * Turns a tune's text lines into timed rows, and those into samples and texts for the user.
 * PlanTune comes first; rendering, row lookup and the texts about playing work from its TunePlan
 * alone. Time stays in whole microseconds until SampleAt makes a sample number of it, so the wave
 * and the row lookup agree at each row's edge.
 */
#include "core/sound.h"

#include "core/check.h"
#include "core/codes.h"
#include "core/linerule.h"

#include <algorithm>
#include <cstdio>

namespace sound {
namespace {
constexpr std::int64_t UsPerSecond = 1'000'000;
constexpr std::int64_t UnitUs = std::int64_t(tones::UnitCycles);
constexpr std::int64_t GapUs = std::int64_t(tones::GapCycles);

std::string rowsText(int last)
{
    if (last == 0)
        return "Played no rows";
    if (last == 1)
        return "Played row 1";
    return "Played rows 1\u2013" + std::to_string(last);
}
} // namespace

// lengthUs is also the running clock: each row starts where the rows before it end. The row that
// stops the playing is not added to rows and adds no time.
TunePlan PlanTune(std::span<const std::string> lines)
{
    TunePlan plan;
    for (int row = 1; row <= FrameRows; ++row) {
        // An empty span skips this test, while a span of three lines stops as Missing at row 4.
        if (!lines.empty() && size_t(row) > lines.size()) {
            plan.stop = TunePlan::Stop::Missing;
            plan.stopRow = row;
            plan.reason = "missing";
            break;
        }
        const std::string_view line = TuneRow(lines, row);
        const std::optional<std::uint8_t> note = LookupNoteCode(NoteOf(line));
        const std::optional<std::uint8_t> duration = LookupDurationCode(DurationOf(line));
        // Checked before END, so an END row with a refused duration stops the tune as Refused.
        if (!note || !duration) {
            plan.stop = TunePlan::Stop::Refused;
            plan.stopRow = row;
            plan.reason = !note && !duration ? "note and duration refused" : !note ? "note refused" : "duration refused";
            break;
        }
        if (*note == tones::EndCode) {
            plan.stop = TunePlan::Stop::End;
            plan.stopRow = row;
            break;
        }
        PlayedRow played;
        played.row = row;
        played.tone = tones::ToneOf(*note);
        played.startUs = plan.lengthUs;
        played.lengthUs = std::int64_t(*duration) * UnitUs;
        // Duration code 1 lasts 125,000 us, of which a tone sounds for 112,500.
        played.soundedUs = played.tone ? played.lengthUs - GapUs : 0;
        plan.lengthUs += played.lengthUs;
        plan.rows.push_back(played);
    }
    return plan;
}

// Rounds up: 125,000 us is 5512.5 samples, which gives 5513. The product is already above 32 bits
// there, hence the 64-bit type.
std::int64_t SampleAt(std::int64_t us)
{
    return (us * SampleRate + UsPerSecond - 1) / UsPerSecond;
}

std::vector<std::int16_t> RenderTune(const TunePlan &plan)
{
    // No row ends after lengthUs and SampleAt never falls as time grows, so the indexes below stay
    // inside this buffer.
    std::vector<std::int16_t> samples(size_t(SampleAt(plan.lengthUs)), 0);
    for (const PlayedRow &row : plan.rows) {
        if (!row.tone)
            continue;
        const std::int64_t half = row.tone->halfPeriodCycles;
        const std::int64_t first = SampleAt(row.startUs);
        const std::int64_t end = SampleAt(row.startUs + row.soundedUs);
        // Where in its half periods the wave is at each sample, kept as a
        // whole number of cycles times SampleRate, so no error builds up.
        const std::int64_t halfScaled = half * SampleRate;
        // The first sample may come up to one sample after the row's start; for a start of 125,000
        // us this is 500,000, and the wave begins that far into its first half period.
        std::int64_t into = first * UsPerSecond - row.startUs * SampleRate; // cycles * SampleRate since the start
        std::int64_t halves = into / halfScaled;
        into -= halves * halfScaled;
        for (std::int64_t n = first; n < end; ++n) {
            samples[size_t(n)] = (halves & 1) ? std::int16_t(-Amplitude) : Amplitude;
            // One sample is UsPerSecond in these units. A half period of A4 is 1136 * 44100 =
            // 50,097,600, so the level flips about every 50 samples.
            into += UsPerSecond;
            while (into >= halfScaled) {
                into -= halfScaled;
                ++halves;
            }
        }
    }
    return samples;
}

int RowAtSample(const TunePlan &plan, std::int64_t sample)
{
    // Finds the first row starting after the sample; the row before it holds the sample, be it in
    // a tone, a rest or a gap.
    const auto after = std::upper_bound(plan.rows.begin(), plan.rows.end(), sample,
                                        [](std::int64_t s, const PlayedRow &row) { return s < SampleAt(row.startUs); });
    if (after == plan.rows.begin() || sample >= SampleAt(plan.lengthUs))
        return 0;
    return std::prev(after)->row;
}

std::string SoundsText(std::string_view line)
{
    const std::optional<std::uint8_t> note = LookupNoteCode(NoteOf(line));
    const std::optional<std::uint8_t> duration = LookupDurationCode(DurationOf(line));
    if (!note || !duration)
        return {};
    if (*note == tones::EndCode)
        return "end";
    const tones::Tone *tone = tones::ToneOf(*note);
    const std::string what = tone ? std::string(tone->name) : std::string("rest");
    return what + " \u00b7 " + std::to_string(*tones::DurationMs(*duration)) + " ms";
}

std::string PlayingTimeText(const TunePlan &plan)
{
    // Tenths of a second, rounded as the user reads a clock.
    const std::int64_t tenths = (plan.lengthUs + 50'000) / 100'000;
    char text[48];
    // Rounding comes first, so 59.95 s makes 600 tenths and shows as "1 min 0.0 s", not "60.0 s".
    if (tenths < 600)
        std::snprintf(text, sizeof text, "Plays %lld.%lld s", (long long)(tenths / 10), (long long)(tenths % 10));
    else
        std::snprintf(text, sizeof text, "Plays %lld min %lld.%lld s", (long long)(tenths / 600),
                      (long long)(tenths % 600 / 10), (long long)(tenths % 10));
    return text;
}

std::string PlayedText(const TunePlan &plan)
{
    const int last = plan.rows.empty() ? 0 : plan.rows.back().row;
    switch (plan.stop) {
    case TunePlan::Stop::AllRows:
        return rowsText(last) + ".";
    case TunePlan::Stop::End:
        return rowsText(last) + "; row " + std::to_string(plan.stopRow) + " is END.";
    case TunePlan::Stop::Missing:
        return rowsText(last) + "; row " + std::to_string(plan.stopRow) + ": missing (the tune has "
               + std::to_string(plan.stopRow - 1) + (plan.stopRow == 2 ? " row)." : " rows).");
    case TunePlan::Stop::Refused:
        break;
    }
    return rowsText(last) + "; row " + std::to_string(plan.stopRow) + ": " + std::string(plan.reason) + ".";
}

} // namespace sound
