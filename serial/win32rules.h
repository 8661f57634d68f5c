#pragma once

// The decisions of the Win32 serial backend (serialport_win32.cpp,
// framelock_win32.cpp), kept apart from the calls that act on them: which
// path a port name opens, which mutex keeps a port to one download, the line
// settings and time-outs asked for and when they count as taken, what a close
// purges and what an error means. Standard C++ only, so they are tested on
// Linux too: Wine shows none of exclusive opens, modem lines or line timing
// as a real port does.

#include "serial/port.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace win32 {

// The Win32 values used below, spelled out so that this header builds
// anywhere; the Win32 sources check each against <windows.h>.
inline constexpr std::uint32_t MaxDword = 0xFFFFFFFF;
inline constexpr std::uint8_t NoParity = 0;
inline constexpr std::uint8_t OneStopBit = 0;
inline constexpr std::uint8_t DtrControlDisable = 0;
inline constexpr std::uint8_t DtrControlEnable = 1;
inline constexpr std::uint8_t RtsControlDisable = 0;
inline constexpr std::uint8_t RtsControlEnable = 1;
inline constexpr std::uint32_t PurgeTxAbort = 0x1;
inline constexpr std::uint32_t PurgeRxAbort = 0x2;
inline constexpr std::uint32_t PurgeTxClear = 0x4;
inline constexpr std::uint32_t PurgeRxClear = 0x8;
inline constexpr std::uint32_t WaitObject0 = 0x0;
inline constexpr std::uint32_t WaitAbandoned = 0x80;
inline constexpr std::uint32_t WaitTimeout = 0x102;
inline constexpr std::uint32_t WaitFailed = 0xFFFFFFFF;
inline constexpr std::uint32_t ErrorInvalidFunction = 1;
inline constexpr std::uint32_t ErrorAccessDenied = 5;
inline constexpr std::uint32_t ErrorInvalidHandle = 6;
inline constexpr std::uint32_t ErrorSharingViolation = 32;

} // namespace win32

// The reason given for a name that names no port.
inline constexpr std::string_view NotAPortNameText = "not a serial port name (COM1, COM2, ... or \\\\.\\NAME)";

// The path CreateFile opens for a port as the user names it, one path per
// port: "COM1", "com1", "com1:", "\\.\COM1" all give "\\.\COM1", the only
// form that reaches ports above COM9. One spelling per port gives one mutex
// per port (PortMutexName), so no second spelling slips past a held one.
// After a device prefix ("\\.\" or "\\?\", either slash) Windows drops
// empty and "." parts of the path ("\\.\\COM1", "\\.\.\COM1"), and so
// does this. Another name after the prefix (a virtual port's, such as
// "\\.\CNCA0") is kept as it is. What cannot be brought to one form is
// refused: ".." parts, a part ending in a dot or a blank (which Windows trims
// in some paths and not in others), and anything without the prefix that is
// not COMn, a file's path for one. Then nothing is opened.
inline std::optional<std::string> ComPortPath(std::string_view device)
{
    constexpr std::string_view DevicePrefix = "\\\\.\\";
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    const bool prefixed = device.size() >= 4 && separator(device[0]) && separator(device[1])
                          && (device[2] == '.' || device[2] == '?') && separator(device[3]);

    // The path's parts after the prefix, joined by "\": without a prefix,
    // the name is taken whole.
    std::string parts;
    if (prefixed) {
        std::string_view rest = device.substr(4);
        while (!rest.empty()) {
            size_t end = 0;
            while (end < rest.size() && !separator(rest[end]))
                ++end;
            const std::string_view part = rest.substr(0, end);
            rest.remove_prefix(end < rest.size() ? end + 1 : end);
            if (part.empty() || part == ".")
                continue;
            if (part == ".." || part.back() == '.' || part.back() == ' ')
                return std::nullopt;
            parts.append(parts.empty() ? "" : "\\").append(part);
        }
    } else {
        parts = device;
    }

    std::string_view name = parts;
    if (name.ends_with(':'))
        name.remove_suffix(1);
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    const bool com = name.size() > 3 && upper(name[0]) == 'C' && upper(name[1]) == 'O' && upper(name[2]) == 'M';
    if (com && name[3] != '0') {
        const std::string_view number = name.substr(3);
        if (number.find_first_not_of("0123456789") == std::string_view::npos)
            return std::string(DevicePrefix).append("COM").append(number);
    }
    if (prefixed && !parts.empty() && name.size() == parts.size())
        return std::string(DevicePrefix).append(parts);
    return std::nullopt;
}

// The name of the mutex that keeps a port to one download, from the path
// ComPortPath gave: "Local\tunvale-port-COM1". Local: one per session, which
// is where a download runs. Device names do not tell letter case apart; a
// mutex name may hold no backslash but the one after "Local".
inline std::string PortMutexName(std::string_view portPath)
{
    constexpr std::string_view DevicePrefix = "\\\\.\\";
    if (portPath.starts_with(DevicePrefix))
        portPath.remove_prefix(DevicePrefix.size());
    std::string name = "Local\\tunvale-port-";
    for (const char c : portPath)
        name += c == '\\' ? '/' : c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    return name;
}

// The fields of the DCB a cycle sets; the port keeps its own values in all
// others. In the DCB's own terms, field by field.
struct LineSettings {
    std::uint32_t baudRate = 0;
    std::uint8_t byteSize = 0;
    std::uint8_t parity = 0;
    std::uint8_t stopBits = 0;
    bool binary = false;
    bool parityCheck = false;
    bool outxCtsFlow = false;
    bool outxDsrFlow = false;
    std::uint8_t dtrControl = 0;
    bool dsrSensitivity = false;
    bool txContinueOnXoff = false;
    bool outX = false;
    bool inX = false;
    std::uint8_t rtsControl = 0;

    bool operator==(const LineSettings &) const = default;
};

// Raw 2400 8N1 without flow control, DTR and RTS off; the device sends
// nothing back, so no input line may hold the output.
inline constexpr LineSettings WantedLine{
    .baudRate = PortBaudRate,
    .byteSize = 8,
    .parity = win32::NoParity,
    .stopBits = win32::OneStopBit,
    .binary = true,
    .parityCheck = false,
    .outxCtsFlow = false,
    .outxDsrFlow = false,
    .dtrControl = win32::DtrControlDisable,
    .dsrSensitivity = false,
    .txContinueOnXoff = true,
    .outX = false,
    .inX = false,
    .rtsControl = win32::RtsControlDisable,
};

// SetCommState succeeds with settings a driver rounds or ignores; only a
// read-back tells. Gives the DCB names of the fields `taken` holds other
// than asked, e.g. "BaudRate, fOutX"; empty when every one was taken. Two
// read-backs are let pass, as they change nothing on the line:
//   - fTXContinueOnXoff only tells what happens after input XON/XOFF sent an
//     XOFF, so it counts only when fInX is asked for (Wine keeps no such flag);
//   - a port without modem lines (its modem status cannot be read, as a
//     pseudo-terminal under Wine) reports DTR and RTS at the level it
//     assumes: there any level counts, but never handshaking.
inline std::string LineSettingsNotTaken(const LineSettings &wanted, const LineSettings &taken, bool modemLines)
{
    std::string names;
    const auto check = [&names](bool same, std::string_view name) {
        if (!same)
            names.append(names.empty() ? "" : ", ").append(name);
    };
    const auto lineControl = [modemLines](std::uint8_t wantedControl, std::uint8_t takenControl) {
        const bool aLevel = takenControl == win32::DtrControlDisable || takenControl == win32::DtrControlEnable;
        return takenControl == wantedControl || (!modemLines && aLevel);
    };
    static_assert(win32::DtrControlDisable == win32::RtsControlDisable
                  && win32::DtrControlEnable == win32::RtsControlEnable);
    check(taken.baudRate == wanted.baudRate, "BaudRate");
    check(taken.byteSize == wanted.byteSize, "ByteSize");
    check(taken.parity == wanted.parity, "Parity");
    check(taken.stopBits == wanted.stopBits, "StopBits");
    check(taken.binary == wanted.binary, "fBinary");
    check(taken.parityCheck == wanted.parityCheck, "fParity");
    check(taken.outxCtsFlow == wanted.outxCtsFlow, "fOutxCtsFlow");
    check(taken.outxDsrFlow == wanted.outxDsrFlow, "fOutxDsrFlow");
    check(lineControl(wanted.dtrControl, taken.dtrControl), "fDtrControl");
    check(taken.dsrSensitivity == wanted.dsrSensitivity, "fDsrSensitivity");
    check(!wanted.inX || taken.txContinueOnXoff == wanted.txContinueOnXoff, "fTXContinueOnXoff");
    check(taken.outX == wanted.outX, "fOutX");
    check(taken.inX == wanted.inX, "fInX");
    check(lineControl(wanted.rtsControl, taken.rtsControl), "fRtsControl");
    return names;
}

// The COMMTIMEOUTS record, field by field.
struct CommTimeoutValues {
    std::uint32_t readIntervalTimeout = 0;
    std::uint32_t readTotalTimeoutMultiplier = 0;
    std::uint32_t readTotalTimeoutConstant = 0;
    std::uint32_t writeTotalTimeoutMultiplier = 0;
    std::uint32_t writeTotalTimeoutConstant = 0;

    bool operator==(const CommTimeoutValues &) const = default;
};

// The port is never read, but a read must not wait without bound either:
// it returns what is there at once, or waits a second for a first byte. A
// write may take its multiplier per byte and the constant.
constexpr CommTimeoutValues CommTimeoutsFor(const PortTimeouts &timeouts)
{
    return {win32::MaxDword, 0, 1000, timeouts.writeTotalTimeoutMultiplier, timeouts.writeTotalTimeoutConstant};
}

// What an open purges: the input the device or the line left. Not output:
// a new handle has sent nothing yet, and on a virtual port (Wine's
// pseudo-terminal, a pair of virtual ports) an output purge throws away the
// last cycle's byte that the other side has not read yet.
inline constexpr std::uint32_t OpenPurgeFlags = win32::PurgeRxAbort | win32::PurgeRxClear;

// What a close purges: input always, output only when the bounded wait could
// not send it, since a purge of output the driver has just taken would throw
// away the byte of this very cycle.
constexpr std::uint32_t ClosePurgeFlags(bool drained)
{
    return drained ? OpenPurgeFlags : OpenPurgeFlags | win32::PurgeTxAbort | win32::PurgeTxClear;
}

// A port mutex waited for without waiting. An abandoned one was held by a
// download that ended without releasing it (killed, say): no one holds it
// now, and this wait has taken it.
enum class MutexWait { Taken, Held, Failed };

constexpr MutexWait MutexWaitOutcome(std::uint32_t waitResult)
{
    switch (waitResult) {
    case win32::WaitObject0:
    case win32::WaitAbandoned:
        return MutexWait::Taken;
    case win32::WaitTimeout:
        return MutexWait::Held;
    default:
        return MutexWait::Failed;
    }
}

// A serial port is an exclusive device: its driver refuses a second open
// with "access denied" while another handle is open. Wine says so with a
// sharing violation instead.
constexpr bool MeansHeldByAnother(std::uint32_t openError)
{
    return openError == win32::ErrorAccessDenied || openError == win32::ErrorSharingViolation;
}

// The answer of a device that is no serial port to the first serial call:
// Windows refuses the request, Wine the handle (which was just opened).
constexpr bool MeansNotASerialPort(std::uint32_t error)
{
    return error == win32::ErrorInvalidFunction || error == win32::ErrorInvalidHandle;
}

// The system's message for an error without its line end (the system's
// texts end with CR LF), or "error N" when the system has none.
inline std::string SystemTextOf(std::string_view formatted, std::uint32_t error)
{
    const size_t end = formatted.find_last_not_of(" \t\r\n");
    if (end == std::string_view::npos)
        return "error " + std::to_string(error);
    return std::string(formatted.substr(0, end + 1));
}
