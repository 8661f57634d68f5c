#pragma once

// The window's program ended from outside, with no question it could ask:
// by a signal (SIGTERM from logind or kill, SIGHUP from a closed terminal,
// ...), or by Qt's own exit when the connection to the display is lost
// (the X server or the Wayland compositor gone). Every window's changed
// tune is kept first (TForm1::keepTuneBeforeTheEnd), and the program then
// ends as the signal would have ended it.

class QObject;

// Installed once the application object exists; the watcher lives as
// long as `owner`. The signal's handler only writes to a pipe: the keeping
// is done by the event loop.
void KeepTunesWhenEnded(QObject *owner);
