#pragma once

// What ends a download from the command line early: on POSIX SIGINT,
// SIGTERM, SIGHUP and every other signal another program may send that
// would end the process (SIGQUIT, SIGUSR1, SIGALRM, the real-time ones,
// ...; not SIGPIPE, which is ignored); on Windows Ctrl+C, Ctrl+Break and a closed console (or
// log-off, shutdown). While a StopOnSignals lives, each of them asks `stop`
// to end the download between two bytes, instead of ending the program at
// once with its lock file left behind and nothing said.

#include <vector>

class StopRequest;

// POSIX: the signals meant above, which the window's program also handles
// so as to keep a changed tune before it ends.
std::vector<int> EndingSignals();

// The number a stop is told by (exit status 128 + it): the signal's own on
// POSIX; on Windows SIGINT for Ctrl+C and Ctrl+Break, and 1 (a hang-up) for a
// closed console, a log-off or a shutdown.
inline constexpr int HangUpNumber = 1;

class StopOnSignals {
public:
    explicit StopOnSignals(StopRequest &stop);
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals &) = delete;
    StopOnSignals &operator=(const StopOnSignals &) = delete;
};
