// A whole download on a pseudo-terminal: the wall time of the 78 port cycles
// against the time the frame takes on a real 2400-baud line.

#include "serial/comport.h"
#include "tune/download.h"
#include "tune/tunetable.h"
#include "tune/ui.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>
#include <vector>

namespace {
// 78 bytes of 10 bits (start, 8 data, stop) at 2400 bit/s.
constexpr double LineMs = FrameSize * 10 * 1000.0 / 2400.0;
constexpr double TargetRatio = 0.02;
constexpr int Runs = 25;

void drain(int master)
{
    char buffer[512];
    while (::read(master, buffer, sizeof buffer) > 0) {
    }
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
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    qputenv(ComPortVariable, name);

    TuneTable table;
    table.assign(QList<QByteArray>(FrameRows, "100=4"));
    QString last;
    InstallStatusLine([&last](const QString &text) { last = text; });

    std::vector<double> ms;
    for (int run = 0; run <= Runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        DownloadTune(table);
        const double took = double(clock.nsecsElapsed()) / 1e6;
        if (last != QLatin1String(DataSentText)) {
            std::fprintf(stderr, "download failed: %s\n", qPrintable(last));
            return 1;
        }
        ::usleep(20000); // let the pseudo-terminal hand the bytes over
        drain(master);
        if (run > 0) // the first run warms up
            ms.push_back(took);
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double ratio = median / LineMs;
    std::printf("download of %d port cycles on %s: median %.3f ms (best %.3f, worst %.3f) over %d runs\n",
                FrameSize, name, median, ms.front(), ms.back(), Runs);
    std::printf("ratio to %.0f ms on a 2400-baud line: %.4f (target <= %.2f) %s\n", LineMs, ratio, TargetRatio,
                ratio <= TargetRatio ? "ok" : "OVER TARGET");
    ::close(slave);
    ::close(master);
    return 0;
}
