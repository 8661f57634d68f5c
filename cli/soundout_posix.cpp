// Sound on Linux through PulseAudio's simple API (Debian's libpulse-dev),
// which PipeWire's desktops serve too. Chosen over Qt Multimedia's
// QAudioSink: tunvale-cli has no Qt, and one backend serves it, `tunvale
// --play` and the window alike; and pa_simple_drain returns only once the
// server has played every sample, so the end of a tune is never cut, where
// a sink's idle state comes when its own buffer is empty.
//
// The client library is opened when a tune first plays, not linked: it
// brings some thirty libraries with it, which every start of a download
// would load for nothing.

#include "cli/soundout.h"

#include <dlfcn.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>

namespace {
constexpr char PulseLibrary[] = "libpulse-simple.so.0";

// The functions of the simple API this player calls.
struct Pulse {
    decltype(&pa_simple_new) simpleNew = nullptr;
    decltype(&pa_simple_write) write = nullptr;
    decltype(&pa_simple_drain) drain = nullptr;
    decltype(&pa_simple_flush) flush = nullptr;
    decltype(&pa_simple_get_latency) latency = nullptr;
    decltype(&pa_simple_free) free = nullptr;
    decltype(&pa_strerror) strerror = nullptr;
};

template<typename F>
bool find(void *library, const char *name, F &f)
{
    f = reinterpret_cast<F>(::dlsym(library, name));
    return f != nullptr;
}

// Opened once, kept for the rest of the run; nothing when it is not there.
const Pulse *pulse()
{
    static const std::optional<Pulse> opened = []() -> std::optional<Pulse> {
        void *library = ::dlopen(PulseLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return std::nullopt;
        Pulse p;
        if (!find(library, "pa_simple_new", p.simpleNew) || !find(library, "pa_simple_write", p.write)
            || !find(library, "pa_simple_drain", p.drain) || !find(library, "pa_simple_flush", p.flush)
            || !find(library, "pa_simple_get_latency", p.latency) || !find(library, "pa_simple_free", p.free)
            || !find(library, "pa_strerror", p.strerror))
            return std::nullopt;
        return p;
    }();
    return opened ? &*opened : nullptr;
}

constexpr int ChunkSamples = 1024;  // about 23 ms: how often stop is looked at
constexpr int BufferMs = 100;       // what the server holds ahead: Stop is heard at once

std::string pulseFailure(const Pulse &pa, int error)
{
    return "The sound output failed: " + std::string(pa.strerror(error));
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
    const Pulse *found = pulse();
    if (!found)
        return std::string(NoSoundOutputMessage);
    const Pulse &pa = *found;
    int error = 0;
    pa_simple *out = pa.simpleNew(nullptr, "Tunvale", PA_STREAM_PLAYBACK, nullptr, "Tune", &spec, nullptr, &buffer, &error);
    if (!out)
        return std::string(NoSoundOutputMessage);
    std::optional<std::string> failed;
    std::int64_t written = 0;
    const auto total = std::int64_t(samples.size());
    while (written < total && !stop) {
        const std::int64_t count = std::min<std::int64_t>(ChunkSamples, total - written);
        if (pa.write(out, samples.data() + written, size_t(count) * 2, &error) < 0) {
            failed = pulseFailure(pa, error);
            break;
        }
        written += count;
        const pa_usec_t latency = pa.latency(out, &error);
        const std::int64_t ahead = latency == pa_usec_t(-1) ? 0 : std::int64_t(latency * pa_usec_t(sampleRate) / 1'000'000);
        heard = std::max<std::int64_t>(0, written - ahead);
    }
    if (!failed && stop) {
        pa.flush(out, &error);
    } else if (!failed) {
        if (pa.drain(out, &error) < 0)
            failed = pulseFailure(pa, error);
        else
            heard = total;
    }
    pa.free(out);
    return failed;
}
