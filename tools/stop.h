#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// SIGINT and SIGTERM end tunvale-device wherever it waits: on the line, on a
// pipe with no reader yet, or on a reader that stopped reading.
//
// No signal is ever blocked. The handler notes the stop and starts a ticker
// that interrupts, every 100 ms, whatever call is still waiting. Every wait in
// the program is a call a signal interrupts (poll, or a write that blocks),
// inside a loop that looks at StopRequested() before it waits again; so a stop
// that comes just before a wait still ends it within a tick.

// Installs the handlers and ignores SIGPIPE (a reader that went away is a
// write error, not a silent end). False, with errno set, when the ticker
// cannot be made.
bool InstallStopHandlers();
// No more ticks, for a quiet way out once nothing waits any more.
void QuietStopTicker();

// The stop signal that came, 0 while none did.
int StopRequested();

// Waits up to ms milliseconds, less when a stop comes.
void NapUnlessStopped(int ms);

enum class WriteResult { Done, Stopped, Failed };

// Writes all of bytes to fd, as slowly as its reader takes them. After a stop
// it goes on only while fd takes bytes at once, half a second at most, then
// gives up: Stopped. Failed leaves errno set. written: what went out.
WriteResult WriteAll(int fd, QByteArrayView bytes, qsizetype *written = nullptr);
