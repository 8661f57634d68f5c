#include "serial/port.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

constexpr speed_t LineSpeed = B2400;
static_assert(PortBaudRate == 2400);

// Input flags that make the line raw, with parity checking and software flow
// control off.
constexpr tcflag_t RawInputOff = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK;
constexpr tcflag_t RawLocalOff = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
// The character format and hardware flow control, all of which we set.
constexpr tcflag_t ControlMask = CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD;
constexpr tcflag_t ControlWanted = CS8 | CLOCAL | CREAD;

void makeRaw(termios &t)
{
    t.c_iflag &= ~RawInputOff;
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~RawLocalOff;
    t.c_cflag = (t.c_cflag & ~ControlMask) | ControlWanted;
    cfsetospeed(&t, LineSpeed);
    cfsetispeed(&t, LineSpeed);
}

// tcsetattr() succeeds when any part of the request was taken, and a
// pseudo-terminal quietly forces some fields; only a read-back tells.
bool isRaw(const termios &t)
{
    const speed_t in = cfgetispeed(&t);
    return (t.c_iflag & RawInputOff) == 0 && (t.c_oflag & OPOST) == 0 && (t.c_lflag & RawLocalOff) == 0
           && (t.c_cflag & ControlMask) == ControlWanted && cfgetospeed(&t) == LineSpeed
           && (in == LineSpeed || in == B0);
}

// A port without modem lines (a pseudo-terminal, some adapters) says so with
// one of these; that is no failure of the set-up.
bool noModemLines(int error)
{
    return error == ENOTTY || error == EINVAL || error == EOPNOTSUPP;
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

PortResult SerialPort::open(const std::string &device, Flock flock)
{
    close();
    m_device = device;

    // Non-blocking: on a real port without CLOCAL the open would otherwise
    // wait for a carrier that a tone device never raises.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failure(OpenFailedText, SystemErrorText(errno));

    // flock() is the lock other serial tools look at (picocom, pyserial's
    // exclusive mode).
    if (flock == Flock::PerCycle && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return failure(OpenFailedText, error == EWOULDBLOCK ? std::string(HeldByAnotherText) : SystemErrorText(error));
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
    makeRaw(settings);
    if (::tcsetattr(fd, TCSANOW, &settings) != 0)
        return failure(SetupFailedText, SystemErrorText(errno));
    termios taken;
    if (::tcgetattr(fd, &taken) != 0)
        return failure(SetupFailedText, SystemErrorText(errno));
    if (!isRaw(taken))
        return failure(SetupFailedText, "settings not taken (2400 8N1 raw)");

    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIC, &lines) != 0 && !noModemLines(errno))
        return failure(SetupFailedText, SystemErrorText(errno));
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

bool SerialPort::drain(int timeoutMs)
{
    // tcdrain() would wait without bound on a port whose output is held
    // (flow control, a stopped line), so the queue is watched instead.
    const int fd = fdOf(m_handle);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int queued = 0;
        if (::ioctl(fd, TIOCOUTQ, &queued) != 0)
            return true; // nothing that queues output
        if (queued == 0) {
            // The driver's buffer is empty; a UART may still be shifting the
            // last byte out. Ports that cannot tell count as empty.
            unsigned int lsr = 0;
            if (::ioctl(fd, TIOCSERGETLSR, &lsr) != 0 || (lsr & TIOCSER_TEMT))
                return true;
        }
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return false;
        // A byte at 2400 baud takes about 4 ms; look again in small steps.
        const timespec step = toTimespec(std::min<Clock::duration>(left, std::chrono::microseconds(500)));
        ::nanosleep(&step, nullptr);
    }
}

PortResult SerialPort::close()
{
    if (!isOpen())
        return {};
    const int fd = fdOf(m_handle);

    // Drain before any purge: a purge right after the write would discard
    // the byte the port has only just taken.
    const bool drained = drain(m_writeTimeoutMs);
    int dtr = TIOCM_DTR;
    ::ioctl(fd, TIOCMBIC, &dtr);
    ::tcflush(fd, TCIFLUSH);
    // Only what the line could not send in time is thrown away, so the close
    // itself cannot hang on it.
    if (!drained)
        ::tcflush(fd, TCOFLUSH);
    // No retry on EINTR: the descriptor is gone either way on Linux.
    ::close(fd);
    m_handle = InvalidHandle;

    if (!drained)
        return failure(WriteFailedText, "not sent within " + std::to_string(m_writeTimeoutMs) + " ms");
    return {};
}
