#include "serial/comport.h"

int hComPort = 0;

namespace {
SerialPort &port()
{
    static SerialPort held;
    return held;
}

void report(const PortStatusSink &status, const char *text)
{
    if (status)
        status(QString::fromLatin1(text));
}
} // namespace

QByteArray ComPortDevice()
{
    const QByteArray named = qgetenv(ComPortVariable);
    return named.isEmpty() ? QByteArray(DefaultComPort) : named;
}

PortResult OpenComPort(const PortStatusSink &status, const QByteArray &device)
{
    const PortResult opened = port().open(device);
    hComPort = opened ? -1 : port().descriptor();
    if (opened) {
        report(status, OpenFailedText);
        return opened;
    }
    report(status, PortOpenedText);

    const PortResult setUp = port().setup(PortTimeouts{});
    report(status, setUp ? SetupFailedText : SetupCompleteText);
    return setUp;
}

PortResult WriteComPort(quint8 byte)
{
    return port().writeByte(byte);
}

PortResult CloseComPort(const PortStatusSink &status)
{
    const PortResult closed = port().close();
    report(status, ConnectionClosedText);
    return closed;
}

PortResult PortCycle(quint8 byte, const PortStatusSink &status, const QByteArray &device)
{
    PortResult failed = OpenComPort(status, device);
    if (!failed)
        failed = WriteComPort(byte);
    const PortResult closed = CloseComPort(status);
    return failed ? failed : closed;
}
