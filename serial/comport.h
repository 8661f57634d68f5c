#pragma once

#include "serial/portlock.h"
#include "serial/serialport.h"

// The folder of the UUCP lock files that keep a port to one download at a
// time: /run/lock, unless TUNVALE_LOCK_DIR is set and not empty.
inline const char *const LockDirVariable = "TUNVALE_LOCK_DIR";
inline const char *const DefaultLockDir = "/run/lock";
QByteArray ComPortLockDir();

// The descriptor of the last open attempt: 0 before the first one, -1 after a
// failed one. A close leaves the closed value in place.
extern int hComPort;

// One port cycle is OpenComPort, WriteComPort, CloseComPort, with the status
// text of each stage given to `status`. A result holds what went wrong.
// `device` is the port the caller chose (app/portchoice.h).
PortResult OpenComPort(const PortStatusSink &status, const QByteArray &device);
PortResult WriteComPort(quint8 byte);
PortResult CloseComPort(const PortStatusSink &status);

// A whole cycle for one byte. Nothing is written after a failed open or a
// refused set-up; the close runs in every case. The first failure is returned.
PortResult PortCycle(quint8 byte, const PortStatusSink &status, const QByteArray &device);

// Keeps a port to one download from before its first port cycle to after its
// last, so no other sender's bytes get in between (serial/portlock.h). One at
// a time; released when it goes out of scope.
class ComPortLock {
public:
    ComPortLock() = default;
    ~ComPortLock() { release(); }
    ComPortLock(const ComPortLock &) = delete;
    ComPortLock &operator=(const ComPortLock &) = delete;

    // Locks `device`, the port the cycles will name. A failure is shown like
    // a cycle whose open failed: "Failed to Open Port.", then "Connection
    // closed".
    PortResult acquire(const QByteArray &device, const PortStatusSink &status);
    void release();

private:
    PortLock m_lock;
};
