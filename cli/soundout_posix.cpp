// Sound on Linux through PulseAudio's simple API (Debian's libpulse-dev),
// which PipeWire's desktops serve too. Chosen over Qt Multimedia's
// QAudioSink: tunvale-cli has no Qt, and one backend serves it, `tunvale
// --play` and the window alike; and pa_simple_drain returns only once the
// server has played every sample, so the end of a tune is never cut, where
// a sink's idle state comes when its own buffer is empty.

#include "cli/soundout.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>

namespace {
constexpr int ChunkSamples = 1024;  // about 23 ms: how often stop is looked at
constexpr int BufferMs = 100;       // what the server holds ahead: Stop is heard at once

std::string pulseFailure(int error)
{
    return "The sound output failed: " + std::string(pa_strerror(error));
}
} // namespace

std::optional<std::string> SoundPlayer::run(const std::vector<std::int16_t> &samples, int sampleRate,
                                            const std::atomic<bool> &stop, std::atomic<std::int64_t> &heard)
{
    const pa_sample_spec spec{PA_SAMPLE_S16LE, std::uint32_t(sampleRate), 1};
    pa_buffer_attr buffer{};
    buffer.maxlength = std::uint32_t(-1);
    buffer.tlength = std::uint32_t(std::int64_t(sampleRate) * BufferMs / 1000 * 2);
    buffer.prebuf = std::uint32_t(-1);
    buffer.minreq = std::uint32_t(-1);
    buffer.fragsize = std::uint32_t(-1);
    int error = 0;
    pa_simple *out = pa_simple_new(nullptr, "Tunvale", PA_STREAM_PLAYBACK, nullptr, "Tune", &spec, nullptr, &buffer, &error);
    if (!out)
        return std::string(NoSoundOutputMessage);
    std::optional<std::string> failed;
    std::int64_t written = 0;
    const auto total = std::int64_t(samples.size());
    while (written < total && !stop) {
        const std::int64_t count = std::min<std::int64_t>(ChunkSamples, total - written);
        if (pa_simple_write(out, samples.data() + written, size_t(count) * 2, &error) < 0) {
            failed = pulseFailure(error);
            break;
        }
        written += count;
        const pa_usec_t latency = pa_simple_get_latency(out, &error);
        const std::int64_t ahead = latency == pa_usec_t(-1) ? 0 : std::int64_t(latency * pa_usec_t(sampleRate) / 1'000'000);
        heard = std::max<std::int64_t>(0, written - ahead);
    }
    if (!failed && stop) {
        pa_simple_flush(out, &error);
    } else if (!failed) {
        if (pa_simple_drain(out, &error) < 0)
            failed = pulseFailure(error);
        else
            heard = total;
    }
    pa_simple_free(out);
    return failed;
}
