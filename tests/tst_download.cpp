/*
 * Runs downloads against a pseudo-terminal in place of a serial port and compares the bytes,
 * status lines, boxes and result with what is expected. Before each data row init() makes a fresh
 * PtyPort and BoxRecorder; a test hands both to DownloadTable or DownloadTune and afterwards reads
 * what the port's other side received. The download call returns when the download has ended, so
 * faults and stop requests in the middle are raised from the recorder's onStatus callback.
 * ToneFrame and BuildError live outside the test object and keep their values from one download to
 * the next.
 */
#include "serial/comport.h"
#include "tests/ptyport.h"
#include "tests/boxes.h"
#include "tests/children.h"
#include "tests/tunelines.h"
#include "core/download.h"
#include "core/error.h"
#include "core/feedback.h"
#include "core/tunetable.h"

#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <functional>
#include <memory>

namespace {
// The refusal tests compare whole box texts, so a change of wording in either message has to be
// made here as well.
const QString NoteMessage = QStringLiteral("only 0-255 in increments of 5 can be used for notes");
const QString DurationMessage = QStringLiteral("Duration must be between 1 and 15 or 255");

// Callers overwrite single rows or pass a smaller count to get a tune that is too short, such as
// the 20 rows in missingRowSendsNothing.
QList<QByteArray> repeated(const QByteArray &line, int count = FrameRows)
{
    return QList<QByteArray>(count, line);
}

// The expected counterpart of repeated(): the same rows as byte values, note first, for FrameOf to
// turn into a frame.
QList<QPair<quint8, quint8>> pairs(quint8 note, quint8 duration)
{
    return QList<QPair<quint8, quint8>>(FrameRows, {note, duration});
}

// The descriptors this process has open: a download leaves none behind.
qsizetype openDescriptors()
{
    // QDir::System is needed because descriptors for devices, pipes and sockets are neither plain
    // files nor folders and would be left out. The listing may count the descriptor it opens for
    // itself, so compare two counts with each other, not one with a fixed number.
    const QDir folder(QStringLiteral("/proc/self/fd"));
    return folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
}
} // namespace

class TestDownload : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void frameSent_data();
    void frameSent();
    void refusedRowSendsNothing_data();
    void refusedRowSendsNothing();
    void missingRowSendsNothing();
    void downloadAfterRefusalStartsAtRowOne();
    void failedCycleEndsDownload_data();
    void failedCycleEndsDownload();
    void deniedPortSaysWhatToDo_data();
    void deniedPortSaysWhatToDo();
    void stopRequestEndsBetweenTwoBytes_data();
    void stopRequestEndsBetweenTwoBytes();

private:
    // Asks for a whole frame of 78 bytes. Tests that expect a download to break off call
    // m_pty->read() themselves, with their own count or wait.
    QByteArray received() { return m_pty->read(FrameSize); }
    QStringList boxTexts() const { return m_feedback->boxTexts(); }

    std::unique_ptr<PtyPort> m_pty;
    // onStatus may hold a lambda with references to a test's locals, which are gone once that test
    // returns, so a recorder must not serve a second test.
    std::unique_ptr<BoxRecorder> m_feedback;
    // The path handed to the download: the pseudo-terminal's, unless failedCycleEndsDownload puts
    // a missing or plain file in its place.
    QByteArray m_device;
};

void TestDownload::init()
{
    m_pty = std::make_unique<PtyPort>();
    QVERIFY(m_pty->isOpen());
    m_device = m_pty->path();
    m_feedback = std::make_unique<BoxRecorder>();
    // A refused build leaves this at 1, and it outlives the objects made here, so each case is
    // started from 0.
    BuildError = 0;
}

void TestDownload::cleanup()
{
    // The recorder is null if init() stopped at its QVERIFY before making one.
    if (m_feedback) {
        // Every refusal box is an "Error" box with one OK button.
        for (const ShownBox &box : m_feedback->boxes)
            QVERIFY2(box.caption == QLatin1String("Error") && box.flags == Box::Ok, qPrintable(box.text));
    }
    // A failed check above returns before these resets; the next init() then replaces both
    // objects.
    m_feedback.reset();
    m_pty.reset();
}

void TestDownload::frameSent_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QByteArray>("frame");

    QTest::newRow("32 rows 100=4") << repeated("100=4") << FrameOf(pairs(100, 4));

    QList<QByteArray> endFirst = repeated("100=4");
    // The word stands for note 255 whatever its letter case: lower case here, END in
    // downloadAfterRefusalStartsAtRowOne.
    endFirst[0] = "end=255";
    QList<QPair<quint8, quint8>> endPairs = pairs(100, 4);
    endPairs[0] = {255, 255};
    QTest::newRow("end=255 as the first row") << endFirst << FrameOf(endPairs);

    // Rows past the 32nd would be refused if they were read.
    QTest::newRow("lines after the 32nd are ignored") << repeated("100=4") + repeated("bad=bad", 5)
                                                       << FrameOf(pairs(100, 4));

    QList<QByteArray> mixed;
    QList<QPair<quint8, quint8>> mixedPairs;
    for (int r = 0; r < FrameRows; ++r) {
        // 35 and 260 are both multiples of 5, so each note is a valid one from 0 to 255, and no
        // two of the 32 rows share a note; swapped rows would show. Row index 8 gives 280 % 260 =
        // 20.
        const int note = (r * 35) % 260;
        // Runs through 1 to 15 and then 255, because 16 would be refused: row indexes 15 and 31
        // get 255, and index 16 starts again at 1.
        const int duration = r % 16 == 15 ? 255 : r % 16 + 1;
        mixed << QByteArray::number(note) + '=' + QByteArray::number(duration);
        mixedPairs << QPair<quint8, quint8>(quint8(note), quint8(duration));
    }
    // Replaces 105=4, to show that the word Pause is sent as note 0 within a run of numeric rows.
    mixed[3] = "Pause=2";
    mixedPairs[3] = {0, 2};
    QTest::newRow("rows in order, each pair note first") << mixed << FrameOf(mixedPairs);
}

void TestDownload::frameSent()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, frame);
    QCOMPARE(frame.size(), FrameSize);

    TuneTable table;
    table.assign(Std(lines));
    // Counted right before the call, so a difference afterwards comes from the download.
    const qsizetype descriptors = openDescriptors();
    QCOMPARE(DownloadTable(table, *m_feedback, m_device).outcome, DownloadResult::Sent);
    QCOMPARE(openDescriptors(), descriptors);

    QCOMPARE(received(), frame);
    // Nothing may follow the 78 bytes just read.
    QCOMPARE(m_pty->quiet(), QByteArray());
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(ToneFrame.data()), FrameSize), frame);
    QVERIFY(boxTexts().isEmpty());

    // Each byte has its own open, setup and close, so a full download reports 1 + 3 * 78 + 1 = 236
    // status lines in this exact order.
    QStringList expected{"Data Built, Sending Data."};
    for (int k = 0; k < FrameSize; ++k)
        expected << "Port Opened" << "Port setup Complete" << "Connection closed";
    expected << "Data Sent.";
    QCOMPARE(m_feedback->statuses, expected);
}

void TestDownload::refusedRowSendsNothing_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("lastRowRead");
    QTest::addColumn<int>("refusedColumn");

    // Five lines only: reading row 6 would raise the list index error.
    QList<QByteArray> fifthBad = repeated("100=4", 4);
    // Both cells are bad: 7 is no multiple of 5, and 20 is neither in 1 to 15 nor 255. Two boxes
    // appear, but the result names one cell, the first one refused.
    fifthBad << "7=20";
    QTest::newRow("row 5 7=20: two boxes, note first, rows 6 on not read")
        << fifthBad << QStringList{NoteMessage, DurationMessage} << 5 << int(NoteColumn);
    // A new table's notes pass and its durations do not; the download stops at row 1, so there is
    // one box and not 32.
    QTest::newRow("starting table: one duration message")
        << LinesOf(TuneTable().lines()) << QStringList{DurationMessage} << 1 << int(DurationColumn);
    // A table without lines counts as a refused row 1 with boxes. A tune that runs out later is a
    // MissingRow without a box, as missingRowSendsNothing checks.
    QTest::newRow("no lines: both cells of row 1 empty")
        << QList<QByteArray>() << QStringList{NoteMessage, DurationMessage} << 1 << int(NoteColumn);
}

void TestDownload::refusedRowSendsNothing()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QStringList, boxes);
    QFETCH(int, lastRowRead);
    QFETCH(int, refusedColumn);

    TuneTable table;
    table.assign(Std(lines));
    // Byte 77 is never written, so it is left alone here too.
    std::fill(ToneFrame.begin(), ToneFrame.end() - 1, quint8(0xAA));
    const DownloadResult result = DownloadTable(table, *m_feedback, m_device);

    QCOMPARE(result.outcome, DownloadResult::Refused);
    QCOMPARE(result.refused.row, lastRowRead);
    QCOMPARE(result.refused.column, refusedColumn);
    QCOMPARE(boxTexts(), boxes);
    QCOMPARE(BuildError, quint8(1));
    // No stage before the refusal; the status line names the refused cell.
    QCOMPARE(m_feedback->statuses, QStringList{QStringLiteral("Not sent: row %1, %2 refused.")
                                                   .arg(lastRowRead)
                                                   .arg(refusedColumn == NoteColumn ? "note" : "duration")});
    QCOMPARE(m_pty->quiet(), QByteArray());
    // Rows after the refused one are left as they were.
    const int firstUnread = FrameHeaderSize + 2 * lastRowRead;
    // The header is followed by two bytes per row. With row 5 refused, this index is the note of
    // row 6, which still holds the fill value, and the byte before it is the duration of row 5,
    // which is written even though it was refused.
    QCOMPARE(ToneFrame[firstUnread], quint8(0xAA));
    QVERIFY(ToneFrame[firstUnread - 1] != 0xAA);
}

void TestDownload::missingRowSendsNothing()
{
    TuneTable table;
    table.assign(Std(repeated("100=4", 20)));
    const DownloadResult result = DownloadTable(table, *m_feedback, m_device);
    QCOMPARE(result.outcome, DownloadResult::MissingRow);
    // Rows are counted from 1 here: 20 rows are good and the 21st is the first one not found.
    QCOMPARE(result.missingRow, 21);
    QCOMPARE(ResultText(result), "Not sent: the tune has 20 rows; 32 are sent.");
    QVERIFY(boxTexts().isEmpty());
    QCOMPARE(m_feedback->statuses, QStringList{"Not sent: the tune has 20 rows; 32 are sent."});
    QCOMPARE(m_pty->quiet(), QByteArray());
}

void TestDownload::downloadAfterRefusalStartsAtRowOne()
{
    TuneTable table;
    QList<QByteArray> lines = repeated("100=4");
    lines[4] = "7=20";
    table.assign(Std(lines));
    // Refused at row 5, with a box for the note and one for the duration. The table and recorder
    // are then used again, so that anything left over from the refusal would show in the second
    // download.
    DownloadTable(table, *m_feedback, m_device);
    QCOMPARE(boxTexts().size(), 2);

    // setLine() counts from 0, so index 4 is the row 5 that was refused.
    table.setLine(0, "END=15");
    table.setLine(4, "10=2");
    DownloadTable(table, *m_feedback, m_device);

    QList<QPair<quint8, quint8>> expected = pairs(100, 4);
    expected[0] = {255, 15};
    expected[4] = {10, 2};
    QCOMPARE(received(), FrameOf(expected));
    // The test does not reset it, so the second download must have done so itself. The box count
    // below still being 2 shows that it raised no new box.
    QCOMPARE(BuildError, quint8(0));
    QCOMPARE(boxTexts().size(), 2);
    QCOMPARE(m_feedback->statuses.last(), QStringLiteral("Data Sent."));
}

void TestDownload::failedCycleEndsDownload_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("failedByte");
    QTest::addColumn<QString>("failure");

    QTest::newRow("no device") << "missing" << 1 << "Failed to Open Port. (DEVICE: No such file or directory)";
    QTest::newRow("not a serial port") << "not a tty" << 1 << "Failed to Open Port. (DEVICE: not a serial port)";
    QTest::newRow("device stops taking bytes after 5") << "stop after 5" << 6
                                                      << "Write Failed (DEVICE: not taken within 10 ms)";
    // The expected text is compared as a beginning, so it can stop before the system's own reason,
    // which this case leaves open. DEVICE is replaced by the path in use.
    QTest::newRow("device unplugged after 10 bytes") << "unplug after 10" << 11 << "Failed to Open Port. (DEVICE: ";
}

void TestDownload::failedCycleEndsDownload()
{
    QFETCH(QString, fault);
    QFETCH(int, failedByte);
    QFETCH(QString, failure);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray device = m_pty->path();
    int closed = 0;
    QByteArray before; // what the device got before the fault

    if (fault == QLatin1String("missing")) {
        device = QFile::encodeName(dir.filePath(QStringLiteral("ttyNone")));
    } else if (fault == QLatin1String("not a tty")) {
        device = QFile::encodeName(dir.filePath(QStringLiteral("plain")));
        // The file is closed at the end of this block, before descriptors are counted. Its size is
        // checked to be 0 at the end, so nothing may be written to a file that is no serial port.
        QFile plain(QString::fromLocal8Bit(device));
        QVERIFY(plain.open(QIODevice::WriteOnly));
    } else {
        const bool unplug = fault.startsWith(QLatin1String("unplug"));
        // unplug is captured by value because it goes out of scope with this block, before the
        // download calls the lambda; closed and before live until the test returns.
        m_feedback->onStatus = [&, unplug](const QString &text) {
            // The count goes up at "Connection closed" and at no other text. For failedByte 6 the
            // fault is raised at the fifth close, in the gap between bytes 5 and 6.
            if (text != QLatin1String("Connection closed") || ++closed != failedByte - 1)
                return;
            // An unplugged device fails when the next cycle opens it. With output suspended by
            // TCOOFF the port still opens, and it is the write that times out.
            if (unplug) {
                // The bytes must be read before unplug(), which closes the side they are read
                // from.
                before = m_pty->read(closed);
                m_pty->unplug();
            } else {
                ::tcflow(m_pty->slave(), TCOOFF);
            }
        };
    }
    m_device = device;

    TuneTable table;
    table.assign(Std(repeated("100=4")));
    const qsizetype descriptors = openDescriptors();
    const DownloadResult result = DownloadTable(table, *m_feedback, m_device);
    QCOMPARE(result.outcome, DownloadResult::Failed);
    QCOMPARE(result.failedByte, failedByte);
    // The unplug closed the device's side of the pseudo-terminal.
    QCOMPARE(openDescriptors(), descriptors - (fault.startsWith(QLatin1String("unplug")) ? 1 : 0));
    // Output is resumed before the read below, so that a byte held back by the stop would turn up
    // there too.
    if (fault.startsWith(QLatin1String("stop")))
        ::tcflow(m_pty->slave(), TCOON);

    const QString prefix = QStringLiteral("Download failed at byte %1 of 78: ").arg(failedByte);
    QVERIFY2(m_feedback->statuses.last().startsWith(prefix + QString(failure).replace("DEVICE", QString::fromLocal8Bit(device))),
             qPrintable(m_feedback->statuses.last()));
    QVERIFY(!m_feedback->statuses.contains(QStringLiteral("Data Sent.")));
    // Every cycle that ran was closed, the failed one too, and none followed it.
    QCOMPARE(m_feedback->statuses.count(QStringLiteral("Connection closed")), failedByte);
    // The port is closed before the failure is reported, so the failure is the last line and the
    // close stands just before it.
    QCOMPARE(m_feedback->statuses.at(m_feedback->statuses.size() - 2), QStringLiteral("Connection closed"));

    // The start of the frame is enough because the latest fault comes after 10 bytes,
    // "PIC_TONE_V". A later one, past these 13 characters, would need the rows as well.
    const QByteArray sentBefore = QByteArray("PIC_TONE_V1.0").left(failedByte - 1);
    if (fault.startsWith(QLatin1String("unplug")))
        QCOMPARE(before, sentBefore);
    else
        QCOMPARE(m_pty->read(FrameSize, 200), sentBefore);
    if (fault == QLatin1String("not a tty"))
        QCOMPARE(QFileInfo(QString::fromLocal8Bit(device)).size(), 0);
}

void TestDownload::deniedPortSaysWhatToDo_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("reason"); // GROUP stands for the port's group
    // The two modes differ in whether the group has access. Advice to join it is given where
    // joining would help.
    QTest::newRow("the port's group may use it: join it")
        << 0660 << "Permission denied; join the group GROUP: sudo usermod -aG GROUP $USER, then log in again";
    QTest::newRow("its owner alone may: nothing to join") << 0600 << "Permission denied";
}

// A user who may not open the port, as a fresh account meets dialout's ports.
void TestDownload::deniedPortSaysWhatToDo()
{
    QFETCH(int, mode);
    QFETCH(QString, reason);
    if (::geteuid() != 0)
        QSKIP("needs root, to give the port away and become another user");
    const group *dialout = ::getgrnam("dialout");
    if (!dialout)
        QSKIP("no group dialout");
    // getgrnam() returns storage that a later lookup may overwrite, so the id and the name are
    // copied at once.
    const gid_t portGroup = dialout->gr_gid;
    const QString groupName = QString::fromLocal8Bit(dialout->gr_name);
    QCOMPARE(::chown(m_device.constData(), 0, portGroup), 0);
    QCOMPARE(::chmod(m_device.constData(), mode_t(mode)), 0);

    // Root passes any mode: the download runs as nobody, in no group of the port's.
    const std::string device = m_device.toStdString();
    // Giving up root cannot be undone, so it happens in a child process, and the outcome comes
    // back as text. A failure to become nobody also comes back that way and fails the comparison
    // below.
    ForkedChild child([&device] {
        constexpr uid_t Nobody = 65534;
        // The order matters: setgroups() and setgid() need root, so setuid() has to come last.
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            return QByteArray("could not become nobody");
        BoxRecorder feedback;
        const DownloadResult result = DownloadTune(std::vector<std::string>(FrameRows, "100=4"), feedback, device);
        return QByteArray::fromStdString(ResultText(result));
    });
    QVERIFY(child.started());
    const QString said = QString::fromUtf8(child.result());
    QCOMPARE(said, QStringLiteral("Download failed at byte 1 of 78: Failed to Open Port. (%1: %2)")
                       .arg(QString::fromLocal8Bit(m_device), QString(reason).replace("GROUP", groupName)));
    QCOMPARE(m_pty->quiet(), QByteArray());
}

void TestDownload::stopRequestEndsBetweenTwoBytes_data()
{
    QTest::addColumn<int>("askedAfter"); // bytes sent when the stop is asked for
    QTest::addColumn<int>("signal");
    QTest::newRow("before the first byte: nothing sent") << 0 << int(SIGTERM);
    QTest::newRow("after byte 30, by SIGINT") << 30 << int(SIGINT);
    // The last gap in which a stop can still take effect: byte 78 is then the one not sent.
    QTest::newRow("after byte 77, by no signal (a session ends)") << 77 << 0;
}

// As a signal handler or a window's session end asks it: the cycle running
// ends, no further byte is sent, and the port is free at once.
void TestDownload::stopRequestEndsBetweenTwoBytes()
{
    QFETCH(int, askedAfter);
    QFETCH(int, signal);

    StopRequest stop;
    QVERIFY(!stop.requested());
    int closed = 0;
    // A stop before the first byte cannot hang on a close, since ++closed is at least 1 and never
    // equals 0; it is asked for when the frame has been built. The close count goes on after the
    // stop and shows how many cycles ran.
    m_feedback->onStatus = [&](const QString &text) {
        if (text == QLatin1String("Data Built, Sending Data.") && askedAfter == 0)
            stop.request(signal);
        if (text == QLatin1String("Connection closed") && ++closed == askedAfter)
            stop.request(signal);
    };
    const DownloadResult result =
        DownloadTune(std::vector<std::string>(FrameRows, "100=4"), *m_feedback, m_device.toStdString(), &stop);

    QCOMPARE(result.outcome, DownloadResult::Interrupted);
    // Names the byte that would have been next: after 30 sent bytes it is 31.
    QCOMPARE(result.interruptedAt, askedAfter + 1);
    QCOMPARE(result.signal, signal);
    QCOMPARE(ResultText(result), "Download interrupted at byte " + std::to_string(askedAfter + 1) + " of 78");
    QCOMPARE(closed, askedAfter);
    QCOMPARE(m_pty->read(FrameSize, 300), ExpectedFrame().left(askedAfter));
    const int fd = ::open(m_device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(fd >= 0);
    // flock() locks belong to the open file, not the process, so a descriptor still holding the
    // port's lock would make this fail even within this same process.
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

QTEST_GUILESS_MAIN(TestDownload)
#include "tst_download.moc"
