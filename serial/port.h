#pragma once

// How a port cycle works
//
// The device takes one byte per cycle, and every cycle stands alone:
//   open   - the device, read and write. Within a frame it is the very device
//            the frame's lock holds (serial/framelock.h), never a name looked
//            up again: a name that now leads elsewhere stops the download.
//            Alone, a cycle locks the device itself; a port that another
//            program holds is refused. Stale input is purged. On Linux the
//            kernel raises DTR and RTS at every open of a port with a speed
//            set; nothing can keep it from doing so.
//   set-up - the line settings are read; only when they are not yet raw
//            2400 8N1 without flow control are they changed, applied and
//            read back (only settings that read back as asked count as
//            taken). DTR and RTS go off.
//   write  - the one byte, waiting for the port at most the write time-out.
//   close  - wait until the byte counts as sent by the rule of the port's
//            driver (serial/cyclerules.h; bounded: the byte's time on the
//            wire plus the adapter's reporting period), purge input, close.
//            DTR is already off.
// No stage waits without bound, so a dead or unplugged device ends a cycle
// with a failure instead of hanging the program. On a USB adapter driven by
// ftdi_sio a cycle within a frame costs 2 USB control transfers: the
// kernel's raise at open and our clear in the set-up.
//
// Standard C++ only in this header: each platform has its own source
// (serialport_posix.cpp on termios, serialport_win32.cpp on the Win32
// communications functions).

#include "serial/cyclerules.h"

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

// The reason a cycle of a frame gives when the port's name no longer leads
// to the device the frame's lock holds.
inline constexpr std::string_view NameLeadsElsewhereText = "the name now leads to another device";

// The device a frame's lock holds (serial/framelock.h), which each cycle of
// the frame opens: a descriptor of it on POSIX, the port's mutex on Windows.
// None for a cycle on its own, which then locks the device itself.
struct HeldDevice {
    std::intptr_t handle = -1;
    // POSIX: what the lock found the device to be (file system, inode and
    // device number), which a cycle's name must still lead to.
    std::uint64_t fileSystem = 0;
    std::uint64_t inode = 0;
    std::uint64_t deviceNumber = 0;
    // When a byte counts as sent, by the device's driver.
    HandOver handOver = HandOver::Reported;
    // POSIX: the folder of the process's descriptors (/proc/self/fd), held
    // open with the device, through which a cycle opens it; -1 for none.
    std::intptr_t descriptors = -1;
    bool isHeld() const { return handle != -1; }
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

    // Opens the device; a port held before is closed first. With `held`,
    // the device opened is the one the frame's lock holds, and `device` must
    // still lead to it.
    PortResult open(const std::string &device, HeldDevice held);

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
    PortResult drain();

    std::intptr_t m_handle = InvalidHandle;
    int m_writeTimeoutMs = PortTimeouts{}.writeTimeoutMs(1);
    // Whether this cycle's set-up has switched DTR off: nothing raises it
    // again before the next open, so the close need not.
    bool m_dtrOff = false;
    HandOver m_handOver = HandOver::Reported;
    std::string m_device;
};

// The system's text for an error number (errno here, GetLastError on Windows).
std::string SystemErrorText(int error);
