#pragma once

// How a port cycle works
//
// The device takes one byte per cycle, and every cycle stands alone:
//   open   - the device, read and write, held by us alone; a port that
//            another program holds is refused. Stale input is purged.
//   set-up - the line settings are read, changed to raw 2400 8N1 without
//            flow control, applied and read back: only settings that read
//            back as asked count as taken. DTR and RTS go off.
//   write  - the one byte, waiting for the port at most the write time-out.
//   close  - wait (bounded) until the driver has sent what it holds, DTR
//            off, purge, close.
// No stage waits without bound, so a dead or unplugged device ends a cycle
// with a failure in a few milliseconds instead of hanging the program.
// A download wraps its 78 cycles in a FrameLock (serial/framelock.h), which
// keeps the port to the frame between two cycles.
//
// Standard C++ only in this header: each platform has its own source
// (serialport_posix.cpp on termios, serialport_win32.cpp on the Win32
// communications functions).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What stopped a cycle: the stage's status text, the device and the
// system's reason, e.g. "Write Failed", "/dev/ttyUSB0", "Input/output error".
struct PortFailure {
    std::string stage;
    std::string device;
    std::string reason;

    // "STAGE (DEVICE: REASON)"
    std::string describe() const { return stage + " (" + device + ": " + reason + ")"; }
    bool operator==(const PortFailure &) const = default;
};

using PortResult = std::optional<PortFailure>;
// Takes each stage's status text as it happens.
using StatusSink = std::function<void(std::string_view text)>;

// The stage texts a cycle reports.
inline constexpr std::string_view OpenFailedText = "Failed to Open Port.";
inline constexpr std::string_view PortOpenedText = "Port Opened";
inline constexpr std::string_view SetupFailedText = "Port setup Failed";
inline constexpr std::string_view SetupCompleteText = "Port setup Complete";
inline constexpr std::string_view WriteFailedText = "Write Failed";
inline constexpr std::string_view ConnectionClosedText = "Connection closed";

// The reasons given when another program holds the port, and when the device
// is no serial port at all.
inline constexpr std::string_view HeldByAnotherText = "held by another program";
inline constexpr std::string_view NotASerialPortText = "not a serial port";

// The line every cycle sets.
inline constexpr int PortBaudRate = 2400;

// The time-out record, write side only: the port is never read.
struct PortTimeouts {
    std::uint32_t writeTotalTimeoutMultiplier = 10;
    std::uint32_t writeTotalTimeoutConstant = 0;

    int writeTimeoutMs(int bytes) const
    {
        return int(writeTotalTimeoutMultiplier) * bytes + int(writeTotalTimeoutConstant);
    }
};

// The handle of the last open attempt: 0 before the first one, -1 after a
// failed one. A close leaves the closed value in place. Written only; nothing
// decides by it.
extern std::intptr_t hComPort;

// One open serial device. It owns its handle: whatever path leaves it, the
// handle is released the same way as by close().
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    // Whether the cycle locks the device itself, or the frame's lock already
    // holds it (then a lock of the cycle's own would collide with it).
    enum class Flock { PerCycle, HeldByFrame };

    // Opens the device; a port held before is closed first.
    PortResult open(const std::string &device, Flock flock);

    // Applies the time-outs and the line settings: the port's own settings
    // with the line made raw 2400 8N1.
    PortResult setup(const PortTimeouts &timeouts);

    // Writes one byte within the write time-out.
    PortResult writeByte(std::uint8_t byte);

    // Releases the port. Reports a failure only when bytes the port had
    // taken were still queued after the bounded wait (and so were purged).
    PortResult close();

    bool isOpen() const { return m_handle != InvalidHandle; }
    std::intptr_t handle() const { return m_handle; }

private:
    static constexpr std::intptr_t InvalidHandle = -1;

    PortFailure failure(std::string_view stage, std::string reason) const;
    bool drain(int timeoutMs);

    std::intptr_t m_handle = InvalidHandle;
    int m_writeTimeoutMs = PortTimeouts{}.writeTimeoutMs(1);
    std::string m_device;
};

// The system's text for an error number (errno here, GetLastError on Windows).
std::string SystemErrorText(int error);
