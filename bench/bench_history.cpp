// Undo on a 1,000,000-row tune: deleting a row and undoing it cost what the
// row costs, not what the table does. Prints, as ratios from one run:
// - the undo of a deleted row against the delete itself (target <= 2);
// - the bytes one step holds against the table's (a step holds only what
//   changed);
// - the memory 1,000 delete+undo pairs add against the table's size.
// Plain C++: the core alone, no window.

#include "bench/measured.h"
#include "core/editor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {
constexpr int Lines = 1000000;
constexpr int Runs = 201;
constexpr double UndoTarget = 2.0;

// Resident memory of this process, in bytes (Linux).
long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

template<typename F>
double timedUs(F f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main()
{
    TuneEditor editor;
    std::vector<std::string> lines;
    lines.reserve(Lines);
    for (int i = 0; i < Lines; ++i)
        lines.push_back(std::to_string(100 + (i % 30) * 5) + "=" + std::to_string(1 + i % 15));
    editor.table().assign(lines);
    lines = {};
    editor.history().clear();

    std::size_t tableBytes = std::size_t(editor.table().lines().bufferSize())
                             + std::size_t(Lines) * std::size_t(LineStore::entryBytes(editor.table().lines().bufferSize()));
    std::vector<double> deletes, undos;
    std::size_t stepBytes = 0;
    for (int run = 0; run < Runs; ++run) {
        // Rows all over the table, the first and the last among them.
        const std::ptrdiff_t row = run == 0 ? 0 : run == 1 ? Lines - 1 : std::ptrdiff_t(run) * 4999 % Lines;
        deletes.push_back(timedUs([&] { editor.deleteRow({row, 0}); }));
        stepBytes = std::max(stepBytes, editor.history().bytes());
        undos.push_back(timedUs([&] { editor.undo(); }));
        if (editor.table().count() != Lines) {
            std::fprintf(stderr, "undo did not bring the row back\n");
            return 1;
        }
    }

    const long before = residentBytes();
    for (int run = 0; run < 1000; ++run) {
        editor.deleteRow({std::ptrdiff_t(run) * 997 % Lines, 1});
        editor.undo();
    }
    const long grown = std::max(0L, residentBytes() - before);

    const double undo = MeasuredMedian(undos, "undo time");
    const double del = MeasuredMedian(deletes, "delete time");
    Measured(double(tableBytes), "table size");
    Measured(double(stepBytes), "a step's size");
    const double ratio = undo / del;
    std::printf("history on %d rows (%zu MiB of lines), %d delete+undo pairs:\n", Lines, tableBytes >> 20, Runs);
    std::printf("undo of a deleted row: %.1f us against the delete's %.1f us: %.2f x (target <= %.1f) %s\n",
                undo, del, ratio, UndoTarget, ratio <= UndoTarget ? "ok" : "OVER TARGET");
    std::printf("one step holds %zu bytes: %.6f x the table\n", stepBytes, double(stepBytes) / double(tableBytes));
    std::printf("1000 more delete+undo pairs added %ld KiB: %.4f x the table\n", grown / 1024,
                double(grown) / double(tableBytes));
    std::printf("history bound: %zu steps, %zu MiB\n", HistoryBounds::MaxSteps, HistoryBounds::MaxBytes >> 20);
    return ratio <= UndoTarget ? 0 : 2;
}
