#pragma once

// How a download keeps the port to itself
//
// A port cycle holds the device for one byte only, so between two cycles
// another sender could get in and break the frame. A download therefore holds
// a lock on the device from before its first cycle to after its last, in the
// convention serial programs share (minicom, lockdev, UUCP): the lock file
// LCK..NAME in the lock folder (/run/lock), holding the owner's PID as "%10d\n".
//   - NAME is the device's path below /dev after symbolic links are followed,
//     "/" written as "_" (LockFileName), so a /dev/serial/by-id/ link and the
//     device it points to share one lock, and minicom and we find each
//     other's locks.
//   - A lock file whose process is alive is honoured: "held by another program".
//   - One whose process is gone is stale and removed; so is one with our own
//     PID (a download is never nested, so it was left by an earlier process
//     that had our number) and one without a PID that has stood for a while.
//   - The file is written under a temporary name and then link()ed to its
//     name, so nobody ever reads a half-written lock.
//   - When the folder is missing or cannot be written (or a stale lock cannot
//     be removed), a flock() on the device, held through a descriptor of its
//     own for the whole download, stands in. Every port cycle must then leave
//     out its own flock(), which would collide with it.
// Nothing of it blocks the port after our process is gone: a flock() goes with
// the process, and a lock file of a dead process is stale.

#include "serial/serialport.h"

#include <QByteArray>
#include <sys/types.h>

// The lock file's name for a device, from its path with every link followed
// (realpath): "LCK.." and the path below /dev with each "/" as "_", as minicom
// and lockdev write it: /dev/ttyUSB0 gives LCK..ttyUSB0, /dev/pts/0 LCK..pts_0.
// A device outside /dev (a test's file, say) has no name in that convention;
// its file name alone is taken.
QByteArray LockFileName(const QByteArray &realPath);

class PortLock {
public:
    PortLock() = default;
    ~PortLock();
    PortLock(const PortLock &) = delete;
    PortLock &operator=(const PortLock &) = delete;

    // Locks `device` with a lock file in `folder`. A lock held before is
    // released first. A failure carries the open stage's text: to the user it
    // is the port that could not be opened.
    PortResult acquire(const QByteArray &device, const QByteArray &folder);

    // Removes our lock file (only if it is still ours) or drops the flock().
    void release();

    bool isHeld() const { return m_fileFd >= 0 || m_deviceFd >= 0; }
    // The lock folder could not be used, and the device's flock() is ours.
    bool holdsDeviceFlock() const { return m_deviceFd >= 0; }

private:
    enum class Found { Nothing, Stale, Held };

    PortFailure failure(const QString &reason) const;
    Found inspect(const QByteArray &path, int &fd, QString &problem) const;
    int create(const QByteArray &folder, const QByteArray &path);
    PortResult lockDevice();

    QByteArray m_device;
    QByteArray m_path;
    int m_fileFd = -1;
    int m_deviceFd = -1;
};
