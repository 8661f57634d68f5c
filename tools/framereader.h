#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <optional>

struct termios;

// The device's side of the line: the bytes as they arrive, each with the line
// settings it came with and its arrival time, cut into frames the way the tone
// device takes them. No I/O here, so every rule can be driven byte by byte.

using DeviceClock = std::chrono::steady_clock;

// What the line was set to when a byte came. Only what decides whether the
// device reads a byte as it was sent.
struct LineSettings {
    int baud = 2400;
    int dataBits = 8;
    char parity = 'N'; // 'N', 'E' or 'O'
    int stopBits = 1;
    bool rtsCts = false;
    bool xonXoff = false;
    bool outputProcessing = false; // the port side rewrites bytes (e.g. LF to CR LF)

    // 2400 baud, 8N1, no flow control, bytes passed as they are.
    bool isDeviceLine() const { return *this == LineSettings{}; }
    // "2400 baud, 8N1", then any flow control or output processing.
    QString text() const;

    bool operator==(const LineSettings &) const = default;
};

// The settings a terminal's attributes stand for (baud 0 when the speed has no
// number we know).
LineSettings LineSettingsOf(const termios &attributes);

// One thing the reader found on the line.
struct Reading {
    enum Kind { Frame, Noise, Incomplete };

    Kind kind = Frame;
    QByteArray bytes;           // the frame's 78 bytes, the noise, or what came of a cut frame
    DeviceClock::time_point at; // arrival of its last byte
    bool ok = false;            // a frame with the verdict "frame OK"
    QString verdict;            // "frame OK" or the first problem found
    DeviceClock::time_point first{}; // arrival of its first byte
};

// The code pair of one row of a frame.
struct FrameRow {
    int row;       // 1 to 32
    quint8 note;
    quint8 duration;
};
QList<FrameRow> FrameRowsOf(const QByteArray &frame);

// "frame OK" or the first problem of a complete frame: a byte sent with other
// line settings, then the rows in order, then the closing byte. lines holds
// each byte's settings (may be empty: all taken as the device's line).
QString FrameVerdict(const QByteArray &frame, const QList<LineSettings> &lines = {});

// Finds frames in the byte stream: the header, 32 code pairs and the closing
// byte. Bytes outside a frame are noise; a frame (or header) that stops for
// more than StallLimit part-way is reported as incomplete, and so is one in
// which a new header begins (a download cut off and the next one at once):
// the new frame is read from that header.
class FrameReader {
public:
    static constexpr std::chrono::milliseconds StallLimit{1000};
    // Noise is reported at the latest once this much of it has gathered.
    static constexpr int NoiseChunk = 256;

    // Bytes that arrived together, all with the same settings and time.
    QList<Reading> feed(const QByteArray &bytes, const LineSettings &line, DeviceClock::time_point at);
    // Nothing arrived up to now: reports what has stalled.
    QList<Reading> idle(DeviceClock::time_point now);
    // When idle() would next report something, if ever.
    std::optional<DeviceClock::time_point> deadline() const;
    // The line is closed: reports everything still held.
    QList<Reading> finish();

private:
    void takeByte(char byte, const LineSettings &line, DeviceClock::time_point at, QList<Reading> &out);
    void takeFrameByte(QList<Reading> &out);
    // Reports the first FrameSize bytes held as the frame.
    void completeFrame(QList<Reading> &out);
    Reading incomplete(const QByteArray &bytes) const;
    void flushNoise(QList<Reading> &out);

    // Header bytes matched so far, then the rest of the frame; past FrameSize
    // while its last bytes may start a new header.
    QByteArray m_frame;
    QList<LineSettings> m_frameLines;
    QList<DeviceClock::time_point> m_frameTimes; // each held byte's arrival
    QByteArray m_noise;
    DeviceClock::time_point m_noiseFirst{};
    DeviceClock::time_point m_last{};
};
