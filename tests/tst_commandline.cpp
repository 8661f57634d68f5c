// The command line: a download without a window, run as the real program
// against a pseudo-terminal and without a display, and a tune named at start.

#include "app/form1.h"
#include "app/options.h"
#include "app/services.h"
#include "files/tunefile.h"
#include "app/portchoice.h"
#include "tests/ptyport.h"
#include "tests/boxes.h"
#include "tests/settings.h"
#include "tests/tunelines.h"
#include "core/error.h"
#include "core/title.h"

#include <QProcess>
#include <QtTest>

namespace {
// Starts the built programs as child processes and compares exit code, output and error text,
// while a pseudo-terminal shows which bytes reached the device. Most tests write a tune to a
// temporary folder, run the program on it in a controlled environment, and then read the port.
// Parsing and the window at start are tested inside the test process instead, through
// ParseCommandLine and StartWindow. Exit codes follow one scheme throughout: 0 for success, 1 for
// a download that failed, 2 for arguments or a platform that cannot be used.
const QString ProgramPath = QStringLiteral(TUNVALE_BIN);

// The exit code stays -1 when the program did not start, ran out of time or crashed, so such a run
// cannot match an expected code of 0, 1 or 2.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The default row is the one ExpectedFrame() is built from, so 32 of these rows must arrive as
// that frame.
QList<QByteArray> rowsOf(int count, const QByteArray &line = "100=4")
{
    return QList<QByteArray>(count, line);
}
} // namespace

// Qt Test calls the private slots in the order they are declared, initTestCase() first. A slot
// ending in _data fills the table for the slot of the same name, which then runs once per row.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void download_data();
    void download();
    void verboseShowsTheStages();
    void badUsage_data();
    void badUsage();
    void helpAndVersion();
    void tuneNamedAtStart_data();
    void tuneNamedAtStart();
    void qtOptionsPassToTheWindow_data();
    void qtOptionsPassToTheWindow();
    void qtOptionsInTheRealProgram();
    void aPlatformThatCannotStart_data();
    void aPlatformThatCannotStart();
    void downloaderWithoutQt();

private:
    // Runs the program without a display; `com1` is TUNVALE_COM1 (unset when null).
    Run run(const QStringList &arguments, const QByteArray &com1 = QByteArray());
    QString writeTune(const QList<QByteArray> &lines);

    // Covers the forms made inside this process; the child processes get their settings folder
    // through XDG_CONFIG_HOME in their environment.
    TempSettings m_settings;
    QTemporaryDir m_dir;
    // Counts the tunes written, so each gets a file name of its own and none overwrites an earlier
    // one.
    int m_files = 0;
};

void TestCommandLine::initTestCase()
{
    // A failure in initTestCase() keeps the other tests from running, so they can rely on both
    // folders.
    QVERIFY(m_settings.isValid());
    QVERIFY(m_dir.isValid());
}

Run TestCommandLine::run(const QStringList &arguments, const QByteArray &com1)
{
    // Starts from the tester's own environment and takes out what would change the result: the
    // display variables, so that a run that needs a window fails, and the port variable, so that
    // the tester's own port is not used.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", ComPortVariable})
        env.remove(QString::fromLatin1(name));
    // Null means unset, while an empty value would still be inserted; the two are different to the
    // program's environment.
    if (!com1.isNull())
        env.insert(QString::fromLatin1(ComPortVariable), QString::fromLocal8Bit(com1));
    // A saved choice of the user's own must not decide where the bytes go.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));

    QProcess process;
    process.setProcessEnvironment(env);
    process.start(ProgramPath, arguments);
    Run result;
    // Also false when the program could not be started. It is killed and waited for, so no process
    // is left running when the QProcess goes away, and the caller gets the untouched result with
    // -1.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // After a crash exitCode() has no meaning, so the run is reported as -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Ends each line with CR LF, the last one included. Returns an empty path when the file cannot be
// written; on success the file is closed as the function returns, so its bytes are on disk before
// a program is started on it.
QString TestCommandLine::writeTune(const QList<QByteArray> &lines)
{
    const QString path = m_dir.filePath(QStringLiteral("tune%1.RTN").arg(++m_files));
    QByteArray text;
    for (const QByteArray &line : lines)
        text += line + "\r\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0)
        return QString();
    return path;
}

void TestCommandLine::download_data()
{
    // QFETCH finds a column by its name and type, so both must be the same here and in download().
    QTest::addColumn<QList<QByteArray>>("tune");
    QTest::addColumn<QString>("port");     // --port: PTY, GONE, or none
    QTest::addColumn<QByteArray>("com1");  // TUNVALE_COM1: PTY, GONE, or unset
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<bool>("sent");

    // GONE and PTY are placeholders: the real paths are not known until download() runs, which
    // puts them in both the arguments and the expected error text.
    const QByteArray gone = "Download failed at byte 1 of 78: Failed to Open Port. (GONE: No such file or directory)\n";
    QTest::newRow("sent with --port") << rowsOf(32) << "PTY" << QByteArray() << 0 << QByteArray("Data Sent.\n") << QByteArray() << true;
    QTest::newRow("sent to TUNVALE_COM1") << rowsOf(32) << "" << QByteArray("PTY") << 0 << QByteArray("Data Sent.\n") << QByteArray() << true;
    // The variable names a device that is not there, so the run could not succeed if it were
    // preferred to --port.
    QTest::newRow("--port ahead of TUNVALE_COM1") << rowsOf(32) << "PTY" << QByteArray("GONE") << 0 << QByteArray("Data Sent.\n") << QByteArray() << true;
    QTest::newRow("port gone: the failure text") << rowsOf(32) << "GONE" << QByteArray() << 1 << QByteArray() << gone << false;

    // List positions count from 0 and the messages from 1: refused[1] is reported as row 2 and
    // refused[31] as row 32. "abc=16" is wrong on both sides and gives two lines, the note's
    // before the duration's.
    QList<QByteArray> refused = rowsOf(40);
    refused[1] = "7=4";
    refused[4] = "100=0";
    refused[31] = "abc=16";
    refused[39] = "7=0"; // beyond row 32: never sent, never checked
    QTest::newRow("refused rows: every one, nothing sent")
        << refused << "PTY" << QByteArray() << 1 << QByteArray()
        << QByteArray("row 2: only 0-255 in increments of 5 can be used for notes\n"
                      "row 5: Duration must be between 1 and 15 or 255\n"
                      "row 32: only 0-255 in increments of 5 can be used for notes\n"
                      "row 32: Duration must be between 1 and 15 or 255\n")
        << false;
    // Of 20 rows the third is bad, so its refusal comes first; the rows from 21 on are reported
    // once, by the first that is missing.
    QList<QByteArray> shortTune = rowsOf(20);
    shortTune[2] = "100=16";
    QTest::newRow("short tune: refusals before the missing row, then it")
        << shortTune << "PTY" << QByteArray() << 1 << QByteArray()
        << QByteArray("row 3: Duration must be between 1 and 15 or 255\n"
                      "row 21: missing (the tune has 20 rows; 32 are sent)\n")
        << false;
    QList<QByteArray> cut = rowsOf(32);
    // The length is given because the text begins with a zero byte, at which the constructor would
    // otherwise stop. writeTune() adds CR LF, so after the zero stand x, y, z, CR and LF: the 5
    // bytes of the message.
    cut.append(QByteArray("\0xyz", 4));
    QTest::newRow("cut at a zero byte: said as the windows say it, then sent")
        << cut << "PTY" << QByteArray() << 0 << QByteArray("Data Sent.\n")
        << QByteArray("Line 33 was cut at a zero byte; 5 bytes after it were not read.\n") << true;
    QTest::newRow("three rows: the missing row by number")
        << rowsOf(3) << "PTY" << QByteArray() << 1 << QByteArray()
        << QByteArray("row 4: missing (the tune has 3 rows; 32 are sent)\n") << false;
}

void TestCommandLine::download()
{
    QFETCH(QList<QByteArray>, tune);
    QFETCH(QString, port);
    QFETCH(QByteArray, com1);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(bool, sent);

    // Opened before the program runs and kept until the end, so the bytes wait in the
    // pseudo-terminal after the program has closed its side.
    PtyPort pty;
    QVERIFY(pty.isOpen());
    // A name in the test's own folder that nothing creates, so opening it fails with "No such file
    // or directory" on every machine.
    const QByteArray goneDevice = QFile::encodeName(m_dir.filePath(QStringLiteral("ttyUSB9")));
    // Takes its argument by value, because replace() changes the array it is called on.
    auto device = [&](QByteArray name) {
        return name.replace("PTY", pty.path()).replace("GONE", goneDevice);
    };
    const QString file = writeTune(tune);
    QVERIFY(!file.isEmpty());
    QStringList arguments{QStringLiteral("--download"), file};
    if (!port.isEmpty())
        arguments << QStringLiteral("--port") << QString::fromLocal8Bit(device(port.toLocal8Bit()));

    // A null value is handed on as it is, since run() takes null for unset.
    const Run result = run(arguments, com1.isNull() ? com1 : device(com1));
    // The error text is compared first: QCOMPARE leaves the test at the first difference, so a
    // failed run shows its reason and not just a wrong exit code.
    QCOMPARE(result.err, device(err));
    QCOMPARE(result.out, out);
    QCOMPARE(result.exitCode, exitCode);
    const QByteArray frame = sent ? ExpectedFrame() : QByteArray();
    // With nothing expected the size is 0 and read() returns at once; the quiet() after it then
    // waits 100 ms for bytes that should not be there, or for extra ones behind a full frame.
    QCOMPARE(pty.read(frame.size()), frame);
    QCOMPARE(pty.quiet(), QByteArray());
}

void TestCommandLine::verboseShowsTheStages()
{
    PtyPort pty;
    const QString file = writeTune(rowsOf(32));
    const Run result = run({"--download", file, "--verbose"}, pty.path());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(pty.read(FrameSize), ExpectedFrame());
    const QList<QByteArray> lines = result.out.trimmed().split('\n');
    QCOMPARE(lines.first(), QByteArray("Data Built, Sending Data."));
    // Each byte has its own port cycle, so these three lines are the first byte's.
    QCOMPARE(lines.mid(1, 3), QList<QByteArray>({"Port Opened", "Port setup Complete", "Connection closed"}));
    // One line before the bytes, three for each byte and one after them: for the 78 bytes named in
    // the failure text, 1 + 234 + 1 = 236 lines.
    QCOMPARE(lines.size(), 1 + 3 * FrameSize + 1);
    QCOMPARE(lines.last(), QByteArray("Data Sent."));

    // A missing file prints the error the Open command shows.
    const QString missing = m_dir.filePath(QStringLiteral("none.RTN"));
    // The expected text is taken from the same reader the program uses, so the test does not
    // depend on the system's wording. If nothing is thrown the message stays empty and the check
    // after the catch fails.
    QString message;
    try {
        ReadTuneFile(missing.toStdString());
    } catch (const TuneException &e) {
        message = QString::fromStdString(WithPeriod(e.message()));
    }
    QVERIFY(!message.isEmpty());
    // The port is there and works, so the missing tune is the sole cause of the failure.
    const Run failed = run({"--download", missing, "--verbose"}, pty.path());
    QCOMPARE(failed.exitCode, 1);
    // Even with --verbose no stage is printed, as the tune is read before the data are built.
    QCOMPARE(failed.out, QByteArray());
    QCOMPARE(failed.err, message.toLocal8Bit() + '\n');
}

void TestCommandLine::badUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("why");

    // Each row gives just the sentence that differs; badUsage() adds the program's name before it
    // and the hint after it.
    QTest::newRow("unknown option") << QStringList{"--bogus"} << QByteArray("Unknown option 'bogus'.");
    QTest::newRow("--download without its file") << QStringList{"--download"} << QByteArray("Missing value after '--download'.");
    QTest::newRow("--download with an empty file name") << QStringList{"--download", ""} << QByteArray("--download needs a tune file.");
    // The message names the argument that is too many, not the first file.
    QTest::newRow("--download and a second file") << QStringList{"--download", "a.RTN", "b.RTN"} << QByteArray("--download takes its one file; \"b.RTN\" is one too many.");
    QTest::newRow("--port with an empty device") << QStringList{"--download", "a.RTN", "--port", ""} << QByteArray("--port needs a device path.");
    QTest::newRow("--verbose without --download") << QStringList{"--verbose"} << QByteArray("--verbose goes with --download.");
    QTest::newRow("two tunes to open") << QStringList{"a.RTN", "b.RTN"} << QByteArray("Only one tune file can be opened; \"b.RTN\" is one too many.");
}

void TestCommandLine::badUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, why);

    const Run result = run(arguments);
    // 2 sets a wrong command line apart from a download that failed, which gives 1.
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.err, "tunvale: " + why + "\nTry 'tunvale --help'.\n");
}

void TestCommandLine::helpAndVersion()
{
    const Run help = run({"--help"});
    QCOMPARE(help.exitCode, 0);
    // Looks for the option with its value's name, so a change of the placeholder shown to the user
    // is noticed as well.
    for (const char *option : {"--download <FILE.RTN>", "--port <DEVICE>", "--verbose", "--version", "[FILE.RTN]"})
        QVERIFY2(help.out.contains(option), option);
    const Run version = run({"--version"});
    QCOMPARE(version.exitCode, 0);
    // The version macro is a string literal and joins its neighbours at compile time, so the whole
    // output is compared, line end included.
    QCOMPARE(version.out, QByteArray("tunvale " TUNVALE_VERSION "\n"));
}

void TestCommandLine::tuneNamedAtStart_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::newRow("a tune file: opened") << true;
    QTest::newRow("a missing file: the error box, the starting table") << false;
}

void TestCommandLine::tuneNamedAtStart()
{
    QFETCH(bool, fileThere);

    // Three rows are enough here: the window opens a short tune, which --download refuses for its
    // missing row 4.
    const QList<QByteArray> tune = {"100=4", "PAUSE=2", "END=255"};
    const QString file = fileThere ? writeTune(tune) : m_dir.filePath(QStringLiteral("gone.RTN"));
    // The parser gets the arguments without the program's name in front.
    const std::vector<std::string> arguments{QFile::encodeName(file).toStdString(), "--port", "/dev/ttyUSB1"};
    const CommandLine options = ParseCommandLine(arguments, TunvaleSyntax);
    QCOMPARE(options.action, CommandLine::Window);

    // Declared before the form, which takes its answerer, so it also outlives the form. The
    // recorder collects the boxes for the checks below.
    BoxRecorder boxes;
    TForm1 form(boxes.answerer());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Called once the window is on screen, so an error box comes up over a visible form.
    StartWindow(form, options);

    QCOMPARE(QByteArray::fromStdString(form.portInUse().device), QByteArray("/dev/ttyUSB1"));
    // The source is checked beside the device, since the same path could also have come from the
    // variable or a saved choice.
    QCOMPARE(form.portInUse().source, PortSource::Option);
    if (fileThere) {
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxTexts().join('\n')));
        QCOMPARE(LinesOf(form.table().lines()), tune);
    } else {
        QCOMPARE(boxes.boxes.size(), 1);
        // The box must name the file that was asked for; the table then still has its 32 starting
        // rows "0=0" and the window stays open.
        QVERIFY(boxes.boxes.first().text.contains(file));
        QCOMPARE(boxes.boxes.first().caption, ApplicationTitle());
        QCOMPARE(boxes.boxes.first().flags, Box::Ok | Box::IconError);
        QCOMPARE(LinesOf(form.table().lines()), QList<QByteArray>(32, "0=0"));
        QVERIFY(form.isVisible());
    }
}

void TestCommandLine::qtOptionsPassToTheWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Held as an int, which QTest can store and print without the enum being registered.
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("file"); // the window's tune or the one to send
    QTest::addColumn<QString>("error");

    const int window = CommandLine::Window;
    QTest::newRow("-platform xcb") << QStringList{"-platform", "xcb"} << window << "" << "";
    QTest::newRow("-style Fusion and a tune") << QStringList{"-style", "Fusion", "a.RTN"} << window << "a.RTN" << "";
    QTest::newRow("two dashes, as Qt takes them too")
        << QStringList{"--platform", "offscreen", "a.RTN"} << window << "a.RTN" << "";
    QTest::newRow("-style=Fusion") << QStringList{"-style=Fusion", "a.RTN"} << window << "a.RTN" << "";
    QTest::newRow("flags: -reverse, -widgetcount")
        << QStringList{"a.RTN", "-reverse", "-widgetcount"} << window << "a.RTN" << "";
    // "b.RTN" belongs to -qwindowtitle. Were it taken for a tune, there would be two and the line
    // would be refused as bad usage.
    QTest::newRow("a value that looks like a tune is the option's")
        << QStringList{"-qwindowtitle", "b.RTN", "a.RTN"} << window << "a.RTN" << "";
    QTest::newRow("with --download: let pass")
        << QStringList{"-platform", "offscreen", "--download", "a.RTN"} << int(CommandLine::Download) << "a.RTN" << "";
    QTest::newRow("-platform without its value") << QStringList{"a.RTN", "-platform"} << int(CommandLine::BadUsage)
                                                 << "" << "Missing value after '-platform'.";
    // Not taken as -platform with a value, it is read as a row of one-letter options, and the
    // message lists all twelve characters of "platform=xcb". The form with "=" does work for
    // -style above.
    QTest::newRow("-platform=xcb: a form Qt does not take") << QStringList{"-platform=xcb"}
                                                            << int(CommandLine::BadUsage) << ""
                                                            << "Unknown options: p, l, a, t, f, o, r, m, =, x, c, b.";
}

// Qt's standard options reach QApplication as in every Qt program, and
// only Qt's options are let pass.
void TestCommandLine::qtOptionsPassToTheWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, file);
    QFETCH(QString, error);

    std::vector<std::string> given;
    for (const QString &argument : std::as_const(arguments))
        given.push_back(argument.toStdString());
    // Parsing alone, without a program or a window, so values such as xcb need no display here.
    const CommandLine line = ParseCommandLine(given, TunvaleSyntax);
    QCOMPARE(int(line.action), action);
    // The tune is kept in a different field for each action, and the one that fits is compared
    // with the single "file" column.
    QCOMPARE(QString::fromStdString(line.action == CommandLine::Download ? line.downloadFile : line.tuneFile), file);
    QCOMPARE(QString::fromStdString(line.error), error);
}

void TestCommandLine::qtOptionsInTheRealProgram()
{
    // --help-all lists Qt's options; --help only the program's own.
    const Run all = run({"--help-all"});
    QCOMPARE(all.exitCode, 0);
    for (const char *option : {"-platform <name[:options]>", "-style <style>", "-stylesheet <file>", "-reverse",
                               "-qwindowgeometry <geometry>", "-widgetcount", "-display <display>", "--download"})
        QVERIFY2(all.out.contains(option), option);
    const Run help = run({"--help"});
    QVERIFY(!help.out.contains("-platform"));

    // The window starts with them: it is up, and nothing was refused.
    const QString file = writeTune(rowsOf(32));
    // Not run(), which waits for the program to end: this one is meant to stay up. QT_QPA_PLATFORM
    // is removed so that the platform comes from the option.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    QProcess window;
    window.setProcessEnvironment(env);
    // Qt's options stand on both sides of the tune, so neither place may end the reading of them.
    window.start(ProgramPath, {"-platform", "offscreen", "-style", "Fusion", file, "-reverse"});
    QVERIFY(window.waitForStarted());
    // Success is the timeout: a window still running after 1.5 seconds has not refused its
    // arguments. If it does end, its error text becomes the failure message.
    QVERIFY2(!window.waitForFinished(1500), window.readAllStandardError().constData());
    QVERIFY(!window.readAllStandardError().contains("Unknown option"));
    // The window would not close by itself, so it is ended here and waited for before the QProcess
    // is destroyed.
    window.kill();
    window.waitForFinished();

    // With --download they change nothing and need no display.
    PtyPort pty;
    // run() has taken the display variables away, so xcb could not start; the download succeeds
    // because it does not start the platform.
    const Run sent = run({"-platform", "xcb", "--download", file, "--port", QString::fromLocal8Bit(pty.path())});
    QCOMPARE(sent.exitCode, 0);
    QCOMPARE(sent.out, QByteArray("Data Sent.\n"));
    QCOMPARE(pty.read(FrameSize), ExpectedFrame());
}

void TestCommandLine::aPlatformThatCannotStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("why");
    // The expected part is the plugin's name in quotes, as it was given on the command line.
    QTest::newRow("no such plugin") << QStringList{"-platform", "x"} << QByteArray("\"x\"");
    // Depends on run() removing DISPLAY; with a display the window would simply open.
    QTest::newRow("xcb without a display") << QStringList{"-platform", "xcb"} << QByteArray("display");
}

// Qt would print a page and abort: one line, and the status of bad usage.
void TestCommandLine::aPlatformThatCannotStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, why);
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.out, QByteArray());
    // Exactly one line: the fixed beginning, a single line end and that at the very end. The line
    // must give the cause and also mention offscreen, a platform that needs no display.
    QVERIFY2(result.err.startsWith("tunvale: the window cannot start: ") && result.err.count('\n') == 1
                 && result.err.endsWith('\n') && result.err.contains(why) && result.err.contains("offscreen"),
             result.err.constData());
}

// tunvale-cli on Linux: the same download and texts, by the same code,
// from a program without Qt; its port is --port, else TUNVALE_COM1.
void TestCommandLine::downloaderWithoutQt()
{
    PtyPort pty;
    QVERIFY(pty.isOpen());
    const QString file = writeTune(rowsOf(32));
    // The display variables may stay here, as the program under test is without Qt; the port comes
    // from the variable, because no run below passes --port.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ComPortVariable), QString::fromLocal8Bit(pty.path()));
    // Takes the environment by reference, so it must not be called after env is gone. Unlike run()
    // it starts the other program and reads the output even if that did not end normally.
    const auto runCli = [&env](const QStringList &arguments) {
        QProcess cli;
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(TUNVALE_CLI_BIN), arguments);
        Run result;
        // When the program does not finish in time or crashes, the code keeps its -1.
        if (cli.waitForFinished(30000) && cli.exitStatus() == QProcess::NormalExit)
            result.exitCode = cli.exitCode();
        result.out = cli.readAllStandardOutput();
        result.err = cli.readAllStandardError();
        return result;
    };

    const Run sent = runCli({"--download", file});
    // As in download(), the error text comes first, so a refusal shows why.
    QCOMPARE(sent.err, QByteArray());
    QCOMPARE(sent.out, QByteArray("Data Sent.\n"));
    QCOMPARE(sent.exitCode, 0);
    QCOMPARE(pty.read(FrameSize), ExpectedFrame());

    // tunvale answers the same argument with another text: this program has no window to open
    // instead, so it asks for --download itself.
    const Run usage = runCli({"--verbose"});
    QCOMPARE(usage.exitCode, 2);
    QCOMPARE(usage.err, QByteArray("tunvale-cli: --download FILE.RTN is needed: it names the tune to send.\n"
                                   "Try 'tunvale-cli --help'.\n"));
    const Run help = runCli({"--help"});
    QVERIFY(help.out.startsWith("Usage: tunvale-cli --download FILE.RTN"));
}

// Makes a QApplication before the test object, which the forms in this process need. The class
// with Q_OBJECT stands in this source file, so its moc output is included at the end; without it
// the program would not link.
QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
