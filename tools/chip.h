#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// The tone device's firmware run in gpsim, the instruction-level PIC
// simulator: what the host puts on RB1, the button on RB0 and the reset on
// MCLR go in as pin levels at given instruction cycles; what comes back is
// read from the chip itself: every write to PORTB, to the firmware's row
// register and to EECON2 (an EEPROM write), and the EEPROM and RAM at the end. gpsim exits 0 even on
// errors, so a run counts only when its own output shows it ran to the end.

namespace chip {

// 4 MHz internal oscillator: one instruction cycle per microsecond.
inline constexpr double CyclesPerMs = 1000.0;
inline constexpr double DeviceBaud = 2400.0;

struct Level {
    qint64 cycle;
    bool high;
};

// The host's side of RB1, built up in time: bytes as a UART sends them
// (start bit, 8 data bits LSB first, stop bit), idle time between them.
class Line {
public:
    explicit Line(qint64 startCycle = 10'000) : m_now(startCycle) {}

    // Each byte followed by gapMs of idle line, as one byte per port cycle.
    Line &send(const QByteArray &bytes, double baud = DeviceBaud, double gapMs = 1.0);
    // One byte whose stop bit is low: a framing error.
    Line &sendBrokenStop(quint8 byte, double baud = DeviceBaud);
    Line &wait(double ms);

    qint64 now() const { return m_now; }
    const QList<Level> &levels() const { return m_levels; }

private:
    void set(qint64 cycle, bool high);
    qint64 m_now;
    QList<Level> m_levels; // changes only; the line idles high
};

// A pin that idles high and is pulled low for a while: the button
// (bouncing for bounceMs first) or MCLR.
struct Pulse {
    double atMs;
    double lowMs;
    double bounceMs = 0; // contacts that bounce this long, about every 0.5 ms, before holding low
};

struct Run {
    QString hex;              // the firmware, Intel HEX
    QList<Level> rx;          // RB1
    QList<Pulse> button;      // RB0
    QList<Pulse> reset;       // MCLR (RA5)
    double runMs = 1000;      // device time simulated: the hard cycle limit
    int timeoutMs = 30'000;   // wall-clock limit on gpsim
};

// One row as the chip played it, cycles counted from the start.
struct PlayedRow {
    int row = 0;              // 1 to 32, as the firmware numbers it
    qint64 start = 0;         // the row register's write
    qint64 end = 0;           // the next row's start, or the stop
    qint64 soundEnd = 0;      // a note's last write of PORTB, which silences it; start for a pause
    int edges = 0;            // changes of RB5
    double hz = 0;            // mean frequency over the row's whole periods; 0 for a pause
    double worstHalfCycles = 0; // largest departure of one half period from the mean, in cycles
    bool firstOfTune = false; // the row starts a tune (after silence)

    double lengthMs() const { return (end - start) / CyclesPerMs; }
    double soundMs() const { return (soundEnd - start) / CyclesPerMs; }
};

struct Result {
    bool ok = false;          // gpsim ran the whole run and everything was read back
    QString error;            // why not
    QList<PlayedRow> rows;    // every row played, in order
    bool rowOpenAtEnd = false; // the run ended while a row played
    QByteArray eeprom;        // 128 bytes
    QByteArray tuneRam;       // the 64 codes of the tune in RAM
    int portbWrites = 0;
    qint64 lastPortbWrite = 0;
    QList<qint64> portbWriteCycles;
    int eepromWrites = 0;     // bytes written to the EEPROM
    QList<qint64> rowClears;  // writes of 0 to the row register outside a row: the start's clearing of RAM
    double seconds = 0;       // wall-clock time of the run
};

Result Simulate(const Run &run);

// How long the rows of a frame's codes last, up to the first END; codes
// the device refuses count as nothing.
double TuneMs(const QByteArray &frame);

// The frame sent alone at 2400 baud, one byte a millisecond apart, and the
// chip run until its tune has ended.
Result PlayFrame(const QString &hex, const QByteArray &frame);

// The gpsim program: GPSIM in the environment, else gpsim on PATH.
QString GpsimProgram();

} // namespace chip
