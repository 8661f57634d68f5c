/*
 * Passes the commands' message boxes and status texts to handlers installed at run time, with a
 * responder going before the window's own box.
 */
#include "tune/ui.h"

namespace {
MessageBoxHandler &shower()
{
    // Made on first use, so a handler can be installed even while other globals are still being
    // set up.
    static MessageBoxHandler handler;
    return handler;
}
MessageBoxHandler &responder()
{
    static MessageBoxHandler handler;
    return handler;
}
StatusHandler &statusLine()
{
    static StatusHandler handler;
    return handler;
}
} // namespace

int AppMessageBox(const QString &text, const QString &caption, quint32 flags)
{
    // Calling an empty std::function throws, so each handler is tested first; with neither set the
    // answer is 0.
    if (responder())
        return responder()(text, caption, flags);
    if (shower())
        return shower()(text, caption, flags);
    return 0;
}

void SetStatusText(const QString &text)
{
    if (statusLine())
        statusLine()(text);
}

void InstallMessageBox(MessageBoxHandler handler) { shower() = std::move(handler); }
void InstallStatusLine(StatusHandler handler) { statusLine() = std::move(handler); }
void SetMessageBoxResponder(MessageBoxHandler handler) { responder() = std::move(handler); }
