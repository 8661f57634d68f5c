// Tunvale among other programs: lock files as minicom writes and honours
// them, picocom's flock() kept out for the whole frame, the console and a
// session's terminal never written to, a port named in bytes that are no
// text, and a reader of the output that goes away in mid-download.

#include "app/portchoice.h"
#include "core/tunetable.h"
#include "core/download.h"
#include "serial/framelock.h"
#include "serial/portlock_posix.h"
#include "tests/ptyport.h"
#include "tests/boxes.h"
#include "tests/children.h"
#include "tests/tunelines.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>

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

// The program started as a shell starts it (default signal actions), its
// stdout on `outFd` (or a file when -1) and its stderr in `errPath`. The PID,
// or -1.
pid_t spawnProgram(const QStringList &arguments, const QProcessEnvironment &environment, int outFd,
                   const QByteArray &outPath, const QByteArray &errPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const pid_t pid = SpawnProgram(QStringList{ProgramPath} + arguments, environment, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

QByteArray fileText(const QByteArray &path)
{
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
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
    void picocomCannotSlipInBetweenTwoBytes();
    void sessionTerminalIsNeverWritten();
    void askingForTheSessionTakesNothing();
    void consoleIsRefusedBeforeAnythingTouchesIt();
    void portNamedInBytesThatAreNoText();
    void signalEndsTheFrameBetweenTwoBytes_data();
    void signalEndsTheFrameBetweenTwoBytes();
    void verboseIntoAPipeNobodyReads();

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
    // What could not be written is told where it can be.
    QCOMPARE(said, "tunvale: the output could not be written\n");
    QCOMPARE(entries(locks.path()), QStringList());
}

void TestNeighbours::picocomCannotSlipInBetweenTwoBytes()
{
    const QString picocom = QStandardPaths::findExecutable(QStringLiteral("picocom"));
    if (picocom.isEmpty())
        QSKIP("picocom is not installed (make test installs it: apt-get install picocom)");
    PtyPort pty;
    QVERIFY(pty.isOpen());
    QTemporaryDir locks;
    QVERIFY(locks.isValid());
    qputenv(LockDirVariable, QFile::encodeName(locks.path()));

    // Halfway through the frame, between two port cycles, picocom starts on
    // the port; it locks with flock() alone.
    BoxRecorder feedback;
    std::unique_ptr<TerminalProgram> other;
    int closed = 0;
    feedback.onStatus = [&](const QString &text) {
        if (text != FromStd(ConnectionClosedText) || ++closed != 39)
            return;
        other = std::make_unique<TerminalProgram>(picocom, QStringList{"--noreset", QString::fromLocal8Bit(pty.path())});
        other->waitForExit();
    };
    TuneTable table;
    table.assign(Std(QList<QByteArray>(FrameRows, "100=4")));
    const DownloadResult result = DownloadTable(table, feedback, pty.path());
    qunsetenv(LockDirVariable);

    QVERIFY(other && other->started());
    QVERIFY2(other->hasEnded(), other->screen().constData());
    QVERIFY2(other->screen().contains("cannot lock " + pty.path()), other->screen().constData());
    QCOMPARE(result.outcome, DownloadResult::Sent);
    QCOMPARE(pty.read(FrameSize), ExpectedFrame());
    QCOMPARE(pty.quiet(), QByteArray());
}

void TestNeighbours::sessionTerminalIsNeverWritten()
{
    // A shell's terminal: the session leader's controlling terminal.
    TerminalProgram session(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    QVERIFY(session.started());
    const QByteArray terminal = session.terminalPath();
    QVERIFY(!terminal.isEmpty());
    // Only once the child has made it its terminal is it a session's.
    struct stat info;
    QCOMPARE(::stat(terminal.constData(), &info), 0);
    QTRY_VERIFY_WITH_TIMEOUT(std::ranges::count(ReadTerminalFacts().sessionTerminals, info.st_rdev) == 1, 5000);
    termios before{};
    QCOMPARE(::tcgetattr(session.terminal(), &before), 0);

    QProcess tunvale;
    tunvale.setProcessEnvironment(downloadEnvironment(m_dir.filePath(QStringLiteral("config")), m_dir.path()));
    tunvale.start(ProgramPath, {"--download", m_tune, "--port", QString::fromLocal8Bit(terminal)});
    QVERIFY(tunvale.waitForFinished(30000));
    QCOMPARE(tunvale.exitCode(), 1);
    QCOMPARE(tunvale.readAllStandardError(), "Download failed at byte 1 of 78: Failed to Open Port. (" + terminal
                                                 + ": the terminal of a running session)\n");

    // Nothing reached it, and its settings are as they were.
    QVERIFY(!session.waitForText("PIC_TONE", 300));
    termios after{};
    QCOMPARE(::tcgetattr(session.terminal(), &after), 0);
    QCOMPARE(cfgetospeed(&after), cfgetospeed(&before));
    QCOMPARE(after.c_lflag, before.c_lflag);
    QCOMPARE(after.c_cflag, before.c_cflag);
}

void TestNeighbours::askingForTheSessionTakesNothing()
{
    // A shell's terminal, and a pseudo-terminal nobody has made theirs.
    TerminalProgram session(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    QVERIFY(session.started());
    const int taken = ::open(session.terminalPath().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(taken >= 0);
    PtyPort free;
    QVERIFY(free.isOpen());
    // Once the list of session leaders shows it, the kernel tells the same.
    struct stat info;
    QCOMPARE(::fstat(taken, &info), 0);
    QTRY_VERIFY_WITH_TIMEOUT(std::ranges::count(ReadTerminalFacts().sessionTerminals, info.st_rdev) == 1, 5000);

    QCOMPARE(HasSession(taken), std::optional<bool>(true));
    QCOMPARE(HasSession(free.slave()), std::optional<bool>(false));
    // A frame's lock on the free one, without any list of sessions.
    FrameLock lock;
    QVERIFY(!lock.acquire(free.path().toStdString(), TerminalFacts{}));
    lock.release();
    ::close(taken);

    // The session kept its terminal and was not hung up; the free one is
    // still free for a session to take.
    QVERIFY(!session.waitForExit(200));
    ForkedChild child([&free] {
        return QByteArray(::setsid() > 0 && ::ioctl(free.slave(), TIOCSCTTY, 0) == 0 ? "taken" : "refused");
    });
    QCOMPARE(child.result(), QByteArray("taken"));
}

void TestNeighbours::consoleIsRefusedBeforeAnythingTouchesIt()
{
    // The real console is never opened here: a pseudo-terminal stands in
    // for it in the list of consoles.
    PtyPort pty;
    QVERIFY(pty.isOpen());
    termios line{};
    QCOMPARE(::tcgetattr(pty.slave(), &line), 0);
    cfsetospeed(&line, B9600);
    QCOMPARE(::tcsetattr(pty.slave(), TCSANOW, &line), 0);
    struct stat info;
    QCOMPARE(::stat(pty.path().constData(), &info), 0);

    TerminalFacts facts;
    facts.consoles.push_back(info.st_rdev);
    FrameLock lock;
    const PortResult refused = lock.acquire(pty.path().toStdString(), facts);
    QVERIFY(refused);
    QCOMPARE(refused->describe(), "Failed to Open Port. (" + pty.path().toStdString() + ": the system console)");
    QVERIFY(!lock.isHeld());
    QCOMPARE(::tcgetattr(pty.slave(), &line), 0);
    QCOMPARE(cfgetospeed(&line), speed_t(B9600));

    // The facts the system gives hold the console and this session's terminals.
    const TerminalFacts real = ReadTerminalFacts();
    QVERIFY(!real.consoles.empty());
}

void TestNeighbours::portNamedInBytesThatAreNoText()
{
    // A link whose name is Latin-1 "é": no valid UTF-8, so a name that went
    // through text would name another file.
    PtyPort pty;
    QVERIFY(pty.isOpen());
    const QByteArray link = QFile::encodeName(m_dir.path()) + "/port-\xe9";
    QCOMPARE(::symlink(pty.path().constData(), link.constData()), 0);
    const QByteArray tune = QFile::encodeName(m_tune);
    QTemporaryDir locks;
    QVERIFY(locks.isValid());

    const char *argv[] = {TUNVALE_BIN, "--download", tune.constData(), "--port", link.constData(), nullptr};
    const ExecStrings envp(downloadEnvironment(m_dir.filePath(QStringLiteral("config")), locks.path()).toStringList());
    pid_t pid = -1;
    QCOMPARE(::posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char *const *>(argv), envp.data()), 0);
    const QByteArray received = pty.read(FrameSize, 10000);
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    ::unlink(link.constData());

    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(received, ExpectedFrame());
}

void TestNeighbours::signalEndsTheFrameBetweenTwoBytes_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP (the terminal closed)") << int(SIGHUP);
    // Every other signal that would end the program, as these three.
    QTest::newRow("SIGQUIT (Ctrl+\\)") << int(SIGQUIT);
    QTest::newRow("SIGUSR1") << int(SIGUSR1);
    QTest::newRow("SIGALRM") << int(SIGALRM);
    QTest::newRow("a real-time signal") << int(SIGRTMIN + 2);
}

// The real program, signalled in mid-frame. To catch it there, it is
// stopped as the first byte reaches the device and the signal sent while it
// stands; a try in which it had sent the whole frame first is made again.
void TestNeighbours::signalEndsTheFrameBetweenTwoBytes()
{
    QFETCH(int, signal);
    const QByteArray outPath = QFile::encodeName(m_dir.filePath(QStringLiteral("stdout")));
    const QByteArray errPath = QFile::encodeName(m_dir.filePath(QStringLiteral("stderr")));
    for (int attempt = 0; attempt < 20; ++attempt) {
        PtyPort pty;
        QVERIFY(pty.isOpen());
        QTemporaryDir locks;
        QVERIFY(locks.isValid());
        const pid_t pid = spawnProgram({"--download", m_tune, "--port", QString::fromLocal8Bit(pty.path())},
                                       downloadEnvironment(m_dir.filePath(QStringLiteral("config")), locks.path()),
                                       -1, outPath, errPath);
        QVERIFY(pid > 0);
        QByteArray received = pty.read(1, 10000);
        ::kill(pid, SIGSTOP);
        ::kill(pid, signal);
        ::kill(pid, SIGCONT);
        const int status = WaitForEnd(pid);
        received += pty.quiet(300);
        if (received == ExpectedFrame() && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            continue; // it was done before it stood
        if (received == ExpectedFrame() && WIFSIGNALED(status))
            continue; // it was between its last byte and its end

        const QByteArray said = fileText(errPath);
        QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("wait status %1").arg(status)));
        QCOMPARE(WEXITSTATUS(status), 128 + signal);
        // Between two bytes: the device has a whole beginning of the frame,
        // and stderr names the first byte it did not get.
        QVERIFY(!received.isEmpty() && received.size() < FrameSize);
        QCOMPARE(received, ExpectedFrame().left(received.size()));
        QCOMPARE(said, "Download interrupted at byte " + QByteArray::number(received.size() + 1) + " of 78\n");
        QCOMPARE(fileText(outPath), QByteArray());
        // The lock file is gone, and the port is free.
        QCOMPARE(entries(locks.path()), QStringList());
        const int fd = ::open(pty.path().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        ::close(fd);
        return;
    }
    QFAIL("the download was never caught in mid-frame");
}

// Standard output is a pipe that is full and that nobody reads: the stages
// must not hold up the frame. The device gets the whole frame, the port and
// its lock are let go, and the output follows once someone reads it.
void TestNeighbours::verboseIntoAPipeNobodyReads()
{
    PtyPort pty;
    QVERIFY(pty.isOpen());
    QTemporaryDir locks;
    QVERIFY(locks.isValid());
    int out[2];
    QCOMPARE(::pipe2(out, O_CLOEXEC | O_NONBLOCK), 0);
    ::fcntl(out[0], F_SETPIPE_SZ, 4096);
    QByteArray filler;
    for (;;) {
        const char block[512] = {};
        const ssize_t n = ::write(out[1], block, sizeof block);
        if (n <= 0)
            break;
        filler.append(block, n);
    }
    ::fcntl(out[1], F_SETFL, ::fcntl(out[1], F_GETFL) & ~O_NONBLOCK);
    const QByteArray errPath = QFile::encodeName(m_dir.filePath(QStringLiteral("stderr")));
    const pid_t pid = spawnProgram({"--download", m_tune, "--port", QString::fromLocal8Bit(pty.path()), "--verbose"},
                                   downloadEnvironment(m_dir.filePath(QStringLiteral("config")), locks.path()),
                                   out[1], QByteArray(), errPath);
    ::close(out[1]);
    QVERIFY(pid > 0);

    // The whole frame, while nobody has read a byte of the output.
    const QByteArray received = pty.read(FrameSize, 10000);
    QCOMPARE(received, ExpectedFrame());
    QTest::qWait(200);
    QCOMPARE(::waitpid(pid, nullptr, WNOHANG), 0); // still waiting to write
    QCOMPARE(entries(locks.path()), QStringList());

    // Now someone reads: every stage, then the result.
    QByteArray output;
    int status = -1;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        char buffer[4096];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, n);
            continue;
        }
        if (n == 0)
            break;
        QTest::qSleep(5);
    }
    ::close(out[0]);
    status = WaitForEnd(pid);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(output.startsWith(filler));
    const QList<QByteArray> lines = output.mid(filler.size()).trimmed().split('\n');
    QCOMPARE(lines.first(), QByteArray("Data Built, Sending Data."));
    QCOMPARE(lines.size(), 1 + 3 * FrameSize + 1);
    QCOMPARE(lines.last(), QByteArray("Data Sent."));
    QCOMPARE(fileText(errPath), QByteArray());
    QCOMPARE(pty.quiet(), QByteArray());
}

QTEST_GUILESS_MAIN(TestNeighbours)
#include "tst_neighbours.moc"
