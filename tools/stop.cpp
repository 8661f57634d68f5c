#include "tools/stop.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopSignal = 0;
timer_t ticker{};
bool haveTicker = false;

extern "C" void onStop(int signal)
{
    const int saved = errno;
    stopSignal = signal;
    const itimerspec every100ms{{0, 100'000'000}, {0, 100'000'000}};
    ::timer_settime(ticker, 0, &every100ms, nullptr); // async-signal-safe
    errno = saved;
}

// Its only work is to make the waiting call return with EINTR.
extern "C" void onTick(int) {}

void setHandler(int signal, void (*handler)(int))
{
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: an interrupted wait must come back to its loop
    ::sigaction(signal, &action, nullptr);
}

// After a stop, output goes on for this long at most.
constexpr std::chrono::milliseconds StopGrace{500};

bool pastGrace()
{
    static std::optional<std::chrono::steady_clock::time_point> until;
    const auto now = std::chrono::steady_clock::now();
    if (!until)
        until = now + StopGrace;
    return now >= *until;
}

bool writableNow(int fd)
{
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT);
}

} // namespace

bool InstallStopHandlers()
{
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    if (::timer_create(CLOCK_MONOTONIC, &event, &ticker) != 0)
        return false;
    haveTicker = true;
    setHandler(SIGALRM, onTick);
    setHandler(SIGINT, onStop);
    setHandler(SIGTERM, onStop);
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

void QuietStopTicker()
{
    if (!haveTicker)
        return;
    // Ignored first, so a tick already on its way cannot end the program.
    std::signal(SIGALRM, SIG_IGN);
    const itimerspec never{};
    ::timer_settime(ticker, 0, &never, nullptr);
}

int StopRequested()
{
    return stopSignal;
}

void NapUnlessStopped(int ms)
{
    if (!stopSignal)
        ::poll(nullptr, 0, ms);
}

WriteResult WriteAll(int fd, QByteArrayView bytes, qsizetype *written)
{
    qsizetype done = 0;
    WriteResult result = WriteResult::Done;
    while (done < bytes.size()) {
        if (stopSignal && (pastGrace() || !writableNow(fd))) {
            result = WriteResult::Stopped;
            break;
        }
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // A descriptor someone else made non-blocking: wait the way the line is waited for.
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, -1);
        } else {
            if (n == 0)
                errno = EIO;
            result = WriteResult::Failed;
            break;
        }
    }
    if (written)
        *written = done;
    return result;
}
