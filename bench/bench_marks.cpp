// The grid's marks on a 1,000,000-row tune: scrolling through it and typing
// into it, against the same grid over a model that gives no marks, the two
// alternating in one run. Every step paints the grid's viewport at once, so
// the span includes every data() call the paint makes. Spans are the CPU
// time of the one GUI thread, which other work on a shared machine disturbs
// far less than wall time.

#include "app/cellmarks.h"
#include "app/valuelisteditor.h"
#include "app/tunemodel.h"
#include "bench/measured.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <time.h>
#include <vector>

namespace {
double cpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

constexpr int Lines = 1000000;
constexpr int Runs = 31;
constexpr int ScrollSteps = 60;
constexpr int Keys = 60;
// A coloured cell costs Qt's delegate a copy of its palette on every paint,
// whatever the model; that, not the lookups, is most of the difference, as
// the figure against a grid with every cell coloured shows.
constexpr double TargetRatio = 1.25;
constexpr double TargetColoured = 1.10;
// Marks on a long tune cost what they cost on a short one.
constexpr double TargetLength = 1.10;
constexpr int ShortLines = 40;

// The baselines: the same grid over the table itself, which has no marks,
// or over a proxy that gives every cell one colour and looks nothing up.
class ColouredTable : public QIdentityProxyModel {
public:
    QVariant data(const QModelIndex &index, int role) const override
    {
        static const QBrush black(Qt::black);
        return role == Qt::ForegroundRole ? QVariant(black) : QIdentityProxyModel::data(index, role);
    }
};

// Every third row refused, so a page holds marked and unmarked cells alike.
std::vector<std::string> tune(int count)
{
    std::vector<std::string> lines;
    lines.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        lines.emplace_back(i % 3 == 0 ? "7=4" : i % 3 == 1 ? "100=0" : "END=255");
    return lines;
}

struct Bench {
    // `shown` is what the grid shows of the table: the table itself or a proxy over it.
    explicit Bench(QIdentityProxyModel *shown, int lines = Lines) : proxy(shown)
    {
        editor.table().assign(tune(lines));
        if (proxy) {
            proxy->setSourceModel(&table);
            grid.setModel(proxy.get());
        } else {
            grid.setModel(&table);
        }
        grid.resize(337, 314);
        grid.show();
    }
    double scrollMs()
    {
        QScrollBar *bar = grid.verticalScrollBar();
        const double start = cpuMs();
        for (int k = 0; k < ScrollSteps; ++k) {
            // Pages at the top, where marks depend on the text, then all over.
            bar->setValue(k < 20 ? k : int(qint64(bar->maximum()) * k / ScrollSteps));
            grid.viewport()->repaint();
        }
        return cpuMs() - start;
    }
    double typeMs(int row)
    {
        grid.goToCell(row, TuneTable::Note);
        auto *edit = qobject_cast<QLineEdit *>(grid.currentEditor());
        edit->setText(QStringLiteral("1"));
        edit->end(false);
        const double start = cpuMs();
        for (int k = 0; k < Keys; ++k) {
            // "10" is a note, "1" is not: every key changes the cell's mark.
            QTest::keyClick(edit, k % 2 == 0 ? Qt::Key_0 : Qt::Key_Backspace);
            grid.viewport()->repaint();
        }
        return cpuMs() - start;
    }

    TuneEditor editor;
    TuneModel table{editor};
    std::unique_ptr<QIdentityProxyModel> proxy;
    ValueListEditor grid;
};

void report(const char *what, const char *program, const std::vector<double> &marked, const char *baseline,
            const std::vector<double> &plain, double target, bool &ok)
{
    const double m = MeasuredMedian(marked, what);
    const double p = MeasuredMedian(plain, baseline);
    const bool pass = m / p <= target;
    ok = ok && pass;
    std::printf("%s: %s %.2f ms, %s %.2f ms (median of %d); ratio %.3f (target <= %.2f) %s\n", what, program, m,
                baseline, p, Runs, m / p, target, pass ? "ok" : "MISSED");
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Bench marked(new TuneMarks);
    Bench plain(nullptr);
    Bench coloured(new ColouredTable);
    Bench shortTune(new TuneMarks, ShortLines);
    QTest::qWait(50);

    std::vector<double> scrollMarked, scrollPlain, typeTop, typeTopPlain, typeFar, typeFarPlain, typeShort,
        scrollColoured, typeFarColoured;
    // Short runs, each pair in turns of order, so a busy moment of the
    // machine falls on both sides alike.
    const auto both = [&](int run, std::vector<double> &withMarks, std::vector<double> &without, auto measure) {
        if (run % 2 == 0)
            withMarks.push_back(measure(marked));
        without.push_back(measure(plain));
        if (run % 2 == 1)
            withMarks.push_back(measure(marked));
    };
    for (int run = 0; run < Runs; ++run) {
        both(run, scrollMarked, scrollPlain, [](Bench &b) { return b.scrollMs(); });
        both(run, typeTop, typeTopPlain, [](Bench &b) { return b.typeMs(10); });
        both(run, typeFar, typeFarPlain, [](Bench &b) { return b.typeMs(Lines / 2); });
        typeShort.push_back(shortTune.typeMs(10));
        scrollColoured.push_back(coloured.scrollMs());
        typeFarColoured.push_back(coloured.typeMs(Lines / 2));
    }
    std::printf("platform %s, %d rows, %d scroll steps and %d keys per run\n",
                qPrintable(QGuiApplication::platformName()), Lines, ScrollSteps, Keys);
    bool ok = true;
    report("scrolling", "with marks", scrollMarked, "without", scrollPlain, TargetRatio, ok);
    report("typing in row 11", "with marks", typeTop, "without", typeTopPlain, TargetRatio, ok);
    report("typing in row 500001", "with marks", typeFar, "without", typeFarPlain, TargetRatio, ok);
    report("scrolling", "with marks", scrollMarked, "all cells coloured", scrollColoured, TargetColoured, ok);
    report("typing in row 500001", "with marks", typeFar, "all cells coloured", typeFarColoured, TargetColoured, ok);
    report("typing in row 11 with marks", "1,000,000 rows", typeTop, "40 rows", typeShort, TargetLength, ok);
    return ok ? 0 : 1;
}
