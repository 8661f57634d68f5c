// Load and save of a tune file of 1,000,000 lines, each as a ratio to a
// baseline of the same run: reading the file and counting its lines with
// memchr for the load, one write and fsync of the same bytes for the save;
// and the load's memory peak against the file's size.
// Every measurement runs in a fresh process of its own (this program, run
// again with --child), program and baseline alternating, so no warm memory
// or first-use set-up is carried from one to the next. Also the memory the
// loaded table takes in the window, and the grid over a cell of a million
// characters.

#include "app/form1.h"
#include "app/services.h"
#include "app/valuelisteditor.h"
#include "bench/measured.h"
#include "files/tunefile.h"
#include "core/tunetable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Lines = 1000000;
constexpr int Runs = 15;
constexpr qsizetype LongCell = 1000000;
constexpr double LoadTarget = 2.0;
constexpr double SaveTarget = 1.5;
// The table keeps the file's text as it was read, split in place: the LF of
// each CR LF stays behind its line's zero byte (a byte a line), as a copy
// without it would cost the load a second pass and a second buffer.
constexpr double MemoryTarget = 3.2;
constexpr double LoadPeakTarget = 2.5;
constexpr double GridTargetMs = 50.0;

// The file road as the window calls it.
LineStore LoadTuneFile(const QString &fileName) { return ReadTuneFile(FilePathOf(fileName)).lines; }
void SaveTuneFile(const LineStore &lines, const QString &fileName) { ::SaveTuneFile(lines, FilePathOf(fileName)); }

double timed(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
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

// A short tune with one line of a million characters in its second row,
// and rows enough below to scroll.
QByteArray longCellText()
{
    QByteArray text = "100=4\r\n5=" + QByteArray(LongCell, 'x') + "\r\n";
    for (int i = 0; i < 60; ++i)
        text += "100=4\r\n";
    return text;
}

void writeFile(const QByteArray &path, const QByteArray &bytes, bool sync)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        std::abort();
    if (sync)
        ::fsync(fd);
    ::close(fd);
}

QByteArray readFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    return file.readAll();
}

// A number from /proc/self/status, in KiB.
double statusKiB(const char *field)
{
    const QByteArray status = readFile(QStringLiteral("/proc/self/status"));
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toDouble();
    }
    std::abort();
}

// Sets the peak of resident memory back to the present.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        std::abort();
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The measurements, one per child process; each prints its figures.
int child(const QString &kind, const QString &fileName, const QString &outName, int argc, char **argv)
{
    const QByteArray path = QFile::encodeName(fileName);
    const QByteArray outPath = QFile::encodeName(outName);

    if (kind == QLatin1String("read-count")) {
        qsizetype count = 0;
        const double ms = timed([&] {
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            const off_t size = ::lseek(fd, 0, SEEK_END);
            ::lseek(fd, 0, SEEK_SET);
            QByteArray buffer(qsizetype(size), Qt::Uninitialized);
            if (::read(fd, buffer.data(), size_t(size)) != size)
                std::abort();
            ::close(fd);
            const char *p = buffer.constData();
            const char *const end = p + buffer.size();
            while ((p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p))))) {
                ++count;
                ++p;
            }
        });
        if (count != Lines)
            std::abort();
        std::printf("%f\n", ms);
        return 0;
    }
    if (kind == QLatin1String("load")) {
        // The peak is counted from here: the memory the load takes at its
        // highest, above what the process held before.
        resetPeak();
        const double before = statusKiB("VmRSS:");
        TuneTable table;
        const double ms = timed([&] { table.assign(LoadTuneFile(fileName)); });
        const double peak = statusKiB("VmHWM:");
        if (table.count() != Lines)
            std::abort();
        std::printf("%f %f\n", ms, (peak - before) * 1024.0);
        return 0;
    }
    if (kind == QLatin1String("replace")) {
        // The same bytes put in place as a save must: a new file written and
        // synced, renamed over the name, and the folder synced.
        const QByteArray bytes = readFile(fileName);
        std::printf("%f\n", timed([&] {
            const QByteArray folder = outPath.left(outPath.lastIndexOf('/'));
            const QByteArray temp = outPath + ".new";
            writeFile(temp, bytes, true);
            if (::rename(temp.constData(), outPath.constData()) != 0)
                std::abort();
            const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::fsync(fd);
            ::close(fd);
        }));
        return 0;
    }
    if (kind == QLatin1String("write-fsync")) {
        const QByteArray bytes = readFile(fileName);
        std::printf("%f\n", timed([&] { writeFile(outPath, bytes, true); }));
        return 0;
    }
    if (kind == QLatin1String("save")) {
        TuneTable table;
        table.assign(LoadTuneFile(fileName));
        std::printf("%f\n", timed([&] { SaveTuneFile(table.lines(), outName); }));
        return 0;
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TForm1 form;
    form.show();
    settle();
    ValueListEditor *grid = form.ValueListEditor1;

    if (kind == QLatin1String("memory")) {
        // Resident memory of the window before and after the load, and the
        // peak a save adds on top.
        const double empty = statusKiB("VmRSS:");
        form.table().assign(LoadTuneFile(fileName));
        form.repaint();
        settle();
        const double loaded = statusKiB("VmRSS:");
        resetPeak();
        SaveTuneFile(form.table().lines(), outName);
        const double peak = statusKiB("VmHWM:");
        std::printf("%f %f\n", (loaded - empty) * 1024.0, (peak - loaded) * 1024.0);
        return 0;
    }
    if (kind == QLatin1String("grid")) {
        // Open, the current cell moved onto row 2's duration and away again,
        // and a scroll down and back, each until the grid has repainted.
        const auto painted = [&] {
            grid->viewport()->repaint();
            settle();
        };
        const double open = timed([&] {
            form.table().assign(LoadTuneFile(fileName));
            painted();
        });
        const QModelIndex cell = form.tuneModel().index(1, TuneTable::Duration);
        const double onto = timed([&] {
            grid->setCurrentIndex(cell);
            painted();
        });
        const double away = timed([&] {
            grid->setCurrentIndex(form.tuneModel().index(2, TuneTable::Note));
            painted();
        });
        QScrollBar *bar = grid->verticalScrollBar();
        const double scroll = timed([&] {
            bar->setValue(bar->maximum());
            painted();
            bar->setValue(0);
            painted();
        });
        grid->setCurrentIndex(cell);
        settle();
        const double repaint = timed(painted);
        std::printf("%f %f %f %f %f\n", open, onto, away, scroll / 2, repaint);
        return 0;
    }
    return 2;
}

std::vector<double> runChild(const QString &kind, const QString &fileName, const QString &outName)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {"--child", kind, fileName, outName});
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed\n", qPrintable(kind));
        std::exit(1);
    }
    std::vector<double> values;
    for (const QByteArray &word : process.readAllStandardOutput().simplified().split(' '))
        values.push_back(word.toDouble());
    return values;
}

void printRatio(const char *what, double ms, const char *baseline, double baseMs, double target)
{
    const double ratio = ms / baseMs;
    std::printf("%-5s %8.2f ms, %s %8.2f ms: ratio %.2f (target <= %.1f) %s\n", what, ms, baseline, baseMs, ratio,
                target, ratio <= target ? "ok" : "OVER TARGET");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
        return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                     argc, argv);

    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString tune = dir.filePath(QStringLiteral("big.RTN"));
    const QString longTune = dir.filePath(QStringLiteral("long.RTN"));
    const QString shortTune = dir.filePath(QStringLiteral("short.RTN"));
    const QString saved = dir.filePath(QStringLiteral("saved.RTN"));
    const QString plain = dir.filePath(QStringLiteral("plain.RTN"));
    const QByteArray text = tuneText();
    writeFile(QFile::encodeName(tune), text, false);
    writeFile(QFile::encodeName(longTune), longCellText(), false);
    QByteArray shortText = longCellText();
    shortText.replace(QByteArray(LongCell, 'x'), "4");
    writeFile(QFile::encodeName(shortTune), shortText, false);
    std::printf("tune file: %d lines, %lld bytes; each figure the median of %d runs, each run a fresh process\n",
                Lines, qlonglong(text.size()), Runs);

    std::vector<double> baseLoad, load, loadPeak, baseSave, save, baseReplace, saveAgain;
    for (int run = -1; run < Runs; ++run) { // run -1 warms the disk and the program's files
        // Program and baseline take turns at going first.
        const bool programFirst = run % 2 != 0;
        const auto pair = [&](const char *baseKind, const char *kind, const QString &out, std::vector<double> &base,
                              std::vector<double> &program, std::vector<double> *peak = nullptr) {
            std::vector<double> b, p;
            if (programFirst)
                p = runChild(kind, tune, out);
            b = runChild(baseKind, tune, plain);
            if (!programFirst)
                p = runChild(kind, tune, out);
            if (run >= 0) {
                base.push_back(b.at(0));
                program.push_back(p.at(0));
                if (peak)
                    peak->push_back(p.at(1));
            }
        };
        pair("read-count", "load", saved, baseLoad, load, &loadPeak);
        pair("write-fsync", "save", saved, baseSave, save);
        pair("replace", "save", saved, baseReplace, saveAgain);
    }
    if (readFile(saved) != text)
        std::abort();
    printRatio("load", MeasuredMedian(load, "load time"), "read + memchr count",
               MeasuredMedian(baseLoad, "read + memchr time"), LoadTarget);
    printRatio("save", MeasuredMedian(save, "save time"), "one write + fsync  ",
               MeasuredMedian(baseSave, "write + fsync time"), SaveTarget);
    // A save also syncs the folder after its rename, which the baseline above
    // does not: this is what our own code costs beside the same safe replace.
    printRatio("save", MeasuredMedian(saveAgain, "save time"), "write, fsync, rename, fsync folder",
               MeasuredMedian(baseReplace, "replace time"), SaveTarget);
    const double peakRatio = MeasuredMedian(loadPeak, "load's memory peak") / double(text.size());
    std::printf("memory: the load's peak is %.2f x the file (target <= %.1f) %s\n", peakRatio, LoadPeakTarget,
                peakRatio <= LoadPeakTarget ? "ok" : "OVER TARGET");

    std::vector<double> table, saving;
    for (int run = 0; run < 3; ++run) {
        const std::vector<double> m = runChild(QStringLiteral("memory"), tune, saved);
        table.push_back(m.at(0));
        saving.push_back(m.at(1));
    }
    // What a save adds may well be nothing; it is shown, not judged.
    std::sort(saving.begin(), saving.end());
    const double ratio = MeasuredMedian(table, "loaded table's memory") / double(text.size());
    std::printf("memory: the loaded table takes %.1f MiB above the empty window, %.2f x the file (target <= %.1f) %s;"
                " a save adds %.1f MiB at its peak\n",
                MeasuredMedian(table, "loaded table's memory") / 1048576.0, ratio, MemoryTarget,
                ratio <= MemoryTarget ? "ok" : "OVER TARGET", saving.at(saving.size() / 2) / 1048576.0);

    // The same tune with the long cell cut to one character is the baseline.
    std::vector<std::vector<double>> longRuns, shortRuns;
    for (int run = 0; run < 5; ++run) {
        longRuns.push_back(runChild(QStringLiteral("grid"), longTune, saved));
        shortRuns.push_back(runChild(QStringLiteral("grid"), shortTune, saved));
    }
    const char *const steps[] = {"open and paint", "move onto the cell", "move away from it", "scroll and paint",
                                 "repaint"};
    std::printf("grid over a cell of %lld characters (the same tune with a short cell as baseline):\n",
                qlonglong(LongCell));
    for (size_t i = 0; i < std::size(steps); ++i) {
        std::vector<double> l, s;
        for (size_t r = 0; r < longRuns.size(); ++r) {
            l.push_back(longRuns[r].at(i));
            s.push_back(shortRuns[r].at(i));
        }
        const double ms = MeasuredMedian(l, steps[i]);
        const double shortMs = MeasuredMedian(s, steps[i]);
        std::printf("  %-20s %7.2f ms, short cell %7.2f ms: ratio %.2f (target < %.0f ms) %s\n", steps[i], ms,
                    shortMs, ms / shortMs, GridTargetMs, ms < GridTargetMs ? "ok" : "OVER TARGET");
    }
    return 0;
}
