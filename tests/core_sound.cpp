// What Play plays, measured on the samples: pitch by zero crossings against
// the table, row lengths, the gap, and where the playing stops.

#include "core/sound.h"
#include "core/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace sound;

namespace {
// Always gives 32 rows: a short list is filled up and a longer one is cut. Tests that need another
// number of rows build their list themselves.
std::vector<std::string> tuneOf(std::vector<std::string> rows, const std::string &fill = "END=1")
{
    rows.resize(32, fill);
    return rows;
}

// Sign changes in [first, end).
int crossings(const std::vector<std::int16_t> &s, std::int64_t first, std::int64_t end)
{
    // A sample of 0 counts with the negative ones. The loop starts one after first, as each step
    // looks back at the sample before it.
    int n = 0;
    for (std::int64_t i = first + 1; i < end; ++i)
        n += (s[size_t(i)] > 0) != (s[size_t(i - 1)] > 0);
    return n;
}

// The samples of [first, end) that are not silent, as [from, to).
std::pair<std::int64_t, std::int64_t> heard(const std::vector<std::int16_t> &s, std::int64_t first, std::int64_t end)
{
    // If the whole range is silent, from runs up to end and to stays there, so the two are equal;
    // the check of the rest row relies on this.
    std::int64_t from = first, to = end;
    while (from < end && s[size_t(from)] == 0)
        ++from;
    while (to > from && s[size_t(to - 1)] == 0)
        --to;
    return {from, to};
}

// Row times seldom fall on a whole sample: the 12.5 ms gap is 551.25 samples. The rounding is why
// lengths are compared with a tolerance of one sample.
std::int64_t samplesOfMs(double ms) { return std::int64_t(std::llround(ms * SampleRate / 1000.0)); }
} // namespace

TEST(Sound, EveryToneSoundsAtItsPlayedPitchForItsRowLessTheGap)
{
    for (const tones::Tone &tone : tones::ToneTable) {
        // One unit checks the shortest row; four give enough edges to tell neighbouring tones
        // apart.
        for (const int units : {1, 4}) {
            const auto lines = tuneOf({std::to_string(tone.code) + "=" + std::to_string(units)});
            const TunePlan plan = PlanTune(lines);
            const std::vector<std::int16_t> s = RenderTune(plan);
            const double rowMs = units * tones::UnitMs;
            ASSERT_EQ(plan.rows.size(), 1u);
            EXPECT_NEAR(double(s.size()), double(samplesOfMs(rowMs)), 1.0) << tone.name;
            const auto [from, to] = heard(s, 0, std::int64_t(s.size()));
            EXPECT_EQ(from, 0) << tone.name;
            EXPECT_NEAR(double(to), double(samplesOfMs(rowMs - tones::GapMs)), 1.0) << tone.name;
            // Two edges a period, the last one perhaps falling after the last
            // sample: at 4 units the count is far from a neighbour's.
            const double expected = 2.0 * tone.playedHz * (rowMs - tones::GapMs) / 1000.0;
            // At 440 Hz and 4 units, 487.5 ms sound, which makes 429 edges. A semitone up or down
            // changes that by about 25, far outside the tolerance of 1.5.
            EXPECT_NEAR(crossings(s, from, to), expected, 1.5) << tone.name << " x" << units;
            // Every sounding sample is at full amplitude, plus or minus, with no ramp at the start
            // or end. The assertion ends the test at the first wrong sample instead of printing
            // thousands.
            for (std::int64_t i = from; i < to; ++i)
                ASSERT_EQ(std::abs(s[size_t(i)]), Amplitude) << tone.name;
        }
    }
}

TEST(Sound, RowsFollowEachOtherWithTheirLengthsRestsAndGaps)
{
    // C4 for 500 ms, a 250 ms rest, A4 twice for 125 ms (heard as two), the
    // longest duration, then END: nothing after it plays.
    const auto lines = tuneOf({"65=4", "PAUSE=2", "110=1", "110=1", "5=255", "END=1", "65=4"});
    const TunePlan plan = PlanTune(lines);
    ASSERT_EQ(plan.rows.size(), 5u);
    EXPECT_EQ(plan.stop, TunePlan::Stop::End);
    // Rows count from 1 here, so 6 is the END row itself, the first that is not played.
    EXPECT_EQ(plan.stopRow, 6);
    // 263 units in all, or 32.875 seconds.
    EXPECT_EQ(plan.lengthUs, (4 + 2 + 1 + 1 + 255) * 125'000);
    const std::vector<std::int16_t> s = RenderTune(plan);
    EXPECT_EQ(std::int64_t(s.size()), SampleAt(plan.lengthUs));

    // Six times for five rows: the last is the end of the longest row, so each row can take the
    // next entry as its end.
    const double startsMs[] = {0, 500, 750, 875, 1000, 1000 + 31875};
    for (int r = 0; r < 5; ++r) {
        const std::int64_t first = samplesOfMs(startsMs[r]), end = samplesOfMs(startsMs[r + 1]);
        // The first and the last sample of a row must both belong to it. Row 4 starts at 875 ms,
        // sample 38587.5, so the plan has to round this boundary as samplesOfMs does, to 38588.
        EXPECT_EQ(RowAtSample(plan, first), r + 1);
        EXPECT_EQ(RowAtSample(plan, end - 1), r + 1);
        const auto [from, to] = heard(s, first, end);
        // A rest has no sound whose start and gap could be measured, so the checks below are
        // skipped for it.
        if (r == 1) {
            EXPECT_EQ(from, to) << "the rest is silent";
            continue;
        }
        EXPECT_EQ(from, first) << "row " << r + 1;
        // The gap: the row's last 12.5 ms are silent.
        EXPECT_NEAR(double(end - to), double(samplesOfMs(tones::GapMs)), 1.0) << "row " << r + 1;
    }
    // The sample just past the end belongs to no row, which is told as 0.
    EXPECT_EQ(RowAtSample(plan, std::int64_t(s.size())), 0);
}

TEST(Sound, PlayingStopsAtTheFirstRowTheDeviceWouldRefuse)
{
    struct Case { std::vector<std::string> lines; int rows; std::string played; std::string time; };
    // The times follow from 125 ms a unit: 32 rows of 4 make 16 s, 31 rows of 15 make 58.125 s,
    // shown as 58.1, and 32 rows of 255 make 1020 s, shown in minutes. END with a refused duration
    // counts as refused, not as the end. A list of 31 rows reports row 32 as missing, but an empty
    // list reports row 1 as refused.
    const std::vector<Case> cases = {
        {tuneOf({}, "65=4"), 32, "Played rows 1\u201332.", "Plays 16.0 s"},
        {tuneOf({"65=4", "70=4", "75=4", "80=4", "66=4"}), 4, "Played rows 1\u20134; row 5: note refused.", "Plays 2.0 s"},
        {tuneOf({"65=4", "70=0"}), 1, "Played row 1; row 2: duration refused.", "Plays 0.5 s"},
        {tuneOf({"x=16"}), 0, "Played no rows; row 1: note and duration refused.", "Plays 0.0 s"},
        {tuneOf({"END=0"}), 0, "Played no rows; row 1: duration refused.", "Plays 0.0 s"},
        {tuneOf({"end=3"}), 0, "Played no rows; row 1 is END.", "Plays 0.0 s"},
        {std::vector<std::string>(31, "5=15"), 31, "Played rows 1\u201331; row 32: missing (the tune has 31 rows).",
         "Plays 58.1 s"},
        {tuneOf({}, "0=255"), 32, "Played rows 1\u201332.", "Plays 17 min 0.0 s"},
        {{}, 0, "Played no rows; row 1: note and duration refused.", "Plays 0.0 s"},
    };
    for (const Case &c : cases) {
        const TunePlan plan = PlanTune(c.lines);
        EXPECT_EQ(int(plan.rows.size()), c.rows) << c.played;
        EXPECT_EQ(PlayedText(plan), c.played);
        EXPECT_EQ(PlayingTimeText(plan), c.time) << c.played;
    }
    // Rows beyond 32 are not played.
    std::vector<std::string> long_(40, "65=1");
    // No END row stops this tune, so the limit of 32 alone must.
    EXPECT_EQ(PlanTune(long_).rows.size(), 32u);
}

TEST(Sound, SoundsTextOfEveryKindOfRow)
{
    struct Case { std::string_view line, text; };
    // A row that would be refused gives an empty text, even an END whose duration is out of range.
    // Code 0 reads as a rest and 255 as the end, the same as their words, and capitals do not
    // matter.
    for (const Case c : {Case{"65=4", "C4 \u00b7 500 ms"}, Case{"110=1", "A4 \u00b7 125 ms"},
                         Case{"250=255", "C#7 \u00b7 31875 ms"}, Case{"pause=2", "rest \u00b7 250 ms"},
                         Case{"0=15", "rest \u00b7 1875 ms"}, Case{"END=1", "end"}, Case{"255=255", "end"},
                         Case{"65=0", ""}, Case{"66=4", ""}, Case{"END=16", ""}, Case{"", ""}, Case{"65", ""}}) {
        EXPECT_EQ(SoundsText(c.line), c.text) << c.line;
    }
    for (const tones::Tone &tone : tones::ToneTable)
        EXPECT_EQ(SoundsText(std::to_string(tone.code) + "=2"), std::string(tone.name) + " \u00b7 250 ms");
}

TEST(Sound, WavHoldsTheSamplesAsSixteenBitMono)
{
    const TunePlan plan = PlanTune(tuneOf({"110=2", "PAUSE=1"}));
    const std::vector<std::int16_t> s = RenderTune(plan);
    const std::string wav = WavBytes(s, SampleRate);
    // A header of 44 bytes, then two bytes for each sample.
    ASSERT_EQ(wav.size(), 44 + 2 * s.size());
    // The fields are copied out because they need not be aligned in the string. They are read in
    // the machine's own byte order, so the comparison expects a little-endian machine, as WAV
    // numbers are little-endian.
    const auto u32 = [&](size_t at) { std::uint32_t v; std::memcpy(&v, wav.data() + at, 4); return v; };
    const auto u16 = [&](size_t at) { std::uint16_t v; std::memcpy(&v, wav.data() + at, 2); return v; };
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size leaves out the tag and the size field itself, 8 bytes.
    EXPECT_EQ(u32(4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1);  // PCM
    EXPECT_EQ(u16(22), 1);  // mono
    EXPECT_EQ(u32(24), 44100u);
    // Bytes a second: 44100 samples of 2 bytes in one channel.
    EXPECT_EQ(u32(28), 88200u);
    EXPECT_EQ(u16(34), 16);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(u32(40), 2 * s.size());
    EXPECT_EQ(std::memcmp(wav.data() + 44, s.data(), 2 * s.size()), 0);
}
