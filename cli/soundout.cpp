/*
 * Plays a tune on a worker thread and words how it ended. TunePlayer plans and renders the rows,
 * then hands the samples to SoundPlayer, whose thread reports back through atomics and a
 * mutex-guarded failure text.
 */
#include "cli/soundout.h"

#include "core/codes.h"

#include <algorithm>

SoundPlayer::~SoundPlayer() { stop(); }

void SoundPlayer::play(std::vector<std::int16_t> samples, int sampleRate)
{
    // The old thread must be joined first: it reads m_samples by reference, and assigning over a
    // joinable std::thread terminates the program.
    stop();
    m_samples = std::move(samples);
    m_stop = false;
    m_heard = 0;
    {
        const std::lock_guard lock(m_mutex);
        m_failure.clear();
    }
    // Set before the thread starts, so it cannot overwrite the thread's end state.
    m_state = State::Playing;
    m_thread = std::thread([this, sampleRate] {
        const std::optional<std::string> failed = run(m_samples, sampleRate, m_stop, m_heard);
        if (failed) {
            const std::lock_guard lock(m_mutex);
            m_failure = *failed;
        }
        // Stored after the failure text, so whoever sees Failed finds its reason.
        m_state = failed ? State::Failed : m_stop ? State::Stopped : State::Finished;
    });
}

void SoundPlayer::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

SoundPlayer::State SoundPlayer::wait()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_state;
}

std::string SoundPlayer::failure() const
{
    const std::lock_guard lock(m_mutex);
    return m_failure;
}

std::optional<std::string> TunePlayer::play(std::span<const std::string> lines)
{
    m_player.stop();
    m_plan = sound::PlanTune(lines.first(std::min(lines.size(), size_t(FrameRows))));
    if (m_plan.rows.empty())
        return sound::PlayedText(m_plan);
    m_player.play(sound::RenderTune(m_plan), sound::SampleRate);
    return std::nullopt;
}

int TunePlayer::rowHeard() const
{
    // The lookup can give 0; while playing, that counts as row 1.
    return isPlaying() ? std::max(1, sound::RowAtSample(m_plan, m_player.heardSamples())) : 0;
}

std::string TunePlayer::endText() const
{
    switch (m_player.state()) {
    case SoundPlayer::State::Failed:
        return m_player.failure() + ".";
    case SoundPlayer::State::Stopped: {
        const int row = sound::RowAtSample(m_plan, m_player.heardSamples());
        return row > 0 ? "Stopped at row " + std::to_string(row) + "." : std::string("Stopped.");
    }
    default:
        return sound::PlayedText(m_plan);
    }
}

std::string TunePlayer::stopForChange()
{
    // A tune that already finished stays Finished, so its played text is used.
    stop();
    std::string text = endText();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text + ": the tune changed.";
}
