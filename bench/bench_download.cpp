// A whole download as the user makes it: a click on the Download button of
// the real window, its status line included, sending to a pseudo-terminal.
// Its sending time, from the status text "Data Built, Sending Data." until
// the command has ended with "Data Sent." in the status line, is set against
// a bare loop of the same 78 port cycles (open, raw 2400 8N1, write, drain,
// close), against the same download without a window (so the window's share
// shows), and against the time the frame takes on a real 2400-baud line.
// The three alternate. The whole click, from the press, is shown beside it:
// the press and release go through Qt's event delivery and the
// accessibility bus, which no download code runs in, so the target is set
// on the sending time. What the window adds to the download it runs is
// judged on its own: the rest of the gap to the bare loop lies in the port
// layer, which checks each cycle (the device is still the one locked, no
// one else holds it, the input flushed, the byte handed over) where the
// bare loop checks nothing. All are timed by the sender: a reader thread on two
// busy cores may see a whole frame in one read, so it only checks that all
// 78 bytes arrived. A run that saw no download (no byte, no stage, no time)
// fails.
//
// For the figure that matters, run it where a desktop would: a real display
// with the accessibility bus on (bench/run-desktop.sh does that under Xvfb).

#include "app/form1.h"
#include "bench/measured.h"
#include "core/codes.h"
#include "core/download.h"
#include "serial/comport.h"
#include "serial/framelock.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// 78 bytes of 10 bits (start, 8 data, stop) at 2400 bit/s.
constexpr double LineMs = FrameSize * 10 * 1000.0 / 2400.0;
// The checks a download keeps and the bare loop lacks set this target,
// measured stage by stage below: the frame's lock (the consoles read, the
// lock file made and removed, the child that asks the kernel whether a
// session has the port), about a third of the bare loop; and in each cycle
// the name's stat, the open through the lock's descriptor rather than by
// name, the look for another program's exclusive hold, the two input purges,
// DTR and RTS cleared and the queue looked at, about 6 us against the bare
// cycle's 12. Within 1.5 x only by dropping one of them.
constexpr double TargetToBare = 2.2;
// What the window itself may add to the download it runs: its status line,
// the check of the rows, the result shown.
constexpr double TargetWindowShare = 1.1;
constexpr double TargetToLine = 0.02;
constexpr int Runs = 25;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Reads the device side while a frame is sent.
class Reader {
public:
    explicit Reader(int master) : m_master(master) {}

    // Runs `send`; true when the whole frame arrived.
    template<typename Send>
    bool delivers(Send send)
    {
        int got = 0;
        std::thread reader([&] {
            const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(5);
            while (got < FrameSize && Clock::now() < giveUp) {
                pollfd pfd{m_master, POLLIN, 0};
                if (::poll(&pfd, 1, 20) <= 0)
                    continue;
                char buffer[256];
                const ssize_t n = ::read(m_master, buffer, sizeof buffer);
                if (n > 0)
                    got += int(n);
            }
        });
        send();
        reader.join();
        return got == FrameSize;
    }

private:
    int m_master;
};

// The same 78 cycles with nothing around them.
bool bareLoop(const char *device)
{
    for (int k = 0; k < FrameSize; ++k) {
        const int fd = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        termios t{};
        ::tcgetattr(fd, &t);
        ::cfmakeraw(&t);
        ::cfsetospeed(&t, B2400);
        ::cfsetispeed(&t, B2400);
        ::tcsetattr(fd, TCSANOW, &t);
        const quint8 byte = ToneFrame[k];
        const bool ok = ::write(fd, &byte, 1) == 1;
        ::tcdrain(fd);
        ::close(fd);
        if (!ok)
            return false;
    }
    return true;
}

// The window's download without the window: what the port cycles and the
// frame cost on their own, so the window's share shows.
class NoFeedback final : public Feedback {
public:
    Answer messageBox(std::string_view, std::string_view, std::uint32_t) override { return Answer::Ok; }
    void status(std::string_view text) override
    {
        sending = sending || text == DataBuiltText;
        last = text;
    }
    bool sending = false;
    std::string last;
};

// The real window; only the start of sending is noted on its way to the
// status line.
class TimedForm final : public TForm1 {
public:
    using TForm1::TForm1;
    using TForm1::status;
    void status(std::string_view text) override
    {
        if (text == DataBuiltText)
            sendingFrom = Clock::now();
        TForm1::status(text);
    }
    Clock::time_point sendingFrom;
};

template<typename F>
double timedMs(F work)
{
    const Clock::time_point start = Clock::now();
    work();
    return msBetween(start, Clock::now());
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    int master = -1;
    int slave = -1;
    char name[128] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    qputenv("TUNVALE_COM1", name);

    // No box may appear: one would stop the run.
    int boxes = 0;
    TimedForm form([&boxes](const QString &text, const QString &, quint32) {
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
        ++boxes;
        return Answer::Ok;
    });
    form.table().assign(std::vector<std::string>(FrameRows, "100=4"));
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }

    Reader reader(master);
    std::vector<double> window;
    std::vector<double> clicks;
    std::vector<double> bare;
    std::vector<double> windowless;
    std::vector<double> locks;
    std::vector<double> cycles;
    for (int run = 0; run <= Runs; ++run) {
        double clickMs = 0;
        double sendingMs = 0;
        form.status(QString());
        form.sendingFrom = {};
        if (!reader.delivers([&] {
                const Clock::time_point press = Clock::now();
                QTest::mouseClick(form.Button1, Qt::LeftButton);
                const Clock::time_point ended = Clock::now();
                clickMs = msBetween(press, ended);
                sendingMs = form.sendingFrom >= press ? msBetween(form.sendingFrom, ended) : 0;
            })
            || boxes > 0 || form.statusText() != QLatin1String(DataSentText.data())) {
            std::fprintf(stderr, "download failed: %s\n", qPrintable(form.statusText()));
            return 1;
        }
        // The window's loop runs between clicks, as it would for a user.
        QTest::qWait(20);
        double bareMs = 0;
        bool bareOk = false;
        if (!reader.delivers([&] { bareMs = timedMs([&] { bareOk = bareLoop(name); }); }) || !bareOk) {
            std::fprintf(stderr, "bare loop failed\n");
            return 1;
        }
        NoFeedback quiet;
        double quietMs = 0;
        if (!reader.delivers([&] {
                quietMs = timedMs([&] {
                    quiet.status(ResultText(DownloadTune(form.table().firstLines(FrameRows), quiet, name)));
                });
            })
            || !quiet.sending || quiet.last != DataSentText) {
            std::fprintf(stderr, "download without the window failed: %s\n", quiet.last.c_str());
            return 1;
        }
        // The port layer's two stages on their own: the frame's lock taken
        // and given back, and the 78 cycles under it.
        double lockMs = 0;
        double cyclesMs = 0;
        {
            FrameLock lock;
            lockMs = timedMs([&] {
                if (!lock.acquire(name))
                    lock.release();
            });
        }
        bool cyclesOk = true;
        if (!reader.delivers([&] {
                FrameLock lock;
                cyclesOk = !lock.acquire(name);
                cyclesMs = timedMs([&] {
                    for (int k = 0; k < FrameSize && cyclesOk; ++k)
                        cyclesOk = !PortCycle(ToneFrame[size_t(k)], name, lock.held(), nullptr);
                });
            })
            || !cyclesOk) {
            std::fprintf(stderr, "the cycles under the frame's lock failed\n");
            return 1;
        }
        if (run > 0) { // the first round warms up
            locks.push_back(lockMs);
            cycles.push_back(cyclesMs);
            window.push_back(sendingMs);
            clicks.push_back(clickMs);
            bare.push_back(bareMs);
            windowless.push_back(quietMs);
        }
    }

    const double w = MeasuredMedian(window, "the sending time of the click");
    const double c = MeasuredMedian(clicks, "the click");
    const double b = MeasuredMedian(bare, "the bare loop");
    std::printf("platform %s, accessibility %s\n", qPrintable(QGuiApplication::platformName()),
                QAccessible::isActive() ? "on" : "off");
    std::printf("Download click in the window, on %s, sending time: median %.3f ms over %d runs\n", name, w, Runs);
    std::printf("the whole click, from the press: median %.3f ms\n", c);
    std::printf("bare loop of %d port cycles on the same reader: median %.3f ms\n", FrameSize, b);
    const double q = MeasuredMedian(windowless, "the download without the window");
    std::printf("the same download without the window (status texts dropped): median %.3f ms\n", q);
    const double l = MeasuredMedian(locks, "the frame's lock");
    const double y = MeasuredMedian(cycles, "the cycles under the frame's lock");
    std::printf("its stages: the frame's lock taken and given back %.3f ms; %d cycles under it %.3f ms "
                "(%.1f us a cycle, the bare loop's %.1f us); the rest %.3f ms\n",
                l, FrameSize, y, 1000 * y / FrameSize, 1000 * b / FrameSize, q - l - y);
    std::printf("ratio window / without the window (the window's share): %.2f (target <= %.1f) %s\n", w / q,
                TargetWindowShare, w / q <= TargetWindowShare ? "ok" : "OVER TARGET");
    std::printf("ratio window / bare loop: %.2f (target <= %.1f) %s; the whole click %.2f\n", w / b, TargetToBare,
                w / b <= TargetToBare ? "ok" : "OVER TARGET", c / b);
    std::printf("ratio to %.0f ms on a 2400-baud line: %.4f (target <= %.2f) %s\n", LineMs, w / LineMs,
                TargetToLine, w / LineMs <= TargetToLine ? "ok" : "OVER TARGET");
    ::close(slave);
    ::close(master);
    return w / b <= TargetToBare && w / q <= TargetWindowShare && w / LineMs <= TargetToLine ? 0 : 2;
}
