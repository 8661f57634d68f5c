#include "serial/port.h"

#include "serial/cyclerules.h"
#include "serial/win32rules.h"
#include "text/wide_win32.h"

#include <chrono>
#include <windows.h>

// The values win32rules.h spells out for itself.
static_assert(win32::MaxDword == MAXDWORD);
static_assert(win32::NoParity == NOPARITY && win32::OneStopBit == ONESTOPBIT);
static_assert(win32::DtrControlDisable == DTR_CONTROL_DISABLE && win32::RtsControlDisable == RTS_CONTROL_DISABLE);
static_assert(win32::DtrControlEnable == DTR_CONTROL_ENABLE && win32::RtsControlEnable == RTS_CONTROL_ENABLE);
static_assert(win32::PurgeTxAbort == PURGE_TXABORT && win32::PurgeRxAbort == PURGE_RXABORT);
static_assert(win32::PurgeTxClear == PURGE_TXCLEAR && win32::PurgeRxClear == PURGE_RXCLEAR);
static_assert(win32::ErrorInvalidFunction == ERROR_INVALID_FUNCTION);
static_assert(win32::ErrorAccessDenied == ERROR_ACCESS_DENIED && win32::ErrorInvalidHandle == ERROR_INVALID_HANDLE);
static_assert(win32::ErrorSharingViolation == ERROR_SHARING_VIOLATION);

namespace {
using Clock = std::chrono::steady_clock;

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

LineSettings settingsOf(const DCB &dcb)
{
    return {
        .baudRate = dcb.BaudRate,
        .byteSize = dcb.ByteSize,
        .parity = dcb.Parity,
        .stopBits = dcb.StopBits,
        .binary = dcb.fBinary != 0,
        .parityCheck = dcb.fParity != 0,
        .outxCtsFlow = dcb.fOutxCtsFlow != 0,
        .outxDsrFlow = dcb.fOutxDsrFlow != 0,
        .dtrControl = std::uint8_t(dcb.fDtrControl),
        .dsrSensitivity = dcb.fDsrSensitivity != 0,
        .txContinueOnXoff = dcb.fTXContinueOnXoff != 0,
        .outX = dcb.fOutX != 0,
        .inX = dcb.fInX != 0,
        .rtsControl = std::uint8_t(dcb.fRtsControl),
    };
}

// Only the fields a cycle sets; the others stay as the port had them.
void apply(const LineSettings &line, DCB &dcb)
{
    dcb.BaudRate = line.baudRate;
    dcb.ByteSize = line.byteSize;
    dcb.Parity = line.parity;
    dcb.StopBits = line.stopBits;
    dcb.fBinary = line.binary;
    dcb.fParity = line.parityCheck;
    dcb.fOutxCtsFlow = line.outxCtsFlow;
    dcb.fOutxDsrFlow = line.outxDsrFlow;
    dcb.fDtrControl = line.dtrControl;
    dcb.fDsrSensitivity = line.dsrSensitivity;
    dcb.fTXContinueOnXoff = line.txContinueOnXoff;
    dcb.fOutX = line.outX;
    dcb.fInX = line.inX;
    dcb.fRtsControl = line.rtsControl;
}

COMMTIMEOUTS recordOf(const CommTimeoutValues &values)
{
    return {values.readIntervalTimeout, values.readTotalTimeoutMultiplier, values.readTotalTimeoutConstant,
            values.writeTotalTimeoutMultiplier, values.writeTotalTimeoutConstant};
}

CommTimeoutValues valuesOf(const COMMTIMEOUTS &record)
{
    return {record.ReadIntervalTimeout, record.ReadTotalTimeoutMultiplier, record.ReadTotalTimeoutConstant,
            record.WriteTotalTimeoutMultiplier, record.WriteTotalTimeoutConstant};
}
} // namespace

std::string SystemErrorText(int error)
{
    wchar_t *buffer = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                              | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, DWORD(error), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    const std::string text = length > 0 && buffer ? Utf8FromWide(std::wstring_view(buffer, length)) : std::string();
    if (buffer)
        ::LocalFree(buffer);
    return SystemTextOf(text, DWORD(error));
}

SerialPort::~SerialPort()
{
    close();
}

PortFailure SerialPort::failure(std::string_view stage, std::string reason) const
{
    return PortFailure{std::string(stage), m_device, std::move(reason)};
}

// The held device needs nothing here: the open itself is exclusive, which
// keeps every other program out for the cycle, and the path opened is the
// one the frame's mutex was named after (ComPortPath), so it is that port.
PortResult SerialPort::open(const std::string &device, HeldDevice)
{
    close();
    m_device = device;

    const std::optional<std::string> path = ComPortPath(device);
    const std::optional<std::wstring> widePath = path ? WideName(*path) : std::nullopt;
    if (!widePath)
        return failure(OpenFailedText, std::string(NotAPortNameText));
    const HANDLE port = ::CreateFileW(widePath->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                      nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return failure(OpenFailedText,
                       MeansHeldByAnother(error) ? std::string(HeldByAnotherText) : SystemErrorText(int(error)));
    }
    m_handle = reinterpret_cast<std::intptr_t>(port);

    // The queue sizes are a recommendation a driver may refuse, and a device
    // that is no serial port fails all three calls: the set-up tells which
    // it is. A line error left by the last user would make the first write
    // fail where the port aborts on errors; ClearCommError ends that.
    ::SetupComm(port, 4096, 4096);
    ::PurgeComm(port, OpenPurgeFlags);
    DWORD errors = 0;
    ::ClearCommError(port, &errors, nullptr);
    return {};
}

PortResult SerialPort::setup(const PortTimeouts &timeouts)
{
    m_writeTimeoutMs = timeouts.writeTimeoutMs(1);
    const HANDLE port = handleOf(m_handle);
    const auto failed = [this](DWORD error) {
        return failure(SetupFailedText,
                       MeansNotASerialPort(error) ? std::string(NotASerialPortText) : SystemErrorText(int(error)));
    };

    const CommTimeoutValues wantedTimeouts = CommTimeoutsFor(timeouts);
    COMMTIMEOUTS record = recordOf(wantedTimeouts);
    if (!::SetCommTimeouts(port, &record))
        return failed(::GetLastError());
    COMMTIMEOUTS takenTimeouts{};
    if (!::GetCommTimeouts(port, &takenTimeouts))
        return failed(::GetLastError());
    // Without its write time-out a write could wait without bound.
    if (valuesOf(takenTimeouts) != wantedTimeouts)
        return failure(SetupFailedText, "time-outs not taken");

    DCB settings{};
    settings.DCBlength = sizeof settings;
    if (!::GetCommState(port, &settings))
        return failed(::GetLastError());
    apply(WantedLine, settings);
    if (!::SetCommState(port, &settings))
        return failed(::GetLastError());
    DCB taken{};
    taken.DCBlength = sizeof taken;
    if (!::GetCommState(port, &taken))
        return failed(::GetLastError());
    DWORD modemStatus = 0;
    const bool modemLines = ::GetCommModemStatus(port, &modemStatus) != 0;
    if (const std::string notTaken = LineSettingsNotTaken(WantedLine, settingsOf(taken), modemLines); !notTaken.empty())
        return failure(SetupFailedText, "settings not taken (2400 8N1 raw: " + notTaken + ")");
    return {};
}

PortResult SerialPort::writeByte(std::uint8_t byte)
{
    if (!isOpen())
        return failure(WriteFailedText, SystemErrorText(ERROR_INVALID_HANDLE));
    // Not overlapped: WriteFile returns once the driver has taken the byte or
    // the write time-out set up above has passed, with nothing written.
    DWORD written = 0;
    if (!::WriteFile(handleOf(m_handle), &byte, 1, &written, nullptr))
        return failure(WriteFailedText, SystemErrorText(int(::GetLastError())));
    if (written != 1)
        return failure(WriteFailedText, "not taken within " + std::to_string(m_writeTimeoutMs) + " ms");
    return {};
}

PortResult SerialPort::drain()
{
    // FlushFileBuffers would wait without bound on a port whose output is
    // held, so the driver's output queue is watched instead, for the byte's
    // time on the wire plus the longest period an adapter takes to report.
    const HANDLE port = handleOf(m_handle);
    const CycleDuration limit = DrainLimit(PortBaudRate, std::nullopt);
    const Clock::time_point started = Clock::now();
    for (;;) {
        DWORD errors = 0;
        COMSTAT status{};
        DrainLook look;
        if (::ClearCommError(port, &errors, &status))
            look.queued = int(status.cbOutQue);
        const auto waited = std::chrono::duration_cast<CycleDuration>(Clock::now() - started);
        switch (JudgeDrain(HandOver::Reported, look, waited, limit, ByteTimeOnWire(PortBaudRate))) {
        case DrainVerdict::Sent:
            return {};
        case DrainVerdict::NotSent: {
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
            return failure(WriteFailedText, "not sent within " + std::to_string(ms) + " ms");
        }
        case DrainVerdict::Wait:
            break;
        }
        // A byte at 2400 baud takes about 4 ms. Sleep(1) may take up to a
        // timer tick (about 16 ms); the queue is looked at once more after it.
        ::Sleep(1);
    }
}

PortResult SerialPort::close()
{
    if (!isOpen())
        return {};
    const HANDLE port = handleOf(m_handle);

    // Drain before any purge: a purge right after the write would discard
    // the byte the port has only just taken.
    const PortResult notSent = drain();
    // Nothing waits on port events here; an empty mask ends any such wait
    // before the handle goes. DTR off fails on ports without modem lines,
    // which is no failure of the cycle.
    ::SetCommMask(port, 0);
    ::EscapeCommFunction(port, CLRDTR);
    // Only what the line could not send in time is thrown away.
    ::PurgeComm(port, ClosePurgeFlags(!notSent));
    ::CloseHandle(port);
    m_handle = InvalidHandle;
    return notSent;
}
