#pragma once

// The machine's sound output, for Play in both windows and `--play`: the
// samples go out on a thread of the player's own, so a window never waits
// for them. One backend per platform: PulseAudio's simple API on Linux
// (soundout_posix.cpp), waveOut on Windows (soundout_win32.cpp).

#include "core/sound.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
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

// Play in both windows and `--play`: rows 1 to 32 of a tune as the device
// plays them (core/sound.h), with the row being heard and, once it has
// ended, what the status line says of it.
class TunePlayer {
public:
    // Starts playing the tune given by its lines. When nothing plays (row 1
    // ends it or is refused) nothing starts, and the text says why.
    std::optional<std::string> play(std::span<const std::string> lines);
    void stop() { m_player.stop(); }
    // Stops because the tune changed while it played; what the status line
    // says then: "Stopped at row 3: the tune changed."
    std::string stopForChange();
    bool isPlaying() const { return m_player.state() == SoundPlayer::State::Playing; }
    // The row (from 1) being heard; 0 when none.
    int rowHeard() const;
    // Once it has ended: "Played rows 1–4; row 5: note refused.", "Stopped
    // at row 6.", or why there was no sound.
    std::string endText() const;
    // Waits for the end.
    SoundPlayer::State wait() { return m_player.wait(); }
    SoundPlayer::State state() const { return m_player.state(); }
    // What the last play was asked to play.
    const sound::TunePlan &plan() const { return m_plan; }

private:
    sound::TunePlan m_plan;
    SoundPlayer m_player;
};
