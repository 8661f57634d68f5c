/*
 * Runs real downloads, many in forked processes, against a pseudo-terminal and checks that one
 * sender at a time gets the port and that frames arrive whole. Port and lock folder are made anew
 * before each data row and handed on through a global and an environment variable, which a forked
 * child inherits. Status texts serve as hooks: a callback counts them and acts at a chosen byte of
 * the frame. Afterwards the bytes on the terminal are compared with the expected frame, and the
 * lock folder is searched for leftovers.
 */
#include "core/tunetable.h"
#include "core/download.h"
#include "serial/framelock.h"
#include "tests/ptyport.h"
#include "tests/boxes.h"
#include "tests/children.h"
#include "tests/tunelines.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>

namespace {
// The port this test's downloads go to; forked senders inherit it.
QByteArray portUnderTest;

// Fills every row with the same line, "100=4" by default, which is the tune ExpectedFrame() stands
// for when called without arguments. The result is dropped: callers judge by the statuses in
// `feedback` and by the bytes on the pty.
void download(Feedback &feedback, quint8 note = 100, quint8 duration = 4)
{
    TuneTable table;
    table.assign(Std(QList<QByteArray>(FrameRows, QByteArray::number(note) + '=' + QByteArray::number(duration))));
    DownloadTable(table, feedback, portUnderTest);
}

// For a forked child: a download and its last status text. `onStatus` sees
// every status.
QByteArray downloadInChild(quint8 note, quint8 duration, const std::function<void(const QString &)> &onStatus = {})
{
    // This recorder exists in the child's memory only, so the last status has to travel back to
    // the parent as the return value.
    BoxRecorder feedback;
    feedback.onStatus = onStatus;
    download(feedback, note, duration);
    return feedback.statuses.isEmpty() ? QByteArray() : feedback.statuses.last().toUtf8();
}

void sleepMs(int ms)
{
    // The nanosecond field must stay below 1,000,000,000, so `ms` may be 999 at most; 1 becomes
    // 1,000,000. A signal ends the wait early, as the time left is not asked for.
    const timespec wait{0, ms * 1000000L};
    ::nanosleep(&wait, nullptr);
}

// The PID as UUCP lock files write it: decimal, padded with spaces on the left to ten characters,
// so 1234 gets six spaces in front. The newline is left to the caller.
QByteArray uucpPid(pid_t pid)
{
    return QByteArray::number(pid).rightJustified(10, ' ');
}

// Hidden and system entries count too, so an empty list means that not even a dot file was left in
// the folder.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}
} // namespace

class TestPortLock : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void concurrentDownloadsSendWholeFrames_data();
    void concurrentDownloadsSendWholeFrames();
    void foreignLock_data();
    void foreignLock();
    void heldForTheWholeFrame_data();
    void heldForTheWholeFrame();
    void killedDownloadLeavesNothingBehind();
    void repointedNameNeverReachesAnotherDevice_data();
    void repointedNameNeverReachesAnotherDevice();

private:
    // Built from the pty's own path and not from portUnderTest, so it stays the same when a test
    // names the port by a link. It also keeps pointing into m_locks when a test sets another lock
    // folder.
    QString lockPath() const
    {
        return m_locks->filePath(QString::fromStdString(LockFileName(m_pty->path().toStdString())));
    }
    // The holder is named where its lock file tells it: "held by NAME, PID N".
    static QString refusal(const QByteArray &device, const QString &holder = QStringLiteral("another program"))
    {
        // Byte 1, because a sender that finds the port held gives up before sending anything. Both
        // values go into one arg() call, so a "%2" within a device name would not be replaced.
        return QStringLiteral("Download failed at byte 1 of 78: Failed to Open Port. (%1: held by %2)")
            .arg(QString::fromLocal8Bit(device), holder);
    }
    // A forked child keeps the program name of the test, so this fits the test process and its
    // children alike; the PID tells them apart.
    static QString heldByUs(pid_t pid) { return QStringLiteral("tst_port_lock, PID %1").arg(pid); }

    // Made by init() and dropped by cleanup() around each data row, so no byte or lock file of one
    // row can reach the next.
    std::unique_ptr<PtyPort> m_pty;
    std::unique_ptr<QTemporaryDir> m_locks;
    std::unique_ptr<BoxRecorder> m_feedback;
};

void TestPortLock::init()
{
    m_pty = std::make_unique<PtyPort>();
    QVERIFY(m_pty->isOpen());
    m_locks = std::make_unique<QTemporaryDir>();
    QVERIFY(m_locks->isValid());
    // This and the environment must be set before a test forks: a child gets a copy of both as
    // they stand at that moment.
    portUnderTest = m_pty->path();
    qputenv(LockDirVariable, QFile::encodeName(m_locks->path()));
    m_feedback = std::make_unique<BoxRecorder>();
}

void TestPortLock::cleanup()
{
    // Runs after a failed check too. The recorder's callback may hold references to locals of the
    // test function that has just returned, so it must not be called any more.
    m_feedback.reset();
    portUnderTest.clear();
    qunsetenv(LockDirVariable);
    m_locks.reset();
    m_pty.reset();
}

void TestPortLock::concurrentDownloadsSendWholeFrames_data()
{
    QTest::addColumn<bool>("staleLock");

    QTest::newRow("port free") << false;
    // Left by a sender that has gone; one of the two clears it and sends.
    QTest::newRow("stale lock to clear first") << true;
}

// Five pairs of senders start together. In each pair either both send, one after the other, or one
// sends and the other is refused; bytes of both mixed together match neither outcome.
void TestPortLock::concurrentDownloadsSendWholeFrames()
{
    QFETCH(bool, staleLock);

    // The two tunes differ in note and duration, so the bytes received tell who sent them.
    const quint8 notes[2] = {100, 200};
    const quint8 durations[2] = {4, 8};
    const QByteArray frames[2] = {ExpectedFrame(notes[0], durations[0]), ExpectedFrame(notes[1], durations[1])};
    const QString refused = refusal(m_pty->path());

    // Counts refusals over all pairs. With none, the senders would have taken turns by chance and
    // the lock would not have been put to the test.
    int overlaps = 0;
    for (int pair = 0; pair < 5; ++pair) {
        if (staleLock) {
            ForkedChild gone([] { return QByteArray(); });
            // The child must have ended before its PID goes into the file, or the lock would name
            // a live process.
            gone.result();
            // Leaving this block closes the file and writes out its buffer, so both senders find
            // the full text.
            QFile lock(lockPath());
            QVERIFY(lock.open(QIODevice::WriteOnly));
            QVERIFY(lock.write(uucpPid(gone.pid()) + '\n') > 0);
        }
        StartGate gate;
        std::unique_ptr<ForkedChild> senders[2];
        for (int s = 0; s < 2; ++s) {
            senders[s] = std::make_unique<ForkedChild>([&, s] {
                gate.wait();
                // A millisecond between bytes, so the two downloads overlap.
                return downloadInChild(notes[s], durations[s], [](const QString &text) {
                    if (text == FromStd(ConnectionClosedText))
                        sleepMs(1);
                });
            });
            QVERIFY(senders[s]->started());
        }
        // Both children wait at the gate until here, so the first gets no head start from the time
        // the second fork takes.
        gate.open();

        QList<QByteArray> whole; // what the device may have received
        QString said[2];
        // Both answers are collected first, as the verdict on one sender depends on whether the
        // other sent too.
        for (int s = 0; s < 2; ++s)
            said[s] = QString::fromUtf8(senders[s]->result());
        const QString sent = FromStd(DataSentText);
        for (int s = 0; s < 2; ++s) {
            if (said[s] == sent) {
                // Which of two successful senders came first is unknown, so each adds the order
                // that begins with its own frame: `whole` then holds both orders, 156 bytes each.
                // A lone sender adds just its 78 bytes.
                whole << (said[1 - s] == sent ? frames[s] + frames[1 - s] : frames[s]);
            } else {
                // Its lock file names the other sender; between the file and
                // the flock() the other may just be starting.
                QVERIFY2(said[s] == refusal(m_pty->path(), heldByUs(senders[1 - s]->pid())) || said[s] == refused,
                         qPrintable(said[s]));
                ++overlaps;
            }
        }
        // Two senders that each give way to the other would leave the port unused, which is a
        // failure as well.
        QVERIFY2(!whole.isEmpty(), qPrintable(said[0] + " / " + said[1]));

        // All entries of `whole` are equally long, so the first gives the size to wait for.
        // Anything after that is caught by quiet() and makes `got` too long to match.
        QByteArray got = m_pty->read(whole.first().size());
        got += m_pty->quiet();
        QVERIFY2(whole.contains(got), qPrintable(QStringLiteral("pair %1: %2 bytes, %3")
                                                      .arg(pair)
                                                      .arg(got.size())
                                                      .arg(QString::fromLatin1(got.toHex(' ')))));
        QCOMPARE(entries(m_locks->path()), QStringList());
    }
    QVERIFY2(overlaps > 0, "the two downloads never met");
}

void TestPortLock::foreignLock_data()
{
    QTest::addColumn<QString>("holder"); // whose PID the lock names
    QTest::addColumn<QByteArray>("text"); // PID is replaced by it, as "%10d"
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<bool>("honoured");

    QTest::newRow("live holder") << "live" << QByteArray("PID\n") << 0 << false << true;
    QTest::newRow("live holder, minicom's line with name and user")
        << "live" << QByteArray("PID minicom root\n") << 0 << false << true;
    QTest::newRow("live holder, port named through a by-id link")
        << "live" << QByteArray("PID\n") << 0 << true << true;
    QTest::newRow("holder gone: stale, removed") << "gone" << QByteArray("PID\n") << 0 << false << false;
    QTest::newRow("our own PID, left by an earlier process: stale")
        << "self" << QByteArray("PID\n") << 0 << false << false;
    // Without a PID the file's age decides: a new one may belong to a program about to write its
    // number, while the one in the next row has had a minute to do so.
    QTest::newRow("no PID yet, just created: being written") << "none" << QByteArray() << 0 << false << true;
    QTest::newRow("no PID, a minute old: debris, removed") << "none" << QByteArray("garbage\n") << 60 << false
                                                           << false;
}

void TestPortLock::foreignLock()
{
    QFETCH(QString, holder);
    QFETCH(QByteArray, text);
    QFETCH(int, ageSeconds);
    QFETCH(bool, throughLink);
    QFETCH(bool, honoured);

    // Declared outside the branch so that the sleeping child is still alive when the download
    // meets its lock.
    std::unique_ptr<ForkedChild> sleeper;
    pid_t pid = 0;
    if (holder == QLatin1String("live")) {
        sleeper = std::make_unique<ForkedChild>([] {
            // pause() returns after a handled signal; the loop puts the child back to sleep.
            for (;;)
                ::pause();
            return QByteArray();
        });
        pid = sleeper->pid();
    } else if (holder == QLatin1String("gone")) {
        ForkedChild gone([] { return QByteArray(); });
        gone.result();
        pid = gone.pid();
    } else if (holder == QLatin1String("self")) {
        pid = ::getpid();
    }
    QVERIFY(holder == QLatin1String("none") || pid > 0);

    QByteArray content = text;
    // Texts without "PID" pass unchanged, so the 0 that `pid` keeps for "none" never gets into the
    // file.
    content.replace("PID", uucpPid(pid));
    QFile lock(lockPath());
    QVERIFY(lock.open(QIODevice::WriteOnly));
    QCOMPARE(lock.write(content), content.size());
    // The text must be on disk before the time is set back: a buffered write at close() would make
    // the file new again.
    QVERIFY(lock.flush());
    if (ageSeconds > 0)
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    lock.close();

    QTemporaryDir links;
    QByteArray device = m_pty->path();
    // The lock file is named after the pty while the download is given a link to it, so the lock
    // is met only if the link is resolved. The refusal still names the port as it was given.
    if (throughLink) {
        device = QFile::encodeName(links.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0")));
        QVERIFY(QFile::link(QString::fromLocal8Bit(m_pty->path()), QString::fromLocal8Bit(device)));
        portUnderTest = device;
    }

    download(*m_feedback);

    if (honoured) {
        // A lock file without a PID names nobody, so the refusal falls back to the general
        // wording.
        const QString holderText = holder == QLatin1String("live") ? heldByUs(pid) : QStringLiteral("another program");
        QCOMPARE(m_feedback->statuses, (QStringList{"Data Built, Sending Data.", "Failed to Open Port.", "Connection closed",
                                          refusal(device, holderText)}));
        QCOMPARE(m_pty->quiet(), QByteArray());
        // An honoured lock belongs to someone else and must still be there, unchanged, after the
        // refusal.
        QVERIFY(lock.open(QIODevice::ReadOnly));
        QCOMPARE(lock.readAll(), content);
    } else {
        QCOMPARE(m_feedback->statuses.last(), QStringLiteral("Data Sent."));
        QCOMPARE(m_pty->read(FrameSize), ExpectedFrame());
        QCOMPARE(entries(m_locks->path()), QStringList());
    }
}

void TestPortLock::heldForTheWholeFrame_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("lockFile"); // else the device's flock() alone

    // The folder is taken relative to m_locks: "." is m_locks itself, "missing" is not created,
    // and "a file" is made as a plain file by the test.
    QTest::newRow("lock file in the lock folder") << "." << true;
    QTest::newRow("lock folder missing: flock on the device") << "missing" << false;
    QTest::newRow("lock folder is a file: flock on the device") << "a file" << false;
}

void TestPortLock::heldForTheWholeFrame()
{
    QFETCH(QString, folder);
    QFETCH(bool, lockFile);

    const QString path = m_locks->filePath(folder);
    if (folder == QLatin1String("a file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Replaces the folder set by init(); cleanup() unsets the variable either way.
    qputenv(LockDirVariable, QFile::encodeName(path));

    // Between two port cycles, halfway through the frame: what holds the port,
    // and what a second sender gets.
    int closed = 0;
    QByteArray lockText;
    bool deviceFlockFree = false;
    QString secondSender;
    m_feedback->onStatus = [&](const QString &text) {
        // The counter moves only on closing texts, as || skips it for others. The rest runs once,
        // at the 40th, with 40 of the 78 bytes sent.
        if (text != FromStd(ConnectionClosedText) || ++closed != 40)
            return;
        QFile lock(lockPath());
        lockText = lock.open(QIODevice::ReadOnly) ? lock.readAll() : QByteArray("(none)");
        // flock() belongs to an open file description, not to a process. A fresh open() therefore
        // competes with the download's own descriptor, although both are in this process.
        const int fd = ::open(m_pty->path().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        deviceFlockFree = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0)
            ::close(fd);
        // The download stands still inside this callback until the second sender has ended. That
        // one uses another tune, so a byte of it slipping through would spoil the frame compared
        // below.
        ForkedChild second([] { return downloadInChild(200, 8); });
        secondSender = QString::fromUtf8(second.result());
    };

    download(*m_feedback);

    QCOMPARE(m_feedback->statuses.last(), QStringLiteral("Data Sent."));
    QCOMPARE(m_pty->read(FrameSize), ExpectedFrame());
    QCOMPARE(m_pty->quiet(), QByteArray());
    // Only a lock file can tell who holds the port; flock() alone says no more than that it is
    // taken.
    QCOMPARE(secondSender, refusal(m_pty->path(), lockFile ? heldByUs(::getpid()) : QStringLiteral("another program")));
    QCOMPARE(lockText, lockFile ? uucpPid(::getpid()) + '\n' : QByteArray("(none)"));
    // The device's flock() is held from byte 1 to 78 whether or not there
    // is a lock file, so a program that looks only at that (picocom) stays out.
    QVERIFY(!deviceFlockFree);

    // All let go.
    QCOMPARE(entries(m_locks->path()), folder == QLatin1String("a file") ? QStringList{folder} : QStringList());
    // The same attempt that has to fail in the callback must succeed once the download is over.
    const int fd = ::open(m_pty->path().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

// SIGKILL gives the child no chance to clean up. The kernel releases its flock() but the lock file
// stays, and the next download has to recognise it as stale.
void TestPortLock::killedDownloadLeavesNothingBehind()
{
    ForkedChild killed([] {
        int setUp = 0;
        return downloadInChild(100, 4, [&setUp](const QString &text) {
            // With the port open and set up for the tenth byte.
            if (text == FromStd(SetupCompleteText) && ++setUp == 10)
                ::raise(SIGKILL);
        });
    });
    QVERIFY(killed.started());
    // Killed within the callback, the child never gets to return its status text.
    QCOMPARE(killed.result(), QByteArray());
    QVERIFY(WIFSIGNALED(killed.status()) && WTERMSIG(killed.status()) == SIGKILL);
    // The signal comes after the setup for byte 10 but before that byte is written, so nine
    // arrive.
    QCOMPARE(m_pty->read(9), ExpectedFrame().left(9));
    QCOMPARE(m_pty->quiet(), QByteArray());
    QVERIFY(QFileInfo::exists(lockPath()));
    // Exclusive mode belongs to the terminal, not to the process that set it, so it could outlive
    // the child while the pty is open here and make later opens fail with EBUSY. Starting at -1
    // shows that the call did fill in the 0.
    int exclusive = -1;
    QCOMPARE(::ioctl(m_pty->slave(), TIOCGEXCL, &exclusive), 0);
    QCOMPARE(exclusive, 0);

    download(*m_feedback);

    QCOMPARE(m_feedback->statuses.last(), QStringLiteral("Data Sent."));
    QCOMPARE(m_pty->read(FrameSize), ExpectedFrame());
    QCOMPARE(entries(m_locks->path()), QStringList());
}

void TestPortLock::repointedNameNeverReachesAnotherDevice_data()
{
    QTest::addColumn<QString>("target"); // where the link leads from byte 31 on
    QTest::newRow("to a second device: stops at byte 31") << "second";
    QTest::newRow("to the same device by another link: sent whole") << "same";
}

// The port is named by a link; halfway through the frame, between two
// cycles, the link is made to lead elsewhere.
void TestPortLock::repointedNameNeverReachesAnotherDevice()
{
    QFETCH(QString, target);
    PtyPort second;
    QVERIFY(second.isOpen());
    // Settings of the second device before the download. Opening and setting up the wrong device
    // could change them without sending a byte, so they are compared at the end.
    termios before{};
    QCOMPARE(::tcgetattr(second.slave(), &before), 0);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray link = QFile::encodeName(dir.filePath(QStringLiteral("com1")));
    const QByteArray sameDevice = QFile::encodeName(dir.filePath(QStringLiteral("same")));
    QCOMPARE(::symlink(m_pty->path().constData(), link.constData()), 0);
    QCOMPARE(::symlink(m_pty->path().constData(), sameDevice.constData()), 0);
    portUnderTest = link;

    int closed = 0;
    m_feedback->onStatus = [&](const QString &text) {
        // Acts after byte 30 is sent and the port closed, so the opening for byte 31 is the first
        // to meet the changed link.
        if (text != FromStd(ConnectionClosedText) || ++closed != 30)
            return;
        const QByteArray replacement = link + ".new";
        const char *leadsTo = target == QLatin1String("same") ? sameDevice.constData() : second.path().constData();
        // symlink() cannot replace an existing name, so the new link is made beside the old one
        // and rename() swaps it in as one step; the port name never goes missing in between.
        if (::symlink(leadsTo, replacement.constData()) != 0 || ::rename(replacement.constData(), link.constData()) != 0)
            qWarning() << "could not re-point the link";
    };
    // Calls DownloadTable() itself, as download() drops the result that is checked here.
    TuneTable table;
    table.assign(Std(QList<QByteArray>(FrameRows, "100=4")));
    const DownloadResult result = DownloadTable(table, *m_feedback, link);

    // What counts is the device reached, not the path leading to it: another link to the same pty
    // must not stop the frame.
    if (target == QLatin1String("same")) {
        QCOMPARE(result.outcome, DownloadResult::Sent);
        QCOMPARE(m_pty->read(FrameSize), ExpectedFrame());
    } else {
        QCOMPARE(result.outcome, DownloadResult::Failed);
        // Bytes are counted from 1, so failing at 31 means that 30 have been sent.
        QCOMPARE(result.failedByte, 31);
        QCOMPARE(m_feedback->statuses.last(),
                 "Download failed at byte 31 of 78: Failed to Open Port. (" + QString::fromLocal8Bit(link)
                     + ": the name now leads to another device)");
        // What the result says is what the first device got.
        QCOMPARE(m_pty->read(FrameSize, 300), ExpectedFrame().left(30));
    }
    QCOMPARE(m_pty->quiet(), QByteArray());
    // Not a byte, and no setting: the second device was never opened.
    QCOMPARE(second.quiet(300), QByteArray());
    termios after{};
    QCOMPARE(::tcgetattr(second.slave(), &after), 0);
    QCOMPARE(cfgetospeed(&after), cfgetospeed(&before));
    QCOMPARE(after.c_lflag, before.c_lflag);
    // The lock file has to go after a download that failed halfway, too.
    QCOMPARE(entries(m_locks->path()), QStringList());
}

QTEST_GUILESS_MAIN(TestPortLock)
#include "tst_port_lock.moc"
