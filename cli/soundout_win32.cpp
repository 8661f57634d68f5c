// Sound on Windows through waveOut (winmm): the whole tune in one buffer,
// and the player waits for the driver to hand it back, which it does once
// every sample has been played. winmm is loaded when a tune plays: a window
// that never plays starts without the sound system.

#include "cli/soundout.h"

#include <windows.h>
#include <mmsystem.h>

#include <optional>

namespace {
constexpr DWORD PollMs = 20; // how often stop is looked at

// The waveOut functions the player uses, from winmm.dll.
struct WaveOut {
    decltype(&::waveOutOpen) open = nullptr;
    decltype(&::waveOutPrepareHeader) prepareHeader = nullptr;
    decltype(&::waveOutWrite) write = nullptr;
    decltype(&::waveOutReset) reset = nullptr;
    decltype(&::waveOutGetPosition) getPosition = nullptr;
    decltype(&::waveOutUnprepareHeader) unprepareHeader = nullptr;
    decltype(&::waveOutClose) close = nullptr;
};

template <typename F>
bool find(HMODULE library, const char *name, F &f)
{
    f = reinterpret_cast<F>(reinterpret_cast<void *>(::GetProcAddress(library, name)));
    return f != nullptr;
}

// Loaded once and kept; null when the system has no winmm.
const WaveOut *waveOut()
{
    static const std::optional<WaveOut> loaded = []() -> std::optional<WaveOut> {
        const HMODULE library = ::LoadLibraryExW(L"winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        WaveOut w;
        if (!library || !find(library, "waveOutOpen", w.open) || !find(library, "waveOutPrepareHeader", w.prepareHeader) ||
            !find(library, "waveOutWrite", w.write) || !find(library, "waveOutReset", w.reset) ||
            !find(library, "waveOutGetPosition", w.getPosition) ||
            !find(library, "waveOutUnprepareHeader", w.unprepareHeader) || !find(library, "waveOutClose", w.close))
            return std::nullopt;
        return w;
    }();
    return loaded ? &*loaded : nullptr;
}
} // namespace

std::optional<std::string> SoundPlayer::run(const std::vector<std::int16_t> &samples, int sampleRate,
                                            const std::atomic<bool> &stop, std::atomic<std::int64_t> &heard)
{
    if (samples.empty())
        return std::nullopt;
    const WaveOut *wave = waveOut();
    if (!wave)
        return std::string(NoSoundOutputMessage);
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = DWORD(sampleRate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = DWORD(sampleRate) * 2;
    const HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!done)
        return std::string(NoSoundOutputMessage);
    HWAVEOUT out = nullptr;
    if (wave->open(&out, WAVE_MAPPER, &format, DWORD_PTR(done), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        CloseHandle(done);
        return std::string(NoSoundOutputMessage);
    }
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(const_cast<std::int16_t *>(samples.data()));
    header.dwBufferLength = DWORD(samples.size() * 2);
    std::optional<std::string> failed;
    if (wave->prepareHeader(out, &header, sizeof header) != MMSYSERR_NOERROR
        || wave->write(out, &header, sizeof header) != MMSYSERR_NOERROR) {
        failed = "The sound output failed";
    } else {
        while (!(header.dwFlags & WHDR_DONE)) {
            if (stop) {
                wave->reset(out); // hands the buffer back at once
                break;
            }
            WaitForSingleObject(done, PollMs);
            MMTIME time{};
            time.wType = TIME_SAMPLES;
            if (wave->getPosition(out, &time, sizeof time) == MMSYSERR_NOERROR && time.wType == TIME_SAMPLES)
                heard = std::int64_t(time.u.sample);
        }
        while (!(header.dwFlags & WHDR_DONE))
            WaitForSingleObject(done, PollMs);
        if (!stop)
            heard = std::int64_t(samples.size());
        wave->unprepareHeader(out, &header, sizeof header);
    }
    wave->close(out);
    CloseHandle(done);
    return failed;
}
