/*
 * Exercises the serial port functions against a pseudo-terminal instead of real hardware, so the
 * bytes, the line settings and the refusals can all be seen from the device's side. A fresh
 * PtyPort is made before a test and its path becomes the device; the test then runs a whole cycle
 * on that path, or opens, writes and closes step by step on the shared port object. Status texts
 * collect in one list, in order, while a failure also comes back as a result that is empty on
 * success. The first check needs hComPort untouched, so it has to run before anything opens a
 * port.
 */
#include "serial/comport.h"
#include "tests/ptyport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

class TestSerial : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void goodCycle();
    void bytesArriveInOrder();
    void openRefused_data();
    void openRefused();
    void setupRefused_data();
    void setupRefused();
    void stoppedOutputTimesOut();
    void unpluggedDeviceFailsTheWrite();

private:
    // The lambda keeps this, so it must not be called after the test object is gone. The length is
    // passed along because a string_view need not end in a zero byte.
    StatusSink sink()
    {
        return [this](std::string_view text) { m_statuses << QString::fromUtf8(text.data(), qsizetype(text.size())); };
    }
    PortResult cycle(quint8 byte) { return PortCycle(byte, m_device.toStdString(), HeldDevice{}, sink()); }

    std::unique_ptr<PtyPort> m_pty;
    SerialPort m_port;
    QByteArray m_device;
    QStringList m_statuses;
};

// Qt Test runs this once, ahead of init() and the tests. Later the handle is no longer 0: a
// refused open leaves -1 and a good one a positive number.
void TestSerial::initTestCase()
{
    // No handle until the first open.
    QCOMPARE(hComPort, 0);
}

void TestSerial::init()
{
    m_pty = std::make_unique<PtyPort>();
    QVERIFY(m_pty->isOpen());
    // Set again for each run because some tests point m_device at another path.
    m_device = m_pty->path();
    m_statuses.clear();
}

void TestSerial::cleanup()
{
    // Catches a port left open by a test that stopped at a failed check. It must come before the
    // pseudo-terminal goes away, and it passes no sink, so the status list stays as it was.
    CloseComPort(m_port, {});
    m_pty.reset();
}

void TestSerial::goodCycle()
{
    QVERIFY(!OpenComPort(m_port, m_device.toStdString(), HeldDevice{}, sink()));
    const std::intptr_t opened = hComPort;
    QVERIFY(opened > 0);

    // The line as the device sees it while the port is held.
    termios line;
    // Terminal settings belong to the terminal and not to one descriptor, so the pty's own slave
    // descriptor shows what OpenComPort set.
    QCOMPARE(::tcgetattr(m_pty->slave(), &line), 0);
    QCOMPARE(cfgetospeed(&line), speed_t(B2400));
    QCOMPARE(line.c_cflag & CSIZE, tcflag_t(CS8));
    // With CS8 above this means eight data bits, no parity, one stop bit and no hardware flow
    // control.
    QCOMPARE(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(line.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    QCOMPARE(line.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP | INPCK), tcflag_t(0));
    QCOMPARE(line.c_oflag & OPOST, tcflag_t(0));
    QCOMPARE(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t(0));

    // Held: nobody else gets the lock.
    {
        const int other = ::open(m_pty->path().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(other >= 0);
        // flock ties a lock to one open() of the file, so a second open in this same process is
        // refused just as another program would be.
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), -1);
        // No exclusive flag of ours: it would outlive a killed process.
        int exclusive = -1;
        QCOMPARE(::ioctl(other, TIOCGEXCL, &exclusive), 0);
        QCOMPARE(exclusive, 0);
        ::close(other);
    }

    QVERIFY(!WriteComPort(m_port, 0x5A));
    QVERIFY(!CloseComPort(m_port, sink()));
    // A good write reports no status of its own; the three texts come from opening, setup and
    // closing.
    QCOMPARE(m_statuses, (QStringList{"Port Opened", "Port setup Complete", "Connection closed"}));
    QCOMPARE(m_pty->read(1), QByteArray("\x5A"));

    // Closed: the handle keeps its value, and the port is free again.
    QCOMPARE(hComPort, opened);
    const int other = ::open(m_pty->path().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(other >= 0);
    QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
    int exclusive = -1;
    QCOMPARE(::ioctl(other, TIOCGEXCL, &exclusive), 0);
    QCOMPARE(exclusive, 0);
    ::close(other);
}

void TestSerial::bytesArriveInOrder()
{
    // Every value that a cooked line would change or swallow: line ends,
    // XON/XOFF, interrupt and end-of-file characters, 0x00 and 0xFF.
    QByteArray sent;
    // Covers 0x00 to 0x4C, which takes in 0x03, 0x04, 0x0A, 0x0D, 0x11 and 0x13. With 0xFF added,
    // 78 bytes are sent.
    for (int k = 0; k < 77; ++k)
        sent.append(char(k));
    sent.append(char(0xFF));

    // Each byte gets its own open, write and close, so nothing may be lost when the port closes
    // right behind a write. 78 cycles leave 3 * 78 = 234 statuses.
    for (const char byte : std::as_const(sent)) {
        const PortResult failed = cycle(quint8(byte));
        QVERIFY2(!failed, failed ? failed->describe().c_str() : "");
    }
    QCOMPARE(m_pty->read(sent.size()), sent);
    QCOMPARE(m_pty->quiet(), QByteArray());
    QCOMPARE(m_statuses.size(), 3 * sent.size());
    QCOMPARE(m_statuses.mid(m_statuses.size() - 3),
             (QStringList{"Port Opened", "Port setup Complete", "Connection closed"}));
}

void TestSerial::openRefused_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing device") << "none" << QStringLiteral("No such file or directory");
    QTest::newRow("port held with flock by another descriptor") << "flock"
                                                                << QStringLiteral("held by another program");
    // Everyone but root is kept out by the kernel itself; root must keep out too.
    QTest::newRow("port made exclusive by another program")
        << "TIOCEXCL"
        << (::geteuid() == 0 ? QStringLiteral("held by another program") : QStringLiteral("Device or resource busy"));
}

void TestSerial::openRefused()
{
    QFETCH(QString, holder);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray device = m_pty->path();
    int holderFd = -1;
    if (holder == QLatin1String("flock")) {
        holderFd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(holderFd >= 0);
        QCOMPARE(::flock(holderFd, LOCK_EX | LOCK_NB), 0);
    } else if (holder == QLatin1String("TIOCEXCL")) {
        // The flag sits on the terminal itself, so setting it through the slave descriptor affects
        // the open made by cycle().
        QCOMPARE(::ioctl(m_pty->slave(), TIOCEXCL), 0);
    } else {
        // A name in a new temporary folder cannot exist yet. m_device has to change too, since
        // cycle() opens that one.
        device = QFile::encodeName(dir.filePath(QStringLiteral("ttyNone")));
        m_device = device;
    }

    const PortResult failed = cycle(0x41);
    if (holderFd >= 0)
        ::close(holderFd);
    // Read before TIOCNXCL clears it; the value is compared at the end of the test.
    int exclusive = -1;
    QCOMPARE(::ioctl(m_pty->slave(), TIOCGEXCL, &exclusive), 0);
    ::ioctl(m_pty->slave(), TIOCNXCL);

    QVERIFY(failed);
    QCOMPARE(failed->stage, "Failed to Open Port.");
    QCOMPARE(failed->device, device.toStdString());
    QCOMPARE(QString::fromStdString(failed->reason), reason);
    // A refused open sets the handle to -1, unlike a close, which leaves the old value standing.
    QCOMPARE(hComPort, -1);
    QCOMPARE(m_statuses, (QStringList{"Failed to Open Port.", "Connection closed"}));
    QCOMPARE(m_pty->quiet(), QByteArray());
    // Another program's exclusive flag is left as it was.
    QCOMPARE(exclusive, holder == QLatin1String("TIOCEXCL") ? 1 : 0);
}

void TestSerial::setupRefused_data()
{
    QTest::addColumn<bool>("nullDevice");

    QTest::newRow("/dev/null") << true;
    QTest::newRow("regular file") << false;
}

void TestSerial::setupRefused()
{
    QFETCH(bool, nullDevice);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("notatty"));
    // The file must exist and be empty: the open then succeeds, the refusal comes from the setup
    // step, and a stray write would show in the size.
    if (!nullDevice) {
        QFile plain(file);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    const QByteArray device = nullDevice ? QByteArray("/dev/null") : QFile::encodeName(file);
    m_device = device;

    const PortResult failed = cycle(0x41);
    QVERIFY(failed);
    QCOMPARE(failed->stage, "Port setup Failed");
    QCOMPARE(failed->device, device.toStdString());
    QCOMPARE(failed->reason, "not a serial port");
    QCOMPARE(m_statuses, (QStringList{"Port Opened", "Port setup Failed", "Connection closed"}));
    // No write goes to a port whose settings were refused.
    if (!nullDevice)
        QCOMPARE(QFileInfo(file).size(), 0);
}

void TestSerial::stoppedOutputTimesOut()
{
    // A device that never takes the byte: the line's output is held.
    QCOMPARE(::tcflow(m_pty->slave(), TCOOFF), 0);
    QElapsedTimer clock;
    clock.start();
    const PortResult failed = cycle(0x42);
    // Taken before the output is released, so the time covers the cycle alone.
    const qint64 took = clock.elapsed();
    ::tcflow(m_pty->slave(), TCOON);

    QVERIFY(failed);
    QCOMPARE(failed->stage, "Write Failed");
    QCOMPARE(failed->device, m_pty->path().toStdString());
    QCOMPARE(failed->reason, "not taken within 10 ms");
    QVERIFY2(took >= 10 && took < 1000, qPrintable(QString::number(took)));
    // The statuses look like those of a good cycle; the failed write shows in the returned result
    // alone.
    QCOMPARE(m_statuses, (QStringList{"Port Opened", "Port setup Complete", "Connection closed"}));
    QCOMPARE(m_pty->quiet(), QByteArray());
}

void TestSerial::unpluggedDeviceFailsTheWrite()
{
    QVERIFY(!OpenComPort(m_port, m_device.toStdString(), HeldDevice{}, sink()));
    // Unplugged after a good open, so that the write is the step that fails. cycle() would leave
    // no room for this between its steps.
    m_pty->unplug();
    QElapsedTimer clock;
    clock.start();
    const PortResult failed = WriteComPort(m_port, 0x43);
    CloseComPort(m_port, sink());

    QVERIFY(failed);
    QCOMPARE(failed->stage, "Write Failed");
    QCOMPARE(failed->reason, "Input/output error");
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(m_statuses.last(), QStringLiteral("Connection closed"));
}

QTEST_GUILESS_MAIN(TestSerial)
#include "tst_serial.moc"
