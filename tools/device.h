#pragma once

#include "tools/stop.h"

#include <QByteArray>
#include <QString>

// The system's words for an errno value.
QString SystemReason(int error);

// The pseudo-terminal that plays the device, the link that points at it and
// the file that keeps its frames; everything is given back when it goes.
class Device {
public:
    Device() = default;
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;
    ~Device();

    bool open(QString &error);
    // An old symbolic link at path is replaced; any other file is refused.
    bool makeLink(const QByteArray &path, QString &error);

    // Puts a link to the port where Tunvale's Port menu finds it
    // ($XDG_RUNTIME_DIR/tunvale/), removed at exit. Without a runtime folder
    // the device is announced nowhere, and runs as well.
    void announce();
    const QByteArray &announcement() const { return m_announcement; }

    enum class OutOpen { Opened, NoReader, Failed };
    // Never waits: a pipe that no one reads yet is NoReader, to be tried again.
    OutOpen openOut(const QByteArray &path, QString &error);
    // Appends one frame to the out file, whole or not at all: a write that
    // fails or is given up part-way is cut back off a regular file.
    WriteResult appendOut(const QByteArray &frame, QString &error);

    int master() const { return m_master; }
    const QByteArray &port() const { return m_port; }
    const QByteArray &link() const { return m_link; }

private:
    void removeLink();

    int m_master = -1;
    int m_slave = -1;
    int m_out = -1;
    bool m_outIsFile = false;
    bool m_outGaveUp = false;
    QByteArray m_port;
    QByteArray m_link;
    QByteArray m_announcement;
    QByteArray m_outPath;
};
