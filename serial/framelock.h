#pragma once

// How a download keeps the port to itself
//
// A port cycle holds the device for one byte only, so between two cycles
// another program could get in and break the frame. A download therefore
// takes a FrameLock before byte 1 and keeps it until after byte 78:
//   - on Linux: a device that is a system console is refused before
//     anything touches it; then the lock file of serial programs
//     (serial/portlock_posix.h) is taken, and one descriptor of the device stays
//     open holding its flock(), so a program that locks with flock() alone
//     (picocom) is kept out too. A running session's terminal is refused
//     once that descriptor is open, before its flock() and before anything
//     is set or written: the kernel tells it of the open terminal
//     (serial/terminals_posix.h), with no scan of every process. The cycles then leave
//     the flock() to the frame, and open that very device through the
//     descriptor, whatever the name leads to by then. Holding it open also
//     keeps the driver from shutting the port down between bytes.
//   - on Windows: a named mutex per port, held from byte 1 to byte 78, keeps
//     out other Tunvale downloads; each cycle's exclusive open does the rest.
//     Every spelling of a port gives one path and so one mutex
//     (serial/win32rules.h).

#include "serial/port.h"

#include <cstdint>
#include <string>

#ifndef _WIN32
#include "serial/portlock_posix.h"
#include "serial/terminals_posix.h"

// The folder of the lock files: /run/lock, unless TUNVALE_LOCK_DIR is set
// and not empty.
inline constexpr const char *LockDirVariable = "TUNVALE_LOCK_DIR";
inline constexpr const char *DefaultLockDir = "/run/lock";
std::string ComPortLockDir();
#endif

class FrameLock {
public:
    FrameLock() = default;
    ~FrameLock() { release(); }
    FrameLock(const FrameLock &) = delete;
    FrameLock &operator=(const FrameLock &) = delete;

    // Locks `device`, the port the cycles will name. A lock held before is
    // released first. A failure carries the open stage's text: to the user
    // it is the port that could not be opened.
    PortResult acquire(const std::string &device);
#ifndef _WIN32
    // The same, with the terminals to refuse given by the caller, on top of
    // the sessions the kernel tells of.
    PortResult acquire(const std::string &device, const TerminalFacts &facts);
#endif
    void release();

    bool isHeld() const { return m_held.isHeld(); }
    // The device every cycle under this lock opens.
    HeldDevice held() const { return m_held; }

private:
    // The device's descriptor holding its flock(), or the port's mutex.
    HeldDevice m_held;
#ifndef _WIN32
    PortLock m_file;
#endif
};
