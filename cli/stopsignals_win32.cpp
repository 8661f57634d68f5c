#include "cli/stopsignals.h"

#include "core/download.h"

#include <csignal>
#include <windows.h>

namespace {
// The one download of the process that a console event asks to stop, and
// the event set once it has ended.
StopRequest *activeStop = nullptr;
HANDLE downloadEnded = nullptr;
// How long a closed console's handler waits for the download to end: the
// system ends the process 5 s after the event whatever the handler does.
constexpr DWORD CloseWaitMs = 4000;

// Runs on a thread of its own, which the system starts for the event.
BOOL WINAPI askToStop(DWORD event)
{
    StopRequest *stop = activeStop;
    if (!stop)
        return FALSE;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        stop->request(SIGINT);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The process ends when this returns: first the download closes the
        // port and lets its mutex go, between two bytes.
        stop->request(HangUpNumber);
        ::WaitForSingleObject(downloadEnded, CloseWaitMs);
        return TRUE;
    default:
        return FALSE;
    }
}
} // namespace

StopOnSignals::StopOnSignals(StopRequest &stop)
{
    downloadEnded = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    activeStop = &stop;
    ::SetConsoleCtrlHandler(askToStop, TRUE);
}

StopOnSignals::~StopOnSignals()
{
    if (downloadEnded)
        ::SetEvent(downloadEnded);
    ::SetConsoleCtrlHandler(askToStop, FALSE);
    activeStop = nullptr;
}
