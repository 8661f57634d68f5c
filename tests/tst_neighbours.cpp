// Tunvale among other programs: lock files as minicom writes and honours
// them, and a reader of the output that goes away in mid-download.

#include "app/portchoice.h"
#include "serial/framelock.h"
#include "serial/portlock.h"
#include "tests/fixture.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

#include <spawn.h>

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

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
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
    void closedOutputDoesNotCutTheFrame_data();
    void closedOutputDoesNotCutTheFrame();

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
    QCOMPARE(QByteArray::fromStdString(LockFileName(realPath.toStdString())), name);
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
    // minicom's lock file names it, and the message passes that on.
    const QString said = QString::fromLocal8Bit(tunvale.readAllStandardError());
    const QRegularExpression refused(QRegularExpression::anchoredPattern(
        "Download failed at byte 1 of 78: Failed to Open Port. \\(" + QRegularExpression::escape(pty.path())
        + ": held by minicom, PID \\d+\\)\n"));
    QVERIFY2(refused.match(said).hasMatch(), qPrintable(said));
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

    // A download's lock, in the folder minicom looks in.
    qunsetenv(LockDirVariable);
    QCOMPARE(ComPortLockDir(), SystemLockDir.toStdString());
    FrameLock lock;
    const PortResult failure = lock.acquire(locked.toStdString());
    QVERIFY2(!failure, failure ? failure->describe().c_str() : "");

    const auto minicom = startMinicom(pty.path());
    QVERIFY(minicom->started());
    QVERIFY2(minicom->waitForExit(), minicom->screen().constData());
    QVERIFY2(minicom->screen().contains("Device " + pty.path() + " is locked."), minicom->screen().constData());
    QVERIFY(lock.isHeld());
}

void TestNeighbours::closedOutputDoesNotCutTheFrame_data()
{
    QTest::addColumn<bool>("verbose");
    QTest::newRow("--verbose: stages written during the frame") << true;
    QTest::newRow("only the last line") << false;
}

// The reader of the output is gone before the download starts, so every
// write to it fails (EPIPE) and would raise SIGPIPE.
void TestNeighbours::closedOutputDoesNotCutTheFrame()
{
    QFETCH(bool, verbose);
    PtyPort pty;
    QVERIFY(pty.isOpen());
    QTemporaryDir locks;
    QVERIFY(locks.isValid());

    int out[2];
    QCOMPARE(::pipe2(out, O_CLOEXEC), 0);
    ::close(out[0]);

    QStringList arguments{"--download", m_tune, "--port", QString::fromLocal8Bit(pty.path())};
    if (verbose)
        arguments << "--verbose";
    const ExecStrings argv(QStringList{ProgramPath} + arguments);
    const ExecStrings envp(downloadEnvironment(m_dir.filePath(QStringLiteral("config")), locks.path()).toStringList());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const QByteArray errPath = QFile::encodeName(m_dir.filePath(QStringLiteral("stderr")));
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // SIGPIPE as a shell leaves it, whatever the test runner did with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv.data()[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    QCOMPARE(spawned, 0);

    QByteArray received = pty.read(FrameSize, 10000);
    int status = 0;
    QElapsedTimer clock;
    clock.start();
    pid_t reaped;
    while ((reaped = ::waitpid(pid, &status, WNOHANG)) == 0 && clock.elapsed() < 30000)
        QTest::qSleep(10);
    if (reaped != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        QFAIL("the download did not end");
    }
    received += pty.quiet();
    QFile err(QString::fromLocal8Bit(errPath));
    QVERIFY(err.open(QIODevice::ReadOnly));
    const QByteArray said = err.readAll();

    QVERIFY2(received == ExpectedFrame(), received.toHex(' ').constData());
    QVERIFY2(!WIFSIGNALED(status), qPrintable(QStringLiteral("killed by signal %1").arg(WTERMSIG(status))));
    QVERIFY2(WEXITSTATUS(status) == 0, said.constData());
    QCOMPARE(entries(locks.path()), QStringList());
}

QTEST_GUILESS_MAIN(TestNeighbours)
#include "tst_neighbours.moc"
