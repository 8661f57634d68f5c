// The frame against a line that takes one byte per 10 bit-times at 2400
// baud: a reader on a pseudo-terminal takes each byte no sooner than its
// slot, as a UART would shift it out, and never before the byte is there.
// The frame's time, from its first byte to the end of its last byte's slot,
// as a ratio to the 325 ms the 78 bytes take on a real line, shows whether
// the download ever keeps the line waiting between bytes (per-byte cycles,
// the drain, the status texts). Target: within 1.01x. Also printed: the
// time before the first byte (the check, the console and session checks,
// the lock), and the whole from the start as a ratio to the line. Medians
// of several runs.

#include "bench/measured.h"
#include "core/codes.h"
#include "core/download.h"
#include "core/feedback.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto ByteTime = std::chrono::microseconds(10'000'000 / 2400); // 4166 us
constexpr double LineMs = FrameSize * 10 * 1000.0 / 2400.0;
constexpr double Target = 1.01;
constexpr int Runs = 11;

class Quiet final : public Feedback {
public:
    Answer messageBox(std::string_view, std::string_view, std::uint32_t) override { return Answer::Ok; }
    void status(std::string_view) override {}
};

struct Paced {
    Clock::time_point first; // the first byte taken
    Clock::time_point end;   // the last byte's slot over, or later when it came late
};

// Takes the frame byte by byte at the line's pace; nothing when the frame
// did not come whole.
std::optional<Paced> pacedRead(int master)
{
    Clock::time_point first;
    Clock::time_point last;
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
    for (int got = 0; got < FrameSize;) {
        if (got > 0)
            std::this_thread::sleep_until(first + got * ByteTime);
        pollfd pfd{master, POLLIN, 0};
        if (::poll(&pfd, 1, 20) <= 0) {
            if (Clock::now() > giveUp)
                return std::nullopt;
            continue;
        }
        unsigned char byte;
        if (::read(master, &byte, 1) != 1)
            continue;
        last = Clock::now();
        if (got++ == 0)
            first = last;
    }
    return Paced{first, std::max(first + FrameSize * ByteTime, last + ByteTime)};
}
} // namespace

int main()
{
    int master = -1;
    int slave = -1;
    char name[128] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    char locks[] = "/tmp/bench-paced.XXXXXX";
    if (!::mkdtemp(locks)) {
        std::perror("mkdtemp");
        return 1;
    }
    ::setenv("TUNVALE_LOCK_DIR", locks, 1);
    const std::vector<std::string> tune(FrameRows, "100=4");

    std::vector<double> ratios;
    std::vector<double> firstByte;
    std::vector<double> fromStart;
    for (int run = 0; run < Runs; ++run) {
        std::optional<Paced> paced;
        std::thread reader([&] { paced = pacedRead(master); });
        Quiet quiet;
        const Clock::time_point start = Clock::now();
        const DownloadResult result = DownloadTune(tune, quiet, name);
        reader.join();
        if (result.outcome != DownloadResult::Sent || !paced) {
            std::fprintf(stderr, "download failed: %s\n", ResultText(result).c_str());
            return 1;
        }
        const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
        ratios.push_back(ms(paced->end - paced->first) / LineMs);
        firstByte.push_back(ms(paced->first - start));
        fromStart.push_back(ms(paced->end - start) / LineMs);
    }
    ::rmdir(locks);
    const double ratio = MeasuredMedian(ratios, "the frame's time");
    std::printf("frame against a reader paced at 2400 baud: %.1f ms, %.3fx the %.0f ms of the line (target %.2fx)\n",
                ratio * LineMs, ratio, LineMs, Target);
    std::printf("before the first byte: %.1f ms; from the start to the frame's end: %.3fx the line (median of %d)\n",
                MeasuredMedian(firstByte, "the time before the first byte"), MeasuredMedian(fromStart, "the whole"),
                Runs);
    return ratio <= Target ? 0 : 2;
}
