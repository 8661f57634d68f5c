#include "cli/stopsignals.h"

#include "core/download.h"

#include <iterator>
#include <signal.h>

namespace {
constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
// The one download of the process that a signal asks to stop.
StopRequest *activeStop = nullptr;
struct sigaction previous[std::size(Signals)];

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
    for (size_t i = 0; i < std::size(Signals); ++i)
        ::sigaction(Signals[i], &action, &previous[i]);
}

StopOnSignals::~StopOnSignals()
{
    for (size_t i = 0; i < std::size(Signals); ++i)
        ::sigaction(Signals[i], &previous[i], nullptr);
    activeStop = nullptr;
}
