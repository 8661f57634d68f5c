#include "serial/comport.h"

int hComPort = 0;

namespace {
SerialPort &port()
{
    static SerialPort held;
    return held;
}

// The device whose own flock() a download holds (no lock folder to use),
// empty when none: the cycles' flock() on it would collide with ours.
QByteArray &deviceFlockHeld()
{
    static QByteArray device;
    return device;
}

void report(const PortStatusSink &status, const char *text)
{
    if (status)
        status(QString::fromLatin1(text));
}

QByteArray fromEnvironment(const char *variable, const char *fallback)
{
    const QByteArray named = qgetenv(variable);
    return named.isEmpty() ? QByteArray(fallback) : named;
}
} // namespace

QByteArray ComPortLockDir()
{
    return fromEnvironment(LockDirVariable, DefaultLockDir);
}

PortResult OpenComPort(const PortStatusSink &status, const QByteArray &device)
{
    const QByteArray &locked = deviceFlockHeld();
    const bool ours = !locked.isEmpty() && device == locked;
    const PortResult opened = port().open(device, ours ? SerialPort::Flock::HeldByCaller : SerialPort::Flock::PerCycle);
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

PortResult ComPortLock::acquire(const QByteArray &device, const PortStatusSink &status)
{
    release();
    const PortResult failed = m_lock.acquire(device, ComPortLockDir());
    // To the user this is the first cycle's open failing, and a failed cycle
    // always ends with its close.
    if (failed) {
        report(status, OpenFailedText);
        report(status, ConnectionClosedText);
    }
    if (m_lock.holdsDeviceFlock())
        deviceFlockHeld() = device;
    return failed;
}

void ComPortLock::release()
{
    if (m_lock.holdsDeviceFlock())
        deviceFlockHeld().clear();
    m_lock.release();
}
