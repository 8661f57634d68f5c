#include "serial/port.h"

#include "serial/cyclerules.h"
#include "serial/linesettings_posix.h"
#include "serial/portdriver_posix.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

// A port without modem lines (a pseudo-terminal, some adapters) says so with
// one of these; that is no failure of the set-up.
bool noModemLines(int error)
{
    return error == ENOTTY || error == EINVAL || error == EOPNOTSUPP;
}

bool sameDevice(const struct stat &a, const HeldDevice &held)
{
    return a.st_dev == held.fileSystem && a.st_ino == held.inode && a.st_rdev == held.deviceNumber;
}

// The device the frame's lock holds, opened anew through its descriptor:
// whatever its name leads to by now, this is the device that was locked.
// Without /proc (a minimal system) the name is opened and must lead to the
// same device, else it is closed again at once, before anything is set.
int reopenHeld(const HeldDevice &held, const std::string &device, int &error)
{
    constexpr int Flags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    // Looked up in the folder the lock holds, the open skips the walk
    // through /proc and self that made it cost a third more than a
    // plain open.
    int fd = held.descriptors >= 0 ? ::openat(int(held.descriptors), std::to_string(held.handle).c_str(), Flags)
                                   : ::open(("/proc/self/fd/" + std::to_string(held.handle)).c_str(), Flags);
    if (fd >= 0 || errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) {
        error = errno;
        return fd;
    }
    fd = ::open(device.c_str(), Flags);
    struct stat opened;
    if (fd >= 0 && (::fstat(fd, &opened) != 0 || !sameDevice(opened, held))) {
        ::close(fd);
        fd = -1;
        errno = EXDEV;
    }
    error = errno;
    return fd;
}

timespec toTimespec(Clock::duration d)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return timespec{time_t(ns / 1000000000), long(ns % 1000000000)};
}

int fdOf(std::intptr_t handle) { return int(handle); }
} // namespace

std::string SystemErrorText(int error)
{
    return std::strerror(error);
}

SerialPort::~SerialPort()
{
    close();
}

PortFailure SerialPort::failure(std::string_view stage, std::string reason) const
{
    return PortFailure{std::string(stage), m_device, std::move(reason)};
}

PortResult SerialPort::open(const std::string &device, HeldDevice held)
{
    close();
    m_device = device;
    m_dtrOff = false;

    // Non-blocking: on a real port without CLOCAL the open would otherwise
    // wait for a carrier that a tone device never raises.
    int fd;
    if (held.isHeld()) {
        // The name is only looked at, never opened: a name re-pointed to
        // another device must not reach it, not even with an open.
        struct stat named;
        if (::stat(device.c_str(), &named) != 0)
            return failure(OpenFailedText, SystemErrorText(errno));
        if (!sameDevice(named, held))
            return failure(OpenFailedText, std::string(NameLeadsElsewhereText));
        int error = 0;
        fd = reopenHeld(held, device, error);
        if (fd < 0)
            return failure(OpenFailedText,
                           error == EXDEV ? std::string(NameLeadsElsewhereText) : SystemErrorText(error));
    } else {
        fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return failure(OpenFailedText, SystemErrorText(errno));
        // flock() is the lock other serial tools look at (picocom, pyserial's
        // exclusive mode). Within a frame, the frame's lock holds it.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            return failure(OpenFailedText,
                           error == EWOULDBLOCK ? std::string(HeldByAnotherText) : SystemErrorText(error));
        }
    }
    // Another program's TIOCEXCL keeps out everyone but root; root must
    // honour it as well, not slip past it. Not a terminal (ENOTTY) is left for
    // the set-up to refuse; a kernel without TIOCGEXCL cannot tell.
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
        ::close(fd);
        return failure(OpenFailedText, std::string(HeldByAnotherText));
    }
    m_handle = fd;
    // The frame's lock asked the driver once for the frame; a cycle alone asks it here.
    struct stat info;
    m_handOver = held.isHeld() ? held.handOver
                 : ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) ? HandOverOf(info.st_rdev)
                                                                    : HandOver::Reported;

    // Whatever the device sent before is of no interest. Output is never
    // purged here: on a pseudo-terminal that would throw away bytes of the
    // last cycle the other side has not read yet.
    ::tcflush(fd, TCIFLUSH);
    return {};
}

PortResult SerialPort::setup(const PortTimeouts &timeouts)
{
    m_writeTimeoutMs = timeouts.writeTimeoutMs(1);
    const int fd = fdOf(m_handle);

    termios settings;
    if (::tcgetattr(fd, &settings) != 0)
        return failure(SetupFailedText, errno == ENOTTY ? std::string(NotASerialPortText) : SystemErrorText(errno));
    // Within a frame every cycle after the first finds the line as the
    // first left it.
    if (!IsRawLine(settings)) {
        MakeRawLine(settings);
        if (::tcsetattr(fd, TCSANOW, &settings) != 0)
            return failure(SetupFailedText, SystemErrorText(errno));
        termios taken;
        if (::tcgetattr(fd, &taken) != 0)
            return failure(SetupFailedText, SystemErrorText(errno));
        if (!IsRawLine(taken))
            return failure(SetupFailedText, "settings not taken (2400 8N1 raw)");
    }

    // The open raised both lines (the kernel does so for a port with a
    // speed set), so there is always something to clear; asking first
    // (TIOCMGET) would cost a USB adapter one more control transfer.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIC, &lines) != 0 && !noModemLines(errno))
        return failure(SetupFailedText, SystemErrorText(errno));
    m_dtrOff = true;
    return {};
}

PortResult SerialPort::writeByte(std::uint8_t byte)
{
    if (!isOpen())
        return failure(WriteFailedText, SystemErrorText(EBADF));
    const int fd = fdOf(m_handle);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_writeTimeoutMs);
    for (;;) {
        const ssize_t written = ::write(fd, &byte, 1);
        if (written == 1)
            return {};
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return failure(WriteFailedText, SystemErrorText(errno));

        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return failure(WriteFailedText, "not taken within " + std::to_string(m_writeTimeoutMs) + " ms");
        pollfd pfd{fd, POLLOUT, 0};
        const timespec wait = toTimespec(left);
        ::ppoll(&pfd, 1, &wait, nullptr);
    }
}

PortResult SerialPort::drain()
{
    // tcdrain() is not used: it waits without bound on a port whose output
    // is held, and on a USB adapter it asks the adapter by a control
    // transfer at every look (see serial/cyclerules.h).
    const int fd = fdOf(m_handle);
    constexpr CycleDuration ByteTime = ByteTimeOnWire(PortBaudRate);
    const Clock::time_point started = Clock::now();
    std::optional<Clock::time_point> emptySince;
    std::optional<CycleDuration> limit;
    for (;;) {
        DrainLook look;
        int queued = 0;
        if (::ioctl(fd, TIOCOUTQ, &queued) == 0)
            look.queued = queued;
        const Clock::time_point now = Clock::now();
        if (look.queued == 0) {
            emptySince = emptySince.value_or(now);
            look.queueEmptyFor = std::chrono::duration_cast<CycleDuration>(now - *emptySince);
            unsigned int lsr = 0;
            if (m_handOver == HandOver::Reported && ::ioctl(fd, TIOCSERGETLSR, &lsr) == 0)
                look.transmitterEmpty = (lsr & TIOCSER_TEMT) != 0;
        }
        const auto waited = std::chrono::duration_cast<CycleDuration>(now - started);
        // The adapter's period is read only once a look leaves the byte in doubt.
        if (!limit && JudgeDrain(m_handOver, look, waited, CycleDuration::max(), ByteTime) == DrainVerdict::Sent)
            return {};
        if (!limit) {
            struct stat info;
            const bool device = ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode);
            limit = DrainLimit(PortBaudRate, device ? ReportingPeriodMs(info.st_rdev) : std::nullopt);
        }
        switch (JudgeDrain(m_handOver, look, waited, *limit, ByteTime)) {
        case DrainVerdict::Sent:
            return {};
        case DrainVerdict::NotSent: {
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*limit).count();
            return failure(WriteFailedText, "not sent within " + std::to_string(ms) + " ms");
        }
        case DrainVerdict::Wait:
            break;
        }
        // A byte at 2400 baud takes about 4 ms; look again in small steps,
        // or once the byte's time on the wire is over where only that is waited for.
        CycleDuration step = std::min(*limit - waited, CycleDuration(500));
        if (look.queued == 0 && m_handOver == HandOver::OnTheLine)
            step = ByteTime - look.queueEmptyFor;
        const timespec wait = toTimespec(step);
        ::nanosleep(&wait, nullptr);
    }
}

PortResult SerialPort::close()
{
    if (!isOpen())
        return {};
    const int fd = fdOf(m_handle);

    // Drain before any purge: a purge right after the write would discard
    // the byte the port has only just taken.
    PortResult notSent = drain();
    if (CloseClearsDtr(m_dtrOff)) {
        int dtr = TIOCM_DTR;
        ::ioctl(fd, TIOCMBIC, &dtr);
    }
    ::tcflush(fd, TCIFLUSH);
    // Only what the line could not send in time is thrown away, so the close
    // itself cannot hang on it.
    if (notSent)
        ::tcflush(fd, TCOFLUSH);
    // No retry on EINTR: the descriptor is gone either way on Linux.
    ::close(fd);
    m_handle = InvalidHandle;
    m_dtrOff = false;
    return notSent;
}
