/*
 * Takes a serial port through open, set-up, write and close, and passes status texts to the
 * caller's sink. A PortResult that tests true holds a failure, so the conditions here read as "if
 * it failed".
 */
#include "serial/comport.h"

std::intptr_t hComPort = 0;

namespace {
void report(const StatusSink &status, std::string_view text)
{
    // An empty sink is allowed; the text is then dropped.
    if (status)
        status(text);
}
} // namespace

PortResult OpenComPort(SerialPort &port, const std::string &device, HeldDevice held, const StatusSink &status)
{
    const PortResult opened = port.open(device, held);
    hComPort = opened ? -1 : port.handle();
    if (opened) {
        report(status, OpenFailedText);
        return opened;
    }
    report(status, PortOpenedText);

    const PortResult setUp = port.setup(PortTimeouts{});
    report(status, setUp ? SetupFailedText : SetupCompleteText);
    return setUp;
}

PortResult WriteComPort(SerialPort &port, std::uint8_t byte)
{
    return port.writeByte(byte);
}

PortResult CloseComPort(SerialPort &port, const StatusSink &status)
{
    const PortResult closed = port.close();
    report(status, ConnectionClosedText);
    return closed;
}

PortResult PortCycle(std::uint8_t byte, const std::string &device, HeldDevice held, const StatusSink &status)
{
    SerialPort port;
    PortResult failed = OpenComPort(port, device, held, status);
    if (!failed)
        failed = WriteComPort(port, byte);
    const PortResult closed = CloseComPort(port, status);
    // When both a write and the close fail, the write's failure is returned, as it came first.
    return failed ? failed : closed;
}
