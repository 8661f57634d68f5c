#pragma once

// The lock file that keeps a port to one download
//
// A download holds the port from before its first cycle to after its last
// (serial/framelock.h). One half of that is the lock file serial programs
// agree on (minicom, lockdev, UUCP): LCK..NAME in the lock folder
// (/run/lock), holding the owner's PID as "%10d\n".
//   - NAME is the device's path below /dev after symbolic links are followed,
//     with "/" turned into "_" (LCK..ttyUSB0, LCK..pts_0), as minicom and
//     lockdev write it; a /dev/serial/by-id/ link shares its device's lock.
//   - A lock file whose process is alive is honoured, and its holder named.
//   - One whose process is gone is stale and removed; so is one with our own
//     PID (a download is never nested, so it was left by an earlier process
//     that had our number) and one without a PID that has stood for a while.
//   - The file is written under a temporary name and then link()ed to its
//     name, so nobody ever reads a half-written lock.
// Nothing of it blocks the port after our process is gone: a lock file of a
// dead process is stale.

#include <string>

// The lock file's name for a device, given its path after links are followed.
std::string LockFileName(const std::string &resolvedDevice);

class PortLock {
public:
    PortLock() = default;
    ~PortLock();
    PortLock(const PortLock &) = delete;
    PortLock &operator=(const PortLock &) = delete;

    enum class Outcome {
        Taken,    // the lock file is ours
        Held,     // another program holds the port; `reason` says which
        Unusable, // the folder cannot be used; the device's flock() must do
    };
    struct Result {
        Outcome outcome = Outcome::Taken;
        std::string reason;
    };

    // Locks the device at `resolvedDevice` with a lock file in `folder`. A
    // lock held before is released first.
    Result acquire(const std::string &resolvedDevice, const std::string &folder);

    // Removes our lock file, only if it is still ours.
    void release();

    bool isHeld() const { return m_fileFd >= 0; }

private:
    enum class Found { Nothing, Stale, Held };

    Found inspect(const std::string &path, int &fd, std::string &problem) const;
    int create(const std::string &folder, const std::string &path);

    std::string m_path;
    int m_fileFd = -1;
};
