// The decisions of the Win32 serial backend that Wine cannot show: a port
// opened by another program (Wine never refuses a second open), the line's
// timing at 2400 baud (a pseudo-terminal has none) and the modem lines (a
// pseudo-terminal has none either). They are pure functions, tested here.

#include "serial/win32rules.h"

#include <QTest>

#include <optional>
#include <string>

Q_DECLARE_METATYPE(std::optional<std::string>)
Q_DECLARE_METATYPE(LineSettings)

class TestWin32Rules : public QObject {
    Q_OBJECT

private slots:
    void portPath_data();
    void portPath();
    void oneMutexPerPort();
    void lineSettings();
    void readBack_data();
    void readBack();
    void timeouts();
    void purges();
    void mutexWait();
    void openErrors();
    void systemText();
};

void TestWin32Rules::portPath_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<std::optional<std::string>>("path");
    const std::optional<std::string> com1 = "\\\\.\\COM1";
    const std::optional<std::string> none;
    QTest::newRow("COM1") << "COM1" << com1;
    QTest::newRow("lower case") << "com1" << com1;
    QTest::newRow("as the original named it") << "com1:" << com1;
    QTest::newRow("device path") << "\\\\.\\COM1" << com1;
    QTest::newRow("device path, lower case") << "\\\\.\\com1" << com1;
    QTest::newRow("above COM9") << "COM12" << std::optional<std::string>("\\\\.\\COM12");
    QTest::newRow("another device, kept") << "\\\\.\\CNCA0" << std::optional<std::string>("\\\\.\\CNCA0");
    // Windows drops empty and "." parts after the prefix: each is COM1.
    QTest::newRow("doubled backslash") << "\\\\.\\\\COM1" << com1;
    QTest::newRow("a dot part") << "\\\\.\\.\\COM1" << com1;
    QTest::newRow("forward slashes") << "//./com1" << com1;
    QTest::newRow("the \\\\?\\ prefix") << "\\\\?\\COM1" << com1;
    QTest::newRow("another device, its dot parts dropped")
        << "\\\\.\\.\\CNCA0" << std::optional<std::string>("\\\\.\\CNCA0");
    // What Windows would bring to a form by rules of its own is refused.
    QTest::newRow("a parent part") << "\\\\.\\x\\..\\COM1" << none;
    QTest::newRow("a trailing dot") << "\\\\.\\COM1." << none;
    QTest::newRow("a trailing blank") << "\\\\.\\COM1 " << none;
    QTest::newRow("only separators after the prefix") << "\\\\.\\\\" << none;
    QTest::newRow("COM0") << "COM0" << none;
    QTest::newRow("leading zero") << "COM01" << none;
    QTest::newRow("no number") << "COM" << none;
    QTest::newRow("more after the number") << "COM1x" << none;
    QTest::newRow("two colons") << "COM1::" << none;
    QTest::newRow("space before") << " COM1" << none;
    QTest::newRow("a parallel port") << "LPT1" << none;
    QTest::newRow("a Linux port") << "/dev/ttyS0" << none;
    QTest::newRow("a file") << "C:\\tunes\\scale.RTN" << none;
    QTest::newRow("device prefix alone") << "\\\\.\\" << none;
    QTest::newRow("empty") << "" << none;
}

void TestWin32Rules::portPath()
{
    QFETCH(QString, device);
    QFETCH(std::optional<std::string>, path);
    QCOMPARE(ComPortPath(device.toStdString()), path);
}

// Two downloads to one port meet at one mutex however each names the port;
// two ports never share one.
void TestWin32Rules::oneMutexPerPort()
{
    const auto mutexOf = [](const char *device) { return PortMutexName(ComPortPath(device).value()); };
    QCOMPARE(mutexOf("COM1"), std::string("Local\\tunvale-port-COM1"));
    for (const char *spelling :
         {"com1", "com1:", "\\\\.\\COM1", "\\\\.\\com1", "\\\\.\\\\COM1", "\\\\.\\.\\COM1", "//./COM1"})
        QCOMPARE(mutexOf(spelling), mutexOf("COM1"));
    QVERIFY(mutexOf("COM1") != mutexOf("COM11"));
    QVERIFY(mutexOf("COM1") != mutexOf("COM2"));

    // A backslash after "Local\" would make the name refused.
    const std::string other = PortMutexName("\\\\.\\GLOBALROOT\\Device\\Serial0");
    QCOMPARE(other, std::string("Local\\tunvale-port-GLOBALROOT/DEVICE/SERIAL0"));
}

// What goes on the line: 2400 8N1, nothing that can hold or interleave the
// output, and the modem lines off, which no pseudo-terminal shows.
void TestWin32Rules::lineSettings()
{
    QCOMPARE(WantedLine.baudRate, 2400u);
    QCOMPARE(WantedLine.byteSize, 8);
    QCOMPARE(WantedLine.parity, win32::NoParity);
    QCOMPARE(WantedLine.stopBits, win32::OneStopBit);
    QVERIFY(WantedLine.binary);
    QVERIFY(!WantedLine.parityCheck);

    // Output flow control would hold bytes; input XON/XOFF would put its own
    // characters between them.
    QVERIFY(!WantedLine.outxCtsFlow);
    QVERIFY(!WantedLine.outxDsrFlow);
    QVERIFY(!WantedLine.outX);
    QVERIFY(!WantedLine.inX);
    QVERIFY(!WantedLine.dsrSensitivity);
    QVERIFY(WantedLine.txContinueOnXoff);

    QCOMPARE(WantedLine.dtrControl, win32::DtrControlDisable);
    QCOMPARE(WantedLine.rtsControl, win32::RtsControlDisable);
}

void TestWin32Rules::readBack_data()
{
    QTest::addColumn<LineSettings>("taken");
    QTest::addColumn<bool>("modemLines");
    QTest::addColumn<QString>("notTaken");

    const auto with = [](auto change) {
        LineSettings line = WantedLine;
        change(line);
        return line;
    };
    constexpr std::uint8_t Handshake = 2;
    constexpr std::uint8_t RtsToggle = 3;

    QTest::newRow("all taken") << WantedLine << true << "";
    QTest::newRow("baud rounded") << with([](LineSettings &l) { l.baudRate = 2404; }) << true << "BaudRate";
    QTest::newRow("7 data bits, even parity")
        << with([](LineSettings &l) { l.byteSize = 7; l.parity = 2; }) << true << "ByteSize, Parity";
    QTest::newRow("two stop bits") << with([](LineSettings &l) { l.stopBits = 2; }) << true << "StopBits";
    QTest::newRow("CTS flow control kept")
        << with([](LineSettings &l) { l.outxCtsFlow = true; }) << false << "fOutxCtsFlow";
    QTest::newRow("XON/XOFF kept")
        << with([](LineSettings &l) { l.outX = true; l.inX = true; }) << true << "fOutX, fInX";
    QTest::newRow("DTR left on at a port with modem lines")
        << with([](LineSettings &l) { l.dtrControl = win32::DtrControlEnable; }) << true << "fDtrControl";
    QTest::newRow("RTS left on at a port with modem lines")
        << with([](LineSettings &l) { l.rtsControl = win32::RtsControlEnable; }) << true << "fRtsControl";
    // Wine on a pseudo-terminal: no modem lines, both reported on.
    QTest::newRow("DTR and RTS shown on, no modem lines")
        << with([](LineSettings &l) {
               l.dtrControl = win32::DtrControlEnable;
               l.rtsControl = win32::RtsControlEnable;
           })
        << false << "";
    QTest::newRow("handshaking, no modem lines")
        << with([](LineSettings &l) {
               l.dtrControl = Handshake;
               l.rtsControl = RtsToggle;
           })
        << false << "fDtrControl, fRtsControl";
    // Only tells what follows an XOFF of input XON/XOFF, which is off.
    QTest::newRow("continue on XOFF not kept") << with([](LineSettings &l) { l.txContinueOnXoff = false; }) << true
                                               << "";
}

void TestWin32Rules::readBack()
{
    QFETCH(LineSettings, taken);
    QFETCH(bool, modemLines);
    QFETCH(QString, notTaken);
    QCOMPARE(QString::fromStdString(LineSettingsNotTaken(WantedLine, taken, modemLines)), notTaken);
}

void TestWin32Rules::timeouts()
{
    const CommTimeoutValues values = CommTimeoutsFor(PortTimeouts{});
    // A read returns at once with what is there, or waits a second for a first byte.
    QCOMPARE(values.readIntervalTimeout, win32::MaxDword);
    QCOMPARE(values.readTotalTimeoutMultiplier, 0u);
    QCOMPARE(values.readTotalTimeoutConstant, 1000u);
    QCOMPARE(values.writeTotalTimeoutMultiplier, 10u);
    QCOMPARE(values.writeTotalTimeoutConstant, 0u);

    // On a real line one byte takes 10 bits at 2400 baud, about 4.2 ms: the
    // write and the drain after it have that time with room, yet a dead
    // port ends all 78 cycles of a frame within two seconds.
    const double byteMs = 10 * 1000.0 / PortBaudRate;
    const int writeMs = PortTimeouts{}.writeTimeoutMs(1);
    QVERIFY(writeMs >= 2 * byteMs);
    QVERIFY(78 * 2 * writeMs <= 2000);
}

void TestWin32Rules::purges()
{
    const std::uint32_t input = win32::PurgeRxAbort | win32::PurgeRxClear;
    const std::uint32_t output = win32::PurgeTxAbort | win32::PurgeTxClear;
    // An output purge at the open would drop the last byte on virtual ports.
    QCOMPARE(OpenPurgeFlags, input);
    // A drained close must not throw away the byte it has just sent.
    QCOMPARE(ClosePurgeFlags(true), input);
    QCOMPARE(ClosePurgeFlags(false), input | output);
}

void TestWin32Rules::mutexWait()
{
    QCOMPARE(MutexWaitOutcome(win32::WaitObject0), MutexWait::Taken);
    // Left by a download that was killed: no one holds the port now.
    QCOMPARE(MutexWaitOutcome(win32::WaitAbandoned), MutexWait::Taken);
    QCOMPARE(MutexWaitOutcome(win32::WaitTimeout), MutexWait::Held);
    QCOMPARE(MutexWaitOutcome(win32::WaitFailed), MutexWait::Failed);
}

// The serial driver refuses a second open of a port with "access denied";
// that is another program holding it, not a matter of permissions.
void TestWin32Rules::openErrors()
{
    QVERIFY(MeansHeldByAnother(win32::ErrorAccessDenied));
    QVERIFY(MeansHeldByAnother(win32::ErrorSharingViolation));
    QVERIFY(!MeansHeldByAnother(2)); // ERROR_FILE_NOT_FOUND: no such port
    QVERIFY(MeansNotASerialPort(win32::ErrorInvalidFunction));
    QVERIFY(!MeansNotASerialPort(win32::ErrorAccessDenied));
}

void TestWin32Rules::systemText()
{
    QCOMPARE(SystemTextOf("Access is denied.\r\n", 5), std::string("Access is denied."));
    QCOMPARE(SystemTextOf("Zugriff verweigert \r\n", 5), std::string("Zugriff verweigert"));
    QCOMPARE(SystemTextOf("", 1234), std::string("error 1234"));
    QCOMPARE(SystemTextOf("\r\n", 1234), std::string("error 1234"));
}

QTEST_GUILESS_MAIN(TestWin32Rules)
#include "tst_win32rules.moc"
