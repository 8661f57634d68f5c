#include "cli/soundout.h"

SoundPlayer::~SoundPlayer() { stop(); }

void SoundPlayer::play(std::vector<std::int16_t> samples, int sampleRate)
{
    stop();
    m_samples = std::move(samples);
    m_stop = false;
    m_heard = 0;
    {
        const std::lock_guard lock(m_mutex);
        m_failure.clear();
    }
    m_state = State::Playing;
    m_thread = std::thread([this, sampleRate] {
        const std::optional<std::string> failed = run(m_samples, sampleRate, m_stop, m_heard);
        if (failed) {
            const std::lock_guard lock(m_mutex);
            m_failure = *failed;
        }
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
