// Sound on Windows through waveOut (winmm): the whole tune in one buffer,
// and the player waits for the driver to hand it back, which it does once
// every sample has been played.

#include "cli/soundout.h"

#include <windows.h>
#include <mmsystem.h>

namespace {
constexpr DWORD PollMs = 20; // how often stop is looked at
} // namespace

std::optional<std::string> SoundPlayer::run(const std::vector<std::int16_t> &samples, int sampleRate,
                                            const std::atomic<bool> &stop, std::atomic<std::int64_t> &heard)
{
    if (samples.empty())
        return std::nullopt;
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
    if (waveOutOpen(&out, WAVE_MAPPER, &format, DWORD_PTR(done), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        CloseHandle(done);
        return std::string(NoSoundOutputMessage);
    }
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(const_cast<std::int16_t *>(samples.data()));
    header.dwBufferLength = DWORD(samples.size() * 2);
    std::optional<std::string> failed;
    if (waveOutPrepareHeader(out, &header, sizeof header) != MMSYSERR_NOERROR
        || waveOutWrite(out, &header, sizeof header) != MMSYSERR_NOERROR) {
        failed = "The sound output failed";
    } else {
        while (!(header.dwFlags & WHDR_DONE)) {
            if (stop) {
                waveOutReset(out); // hands the buffer back at once
                break;
            }
            WaitForSingleObject(done, PollMs);
            MMTIME time{};
            time.wType = TIME_SAMPLES;
            if (waveOutGetPosition(out, &time, sizeof time) == MMSYSERR_NOERROR && time.wType == TIME_SAMPLES)
                heard = std::int64_t(time.u.sample);
        }
        while (!(header.dwFlags & WHDR_DONE))
            WaitForSingleObject(done, PollMs);
        if (!stop)
            heard = std::int64_t(samples.size());
        waveOutUnprepareHeader(out, &header, sizeof header);
    }
    waveOutClose(out);
    CloseHandle(done);
    return failed;
}
