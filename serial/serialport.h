#pragma once

// How a port cycle works
//
// The device takes one byte per cycle, and every cycle stands alone:
//   open   - the device node, read and write, without becoming our
//            controlling terminal, non-blocking (a modem line that never
//            rises must not hold the open), close-on-exec; then locked with
//            flock(), unless the download already holds the device's flock()
//            for the whole frame (serial/portlock.h). A port that another
//            program has made exclusive (TIOCEXCL) is refused: root would
//            otherwise get in. Stale input is purged.
//   set-up - the line settings are read, changed to raw 2400 8N1 without
//            flow control, applied and read back: only settings that read
//            back as asked count as taken. DTR and RTS go off.
//   write  - the one byte, waiting for the port at most the write time-out.
//   close  - wait (bounded) until the driver has sent what it holds, DTR
//            off, purge input, purge output only if the wait ran out, close.
// No stage waits without bound, so a dead or unplugged device ends a cycle
// with a failure in a few milliseconds instead of hanging the program.
//
// We never set TIOCEXCL ourselves: the flag belongs to the terminal, not to
// our descriptor, so a download killed mid-cycle would leave it set and keep
// everyone but root out until the device restarts. flock() and the lock file
// go with our process.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <termios.h>

// What stopped a cycle: the stage's status text, the device and the
// system's reason, e.g. "Write Failed", "/dev/ttyUSB0", "Input/output error".
struct PortFailure {
    QString stage;
    QString device;
    QString reason;

    // "STAGE (DEVICE: REASON)"
    QString describe() const;
};

using PortResult = std::optional<PortFailure>;
using PortStatusSink = std::function<void(const QString &text)>;

// The stage texts a cycle reports.
inline const char *const OpenFailedText = "Failed to Open Port.";
inline const char *const PortOpenedText = "Port Opened";
inline const char *const SetupFailedText = "Port setup Failed";
inline const char *const SetupCompleteText = "Port setup Complete";
inline const char *const WriteFailedText = "Write Failed";
inline const char *const ConnectionClosedText = "Connection closed";

// The reason given when another program holds the port.
inline const char *const HeldByAnotherText = "held by another program";

// Takes the exclusive flock() of an open device without waiting. Nothing
// when it was taken, otherwise the reason: HeldByAnotherText when another
// descriptor holds it.
std::optional<QString> TakeDeviceFlock(int fd);

// The time-out record, write side only: the port is never read.
struct PortTimeouts {
    quint32 writeTotalTimeoutMultiplier = 10;
    quint32 writeTotalTimeoutConstant = 0;

    int writeTimeoutMs(int bytes) const
    {
        return int(writeTotalTimeoutMultiplier) * bytes + int(writeTotalTimeoutConstant);
    }
};

inline constexpr speed_t PortBaudRate = B2400;

// One open serial device. It owns its descriptor: whatever path leaves it,
// the descriptor is released the same way as by close().
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    // Who takes the device's flock() for a cycle.
    enum class Flock { PerCycle, HeldByCaller };

    // Opens and locks the device; a port held before is closed first.
    PortResult open(const QByteArray &device, Flock flock = Flock::PerCycle);

    // Applies the time-outs and the line settings: the port's own settings
    // with the line made raw 2400 8N1.
    PortResult setup(const PortTimeouts &timeouts);

    // Writes one byte within the write time-out.
    PortResult writeByte(quint8 byte);

    // Releases the port. Reports a failure only when bytes the port had
    // taken were still queued after the bounded wait (and so were purged).
    PortResult close();

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }

private:
    PortFailure failure(const char *stage, const QString &reason) const;
    PortFailure failure(const char *stage, int error) const;
    bool drain(int timeoutMs);

    int m_fd = -1;
    int m_writeTimeoutMs = PortTimeouts{}.writeTimeoutMs(1);
    QByteArray m_device;
};
