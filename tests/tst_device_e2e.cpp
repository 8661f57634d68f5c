// tunvale-device as a program: its options, its link, its line settings
// check on a real pseudo-terminal, and a download from the real window.

#include "app/form1.h"
#include "tests/ptyport.h"
#include "tests/boxes.h"
#include "tests/virtualdevice.h"
#include "tests/settings.h"
#include "serial/usbadapters.h"
#include "tests/tunelines.h"
#include "core/feedback.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
const QString DevicePath = QStringLiteral(TUNVALE_DEVICE);

// Sends bytes the way a careless sender might: one open, the line set to
// baud (raw otherwise), all bytes in one write.
// `drain` waits until the device has taken everything; leave it out when the
// device may end on the last bytes, as then the line is gone under the wait.
bool sendAt(const QByteArray &port, speed_t baud, const QByteArray &bytes, bool drain = true)
{
    const int fd = ::open(port.constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return false;
    termios t{};
    bool ok = ::tcgetattr(fd, &t) == 0;
    cfmakeraw(&t);
    cfsetospeed(&t, baud);
    cfsetispeed(&t, baud);
    ok = ok && ::tcsetattr(fd, TCSANOW, &t) == 0;
    ok = ok && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ok = ok && (!drain || ::tcdrain(fd) == 0);
    ::close(fd);
    return ok;
}

// A pipe for the device's standard output that the test never reads: it fills
// after a few reports and the device's next write waits for good.
class StalledPipe {
public:
    StalledPipe()
    {
        if (::pipe2(m_fds, O_CLOEXEC) == 0)
            ::fcntl(m_fds[1], F_SETPIPE_SZ, 4096); // the smallest pipe, so it fills fast
    }
    ~StalledPipe()
    {
        for (int fd : m_fds)
            if (fd >= 0)
                ::close(fd);
    }
    StalledPipe(const StalledPipe &) = delete;
    StalledPipe &operator=(const StalledPipe &) = delete;

    bool isOpen() const { return m_fds[0] >= 0; }
    // For the child: its standard output becomes the pipe.
    std::function<void()> asStdout() const
    {
        return [fd = m_fds[1]] { ::dup2(fd, STDOUT_FILENO); };
    }
    // Waits until the pipe holds something and has stopped taking more.
    bool waitUntilFull()
    {
        QElapsedTimer clock;
        clock.start();
        int last = -1;
        while (clock.elapsed() < 10000) {
            QTest::qWait(150);
            int held = 0;
            if (::ioctl(m_fds[0], FIONREAD, &held) != 0)
                return false;
            if (held > 0 && held == last)
                return true;
            last = held;
        }
        return false;
    }

private:
    int m_fds[2] = {-1, -1};
};
} // namespace

class TestDeviceProgram : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void badOptions_data();
    void badOptions();
    void help();
    void linkRemovedOnStop();
    void timeoutReportsWhatCame();
    void lineSettingsChecked();
    void downloadFromWindow();
    void announcedToThePortMenu();
    void stopEndsEveryWait_data();
    void stopEndsEveryWait();
    void fifoOutWaitsForItsReader();
    void outKeepsWholeFramesOnly();

private:
    // Starts the device; inChild runs in the child process before it starts.
    bool launch(const QStringList &arguments, const std::function<void()> &inChild = {});
    // The next line the device writes to standard error.
    QString errorLine();
    // The port from the "Listening on" line that comes next.
    QByteArray listeningPort();
    // Starts the device and returns the port from its "Listening on" line.
    QByteArray start(const QStringList &arguments, const std::function<void()> &inChild = {});

    std::unique_ptr<QProcess> m_device;
};

bool TestDeviceProgram::launch(const QStringList &arguments, const std::function<void()> &inChild)
{
    m_device = std::make_unique<QProcess>();
    m_device->setProgram(DevicePath);
    m_device->setArguments(arguments);
    m_device->setReadChannel(QProcess::StandardError);
    if (inChild)
        m_device->setChildProcessModifier(inChild);
    m_device->start();
    return m_device->waitForStarted(10000);
}

QString TestDeviceProgram::errorLine()
{
    QElapsedTimer waited;
    waited.start();
    m_device->setReadChannel(QProcess::StandardError);
    while (!m_device->canReadLine() && waited.elapsed() < 10000 && m_device->state() == QProcess::Running)
        m_device->waitForReadyRead(200);
    return QString::fromLocal8Bit(m_device->readLine());
}

QByteArray TestDeviceProgram::start(const QStringList &arguments, const std::function<void()> &inChild)
{
    return launch(arguments, inChild) ? listeningPort() : QByteArray();
}

QByteArray TestDeviceProgram::listeningPort()
{
    return PortFromListeningLine(errorLine());
}

void TestDeviceProgram::cleanup()
{
    if (m_device && m_device->state() != QProcess::NotRunning) {
        m_device->kill();
        m_device->waitForFinished(5000);
    }
    m_device.reset();
    qunsetenv("TUNVALE_COM1");
}

void TestDeviceProgram::badOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::addRow("unknown option") << QStringList{"--baud", "2400"} << "unknown option --baud";
    QTest::addRow("count of 0") << QStringList{"--count", "0"} << "--count wants a whole number";
    QTest::addRow("count not a number") << QStringList{"--count=two"} << "--count wants a whole number";
    QTest::addRow("count without value") << QStringList{"--count"} << "option --count needs a value";
    QTest::addRow("negative timeout") << QStringList{"--timeout", "-1"} << "--timeout wants a number of seconds";
    QTest::addRow("value for a flag") << QStringList{"--json=yes"} << "option --json takes no value";
    QTest::addRow("stray argument") << QStringList{"/dev/ttyS0"} << "unexpected argument";
}

void TestDeviceProgram::badOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    QProcess device;
    device.start(DevicePath, arguments);
    QVERIFY(device.waitForFinished(10000));
    QCOMPARE(device.exitStatus(), QProcess::NormalExit);
    QCOMPARE(device.exitCode(), 2);
    const QString err = QString::fromLocal8Bit(device.readAllStandardError());
    QVERIFY2(err.startsWith("tunvale-device: " + error), qPrintable(err));
    QCOMPARE(err.count('\n'), 1);
    QVERIFY(err.endsWith('\n'));
    QCOMPARE(device.readAllStandardOutput(), QByteArray());
}

void TestDeviceProgram::help()
{
    QProcess device;
    device.start(DevicePath, {"--help"});
    QVERIFY(device.waitForFinished(10000));
    QCOMPARE(device.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(device.readAllStandardOutput());
    for (const char *option : {"--link PATH", "--count N", "--timeout S", "--json", "--out FILE", "--help"})
        QVERIFY2(out.contains(option), option);
}

void TestDeviceProgram::linkRemovedOnStop()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("com1");
    // A link left behind by a run that was killed is taken over.
    QVERIFY(QFile::link("/nonexistent/pts", link));

    const QByteArray port = start({"--link", link});
    QCOMPARE(port, link.toLocal8Bit());
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo(link).symLinkTarget().startsWith("/dev/pts/"));
    QVERIFY(sendAt(port, B2400, "noise"));

    m_device->terminate(); // SIGTERM
    QVERIFY(m_device->waitForFinished(10000));
    QCOMPARE(m_device->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_device->exitCode(), 0);
    QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
    // What came before the stop is still reported.
    QVERIFY(m_device->readAllStandardOutput().contains("noise: 5 bytes outside a frame"));

    // Any other file at the link's place is left alone.
    QFile other(dir.filePath("taken"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    QProcess refused;
    refused.start(DevicePath, {"--link", other.fileName()});
    QVERIFY(refused.waitForFinished(10000));
    QCOMPARE(refused.exitCode(), 1);
    QVERIFY(QFileInfo(other.fileName()).isFile());
}

void TestDeviceProgram::timeoutReportsWhatCame()
{
    const QByteArray port = start({"--json", "--timeout", "3"});
    QVERIFY(!port.isEmpty());
    QVERIFY(sendAt(port, B2400, ExpectedFrame().left(20)));
    QVERIFY(m_device->waitForFinished(10000));
    QCOMPARE(m_device->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_device->exitCode(), 1);
    QVERIFY(m_device->readAllStandardError().contains("no complete frame came within 3 seconds"));

    const QList<QJsonObject> readings = JsonLines(m_device->readAllStandardOutput());
    QCOMPARE(readings.size(), 1);
    QCOMPARE(readings[0]["kind"].toString(), "incomplete");
    QCOMPARE(readings[0]["verdict"].toString(), "incomplete: 20 of 78 bytes");
    QCOMPARE(QByteArray::fromHex(readings[0]["bytes"].toString().toLatin1()), ExpectedFrame().left(20));
}

void TestDeviceProgram::lineSettingsChecked()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString outFile = dir.filePath("frames.bin");
    const QByteArray port = start({"--json", "--count", "1", "--timeout", "20", "--out", outFile});
    QVERIFY(!port.isEmpty());

    // The settings are read as the bytes are taken, so the next send waits
    // until the device has shown the first frame.
    QVERIFY(sendAt(port, B9600, ExpectedFrame()));
    m_device->setReadChannel(QProcess::StandardOutput);
    QVERIFY(m_device->waitForReadyRead(10000));
    QVERIFY(sendAt(port, B2400, ExpectedFrame()));
    QVERIFY(m_device->waitForFinished(10000));
    QCOMPARE(m_device->exitCode(), 0);

    const QList<QJsonObject> readings = JsonLines(m_device->readAllStandardOutput());
    QCOMPARE(readings.size(), 2);
    QCOMPARE(readings[0]["verdict"].toString(), "garbled (line set to 9600 baud, 8N1)");
    QCOMPARE(readings[0]["ok"].toBool(), false);
    QCOMPARE(readings[1]["verdict"].toString(), "frame OK");
    QCOMPARE(readings[1]["ok"].toBool(), true);

    QFile out(outFile);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), ExpectedFrame() + ExpectedFrame());
}

// While it runs, the device's port is in the Port menu as "Virtual tone
// device"; chosen there, a download reaches it; once it stops, it is gone.
void TestDeviceProgram::announcedToThePortMenu()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qunsetenv("TUNVALE_COM1");
    const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", oldRuntime); });
    TempSettings settings;

    const QByteArray port = start({"--count", "1", "--json", "--timeout", "60"});
    QVERIFY(!port.isEmpty());
    const std::vector<std::string> announced = VirtualDevicePorts();
    QCOMPARE(announced.size(), size_t(1));
    QCOMPARE(QFileInfo(QString::fromStdString(announced[0])).symLinkTarget(), QString::fromLocal8Bit(port));

    BoxRecorder boxes;
    TForm1 form(boxes.answerer());
    QMenu *menu = form.findChild<QMenu *>(QStringLiteral("PortMenu"));
    QVERIFY(menu);
    emit menu->aboutToShow();
    QAction *item = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == TForm1::VirtualDeviceText)
            item = action;
    QVERIFY(item && item->isEnabled());
    item->trigger();
    QCOMPARE(QString::fromStdString(form.portInUse().device), QString::fromStdString(announced[0]));
    form.table().assign(Std(QList<QByteArray>(32, "100=4")));
    form.Button1Click();
    QCOMPARE(form.statusText(), QStringLiteral("Data Sent."));
    QVERIFY(m_device->waitForFinished(20000));
    QCOMPARE(m_device->exitCode(), 0);
    QVERIFY(m_device->readAllStandardOutput().contains("\"verdict\":\"frame OK\""));
    QVERIFY(VirtualDevicePorts().empty());
    QVERIFY(QDir(runtime.filePath("tunvale")).isEmpty());

    // Started again, the device is where the chosen port leads.
    const QByteArray again = start({"--count", "1", "--json", "--timeout", "60"});
    QVERIFY(!again.isEmpty());
    QCOMPARE(VirtualDevicePorts(), announced);
    QCOMPARE(QFileInfo(QString::fromStdString(announced[0])).symLinkTarget(), QString::fromLocal8Bit(again));
}

void TestDeviceProgram::downloadFromWindow()
{
    const QByteArray port = start({"--count", "1", "--json", "--timeout", "60"});
    QVERIFY(!port.isEmpty());
    qputenv("TUNVALE_COM1", port);
    BoxRecorder boxes;

    // Both texts of code 0 and of 255, then a run of other codes.
    QList<QByteArray> lines{"pause=1", "END=255"};
    QByteArray expected = QByteArray("PIC_TONE_V1.0") + QByteArray("\x00\x01\xff\xff", 4);
    for (int r = 3; r <= 32; ++r) {
        lines << QByteArray::number(5 * r) + '=' + QByteArray::number(r % 15 + 1);
        expected += char(5 * r);
        expected += char(r % 15 + 1);
    }
    expected += '\0';
    QCOMPARE(expected.size(), 78);

    TForm1 form(boxes.answerer());
    form.show();
    form.table().assign(Std(lines));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(boxes.boxTexts(), QStringList());
    QCOMPARE(form.statusText(), "Data Sent.");

    QVERIFY(m_device->waitForFinished(10000));
    QCOMPARE(m_device->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_device->exitCode(), 0);
    const QList<QJsonObject> readings = JsonLines(m_device->readAllStandardOutput());
    QCOMPARE(readings.size(), 1);
    QCOMPARE(readings[0]["kind"].toString(), "frame");
    QCOMPARE(QByteArray::fromHex(readings[0]["bytes"].toString().toLatin1()), expected);
    QCOMPARE(readings[0]["verdict"].toString(), "frame OK");
}

void TestDeviceProgram::stopEndsEveryWait_data()
{
    QTest::addColumn<bool>("stdoutStalls"); // otherwise --out names a FIFO no one reads
    QTest::addColumn<QString>("lastWords");

    QTest::addRow("waiting for a reader of the --out FIFO") << false << "";
    QTest::addRow("writing to a standard output no one reads")
        << true << "tunvale-device: the report on standard output was cut short at the stop\n";
}

void TestDeviceProgram::stopEndsEveryWait()
{
    QFETCH(bool, stdoutStalls);
    QFETCH(QString, lastWords);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("com1");
    StalledPipe stdoutPipe;
    QVERIFY(stdoutPipe.isOpen());
    if (stdoutStalls) {
        const QByteArray port = start({"--link", link}, stdoutPipe.asStdout());
        QCOMPARE(port, link.toLocal8Bit());
        // Reports of eight frames fill the pipe twice over.
        QVERIFY(sendAt(port, B2400, ExpectedFrame().repeated(8)));
        QVERIFY(stdoutPipe.waitUntilFull());
    } else {
        const QString fifo = dir.filePath("frames");
        QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        QVERIFY(launch({"--link", link, "--out", fifo}));
        QCOMPARE(errorLine(), "tunvale-device: " + fifo + " is a pipe that no one reads yet: waiting for a reader\n");
    }
    QVERIFY(QFileInfo(link).isSymLink());

    QElapsedTimer clock;
    clock.start();
    m_device->terminate(); // SIGTERM
    QVERIFY(m_device->waitForFinished(10000));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString("ended %1 ms after SIGTERM").arg(clock.elapsed())));
    QCOMPARE(m_device->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_device->exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(QString::fromLocal8Bit(m_device->readAllStandardError()), lastWords);
}

void TestDeviceProgram::fifoOutWaitsForItsReader()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath("frames");
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    // No reader comes: the time-out covers the wait.
    QVERIFY(launch({"--out", fifo, "--timeout", "0.5"}));
    QVERIFY(m_device->waitForFinished(10000));
    QCOMPARE(m_device->exitCode(), 1);
    QCOMPARE(QString::fromLocal8Bit(m_device->readAllStandardError()),
             "tunvale-device: " + fifo + " is a pipe that no one reads yet: waiting for a reader\n"
             "tunvale-device: no one opened " + fifo + " for reading within 0.5 seconds\n");

    // A reader comes: the device starts listening and the frame reaches it.
    QVERIFY(launch({"--out", fifo, "--count", "1", "--json", "--timeout", "20"}));
    QVERIFY(errorLine().endsWith("waiting for a reader\n"));
    const int reader = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    const auto closeReader = qScopeGuard([reader] { ::close(reader); });
    const QByteArray port = listeningPort();
    QVERIFY(!port.isEmpty());
    QVERIFY(sendAt(port, B2400, ExpectedFrame()));
    QVERIFY(m_device->waitForFinished(10000));
    QCOMPARE(m_device->exitCode(), 0);
    QByteArray got(1024, '\0');
    const ssize_t n = ::read(reader, got.data(), size_t(got.size()));
    QCOMPARE(got.left(qMax<ssize_t>(n, 0)), ExpectedFrame());
}

void TestDeviceProgram::outKeepsWholeFramesOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString outFile = dir.filePath("frames.bin");
    QFile out(outFile);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write("kept"), 4);
    out.close();

    // The file may grow by two frames and 30 bytes: the third frame fails
    // part-way, as on a full disk.
    const rlim_t limit = 4 + 2 * FrameSize + 30;
    const QByteArray port = start({"--out", outFile, "--json"}, [limit] {
        const rlimit fileSize{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, nullptr); // a write past the limit then fails with EFBIG
    });
    QVERIFY(!port.isEmpty());
    // The device ends as the third frame fails, maybe before a drain would return.
    QVERIFY(sendAt(port, B2400, ExpectedFrame().repeated(3), false));
    QVERIFY(m_device->waitForFinished(10000));
    QCOMPARE(m_device->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_device->exitCode(), 1);
    const QString err = QString::fromLocal8Bit(m_device->readAllStandardError());
    QCOMPARE(err, "tunvale-device: cannot write to " + outFile + ": " + QString::fromLocal8Bit(std::strerror(EFBIG)) + "\n");

    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), "kept" + ExpectedFrame().repeated(2));
}

QTEST_MAIN(TestDeviceProgram)
#include "tst_device_e2e.moc"
