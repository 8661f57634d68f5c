#include "app/sessionend.h"

#include "app/form1.h"
#include "cli/stopsignals.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {
int wakeUp[2] = {-1, -1};

extern "C" void noteSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t told = ::write(wakeUp[1], &number, 1);
    errno = saved;
}

void keepEveryChangedTune()
{
    // After the application object is gone, so are the windows.
    if (!QCoreApplication::instance())
        return;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TForm1 *>(widget))
            form->keepTuneBeforeTheEnd();
}

// Qt leaves with exit() when the display's connection breaks.
extern "C" void keepAtExit() { keepEveryChangedTune(); }
} // namespace

void KeepTunesWhenEnded(QObject *owner)
{
    if (wakeUp[0] >= 0 || ::pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char number = 0;
        if (::read(wakeUp[0], &number, 1) != 1)
            return;
        keepEveryChangedTune();
        // Ended as the signal would have ended it: its status tells who ended it.
        std::signal(number, SIG_DFL);
        std::raise(number);
    });
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : EndingSignals())
        ::sigaction(signal, &action, nullptr);
    std::atexit(keepAtExit);
}
