#pragma once

// A reader on a pseudo-terminal's master that takes the frame at the pace
// of a 2400-baud line: each byte no sooner than its slot, as a UART would
// shift it out, and never before the byte is there.

#include "core/codes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <pty.h>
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

// The pseudo-terminal the runs send to, and a fresh folder for their lock
// files (TUNVALE_LOCK_DIR, so no download meets another's); nothing, and
// why on stderr, when either cannot be made.
struct Line {
    int master = -1;
    std::string port;   // the slave's name, which the runs open
    std::string folder; // the lock files' folder, the runs' own files too
};
inline std::optional<Line> OpenLine(const char *name)
{
    int master = -1, slave = -1;
    char port[128] = {};
    if (::openpty(&master, &slave, port, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return std::nullopt;
    }
    std::string folder = std::string("/tmp/") + name + ".XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return std::nullopt;
    }
    ::setenv("TUNVALE_LOCK_DIR", folder.c_str(), 1);
    return Line{master, port, folder};
}

inline double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}
} // namespace paced
