// Tunvale among other programs: lock files as minicom writes and honours
// them.

#include "app/portchoice.h"
#include "serial/comport.h"
#include "serial/portlock.h"
#include "tests/fixture.h"

#include <QFile>
#include <QStandardPaths>
#include <QtTest>

namespace {
const QString ProgramPath = QStringLiteral(TUNVALE_BIN);

// The lock folder minicom looks in; only a lock there is seen by it.
const QByteArray SystemLockDir = DefaultLockDir;

// The environment of a download run as a program: no display, no saved port
// of the user's, locks in `lockDir` (the system's when empty).
QProcessEnvironment downloadEnvironment(const QString &configDir, const QString &lockDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", ComPortVariable, LockDirVariable})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    if (!lockDir.isEmpty())
        env.insert(QString::fromLatin1(LockDirVariable), lockDir);
    return env;
}

QString writeTune(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray("100=4\r\n").repeated(FrameRows)) < 0)
        return QString();
    return path;
}
} // namespace

class TestNeighbours : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void lockFileName_data();
    void lockFileName();
    void minicomsLockStopsADownload();
    void ourLockStopsMinicom_data();
    void ourLockStopsMinicom();

private:
    // minicom on `device` as a user starts it: its port set up and locked
    // (no -o, which leaves the lock out).
    std::unique_ptr<TerminalProgram> startMinicom(const QByteArray &device)
    {
        return std::make_unique<TerminalProgram>(m_minicom, QStringList{"-D", QString::fromLocal8Bit(device)});
    }

    QTemporaryDir m_dir;
    QString m_tune;
    QString m_minicom;
};

void TestNeighbours::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tune = writeTune(m_dir.filePath(QStringLiteral("tune.RTN")));
    QVERIFY(!m_tune.isEmpty());
    m_minicom = QStandardPaths::findExecutable(QStringLiteral("minicom"));
}

void TestNeighbours::lockFileName_data()
{
    QTest::addColumn<QByteArray>("realPath");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("USB adapter") << QByteArray("/dev/ttyUSB0") << QByteArray("LCK..ttyUSB0");
    QTest::newRow("pseudo-terminal: its folder joined with _") << QByteArray("/dev/pts/0") << QByteArray("LCK..pts_0");
    QTest::newRow("two folders below /dev") << QByteArray("/dev/usb/tts/1") << QByteArray("LCK..usb_tts_1");
    QTest::newRow("outside /dev: the file name") << QByteArray("/tmp/ports/com1") << QByteArray("LCK..com1");
    QTest::newRow("a folder only named like /dev") << QByteArray("/devices/ttyX") << QByteArray("LCK..ttyX");
}

void TestNeighbours::lockFileName()
{
    QFETCH(QByteArray, realPath);
    QFETCH(QByteArray, name);
    QCOMPARE(LockFileName(realPath), name);
}

void TestNeighbours::minicomsLockStopsADownload()
{
    if (m_minicom.isEmpty())
        QSKIP("minicom is not installed (make test installs it: apt-get install minicom)");
    PtyPort pty;
    QVERIFY(pty.isOpen());
    const auto minicom = startMinicom(pty.path());
    QVERIFY(minicom->started());
    // Shown once its port is locked and open.
    QVERIFY2(minicom->waitForText("Press CTRL-A Z"), minicom->screen().constData());
    pty.quiet(); // whatever minicom itself sent on opening

    QProcess tunvale;
    tunvale.setProcessEnvironment(downloadEnvironment(m_dir.filePath(QStringLiteral("config")), QString()));
    tunvale.start(ProgramPath, {"--download", m_tune, "--port", QString::fromLocal8Bit(pty.path())});
    QVERIFY(tunvale.waitForFinished(30000));
    QCOMPARE(tunvale.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tunvale.exitCode(), 1);
    QCOMPARE(tunvale.readAllStandardError(),
             "Download failed at byte 1 of 78: Failed to Open Port. (" + pty.path() + ": held by another program)\n");
    QCOMPARE(pty.quiet(300), QByteArray());
    QVERIFY(!minicom->hasEnded());
}

void TestNeighbours::ourLockStopsMinicom_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("locked by the device's path") << false;
    QTest::newRow("locked through a link to it") << true;
}

void TestNeighbours::ourLockStopsMinicom()
{
    QFETCH(bool, throughLink);
    if (m_minicom.isEmpty())
        QSKIP("minicom is not installed (make test installs it: apt-get install minicom)");
    PtyPort pty;
    QVERIFY(pty.isOpen());
    QByteArray locked = pty.path();
    if (throughLink) {
        locked = QFile::encodeName(m_dir.filePath(QStringLiteral("com1")));
        QFile::remove(QString::fromLocal8Bit(locked));
        QVERIFY(QFile::link(QString::fromLocal8Bit(pty.path()), QString::fromLocal8Bit(locked)));
    }

    PortLock lock;
    const PortResult failure = lock.acquire(locked, SystemLockDir);
    QVERIFY2(!failure, qPrintable(failure ? failure->describe() : QString()));
    QVERIFY(!lock.holdsDeviceFlock());

    const auto minicom = startMinicom(pty.path());
    QVERIFY(minicom->started());
    QVERIFY2(minicom->waitForExit(), minicom->screen().constData());
    QVERIFY2(minicom->screen().contains("Device " + pty.path() + " is locked."), minicom->screen().constData());
    QVERIFY(lock.isHeld());
}

QTEST_GUILESS_MAIN(TestNeighbours)
#include "tst_neighbours.moc"
