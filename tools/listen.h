#pragma once

#include <QByteArray>
#include <QString>

inline constexpr const char *DeviceProgram = "tunvale-device";

// What tunvale-device is asked to do.
struct ListenOptions {
    long count = 0;     // good frames to end after; 0: run until stopped
    double timeout = 0; // seconds allowed without a complete frame; 0: no limit
    bool json = false;
    QByteArray out;  // file to append every complete frame to; empty: none
    QByteArray link; // symbolic link to make to the port; empty: none
    QString firmware; // the device's firmware (Intel HEX) to run every frame through in gpsim; empty: none
};

// Plays the device on a new pseudo-terminal until it is done. Returns the
// exit status: 0 after the good frames asked for or on SIGINT or SIGTERM,
// 1 on the timeout or a failure. Reports go to standard output, the
// "Listening on" line and errors to standard error.
int Listen(const ListenOptions &options);
