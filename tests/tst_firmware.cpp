// The tone device's firmware, run instruction by instruction in gpsim: the
// example tunes as the real program sends them, every note and duration
// code, and the faults a line and a user bring. Every played row is judged
// by the chip's own pin log against the core's tone table; the EEPROM and
// RAM are read back. The last line is "N passed, N failed".
//
// tst_firmware HEX TUNVALE TUNVALE_DEVICE EXAMPLES
//   everything
// tst_firmware HEX --frame HEXBYTES
//   only this frame, sent at 2400 baud: played as the table says (for
//   .ci/windows, which feeds it what tunvale-cli.exe sent)

#include "core/codes.h"
#include "core/tones.h"
#include "firmware/layout.h"
#include "tools/chip.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using chip::Line;
using chip::PlayedRow;
using chip::Pulse;
using chip::Result;

// Path of the firmware's HEX file. runOf copies it into each run, so main sets it before building
// any case.
QString Hex;

// Accuracy the device promises: pitch within 0.3 % of the ideal, every row
// and every gap within 1 ms.
constexpr double PitchTolerance = 0.003;
// Applies to the length of a row and, separately, to the silence at the end of a note.
constexpr double TimeToleranceMs = 1.0;

using Codes = QList<QPair<quint8, quint8>>;

// Builds a whole frame: header, 32 rows of note and duration, closing byte, so 13 + 64 + 1 = 78
// bytes. Missing rows are filled with END, and rows past the 32nd are ignored. A closing byte
// other than 0 makes a frame the firmware must drop.
QByteArray frameOf(const Codes &rows, quint8 closing = 0)
{
    QByteArray frame(FrameHeader.data(), FrameHeaderSize);
    for (int i = 0; i < FrameRows; ++i) {
        const auto row = i < rows.size() ? rows[i] : QPair<quint8, quint8>{tones::EndCode, 1};
        frame.append(char(row.first));
        frame.append(char(row.second));
    }
    frame.append(char(closing));
    return frame;
}

// The reverse of frameOf for the rows. It reads all 32 without checking the size, so the caller
// must pass a whole frame; END rows come back as rows too.
Codes codesOf(const QByteArray &frame)
{
    Codes codes;
    for (int i = 0; i < FrameRows; ++i)
        codes.append({quint8(frame[FrameHeaderSize + 2 * i]), quint8(frame[FrameHeaderSize + 2 * i + 1])});
    return codes;
}

// How long the header takes on the line.
double HeaderMs()
{
    // A byte is 10 bits on the line with its start and stop bits, about 4.17 ms at 2400 baud, and
    // 1 ms is added for each. For 13 bytes that makes about 67 ms.
    return FrameHeaderSize * (10'000.0 / chip::DeviceBaud + 1.0);
}

// The rows a frame's codes make: up to the first END, at most 32.
double tuneMs(const Codes &codes)
{
    // Adds up the rows before END; END's own duration does not count. Every duration code before
    // it must be a valid one, since the looked-up value is used unchecked. The cases use this sum
    // to decide how long the chip must run.
    double ms = 0;
    for (const auto &row : codes) {
        if (row.first == tones::EndCode)
            break;
        ms += *tones::DurationMs(row.second);
    }
    return ms;
}

// The tunes in a run: each begins with a row that follows silence.
QList<QList<PlayedRow>> tunesOf(const Result &result)
{
    QList<QList<PlayedRow>> tunes;
    for (const PlayedRow &row : result.rows) {
        // The second condition opens a tune even when the first row is not marked as a start, so
        // last() below never meets an empty list.
        if (row.firstOfTune || tunes.isEmpty())
            tunes.append(QList<PlayedRow>());
        tunes.last().append(row);
    }
    return tunes;
}

// The worst seen over every row judged, for the closing figures.
struct Worst {
    // Judges run on four threads at once and all write here, so updates take this lock.
    // printFigures reads without it, after the threads have been joined.
    std::mutex lock;
    double pitch = 0;       // against the ideal pitch
    double pitchTable = 0;  // against what the table says the firmware plays
    double lengthMs = 0;
    double gapMs = 0;
    double halfCycles = 0;  // one half period's departure from the mean
    // Rows whose length was judged; the last row of a stopped tune is left out.
    int rows = 0;
    // One entry for each run marked as timed, together with deviceSeconds below.
    QList<double> frameSeconds; // wall-clock time per simulated frame with its tune
    double deviceSeconds = 0;   // the device time those runs simulated
};
Worst worst;

// Empty when the played rows are the tune the codes make, else the first
// difference. `whole`: the tune played to its end, not stopped.
QString compareTune(const QList<PlayedRow> &played, const Codes &codes, bool whole = true)
{
    // Everything from the first END on is not expected to play. A tune without END has all 32
    // rows.
    int expected = 0;
    while (expected < codes.size() && codes[expected].first != tones::EndCode)
        ++expected;
    // A stopped tune may have fewer rows than its codes, but not more.
    if (whole ? played.size() != expected : played.size() > expected)
        return QStringLiteral("%1 rows played, the tune has %2").arg(played.size()).arg(expected);
    for (int i = 0; i < played.size(); ++i) {
        const PlayedRow &row = played[i];
        const auto [note, duration] = codes[i];
        const QString where = QStringLiteral("row %1 (codes %2, %3)").arg(i + 1).arg(note).arg(duration);
        // The row number comes from the chip's own run, so this catches a skipped or repeated row
        // even when the neighbouring codes are alike.
        if (row.row != i + 1)
            return QStringLiteral("%1 played as row %2").arg(where).arg(row.row);
        const double ms = *tones::DurationMs(duration);
        const bool last = i == played.size() - 1;
        // The last row of a stopped tune was cut short, so its length says nothing. Its pitch is
        // still judged below.
        if (!(last && !whole)) {
            const double lengthError = std::abs(row.lengthMs() - ms);
            if (lengthError > TimeToleranceMs)
                return QStringLiteral("%1 lasted %2 ms, not %3").arg(where).arg(row.lengthMs(), 0, 'f', 3).arg(ms);
            std::lock_guard guard(worst.lock);
            worst.lengthMs = std::max(worst.lengthMs, lengthError);
            ++worst.rows;
        }
        // No tone for the code means a pause: the row must have its full length, and the output
        // pin must not move during it.
        const tones::Tone *tone = tones::ToneOf(note);
        if (!tone) {
            if (row.edges != 0)
                return QStringLiteral("%1 is a pause but RB5 changed %2 times").arg(where).arg(row.edges);
            continue;
        }
        if (row.hz <= 0)
            return QStringLiteral("%1: no tone (%2 edges)").arg(where).arg(row.edges);
        // Two comparisons: with the true pitch at 0.3 %, and with what the table says the firmware
        // plays at 0.05 %. At 440 Hz these allow 1.32 Hz and 0.22 Hz. The second finds a firmware
        // that is in tune but no longer matches the table.
        const double pitch = std::abs(row.hz - tone->idealHz) / tone->idealHz;
        const double table = std::abs(row.hz - tone->playedHz) / tone->playedHz;
        if (pitch > PitchTolerance)
            return QStringLiteral("%1 played %2 Hz, %3 is %4 Hz").arg(where).arg(row.hz, 0, 'f', 2).arg(tone->name.data()).arg(tone->idealHz, 0, 'f', 2);
        if (table > 0.0005)
            return QStringLiteral("%1 played %2 Hz, the table says %3 Hz").arg(where).arg(row.hz, 0, 'f', 2).arg(tone->playedHz, 0, 'f', 2);
        if (!(last && !whole)) {
            // The gap is the silence that ends a note's row: its whole length less its sounding
            // part. It keeps two equal notes in a row apart.
            const double gap = row.lengthMs() - row.soundMs();
            if (std::abs(gap - tones::GapMs) > TimeToleranceMs)
                return QStringLiteral("%1: a gap of %2 ms, not %3").arg(where).arg(gap, 0, 'f', 3).arg(tones::GapMs);
            // This guard ends with the block, before the next one takes the same lock; a
            // std::mutex must not be locked twice by one thread.
            std::lock_guard guard(worst.lock);
            worst.gapMs = std::max(worst.gapMs, std::abs(gap - tones::GapMs));
        }
        std::lock_guard guard(worst.lock);
        worst.pitch = std::max(worst.pitch, pitch);
        worst.pitchTable = std::max(worst.pitchTable, table);
        worst.halfCycles = std::max(worst.halfCycles, row.worstHalfCycles);
    }
    return {};
}

// The EEPROM and the tune in RAM hold the frame these codes make.
QString compareEeprom(const Result &result, const Codes &codes)
{
    // Only the rows are compared, without the header. The END rows that frameOf fills in are
    // included, so the unused part of the stored tune is checked as well.
    const QByteArray want = frameOf(codes).mid(FrameHeaderSize, firmware::TuneBytes);
    const QByteArray kept = result.eeprom.mid(firmware::TuneEepromAddress, firmware::TuneBytes);
    if (kept != want)
        return QStringLiteral("the EEPROM holds %1, not %2").arg(QString::fromLatin1(kept.toHex()), QString::fromLatin1(want.toHex()));
    // The RAM copy is checked separately, since a wrong byte there need not show in the EEPROM.
    if (result.tuneRam != want)
        return QStringLiteral("the tune in RAM is %1").arg(QString::fromLatin1(result.tuneRam.toHex()));
    return {};
}

// A case: one run of the chip and its verdict.
struct Case {
    QString name;
    chip::Run run;
    // Returns an empty string when all is well, else the problem. It runs on a worker thread after
    // the function that built it has returned, so the lambdas capture by value what they need.
    std::function<QString(const Result &)> judge;
    // plays sets this only for a frame at the normal baud rate with nothing sent before it, so the
    // figures compare like with like.
    bool timed = false; // one frame and its tune: counted in the time per frame
};

// Turns what was put on the line into a run of `ms` milliseconds of device time, with no reset and
// no button. Cases that need those add them afterwards.
chip::Run runOf(const Line &line, double ms)
{
    chip::Run run;
    run.hex = Hex;
    run.rx = line.levels();
    run.runMs = ms;
    return run;
}

// A frame sent alone (after `before`), then its tune played to the end.
Case plays(const QString &name, const Codes &codes, double baud = chip::DeviceBaud, const QByteArray &before = {})
{
    Line line;
    line.send(before, baud).send(frameOf(codes), baud);
    // The tune starts once the frame is in, so the run lasts for the line, the tune and 200 ms
    // more. That margin lets a late end, or a row too many, still show.
    const double end = line.now() / chip::CyclesPerMs + tuneMs(codes) + 200;
    return {name, runOf(line, end), [codes](const Result &r) -> QString {
                const auto tunes = tunesOf(r);
                if (tunes.size() != 1)
                    return QStringLiteral("%1 tunes played, not 1").arg(tunes.size());
                // The last row must have ended within the run, otherwise its length would not be
                // its real one.
                if (r.rowOpenAtEnd)
                    return QStringLiteral("still playing at the end");
                const QString problem = compareTune(tunes[0], codes);
                return problem.isEmpty() ? compareEeprom(r, codes) : problem;
            },
            before.isEmpty() && baud == chip::DeviceBaud};
}

// Nothing may sound, and the EEPROM must be as before (all 0 in gpsim).
QString silent(const Result &r)
{
    if (!r.rows.isEmpty())
        return QStringLiteral("%1 rows played").arg(r.rows.size());
    // The limit of one write also catches a tone that starts without making up a whole row.
    if (r.portbWrites > 1) // only the start's clearing of PORTB
        return QStringLiteral("PORTB written %1 times").arg(r.portbWrites);
    // Relies on the simulated EEPROM starting as zeros, so it suits only runs in which no good
    // frame was stored.
    if (r.eeprom.mid(0, firmware::TuneBytes) != QByteArray(firmware::TuneBytes, '\0'))
        return QStringLiteral("the EEPROM changed: %1").arg(QString::fromLatin1(r.eeprom.toHex()));
    return {};
}

// Runs on for 1.5 s after the last byte, so that a tune started late would still be seen.
Case dropped(const QString &name, const Line &line)
{
    return {name, runOf(line, line.now() / chip::CyclesPerMs + 1500), silent};
}

// A dropped frame, then a good one: only the good one plays.
Case recovers(const QString &name, Line line, const Codes &codes)
{
    // The firmware gives up on an unfinished frame after a silence of between 900 and 1100 ms, as
    // two cases below show. 1200 ms is past that, so nothing of the bad frame is left when the
    // good one begins.
    line.wait(1200).send(frameOf(codes));
    const double end = line.now() / chip::CyclesPerMs + tuneMs(codes) + 200;
    return {name, runOf(line, end), [codes](const Result &r) -> QString {
                // One tune exactly: a second would mean that the bad frame was played too.
                const auto tunes = tunesOf(r);
                if (tunes.size() != 1)
                    return QStringLiteral("%1 tunes played, not 1").arg(tunes.size());
                const QString problem = compareTune(tunes[0], codes);
                return problem.isEmpty() ? compareEeprom(r, codes) : problem;
            }};
}

// The tune of examples/melody.RTN's kind, short enough to simulate quickly.
const Codes Short = {{110, 2}, {0, 1}, {130, 1}, {130, 1}, {250, 1}, {5, 3}};
// Differs from Short in its very first row, so a judge can tell which of the two frames was
// played.
const Codes Other = {{65, 1}, {70, 2}, {255, 1}};
// Fills all 32 rows and has no END, so it is still playing when a case interrupts it. The notes
// climb through 12 codes, 65 to 120 in steps of 5, and start again.
const Codes Long = [] {
    Codes codes;
    for (int i = 0; i < FrameRows; ++i)
        codes.append({quint8(65 + 5 * (i % 12)), 2});
    return codes;
}();

// Every note code and every duration code, in three frames.
QList<Case> sweep()
{
    QList<Case> cases;
    Codes a, b, c;
    const quint8 durations[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 255};
    // Note codes are multiples of 5. A frame has 32 rows, so the first 32 notes (codes 5 to 160)
    // go here and the rest into b. The second half uses another duration.
    for (int k = 1; k <= 32; ++k)
        a.append({quint8(5 * k), quint8(k <= 16 ? 1 : 2)});
    for (int k = 33; k <= tones::ToneCount; ++k)
        b.append({quint8(5 * k), 1});
    b.append({0, 1});
    // Gives nearly every duration a note of its own: code 1 gives 5 * (3 + 1) = 20, code 15 gives
    // 5 * (45 + 1) = 230. The remainder keeps the result between 5 and 250, so it is a valid note.
    for (const quint8 d : durations)
        c.append({quint8(d == 255 ? 110 : 5 * (3 * d % 50 + 1)), d});
    c.append({0, 15});
    c.append({0, 255});
    cases << plays(QStringLiteral("notes C3 to G5"), a) << plays(QStringLiteral("notes G#5 to C#7, a pause"), b)
          << plays(QStringLiteral("durations 1 to 15 and 255, for a note and a pause"), c);
    return cases;
}

// Each block puts a fault on the line or at the button and pairs the run with its judge. Where a
// bad frame comes before a good one, the two carry different tunes, so playing the wrong one is
// noticed.
QList<Case> faults()
{
    QList<Case> cases;
    const QByteArray good = frameOf(Short);

    // The length is given because the data begins with a zero byte. It ends in "PI", directly
    // before the real header, so the firmware must start matching afresh at the header's own 'P'.
    cases << plays(QStringLiteral("noise before the header (a stray 'P', a lone \"PIC_\")"), Short, chip::DeviceBaud,
                   QByteArray("\x00\xffP\x13PIC_\x50\x49", 10));
    // The header's first six bytes, then the whole header: the 'P' that breaks the match must
    // count as the start of a new one.
    cases << plays(QStringLiteral("half a header, then a whole frame"), Short, chip::DeviceBaud, QByteArray("PIC_TO"));

    {
        Line line;
        // Byte 30 lies past the 13 header bytes, at the duration of row 9, so the fault hits a
        // frame already being taken in.
        line.send(good.left(30)).sendBrokenStop(quint8(good[30])).send(good.mid(31));
        cases << recovers(QStringLiteral("a broken stop bit drops the frame; the next one plays"), line, Other);
    }
    {
        Line line;
        line.send(frameOf(Short, 0x01));
        cases << recovers(QStringLiteral("a wrong closing byte drops the frame"), line, Other);
    }
    {
        // Two copies of a good tune, each with one bad code: 7 is not a multiple of 5, and 16 lies
        // between the valid durations 15 and 255. Either must drop the whole frame, not just its
        // row.
        Codes wrongNote = Short, wrongDuration = Short;
        wrongNote[3].first = 7;
        wrongDuration[2].second = 16;
        Line line;
        line.send(frameOf(wrongNote)).wait(50).send(frameOf(wrongDuration));
        cases << recovers(QStringLiteral("a note code 7 and a duration code 16 drop their frames"), line, Other);
    }
    // 14 bytes are the header and one note code; 45 are the header and 16 whole rows. The good
    // frame follows without a pause, so the firmware must recognise a header among the rows
    // instead of waiting for its time-out.
    for (const int cut : {14, 45}) {
        Line line;
        line.send(frameOf(Other).left(cut));
        cases << plays(QStringLiteral("a frame cut off after %1 bytes, a whole one at once").arg(cut), Short,
                       chip::DeviceBaud, frameOf(Other).left(cut));
    }
    // A receiver samples the stop bit about 9.5 bits after the start edge. An error of 2 % has
    // grown to 0.2 of a bit by then, which still reads correctly.
    cases << plays(QStringLiteral("a host at 2350 baud (-2 %)"), Short, 2350)
          << plays(QStringLiteral("a host at 2450 baud (+2 %)"), Short, 2450);
    // 200 baud off is 8.3 %, or about 0.8 of a bit at the stop bit, more than the half bit a
    // receiver can bear. Such a frame must stay silent instead of playing wrong notes.
    for (const double baud : {2200.0, 2600.0}) {
        Line line;
        line.send(good, baud);
        cases << dropped(QStringLiteral("a host at %1 baud (%2 %): dropped, never played wrong")
                             .arg(baud).arg(baud < 2400 ? "-8" : "+8"), line);
    }
    {
        Line line;
        // The pause falls inside the rows, 27 bytes after the header. With the next case it fixes
        // the time-out between 900 and 1100 ms.
        line.send(good.left(40)).wait(900).send(good.mid(40));
        const double end = line.now() / chip::CyclesPerMs + tuneMs(Short) + 200;
        cases << Case{QStringLiteral("a 900 ms gap between two bytes: taken"), runOf(line, end), [](const Result &r) {
                          const auto tunes = tunesOf(r);
                          return tunes.size() != 1 ? QStringLiteral("%1 tunes").arg(tunes.size()) : compareTune(tunes[0], Short);
                      }};
    }
    {
        Line line;
        // The rest of the frame has no header of its own, so after the time-out it must be
        // ignored.
        line.send(good.left(40)).wait(1100).send(good.mid(40));
        cases << dropped(QStringLiteral("a 1.1 s gap between two bytes: dropped"), line);
    }
    {
        // The second frame comes 1 s into the first tune.
        Line line;
        line.send(frameOf(Long)).wait(1000);
        // Taken in cycles, before the second frame is sent, so that the judge can measure the stop
        // from that frame's first bit.
        const qint64 secondAt = line.now();
        line.send(frameOf(Short));
        // Only Short's length is added, because Long is to be stopped early.
        const double end = line.now() / chip::CyclesPerMs + tuneMs(Short) + 200;
        cases << Case{QStringLiteral("a frame during playback stops it and is played whole"), runOf(line, end),
                      [secondAt](const Result &r) -> QString {
                          const auto tunes = tunesOf(r);
                          if (tunes.size() != 2)
                              return QStringLiteral("%1 tunes played, not 2").arg(tunes.size());
                          QString problem = compareTune(tunes[0], Long, false);
                          if (!problem.isEmpty())
                              return QStringLiteral("the first: ") + problem;
                          // Stopped once its header is whole, 13 bytes in.
                          const double stopAfterMs = (tunes[0].last().end - secondAt) / chip::CyclesPerMs;
                          // The stop may come neither before the second frame begins nor later
                          // than 2 ms after its header, about 69 ms in all.
                          if (stopAfterMs < 0 || stopAfterMs > HeaderMs() + 2)
                              return QStringLiteral("the first stopped %1 ms after the second began").arg(stopAfterMs);
                          problem = compareTune(tunes[1], Short);
                          return problem.isEmpty() ? compareEeprom(r, Short) : QStringLiteral("the second: ") + problem;
                      }};
    }
    {
        // Played once, then a reset (MCLR): silent until the button, which
        // replays the tune from EEPROM; a bad frame in between keeps it.
        Line line;
        line.send(good);
        // A moment 100 ms after the first tune has ended; the other times are counted from it. The
        // half frame starts 200 ms later, the reset comes at 1500 ms and the press at 2500 ms.
        const double played = line.now() / chip::CyclesPerMs + tuneMs(Short) + 100;
        // 50 bytes hold the header and more than half the rows, so the frame is well under way
        // when it breaks off. It must not touch the stored tune.
        line.wait(tuneMs(Short) + 300).send(frameOf(Other).left(50));
        chip::Run run = runOf(line, played + 2500 + tuneMs(Short) + 300);
        run.reset = {Pulse{played + 1500, 0.1}};
        const double pressAt = played + 2500;
        run.button = {Pulse{pressAt, 80, 4}};
        cases << Case{QStringLiteral("after a reset: silent, the button replays from EEPROM (bouncing: one press)"), run,
                      [pressAt, played](const Result &r) -> QString {
                          const auto tunes = tunesOf(r);
                          // The first playing and the replay. Bounces taken as further presses
                          // would stop the replay or add to it.
                          if (tunes.size() != 2)
                              return QStringLiteral("%1 tunes played, not 2").arg(tunes.size());
                          // The reset ran the start again: RAM cleared, PORTB not written until the press.
                          const double resetAt = played + 1500;
                          // The start code clears RAM, so a clear within 100 ms of the reset shows
                          // that the chip really began again.
                          const bool restarted = std::any_of(r.rowClears.begin(), r.rowClears.end(), [&](qint64 c) {
                              return c / chip::CyclesPerMs > resetAt && c / chip::CyclesPerMs < resetAt + 100;
                          });
                          if (!restarted)
                              return QStringLiteral("no restart after the reset");
                          for (const qint64 c : r.portbWriteCycles) {
                              const double ms = c / chip::CyclesPerMs;
                              // The first 100 ms are left out because the start itself clears
                              // PORTB once.
                              if (ms > resetAt + 100 && ms < pressAt)
                                  return QStringLiteral("PORTB written at %1 ms, between the reset and the press").arg(ms);
                          }
                          const double startMs = tunes[1].first().start / chip::CyclesPerMs;
                          // The replay may begin up to 15 ms after the press, which leaves the
                          // firmware time to settle the bouncing contact.
                          if (startMs < pressAt || startMs > pressAt + 15)
                              return QStringLiteral("the replay began at %1 ms, the press at %2 ms").arg(startMs).arg(pressAt);
                          for (const auto &tune : tunes) {
                              const QString problem = compareTune(tune, Short);
                              if (!problem.isEmpty())
                                  return problem;
                          }
                          return compareEeprom(r, Short);
                      }};
    }
    {
        // The button pressed while a frame comes in replays the stored tune
        // until the frame is whole; then the new tune plays from row 1.
        Line line;
        // The 500 ms let Long play for a while, so there is a stored tune to replay and one under
        // way for the new header to stop.
        line.send(frameOf(Long)).wait(500);
        const double headerAt = line.now() / chip::CyclesPerMs;
        line.send(good);
        const double end = line.now() / chip::CyclesPerMs + tuneMs(Short) + 200;
        chip::Run run = runOf(line, end);
        // Pressed 20 ms after the header's latest end. The 65 bytes still to come take at least
        // 270 ms, so the press falls well inside the frame.
        run.button = {Pulse{headerAt + HeaderMs() + 20, 40}};
        cases << Case{QStringLiteral("a press while a frame comes in, then the frame: the new tune from row 1"), run,
                      [](const Result &r) -> QString {
                          const auto tunes = tunesOf(r);
                          // Long stopped by the header, Long again from the button, then Short.
                          if (tunes.size() != 3)
                              return QStringLiteral("%1 tunes played, not 3").arg(tunes.size());
                          // The replay is judged as a stopped tune, because the finished frame
                          // cuts it off. The EEPROM still holds Long until then.
                          QString problem = compareTune(tunes[1], Long, false);
                          if (!problem.isEmpty())
                              return QStringLiteral("the replay: ") + problem;
                          problem = compareTune(tunes[2], Short);
                          return problem.isEmpty() ? compareEeprom(r, Short) : QStringLiteral("the new tune: ") + problem;
                      }};
    }
    {
        // The same frame twice: the second writes nothing to the EEPROM.
        Line line;
        line.send(good).wait(tuneMs(Short) + 100).send(good);
        const double end = line.now() / chip::CyclesPerMs + tuneMs(Short) + 300;
        // The EEPROM starts as zeros, so the first frame must write exactly its nonzero row bytes.
        // Header and closing byte are left out, and the second frame must add nothing to the
        // count.
        const int differing = int(std::count_if(good.begin() + FrameHeaderSize, good.end() - 1, [](char c) { return c != 0; }));
        cases << Case{QStringLiteral("the EEPROM is written only where it differs"), runOf(line, end),
                      [differing](const Result &r) -> QString {
                          if (tunesOf(r).size() != 2)
                              return QStringLiteral("%1 tunes played, not 2").arg(tunesOf(r).size());
                          if (r.eepromWrites != differing)
                              return QStringLiteral("%1 EEPROM writes, %2 bytes differed").arg(r.eepromWrites).arg(differing);
                          return compareEeprom(r, Short);
                      }};
    }
    {
        Line line;
        line.send(frameOf(Long));
        // 600 ms into the tune; the run then goes on for 1.5 s, so that a tune starting again
        // after the stop would be seen.
        const double pressAt = line.now() / chip::CyclesPerMs + 600;
        chip::Run run = runOf(line, pressAt + 1500);
        run.button = {Pulse{pressAt, 60, 3}};
        cases << Case{QStringLiteral("a press while a tune plays stops it"), run, [pressAt](const Result &r) -> QString {
                          const auto tunes = tunesOf(r);
                          if (tunes.size() != 1 || r.rowOpenAtEnd)
                              return QStringLiteral("%1 tunes, still playing: %2").arg(tunes.size()).arg(r.rowOpenAtEnd);
                          const double stopMs = tunes[0].last().end / chip::CyclesPerMs;
                          if (stopMs < pressAt || stopMs > pressAt + 15)
                              return QStringLiteral("stopped at %1 ms, pressed at %2 ms").arg(stopMs).arg(pressAt);
                          // After the row has ended nothing may write the port again, otherwise
                          // the tone would not really be off.
                          if (r.lastPortbWrite > tunes[0].last().end)
                              return QStringLiteral("RB5 written after the stop");
                          return compareTune(tunes[0], Long, false);
                      }};
    }
    return cases;
}

// Counts the verdicts and prints them as they come. It has no lock, so only the main thread may
// call record; runAll does so after joining its workers.
struct Tally {
    int passed = 0;
    int failed = 0;
    void record(const QString &name, const QString &problem)
    {
        if (problem.isEmpty()) {
            ++passed;
            std::printf("ok: %s\n", qPrintable(name));
        } else {
            ++failed;
            std::printf("FAILED: %s: %s\n", qPrintable(name), qPrintable(problem));
        }
        // Output to a pipe is held back by default. Flushing shows each line at once, even if a
        // later run hangs.
        std::fflush(stdout);
    }
};

// Four gpsim runs at a time; the verdicts in the cases' order.
void runAll(const QList<Case> &cases, Tally &tally)
{
    // One place for each case, filled by whichever worker ran it. A place left empty means that
    // the case passed.
    QList<QString> problems(cases.size());
    std::atomic<int> next{0};
    auto worker = [&] {
        // The atomic counter hands each index to one worker, so a free worker takes the next case
        // however long the others need.
        for (int i = next++; i < cases.size(); i = next++) {
            const Case &c = cases[i];
            const Result result = chip::Simulate(c.run);
            if (!result.ok) {
                problems[i] = QStringLiteral("the simulation failed: ") + result.error;
                // A failed simulation has no pin log worth judging; `continue` still moves on to
                // the next index.
                continue;
            }
            if (c.timed) {
                std::lock_guard guard(worst.lock);
                worst.frameSeconds.append(result.seconds);
                worst.deviceSeconds += c.run.runMs / 1000;
            }
            problems[i] = c.judge(result);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(worker);
    for (auto &t : threads)
        t.join();
    // Printed only when all workers are done, so the order on screen does not depend on which run
    // finished first.
    for (int i = 0; i < cases.size(); ++i)
        tally.record(cases[i].name, problems[i]);
}

// The frame the real program sent for a tune file, as tunvale-device read
// it: every byte at 2400 baud 8N1 ("frame OK" covers the line settings).
// With more device options, what tunvale-device printed.
QByteArray download(const QString &tunvale, const QString &device, const QString &file, QString &problem,
                    const QStringList &more = {})
{
    // The device must be listening first, because its port is known only from what it prints.
    // `problem` is set on failure and otherwise left alone, so callers pass an empty string and
    // test it afterwards.
    QProcess listener;
    listener.start(device, QStringList{QStringLiteral("--count"), QStringLiteral("1"), QStringLiteral("--timeout"),
                                       QStringLiteral("30")} + more);
    QByteArray err;
    QString port;
    static const QRegularExpression listening(QStringLiteral("Listening on (/dev/pts/[0-9]+)"));
    // Waits up to 100 times 100 ms, about 10 s. The text is collected in `err`, since the line may
    // arrive in pieces.
    for (int i = 0; i < 100 && port.isEmpty(); ++i) {
        listener.waitForReadyRead(100);
        err += listener.readAllStandardError();
        const auto m = listening.match(QString::fromLocal8Bit(err));
        if (m.hasMatch())
            port = m.captured(1);
    }
    if (port.isEmpty()) {
        listener.kill();
        listener.waitForFinished();
        problem = QStringLiteral("tunvale-device did not start: ") + QString::fromLocal8Bit(err);
        return {};
    }
    QProcess sender;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TUNVALE_COM1"), port); // never the machine's own port
    sender.setProcessEnvironment(env);
    sender.start(tunvale, {QStringLiteral("--download"), file, QStringLiteral("--port"), port});
    // Success needs all three: finished within 30 s, no crash, and exit code 0.
    const bool sent = sender.waitForFinished(30'000) && sender.exitStatus() == QProcess::NormalExit && sender.exitCode() == 0;
    if (!sent) {
        sender.kill();
        sender.waitForFinished();
    }
    // The device ends by itself after one frame or its own time-out. It is waited for even when
    // the sender failed, so that no process is left behind.
    if (!listener.waitForFinished(10'000)) {
        listener.kill();
        listener.waitForFinished();
    }
    if (!sent) {
        problem = QStringLiteral("tunvale --download failed: ") + QString::fromLocal8Bit(sender.readAllStandardError());
        return {};
    }
    const QByteArray out = listener.readAllStandardOutput().trimmed();
    // Without --json the text itself is the result, and its check is left to the caller.
    if (!more.contains(QStringLiteral("--json")))
        return out;
    const QJsonObject reading = QJsonDocument::fromJson(out).object();
    // Any other verdict is reported with the start of the output, cut to 300 bytes to keep the
    // message readable.
    if (reading[QStringLiteral("kind")].toString() != QStringLiteral("frame")
        || reading[QStringLiteral("verdict")].toString() != QStringLiteral("frame OK")) {
        problem = QStringLiteral("tunvale-device read: ") + QString::fromLocal8Bit(out.left(300));
        return {};
    }
    return QByteArray::fromHex(reading[QStringLiteral("bytes")].toString().toLatin1());
}

// The virtual device with the firmware: every row of the tune, as played.
QString deviceShowsPlayed(const QString &tunvale, const QString &device, const QString &file)
{
    QString problem;
    const QString out = QString::fromLocal8Bit(download(tunvale, device, file, problem, {QStringLiteral("--firmware"), Hex}));
    if (!problem.isEmpty())
        return problem;
    const int at = out.indexOf(QStringLiteral("the device played:\n"));
    if (at < 0)
        return QStringLiteral("no played rows in: ") + out.right(300);
    // Everything from the heading on, split into lines, with the heading itself dropped by mid(1).
    const QStringList lines = out.mid(at).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
    // pause-end.RTN: 25 rows, then END.
    static const QRegularExpression shape(QStringLiteral("^  row ([0-9]+): (pause|[A-G]#?[0-9] [0-9]+\\.[0-9] Hz), [0-9]+ ms$"));
    for (int i = 0; i < lines.size(); ++i) {
        const auto m = shape.match(lines[i]);
        // A line must have the right form, such as "  row 3: A4 440.0 Hz, 250 ms", and its number
        // must follow the one before. Only the form is checked here; pitch and length are judged
        // by compareTune in the chip runs.
        if (!m.hasMatch() || m.captured(1).toInt() != i + 1)
            return QStringLiteral("line %1: \"%2\"").arg(i + 1).arg(lines[i]);
    }
    if (lines.size() != 25)
        return QStringLiteral("%1 rows shown, the tune has 25").arg(lines.size());
    return {};
}

// Call it after runAll, when no worker is writing the figures any more. The mean and the speed are
// printed only if a timed run was recorded, which avoids dividing by zero.
void printFigures(double seconds)
{
    std::printf("-- worst pitch error: %.3f %% of the ideal pitch (%.4f %% of the table's played pitch)\n",
                100 * worst.pitch, 100 * worst.pitchTable);
    std::printf("-- worst row length error: %.3f ms, worst gap error: %.3f ms, over %d rows; worst half period: %.1f cycles"
                " off its row's mean\n",
                worst.lengthMs, worst.gapMs, worst.rows, worst.halfCycles);
    double sum = 0;
    for (const double s : worst.frameSeconds)
        sum += s;
    if (!worst.frameSeconds.isEmpty())
        std::printf("-- simulation: %.2f s per frame with its tune (mean of %d), %.0f s of the device's time a second;"
                    " %.1f s in all\n",
                    sum / worst.frameSeconds.size(), int(worst.frameSeconds.size()), worst.deviceSeconds / sum, seconds);
}

} // namespace

// Exit code 0 means that every case passed, 1 that at least one failed, and 2 that the arguments
// were wrong.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QElapsedTimer clock;
    clock.start();
    Tally tally;

    if (args.size() == 4 && args[2] == QStringLiteral("--frame")) {
        Hex = args[1];
        const QByteArray frame = QByteArray::fromHex(args[3].toLatin1());
        // fromHex skips characters that are not hex digits, so a mistyped argument shows up as a
        // wrong size. The check must come before codesOf, which reads all rows without looking at
        // the size.
        if (frame.size() != FrameSize || !frame.startsWith(QByteArray(FrameHeader.data(), FrameHeaderSize))) {
            std::fprintf(stderr, "tst_firmware: --frame wants the 78 bytes of a frame in hex\n");
            return 2;
        }
        runAll({plays(QStringLiteral("the frame sent is played as the table says"), codesOf(frame))}, tally);
    } else if (args.size() == 5) {
        Hex = args[1];
        const QDir examples(args[4]);
        QList<Case> cases;
        for (const QString &name : examples.entryList({QStringLiteral("*.RTN")}, QDir::Files, QDir::Name)) {
            QString problem;
            // The downloads run one after another, before any simulation. An example that fails to
            // download is recorded as failed, and the others still go on to the chip.
            const QByteArray frame = download(args[2], args[3], examples.filePath(name), problem, {QStringLiteral("--json")});
            if (!problem.isEmpty())
                tally.record(name + QStringLiteral(": downloaded by tunvale"), problem);
            else
                cases << plays(name + QStringLiteral(", downloaded by tunvale, played by the chip"), codesOf(frame));
        }
        // Keeps an empty or wrong folder from counting as a success.
        if (cases.isEmpty())
            tally.record(QStringLiteral("the example tunes"), QStringLiteral("none found in ") + args[4]);
        tally.record(QStringLiteral("tunvale-device --firmware shows the rows the chip played"),
                     deviceShowsPlayed(args[2], args[3], examples.filePath(QStringLiteral("pause-end.RTN"))));
        cases << sweep() << faults();
        runAll(cases, tally);
        printFigures(clock.elapsed() / 1000.0);
    } else {
        std::fprintf(stderr, "usage: tst_firmware HEX TUNVALE TUNVALE_DEVICE EXAMPLES\n"
                             "       tst_firmware HEX --frame HEXBYTES\n");
        return 2;
    }
    std::printf("%d passed, %d failed\n", tally.passed, tally.failed);
    return tally.failed == 0 ? 0 : 1;
}
