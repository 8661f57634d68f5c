// What Play and Import cost, as ratios from one run:
// - rendering a 32-row tune against its playing time (target < 0.05), for a
//   tune of every duration 1 to 15 and for the longest one (32 rows of 255);
//   beside it, the render against filling the same samples bare;
// - importing a MIDI file of 10,000 notes against the 1 s target (< 1), and
//   against one bare pass over its bytes.
// Plain C++: the core alone. Fails when a run measured nothing.

#include "core/import.h"
#include "core/sound.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int Runs = 21;
constexpr double RenderTarget = 0.05;
constexpr double ImportTargetS = 1.0;
constexpr int MidiNotes = 10000;

template<typename F>
double medianSeconds(F f)
{
    std::vector<double> times;
    for (int i = 0; i < Runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::string big(std::uint32_t v, int n)
{
    std::string out;
    for (int i = n - 1; i >= 0; --i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
    return out;
}

// A format 1 file: a tempo track, then a tune of 10,000 notes of 250 ms,
// a rest of 125 ms before every fifth.
std::string midiOfNotes(int notes)
{
    std::string body;
    for (int i = 0; i < notes; ++i) {
        const char key = char(40 + (i * 7) % 60);
        const char rest = char(i % 5 == 0 ? 0x78 : 0); // 120 ticks before the note
        body += std::string{rest, char(0x90), key, char(90)};
        body += std::string{char(0x81), char(0x70), char(0x80), key, char(0)}; // let go 240 ticks later
    }
    body += std::string("\x00\xFF\x2F\x00", 4);
    const std::string tempo = std::string("\x00\xFF\x51\x03\x07\xA1\x20\x00\xFF\x2F\x00", 11);
    return "MThd" + big(6, 4) + big(1, 2) + big(2, 2) + big(480, 2) + "MTrk" + big(std::uint32_t(tempo.size()), 4) + tempo
           + "MTrk" + big(std::uint32_t(body.size()), 4) + body;
}

bool renderCase(const char *name, const std::vector<std::string> &lines)
{
    const sound::TunePlan plan = sound::PlanTune(lines);
    std::size_t samples = 0;
    const double render = medianSeconds([&] { samples = sound::RenderTune(sound::PlanTune(lines)).size(); });
    std::vector<std::int16_t> bare;
    const double fill = medianSeconds([&] {
        bare.assign(samples, 0);
        for (std::size_t i = 0; i < samples; ++i)
            bare[i] = std::int16_t(i & 1 ? -sound::Amplitude : sound::Amplitude);
    });
    const double playing = double(plan.lengthUs) / 1e6;
    if (samples == 0 || render <= 0 || fill <= 0 || plan.rows.size() != 32) {
        std::printf("%s: measured nothing\n", name);
        return false;
    }
    const double ratio = render / playing;
    std::printf("%s: %zu samples, plays %.1f s, rendered in %.3f ms: %.5f of its playing time (target < %.2f) %s; "
                "%.2f x a bare fill\n",
                name, samples, playing, render * 1e3, ratio, RenderTarget, ratio < RenderTarget ? "ok" : "FAILED",
                render / fill);
    return ratio < RenderTarget;
}
} // namespace

int main()
{
    std::vector<std::string> tune;
    for (int r = 0; r < 32; ++r)
        tune.push_back(std::to_string(r % 7 == 3 ? 0 : 5 + (r * 35) % 250) + "=" + std::to_string(1 + r % 15));
    bool ok = renderCase("render, durations 1 to 15", tune);
    ok &= renderCase("render, 32 rows of 255", std::vector<std::string>(32, "250=255"));

    const std::string file = midiOfNotes(MidiNotes);
    std::size_t rows = 0;
    const double import = medianSeconds([&] {
        const ImportResult r = ImportMidi(file);
        rows = r.tune ? r.tune->lines.size() : 0;
    });
    unsigned sum = 0;
    const double scan = medianSeconds([&] {
        for (const char c : file)
            sum += std::uint8_t(c);
    });
    if (rows < std::size_t(MidiNotes) || import <= 0 || scan <= 0) {
        std::printf("import: measured nothing (%zu rows)\n", rows);
        return 1;
    }
    const double ratio = import / ImportTargetS;
    std::printf("import of %d MIDI notes (%zu bytes, %zu rows): %.2f ms: %.4f of the 1 s target %s; %.0f x one pass "
                "over its bytes (sum %u)\n",
                MidiNotes, file.size(), rows, import * 1e3, ratio, ratio < 1 ? "ok" : "FAILED", import / scan, sum & 1);
    return ok && ratio < 1 ? 0 : 1;
}
