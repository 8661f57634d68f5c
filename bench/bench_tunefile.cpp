// Load and save of a tune file of 1,000,000 lines, each as a ratio to a
// baseline measured in the same run: reading the file into memory and
// counting its lines with memchr for the load, writing the same bytes with
// one write for the save. Also the open of that file in the window, and the
// peak memory.

#include "app/form1.h"
#include "files/tunefile.h"
#include "tune/tunetable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Lines = 1000000;
constexpr int Runs = 9;
constexpr double TargetRatio = 2.0;

double peakMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Notes and durations as a tune holds them: "45=4", "100=16", ...
QByteArray tuneText()
{
    QByteArray text;
    text.reserve(Lines * 7);
    for (int i = 0; i < Lines; ++i)
        text += QByteArray::number(i * 5 % 100) + '=' + QByteArray::number(i % 9 + 1) + "\r\n";
    return text;
}

qsizetype readAndCount(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, 0, SEEK_SET);
    QByteArray buffer(qsizetype(size), Qt::Uninitialized);
    if (::read(fd, buffer.data(), size_t(size)) != size)
        std::abort();
    ::close(fd);
    qsizetype count = 0;
    const char *p = buffer.constData();
    const char *const end = p + buffer.size();
    while ((p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p))))) {
        ++count;
        ++p;
    }
    return count;
}

void writeOnce(const QByteArray &path, const QByteArray &bytes, bool sync)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        std::abort();
    if (sync)
        ::fsync(fd);
    ::close(fd);
}

double timed(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

void printRatio(const char *what, double ms, const char *baseline, double baseMs)
{
    const double ratio = ms / baseMs;
    std::printf("%-5s %8.2f ms, %s %7.2f ms: ratio %.2f (target <= %.1f) %s\n", what, ms, baseline, baseMs, ratio,
                TargetRatio, ratio <= TargetRatio ? "ok" : "OVER TARGET");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("big.RTN"));
    const QString savedName = dir.filePath(QStringLiteral("saved.RTN"));
    const QByteArray path = QFile::encodeName(fileName);
    const QByteArray plainPath = QFile::encodeName(dir.filePath(QStringLiteral("plain.RTN")));
    {
        const QByteArray text = tuneText();
        writeOnce(path, text, false);
        std::printf("tune file: %d lines, %lld bytes\n", Lines, qlonglong(text.size()));
    }
    const double startMiB = peakMiB();

    std::vector<double> baseLoad, load, baseSave, baseSyncSave, save;
    QByteArray savedText;
    for (int run = 0; run <= Runs; ++run) {
        qsizetype counted = 0;
        const double b = timed([&] { counted = readAndCount(path); });
        double l = 0;
        {
            TuneTable table;
            l = timed([&] { LoadTuneFile(table, fileName); });
            if (table.count() != Lines || counted != Lines)
                std::abort();
            savedText = JoinTuneText(table.lines());
            const double bs = timed([&] { writeOnce(plainPath, savedText, false); });
            const double bss = timed([&] { writeOnce(plainPath, savedText, true); });
            const double s = timed([&] { SaveTuneFile(table, savedName); });
            if (run > 0) { // the first run warms up
                baseSave.push_back(bs);
                baseSyncSave.push_back(bss);
                save.push_back(s);
            }
        }
        if (run > 0) {
            baseLoad.push_back(b);
            load.push_back(l);
        }
    }
    QFile saved(savedName);
    if (!saved.open(QIODevice::ReadOnly) || saved.readAll() != savedText)
        std::abort();

    std::printf("median of %d runs:\n", Runs);
    printRatio("load", median(load), "read + memchr count", median(baseLoad));
    printRatio("save", median(save), "one write", median(baseSave));
    // The save puts the file in place only once it is on disk; the plain
    // write above does not wait for the disk.
    printRatio("save", median(save), "one write + fsync", median(baseSyncSave));
    std::printf("peak memory: %.1f MiB (%.1f MiB before the first load)\n", peakMiB(), startMiB);

    // Open in the window: the grid shows the new rows at once.
    TForm1 form;
    form.show();
    QApplication::processEvents();
    const double shown = timed([&] {
        LoadTuneFile(form.table(), fileName);
        form.repaint();
        QApplication::processEvents();
    });
    if (form.table().count() != Lines)
        std::abort();
    std::printf("open in the window, load to repainted grid: %.2f ms\n", shown);
    std::printf("peak memory with the window: %.1f MiB\n", peakMiB());
    return 0;
}
