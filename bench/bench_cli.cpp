// tunvale-cli --download from its exec to the end of the last byte's slot,
// against a reader on a pseudo-terminal paced at 2400 baud (pacedline.h):
// the program's start, the file, the checks before byte 1 (console,
// session, lock) and its 78 port cycles, as a ratio to the line. The
// baseline, from the same run: a bare loop exec'd the same way (this
// program again, with --bare), which opens, writes one byte and closes for
// each byte of the same frame and checks nothing. Target: within 1.01x of
// the line as the bare loop measures it, and of the 325 ms it takes on a
// real line. Medians of runs taken in turn. A run that brings no frame, or
// another frame than the file's, fails the benchmark. An argument names
// another downloader to time in place of the build's (an older build, say).

#include "bench/pacedline.h"
#include "core/codes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {
constexpr double Target = 1.01;
constexpr int Runs = 11;
constexpr const char *Note = "100";
constexpr const char *Duration = "4";

std::string expectedFrame()
{
    std::string frame(FrameHeader);
    for (int row = 0; row < FrameRows; ++row) {
        frame += char(*LookupNoteCode(Note));
        frame += char(*LookupDurationCode(Duration));
    }
    return frame + '\0';
}

// The baseline's own cycles: nothing but open, one write, close.
int bareLoop(const char *port)
{
    for (const char byte : expectedFrame()) {
        const int fd = ::open(port, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 || ::write(fd, &byte, 1) != 1)
            return 1;
        ::close(fd);
    }
    return 0;
}

struct Timed {
    double total;     // from the exec to the end of the last byte's slot
    double firstByte; // from the exec to the first byte
};

// One program from its exec to the end of its frame on the paced line, in
// milliseconds; nothing (and why, on stderr) when it brought no good frame.
std::optional<Timed> timed(int master, const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    std::optional<paced::Frame> frame;
    std::thread reader([&] { frame = paced::Read(master); });
    const paced::Clock::time_point start = paced::Clock::now();
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    reader.join();
    int status = 0;
    if (spawned == 0)
        ::waitpid(pid, &status, 0);
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not succeed (status %d)\n", argv[0], spawned ? spawned : status);
        return std::nullopt;
    }
    if (!frame || frame->bytes != expectedFrame()) {
        std::fprintf(stderr, "%s: %s\n", argv[0], frame ? "another frame than the file's" : "no frame within 10 s");
        return std::nullopt;
    }
    const Timed took{paced::Ms(frame->end - start), paced::Ms(frame->first - start)};
    if (took.total <= 0 || took.firstByte <= 0) {
        std::fprintf(stderr, "%s: a time of %.3f ms measures nothing\n", argv[0], took.total);
        return std::nullopt;
    }
    return took;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "--bare")
        return bareLoop(argv[2]);
    const std::string downloader = argc == 2 ? argv[1] : TUNVALE_CLI;

    const std::optional<paced::Line> line = paced::OpenLine("bench-cli");
    if (!line)
        return 1;
    const int master = line->master;
    const std::string &port = line->port;
    const std::string tune = line->folder + "/tune.RTN";
    {
        std::string text;
        for (int row = 0; row < FrameRows; ++row)
            text += std::string(Note) + "=" + Duration + "\r\n";
        FILE *file = std::fopen(tune.c_str(), "wb");
        if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
            std::perror(tune.c_str());
            return 1;
        }
    }
    const std::vector<std::string> cli{downloader, "--download", tune, "--port", port};
    const std::vector<std::string> bare{argv[0], "--bare", port};

    std::vector<double> cliMs, bareMs, cliFirst, bareFirst;
    for (int run = 0; run < Runs; ++run) {
        const std::optional<Timed> b = timed(master, bare);
        const std::optional<Timed> c = timed(master, cli);
        if (!b || !c) {
            std::fprintf(stderr, "bench_cli: FAILED: run %d measured nothing\n", run + 1);
            return 1;
        }
        bareMs.push_back(b->total);
        bareFirst.push_back(b->firstByte);
        cliMs.push_back(c->total);
        cliFirst.push_back(c->firstByte);
    }
    ::unlink(tune.c_str());
    ::rmdir(line->folder.c_str());

    const double c = median(cliMs), b = median(bareMs);
    const double toBare = c / b, toLine = c / paced::LineMs;
    const bool ok = toBare <= Target && toLine <= Target;
    std::printf("%s --download, exec to the last byte: %.2f ms; bare loop, exec to the last byte: %.2f ms "
                "(median of %d each)\n",
                downloader.c_str(), c, b, Runs);
    std::printf("before the first byte: tunvale-cli %.2f ms, bare loop %.2f ms\n", median(cliFirst), median(bareFirst));
    std::printf("ratio tunvale-cli / bare loop: %.4f, tunvale-cli / the %.0f ms line: %.4f, bare loop / line: %.4f "
                "(target <= %.2f) %s\n",
                toBare, paced::LineMs, toLine, b / paced::LineMs, Target, ok ? "ok" : "OVER TARGET");
    return ok ? 0 : 2;
}
