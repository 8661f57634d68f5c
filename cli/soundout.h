#pragma once

// The machine's sound output, for Play in both windows and `--play`: the
// samples go out on a thread of the player's own, so a window never waits
// for them. One backend per platform: PulseAudio's simple API on Linux
// (soundout_posix.cpp), waveOut on Windows (soundout_win32.cpp).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

inline constexpr std::string_view NoSoundOutputMessage = "No sound output found";

class SoundPlayer {
public:
    enum class State { Idle, Playing, Finished, Stopped, Failed };

    SoundPlayer() = default;
    ~SoundPlayer(); // stops what plays
    SoundPlayer(const SoundPlayer &) = delete;
    SoundPlayer &operator=(const SoundPlayer &) = delete;

    // Starts playing 16-bit mono samples, after stopping what played before.
    void play(std::vector<std::int16_t> samples, int sampleRate);
    // Stops at once; what was not heard is dropped.
    void stop();
    // Waits until the samples have all been heard, or stopped, or failed.
    State wait();

    // Finished only once the output has played every sample, tail included.
    State state() const { return m_state.load(); }
    // How many samples have been heard so far, about.
    std::int64_t heardSamples() const { return m_heard.load(); }
    // Why it failed: NoSoundOutputMessage, or the output's own words.
    std::string failure() const;

private:
    // The backend: plays samples until done or stop is set; sets heard as
    // it goes. Returns nothing when all were heard, else why not.
    static std::optional<std::string> run(const std::vector<std::int16_t> &samples, int sampleRate,
                                          const std::atomic<bool> &stop, std::atomic<std::int64_t> &heard);

    std::thread m_thread;
    std::vector<std::int16_t> m_samples;
    std::atomic<bool> m_stop{false};
    std::atomic<std::int64_t> m_heard{0};
    std::atomic<State> m_state{State::Idle};
    mutable std::mutex m_mutex;
    std::string m_failure;
};
