#include "cli/stopsignals.h"

#include "core/download.h"

#include <signal.h>
#include <utility>
#include <vector>

// Every signal that would otherwise end the process and that another
// program sends: a stop leaves no lock file and says where the frame
// stopped. Not SIGPIPE, which the program ignores, nor the signals of a
// fault of its own (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP,
// SIGSYS): after one of those nothing it would do next can be trusted.
std::vector<int> EndingSignals()
{
    std::vector<int> signals{SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM,
                             SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGSTKFLT, SIGPWR};
    for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime)
        signals.push_back(realTime);
    return signals;
}

namespace {

// The one download of the process that a signal asks to stop.
StopRequest *activeStop = nullptr;
std::vector<std::pair<int, struct sigaction>> previous;

extern "C" void askToStop(int signal)
{
    if (StopRequest *stop = activeStop)
        stop->request(signal);
}
} // namespace

StopOnSignals::StopOnSignals(StopRequest &stop)
{
    activeStop = &stop;
    struct sigaction action {};
    action.sa_handler = askToStop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait of the cycle ends early, and the download then
    // stops before the next byte.
    action.sa_flags = 0;
    for (const int signal : EndingSignals()) {
        struct sigaction before {};
        if (::sigaction(signal, &action, &before) == 0)
            previous.emplace_back(signal, before);
    }
}

StopOnSignals::~StopOnSignals()
{
    for (const auto &[signal, before] : previous)
        ::sigaction(signal, &before, nullptr);
    previous.clear();
    activeStop = nullptr;
}
