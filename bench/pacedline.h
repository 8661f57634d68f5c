#pragma once

// A reader on a pseudo-terminal's master that takes the frame at the pace
// of a 2400-baud line: each byte no sooner than its slot, as a UART would
// shift it out, and never before the byte is there.

#include "core/codes.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace paced {
using Clock = std::chrono::steady_clock;
inline constexpr auto ByteTime = std::chrono::microseconds(10'000'000 / 2400); // 4166 us
inline constexpr double LineMs = FrameSize * 10 * 1000.0 / 2400.0;

struct Frame {
    Clock::time_point first; // the first byte taken
    Clock::time_point end;   // the last byte's slot over, or later when it came late
    std::string bytes;
};

// Takes one frame's bytes; nothing when they did not come within 10 s.
inline std::optional<Frame> Read(int master)
{
    Frame frame;
    Clock::time_point last;
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
    while (frame.bytes.size() < size_t(FrameSize)) {
        if (!frame.bytes.empty())
            std::this_thread::sleep_until(frame.first + frame.bytes.size() * ByteTime);
        pollfd pfd{master, POLLIN, 0};
        if (::poll(&pfd, 1, 20) <= 0) {
            if (Clock::now() > giveUp)
                return std::nullopt;
            continue;
        }
        char byte;
        if (::read(master, &byte, 1) != 1)
            continue;
        last = Clock::now();
        if (frame.bytes.empty())
            frame.first = last;
        frame.bytes += byte;
    }
    frame.end = std::max(frame.first + FrameSize * ByteTime, last + ByteTime);
    return frame;
}

inline double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}
} // namespace paced
