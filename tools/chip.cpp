/*
 * Runs a firmware image in gpsim and turns what the simulator prints and logs into rows, pin
 * timings and memory contents. Line builds the serial input as level changes; Simulate writes
 * these and the button and reset pulses into a script, runs gpsim in a temporary directory, checks
 * its output and then replays the logged register writes in order to rebuild the rows. PlayFrame
 * wraps this for a single frame. Each failure in Simulate returns early with an error text and ok
 * still false, so other fields may be partly filled then.
 */
#include "tools/chip.h"

#include "core/codes.h"
#include "core/tones.h"
#include "firmware/layout.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace chip {

namespace {

// RB5's bit in a PORTB value: 0x27 has it set, 0x07 does not.
constexpr int Rb5 = 1 << 5;

qint64 cyclesOf(double ms)
{
    return qint64(std::llround(ms * CyclesPerMs));
}

// gpsim's asynchronous stimulus: a level at each listed cycle.
QString stimulus(const QString &name, const QList<Level> &levels, qint64 endCycle)
{
    QStringList points;
    for (const Level &level : levels)
        points << QStringLiteral("%1,%2").arg(level.cycle).arg(level.high ? 1 : 0);
    // gpsim wants at least one point; one past the end changes nothing.
    points << QStringLiteral("%1,1").arg(endCycle + 1);
    return QStringLiteral("stimulus asynchronous_stimulus\ninitial_state 1\nstart_cycle 0\n{ %1 }\nname %2\nend\n")
        .arg(points.join(QStringLiteral(",\n")), name);
}

// Each pulse becomes alternating levels while it bounces, then a steady low. lowMs counts from the
// end of the bouncing: atMs 100, bounceMs 1 and lowMs 50 give low at cycle 100000, high at 100500,
// low at 101000 and high at 151000.
QList<Level> pulses(const QList<Pulse> &list)
{
    QList<Level> levels;
    for (const Pulse &p : list) {
        double t = p.atMs;
        bool low = true;
        for (; t < p.atMs + p.bounceMs; t += 0.5, low = !low)
            levels.append({cyclesOf(t), !low});
        levels.append({cyclesOf(t), false});
        levels.append({cyclesOf(t + p.lowMs), true});
    }
    // The pulses may be listed in any order, but the stimulus is written in order of time.
    std::sort(levels.begin(), levels.end(), [](const Level &a, const Level &b) { return a.cycle < b.cycle; });
    return levels;
}

// "0040:  6e 02 ..." lines of a dump, by address.
QByteArray dumpBytes(const QString &text, int from, int count)
{
    QByteArray bytes(count, '\0');
    int found = 0;
    static const QRegularExpression line(QStringLiteral("^(?:\\*\\*gpsim> *)?([0-9a-f]{4}):((?:\\s+(?:[0-9a-f]{2}|--)){16})"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const int base = m.captured(1).toInt(nullptr, 16);
        const QStringList cells = m.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (int i = 0; i < cells.size(); ++i) {
            const int address = base + i;
            if (address >= from && address < from + count && cells[i] != QLatin1String("--")) {
                bytes[address - from] = char(cells[i].toInt(nullptr, 16));
                ++found;
            }
        }
    }
    // A cell shown as "--" or a missing line leaves the count short. The result is then empty, so
    // a gap cannot pass for a zero byte.
    return found == count ? bytes : QByteArray();
}

struct Write {
    enum Register { Portb, Row, Eecon2 };
    qint64 cycle;
    Register where;
    int value;
};

// The log: a line per instruction ("0x...CYCLE p16f628a PC OPCODE ...")
// followed by what it wrote ("  Wrote: 0x0027 to portb(0x0006) was ...").
QList<Write> writesOf(const QByteArray &log)
{
    QList<Write> writes;
    const QByteArray rowName = QStringLiteral("(0x%1)").arg(firmware::PlayRowAddress, 4, 16, QLatin1Char('0')).toLatin1();
    qint64 cycle = -1;
    for (const QByteArray &line : log.split('\n')) {
        if (line.startsWith("0x")) {
            bool ok = false;
            // The cycle is in hexadecimal and holds for the write lines that follow, until the
            // next instruction line. One that cannot be read becomes -1, which drops those writes
            // rather than dating them wrongly.
            cycle = line.mid(2, line.indexOf(' ') - 2).toLongLong(&ok, 16);
            if (!ok)
                cycle = -1;
            continue;
        }
        const int at = line.indexOf("Wrote: 0x");
        if (at < 0 || cycle < 0)
            continue;
        const int to = line.indexOf(" to ", at);
        // The nine characters of "Wrote: 0x" are skipped, so "Wrote: 0x0027 to portb" gives 0x27.
        const int value = line.mid(at + 9, to - at - 9).toInt(nullptr, 16);
        if (line.indexOf("portb(0x0006)", to) > 0)
            writes.append({cycle, Write::Portb, value});
        else if (line.indexOf(rowName, to) > 0)
            writes.append({cycle, Write::Row, value});
        else if (line.indexOf("eecon2(0x009D)", to) > 0)
            writes.append({cycle, Write::Eecon2, value});
    }
    return writes;
}

// Closes a row at the given cycle and measures its pitch from the RB5 changes. The row's soundEnd
// must be final by now, since it tells whether the last edge is the silencing one.
void finishRow(PlayedRow &row, const QList<qint64> &edges, qint64 end)
{
    row.end = end;
    row.edges = int(edges.size());
    // A note's edges come every half period, up to the write that silences
    // it: that one comes at any phase and counts only as the sound's end.
    QList<qint64> regular = edges;
    if (!regular.isEmpty() && regular.last() == row.soundEnd)
        regular.removeLast();
    // Three edges make two half periods, one whole period; with fewer, hz stays 0. Half periods
    // averaging 1136 cycles give 1000000 / 2272, about 440.1 Hz.
    if (regular.size() >= 3) {
        const double half = double(regular.last() - regular.first()) / double(regular.size() - 1);
        row.hz = CyclesPerMs * 1000.0 / (2.0 * half);
        for (int i = 1; i < regular.size(); ++i)
            row.worstHalfCycles = std::max(row.worstHalfCycles, std::abs(double(regular[i] - regular[i - 1]) - half));
    }
}

} // namespace

Line &Line::send(const QByteArray &bytes, double baud, double gapMs)
{
    // At 2400 baud a bit is about 416.67 cycles. Each edge is rounded from the byte's start, not
    // from the edge before, so the rounding errors do not add up.
    const double bit = CyclesPerMs * 1000.0 / baud;
    for (const char c : bytes) {
        const double start = double(m_now);
        const auto byte = quint8(c);
        set(qint64(std::llround(start)), false);
        for (int i = 0; i < 8; ++i)
            set(qint64(std::llround(start + (i + 1) * bit)), (byte >> i) & 1);
        set(qint64(std::llround(start + 9 * bit)), true);
        // Ten bits at 2400 baud round to 4167 cycles, and a gap of 1 ms adds 1000: a byte starting
        // at 10000 puts the next one at 15167.
        m_now = qint64(std::llround(start + 10 * bit)) + cyclesOf(gapMs);
    }
    return *this;
}

Line &Line::sendBrokenStop(quint8 byte, double baud)
{
    const double bit = CyclesPerMs * 1000.0 / baud;
    const double start = double(m_now);
    set(qint64(std::llround(start)), false);
    for (int i = 0; i < 8; ++i)
        set(qint64(std::llround(start + (i + 1) * bit)), (byte >> i) & 1);
    set(qint64(std::llround(start + 9 * bit)), false);
    set(qint64(std::llround(start + 10 * bit)), true);
    // The line is high again from the tenth bit time on, so that the next byte's start bit is a
    // falling edge.
    m_now = qint64(std::llround(start + 11 * bit)) + cyclesOf(1.0);
    return *this;
}

Line &Line::wait(double ms)
{
    m_now += cyclesOf(ms);
    return *this;
}

// Records a level only where it changes, so the list alternates and begins with a low. Calls must
// come in order of time.
void Line::set(qint64 cycle, bool high)
{
    const bool current = m_levels.isEmpty() ? true : m_levels.last().high;
    if (current == high)
        return;
    // Two changes in one cycle cancel out. As the levels alternate, removing the last one brings
    // back the level now asked for.
    if (!m_levels.isEmpty() && m_levels.last().cycle == cycle)
        m_levels.removeLast();
    else
        m_levels.append({cycle, high});
}

double TuneMs(const QByteArray &frame)
{
    double ms = 0;
    // A last code without its duration byte is ignored, and nothing past FrameRows rows is
    // counted, even without an END.
    for (int i = FrameHeaderSize; i + 1 < frame.size() && i < FrameHeaderSize + 2 * FrameRows; i += 2) {
        if (quint8(frame[i]) == tones::EndCode)
            break;
        ms += tones::DurationMs(quint8(frame[i + 1])).value_or(0);
    }
    return ms;
}

Result PlayFrame(const QString &hex, const QByteArray &frame)
{
    Line line;
    line.send(frame);
    Run run;
    run.hex = hex;
    run.rx = line.levels();
    // Past the tune's end by more than the receive time-out, so a frame
    // left hanging is seen dropped.
    run.runMs = line.now() / CyclesPerMs + TuneMs(frame) + 1500;
    // Wall-clock time grows with the simulated time: a run of 60000 ms gets 36 seconds.
    run.timeoutMs = 30'000 + int(run.runMs / 10);
    return Simulate(run);
}

QString GpsimProgram()
{
    // A program named in GPSIM is taken without a look at whether it exists; a wrong one shows up
    // in Simulate when it cannot be started. Without it, an empty result means that none was
    // found.
    const QString named = qEnvironmentVariable("GPSIM");
    if (!named.isEmpty())
        return named;
    return QStandardPaths::findExecutable(QStringLiteral("gpsim"));
}

Result Simulate(const Run &run)
{
    Result result;
    QElapsedTimer clock;
    clock.start();

    const QString program = GpsimProgram();
    if (program.isEmpty()) {
        result.error = QStringLiteral("gpsim not found (Debian package gpsim)");
        return result;
    }
    QTemporaryDir dir;
    // The copy has a fixed plain name, so the script can load it whatever the path of the original
    // looks like.
    if (!dir.isValid() || !QFile::copy(run.hex, dir.filePath(QStringLiteral("tone.hex")))) {
        result.error = QStringLiteral("cannot copy %1 for gpsim").arg(run.hex);
        return result;
    }

    const qint64 limit = cyclesOf(run.runMs);
    QString script;
    script += QStringLiteral("processor p16f628a\nload tone.hex\n");
    // gpsim does not take the clock from the configuration word.
    script += QStringLiteral("frequency 4000000\n");
    // All three stimuli are written even when their lists are empty, so each pin is still driven
    // and idles high. Their names must match those in the attach lines below.
    script += stimulus(QStringLiteral("host"), run.rx, limit);
    script += stimulus(QStringLiteral("button"), pulses(run.button), limit);
    script += stimulus(QStringLiteral("mclr"), pulses(run.reset), limit);
    script += QStringLiteral("node rx\nattach rx host portb1\n");
    script += QStringLiteral("node play\nattach play button portb0\n");
    script += QStringLiteral("node reset\nattach reset mclr MCLR\n");
    // These three registers are the ones writesOf looks for; one added here needs a case there
    // too.
    script += QStringLiteral("log on sim.log\nlog w portb\nlog w 0x%1\nlog w eecon2\n").arg(firmware::PlayRowAddress, 0, 16);
    // gpsim halts at every MCLR reset: one more run goes on past each.
    script += QStringLiteral("break c %1\n").arg(limit);
    // Two resets need three runs: two that end at a reset and one that reaches the cycle break.
    for (int i = 0; i <= run.reset.size(); ++i)
        script += QStringLiteral("run\n");
    script += QStringLiteral("log off\necho ==eeprom==\ndump e\necho ==ram==\ndump r\necho ==end==\nquit\n");
    QFile file(dir.filePath(QStringLiteral("run.stc")));
    // Latin-1 has one byte per character, so the bytes written can be compared with the script's
    // length. The flush brings out a write error before gpsim reads the file.
    if (!file.open(QIODevice::WriteOnly) || file.write(script.toLatin1()) != script.size() || !file.flush()) {
        result.error = QStringLiteral("cannot write gpsim's script");
        return result;
    }
    file.close();

    QProcess gpsim;
    gpsim.setWorkingDirectory(dir.path());
    // With both channels merged, errors are found in the output whichever one gpsim prints them
    // on.
    gpsim.setProcessChannelMode(QProcess::MergedChannels);
    gpsim.setStandardInputFile(QProcess::nullDevice());
    gpsim.start(program, {QStringLiteral("-i"), QStringLiteral("-c"), QStringLiteral("run.stc")});
    if (!gpsim.waitForStarted(5000)) {
        result.error = QStringLiteral("cannot start %1: %2").arg(program, gpsim.errorString());
        return result;
    }
    if (!gpsim.waitForFinished(run.timeoutMs)) {
        gpsim.kill();
        // Waits for the killed process to end before the temporary directory it works in is
        // removed.
        gpsim.waitForFinished(5000);
        result.error = QStringLiteral("gpsim took longer than %1 s").arg(run.timeoutMs / 1000.0);
        return result;
    }
    const QString output = QString::fromLatin1(gpsim.readAll());
    result.seconds = double(clock.elapsed()) / 1000.0;

    // Judged by what gpsim printed, never by its exit status.
    const int error = output.indexOf(QStringLiteral("***ERROR"));
    if (error >= 0) {
        result.error = QStringLiteral("gpsim: %1").arg(output.mid(error, output.indexOf(QLatin1Char('\n'), error) - error));
        return result;
    }
    // The limit is looked for in hexadecimal: 1000 ms is cycle 1000000, printed as 0xf4240.
    if (!output.contains(QStringLiteral("cycle break: 0x%1").arg(limit, 0, 16))) {
        result.error = QStringLiteral("gpsim stopped before cycle %1: %2").arg(limit).arg(output.right(400));
        return result;
    }
    // A pulse that made no reset, or a reset nobody asked for, means that another run took place
    // than the one described.
    if (output.count(QStringLiteral("MCLR reset")) != run.reset.size()) {
        result.error = QStringLiteral("gpsim made %1 MCLR resets, not %2").arg(output.count(QStringLiteral("MCLR reset"))).arg(run.reset.size());
        return result;
    }
    const int eepromAt = output.indexOf(QStringLiteral("==eeprom=="));
    const int ramAt = output.indexOf(QStringLiteral("==ram=="));
    const int endAt = output.indexOf(QStringLiteral("==end=="));
    // The markers must appear in the script's order. They keep the two dumps apart, whose lines
    // look alike and whose addresses may overlap.
    if (eepromAt < 0 || ramAt < eepromAt || endAt < ramAt) {
        result.error = QStringLiteral("gpsim's dumps are missing");
        return result;
    }
    result.eeprom = dumpBytes(output.mid(eepromAt, ramAt - eepromAt), 0, 128);
    result.tuneRam = dumpBytes(output.mid(ramAt, endAt - ramAt), firmware::TuneRamAddress, firmware::TuneBytes);
    if (result.eeprom.isEmpty() || result.tuneRam.isEmpty()) {
        result.error = QStringLiteral("cannot read the EEPROM or RAM from gpsim's dumps");
        return result;
    }

    QFile logFile(dir.filePath(QStringLiteral("sim.log")));
    if (!logFile.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("gpsim wrote no log");
        return result;
    }
    const QList<Write> writes = writesOf(logFile.readAll());

    // Rows: from a write of the row register (1-32) to the next one; 0 stops.
    bool open = false;
    // Set while no row is playing, so that the next row is marked as the first of a tune.
    bool silentBefore = true;
    PlayedRow row;
    QList<qint64> edges;
    int rb5 = 0;
    for (const Write &w : writes) {
        // Every EEPROM write is unlocked by 0x55 then 0xAA to EECON2.
        if (w.where == Write::Eecon2) {
            // Only the 0xAA is counted, so the pair of unlocking writes makes one EEPROM write.
            result.eepromWrites += w.value == 0xAA ? 1 : 0;
            continue;
        }
        if (w.where == Write::Row) {
            const bool stopped = open;
            // A new row's number also ends the row before it, in the same cycle, so rows of a tune
            // follow each other without a gap.
            if (open) {
                finishRow(row, edges, w.cycle);
                result.rows.append(row);
                open = false;
            }
            if (w.value >= 1 && w.value <= 32) {
                row = PlayedRow{};
                row.row = w.value;
                // soundEnd begins at the start, so a row without an edge, a pause, has a sound
                // length of 0.
                row.start = row.soundEnd = w.cycle;
                row.firstOfTune = silentBefore;
                edges.clear();
                open = true;
                silentBefore = false;
            } else {
                // A 0 that ends a row is not a clearing. Writes of 1, 2, 0, 0 give two rows, and
                // only the second 0 goes into rowClears.
                if (!stopped && w.value == 0)
                    result.rowClears.append(w.cycle);
                silentBefore = true;
            }
            continue;
        }
        ++result.portbWrites;
        result.lastPortbWrite = w.cycle;
        result.portbWriteCycles.append(w.cycle);
        const int now = w.value & Rb5;
        if (open && now != rb5)
            edges.append(w.cycle);
        // A note ends with a write that leaves RB5 low, a change or not.
        if (open && !edges.isEmpty())
            row.soundEnd = w.cycle;
        // Kept up to date between rows too, so a row's first write is compared with the level RB5
        // really had.
        rb5 = now;
    }
    // The run's limit stands in for the end of a row still playing, so its length is only what was
    // seen of it.
    if (open) {
        finishRow(row, edges, limit);
        result.rows.append(row);
        result.rowOpenAtEnd = true;
    }
    result.ok = true;
    return result;
}

} // namespace chip
