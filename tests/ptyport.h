#pragma once

// A pseudo-terminal for the port, and the frame the device must receive.

#include "core/codes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

// A pseudo-terminal standing in for the serial port: the program opens the
// slave by its path, the test reads the master as the device would. The test
// keeps a slave descriptor of its own, so the line never hangs up between two
// port cycles.
class PtyPort {
public:
    PtyPort()
    {
        char name[128] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
            m_master = m_slave = -1;
            return;
        }
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
        ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
        m_path = name;
    }
    ~PtyPort()
    {
        unplug();
        if (m_slave >= 0)
            ::close(m_slave);
    }
    PtyPort(const PtyPort &) = delete;
    PtyPort &operator=(const PtyPort &) = delete;

    bool isOpen() const { return m_master >= 0; }
    const QByteArray &path() const { return m_path; }
    int slave() const { return m_slave; }

    // What the device received, waiting until `count` bytes are there or the
    // time is up. A pseudo-terminal hands bytes over asynchronously.
    QByteArray read(int count, int timeoutMs = 3000)
    {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        while (m_master >= 0 && got.size() < count) {
            const int left = timeoutMs - int(clock.elapsed());
            if (left <= 0)
                break;
            pollfd pfd{m_master, POLLIN, 0};
            if (::poll(&pfd, 1, left) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
        }
        return got;
    }

    // Whatever arrives within a short while: for "nothing was sent".
    QByteArray quiet(int ms = 100) { return read(1 << 20, ms); }

    // The device goes away: the slave side sees a hang-up.
    void unplug()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QByteArray m_path;
};

// The frame for 32 code pairs, as the device must receive it.
inline QByteArray FrameOf(const QList<QPair<quint8, quint8>> &pairs)
{
    QByteArray frame(FrameHeader.data(), FrameHeaderSize);
    for (const auto &[note, duration] : pairs)
        frame.append(char(note)).append(char(duration));
    frame.append('\0');
    return frame;
}

// The frame of 32 equal rows; the default is 32 rows "100=4".
inline QByteArray ExpectedFrame(quint8 note = 100, quint8 duration = 4)
{
    return FrameOf(QList<QPair<quint8, quint8>>(FrameRows, {note, duration}));
}

// The two ends of a download of 32 rows "100=4" from the window, as rows of
// a data table: the port there (the frame and "Data Sent."), and the port
// gone (nothing sent, the reason at byte 1, no box). DEVICE in the status
// stands for the device's path.
inline void AddDownloadOutcomeRows(const char *present, const char *gone)
{
    QTest::addColumn<bool>("portPresent");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QString>("status");
    QTest::newRow(present) << true << ExpectedFrame() << QStringLiteral("Data Sent.");
    QTest::newRow(gone) << false << QByteArray()
                        << QStringLiteral("Download failed at byte 1 of 78: Failed to Open Port. "
                                          "(DEVICE: No such file or directory)");
}
