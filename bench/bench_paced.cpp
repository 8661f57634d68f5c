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
#include "bench/pacedline.h"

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
using paced::Clock;
using paced::LineMs;
constexpr double Target = 1.01;
constexpr int Runs = 11;

class Quiet final : public Feedback {
public:
    Answer messageBox(std::string_view, std::string_view, std::uint32_t) override { return Answer::Ok; }
    void status(std::string_view) override {}
};
} // namespace

int main()
{
    const std::optional<paced::Line> line = paced::OpenLine("bench-paced");
    if (!line)
        return 1;
    const int master = line->master;
    const std::vector<std::string> tune(FrameRows, "100=4");

    std::vector<double> ratios;
    std::vector<double> firstByte;
    std::vector<double> fromStart;
    for (int run = 0; run < Runs; ++run) {
        std::optional<paced::Frame> paced;
        std::thread reader([&] { paced = paced::Read(master); });
        Quiet quiet;
        const Clock::time_point start = Clock::now();
        const DownloadResult result = DownloadTune(tune, quiet, line->port);
        reader.join();
        if (result.outcome != DownloadResult::Sent || !paced) {
            std::fprintf(stderr, "download failed: %s\n", ResultText(result).c_str());
            return 1;
        }
        const auto ms = paced::Ms;
        ratios.push_back(ms(paced->end - paced->first) / LineMs);
        firstByte.push_back(ms(paced->first - start));
        fromStart.push_back(ms(paced->end - start) / LineMs);
    }
    ::rmdir(line->folder.c_str());
    const double ratio = MeasuredMedian(ratios, "the frame's time");
    std::printf("frame against a reader paced at 2400 baud: %.1f ms, %.3fx the %.0f ms of the line (target %.2fx)\n",
                ratio * LineMs, ratio, LineMs, Target);
    std::printf("before the first byte: %.1f ms; from the start to the frame's end: %.3fx the line (median of %d)\n",
                MeasuredMedian(firstByte, "the time before the first byte"), MeasuredMedian(fromStart, "the whole"),
                Runs);
    return ratio <= Target ? 0 : 2;
}
