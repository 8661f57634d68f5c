#pragma once

// What the tests share: a pseudo-terminal for the port, the frame the device
// must receive, a recorder for message boxes, forked children for what
// separate programs do to one port, tunvale-device run as a program, and
// other programs run as in a terminal.

#include "core/tunetable.h"
#include "tests/tunelines.h"
#include "core/codes.h"
#include "core/download.h"
#include "core/feedback.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <functional>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// A window's menus and actions, by their object names ("FileMenu",
// "NewAction"); for the tests that include QMenu and QAction.
class QAction;
class QMenu;
template<typename Child, typename Window>
Child *NamedChild(Window &window, const char *name)
{
    Child *child = window.template findChild<Child *>(QLatin1String(name));
    if (!child)
        qWarning() << "no child named" << name;
    return child;
}
template<typename Window>
QMenu *Menu(Window &window, const char *name) { return NamedChild<QMenu>(window, name); }
template<typename Window>
QAction *Action(Window &window, const char *name) { return NamedChild<QAction>(window, name); }

// Bytes of a test's own as the road takes them.
inline std::string_view View(const QByteArray &bytes) { return std::string_view(bytes.constData(), size_t(bytes.size())); }
inline QString FromStd(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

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

// What a command reported: its boxes, answered without showing them, and its
// status texts. For a window, answerer() answers its boxes the same way.
struct ShownBox {
    QString text;
    QString caption;
    quint32 flags;
};

class BoxRecorder final : public Feedback {
public:
    explicit BoxRecorder(Answer answer = Answer::Ok) : m_answer(answer) {}

    Answer messageBox(std::string_view text, std::string_view caption, std::uint32_t flags) override
    {
        return box(QString::fromUtf8(text.data(), qsizetype(text.size())),
                   QString::fromUtf8(caption.data(), qsizetype(caption.size())), flags);
    }
    void status(std::string_view text) override
    {
        const QString shown = QString::fromUtf8(text.data(), qsizetype(text.size()));
        statuses.append(shown);
        if (onStatus)
            onStatus(shown);
    }
    Answer box(const QString &text, const QString &caption, quint32 flags)
    {
        boxes.append({text, caption, flags});
        return answers.isEmpty() ? m_answer : answers.takeFirst();
    }
    std::function<Answer(const QString &, const QString &, quint32)> answerer()
    {
        return [this](const QString &text, const QString &caption, quint32 flags) { return box(text, caption, flags); };
    }
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const ShownBox &box : boxes)
            texts << box.text;
        return texts;
    }

    QList<ShownBox> boxes;
    QList<Answer> answers;
    QStringList statuses;
    // Lets a test act on the line in the middle of a download.
    std::function<void(const QString &)> onStatus;

private:
    Answer m_answer;
};

// A download of the table's rows as the window runs it, its last status text
// included, whatever the outcome.
inline DownloadResult DownloadTable(const TuneTable &table, Feedback &feedback, const QByteArray &device)
{
    const DownloadResult result = DownloadTune(table.firstLines(FrameRows), feedback, device.toStdString());
    feedback.status(ResultText(result));
    return result;
}

// The user's settings in a folder of the test's own, from here to the end of
// the test program, so a test neither reads nor changes the real ones.
class TempSettings {
public:
    TempSettings() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path()); }

    bool isValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
};

// Runs `work` in a forked child and hands back what it returns through a
// pipe. The child leaves with _exit(), so nothing of the test's own state is
// torn down twice; it must not touch the test framework.
class ForkedChild {
public:
    explicit ForkedChild(const std::function<QByteArray()> &work)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const QByteArray said = work();
            for (qsizetype at = 0; at < said.size();) {
                const ssize_t n = ::write(fds[1], said.constData() + at, size_t(said.size() - at));
                if (n <= 0 && errno != EINTR)
                    break;
                at += n > 0 ? n : 0;
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        if (m_pid > 0)
            m_pipe = fds[0];
        else
            ::close(fds[0]);
    }
    ~ForkedChild()
    {
        kill();
        result(0);
    }
    ForkedChild(const ForkedChild &) = delete;
    ForkedChild &operator=(const ForkedChild &) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // What the child said, once it has ended and been reaped. One still
    // running after `timeoutMs` is killed.
    QByteArray result(int timeoutMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_pipe >= 0) {
            pollfd pfd{m_pipe, POLLIN, 0};
            const int left = timeoutMs - int(clock.elapsed());
            if (left <= 0) {
                kill();
                timeoutMs = 1 << 30; // now it ends
            }
            if (::poll(&pfd, 1, std::max(left, 0)) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(m_pipe, buffer, sizeof buffer);
            if (n > 0) {
                m_said.append(buffer, n);
            } else if (n == 0 || errno != EINTR) {
                ::close(m_pipe);
                m_pipe = -1;
            }
        }
        if (m_pid > 0 && !m_reaped) {
            while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
            }
            m_reaped = true;
        }
        return m_said;
    }

    // The wait status, once result() has returned.
    int status() const { return m_status; }

    void kill()
    {
        if (m_pid > 0 && !m_reaped)
            ::kill(m_pid, SIGKILL);
    }

private:
    pid_t m_pid = -1;
    int m_pipe = -1;
    int m_status = 0;
    bool m_reaped = false;
    QByteArray m_said;
};

// Lets several forked children start at the same moment: each waits in
// wait() until the test calls open().
class StartGate {
public:
    StartGate()
    {
        if (::pipe2(m_fds, O_CLOEXEC) != 0)
            m_fds[0] = m_fds[1] = -1;
    }
    ~StartGate()
    {
        open();
        if (m_fds[0] >= 0)
            ::close(m_fds[0]);
    }
    StartGate(const StartGate &) = delete;
    StartGate &operator=(const StartGate &) = delete;

    // In a child: the gate opens when no write end is left, its own included.
    void wait()
    {
        open();
        char byte;
        while (::read(m_fds[0], &byte, 1) < 0 && errno == EINTR) {
        }
    }

    void open()
    {
        if (m_fds[1] >= 0)
            ::close(m_fds[1]);
        m_fds[1] = -1;
    }

private:
    int m_fds[2];
};

// The port to set TUNVALE_COM1 to, from tunvale-device's first line on
// standard error; empty when the line is not the one expected.
inline QByteArray PortFromListeningLine(const QString &line)
{
    const QRegularExpressionMatch match = QRegularExpression("^Listening on (/dev/\\S+)(?: \\(linked from (.+)\\))?: "
                                                             "start Tunvale with TUNVALE_COM1=(\\S+)\n$")
                                              .match(line);
    if (!match.hasMatch()) {
        qWarning() << "unexpected first line:" << line;
        return {};
    }
    return match.captured(3).toLocal8Bit();
}

// tunvale-device's --json output: one object per line.
inline QList<QJsonObject> JsonLines(const QByteArray &out)
{
    QList<QJsonObject> objects;
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            qWarning() << "not a JSON object:" << line;
        objects.append(doc.object());
    }
    return objects;
}

// tunvale-device as the tests run it: started with its options, its port read
// from the "Listening on" line, killed at the end if still running.
class VirtualDevice {
public:
    explicit VirtualDevice(const QString &program) : m_program(program) {}
    ~VirtualDevice()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    VirtualDevice(const VirtualDevice &) = delete;
    VirtualDevice &operator=(const VirtualDevice &) = delete;

    // The port to set TUNVALE_COM1 to; empty when the device did not come up.
    QByteArray start(const QStringList &arguments)
    {
        m_process.setProgram(m_program);
        m_process.setArguments(arguments);
        m_process.setReadChannel(QProcess::StandardError);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return {};
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine() && waited.elapsed() < 10000)
            m_process.waitForReadyRead(200);
        return PortFromListeningLine(QString::fromLocal8Bit(m_process.readLine()));
    }

    QProcess &process() { return m_process; }

    // Its --json output so far, one object per reading.
    QList<QJsonObject> readings() { return JsonLines(m_process.readAllStandardOutput()); }

private:
    QString m_program;
    QProcess m_process;
};

// Strings as exec() takes them (argv, envp): made before a fork, as the
// child may call nothing but exec.
class ExecStrings {
public:
    explicit ExecStrings(const QStringList &strings)
    {
        for (const QString &string : strings)
            m_bytes << string.toLocal8Bit();
        for (QByteArray &bytes : m_bytes)
            m_pointers.push_back(bytes.data());
        m_pointers.push_back(nullptr);
    }
    ExecStrings(const ExecStrings &) = delete;
    ExecStrings &operator=(const ExecStrings &) = delete;

    char *const *data() const { return m_pointers.data(); }

private:
    QList<QByteArray> m_bytes;
    std::vector<char *> m_pointers;
};

// A program run as in a terminal window, for the serial programs Tunvale
// shares ports with (minicom, say): on a pseudo-terminal of its own, 80x24,
// with TERM set, the C locale and an empty HOME of the test's, so no user
// settings of its own count. What it shows is gathered; at the end it is
// stopped and reaped, so neither it nor a lock of a live process of it
// outlives the test.
class TerminalProgram {
public:
    TerminalProgram(const QString &program, const QStringList &arguments)
    {
        if (!m_home.isValid())
            return;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        environment.insert(QStringLiteral("HOME"), m_home.path());
        const ExecStrings argv(QStringList{program} + arguments);
        const ExecStrings envp(environment.toStringList());

        winsize size{24, 80, 0, 0};
        m_pid = ::forkpty(&m_terminal, nullptr, nullptr, &size);
        if (m_pid == 0) {
            ::execve(argv.data()[0], argv.data(), envp.data());
            ::_exit(127);
        }
        if (m_pid < 0)
            return;
        ::fcntl(m_terminal, F_SETFL, ::fcntl(m_terminal, F_GETFL) | O_NONBLOCK);
        ::fcntl(m_terminal, F_SETFD, FD_CLOEXEC);
    }
    ~TerminalProgram()
    {
        stop();
        if (m_terminal >= 0)
            ::close(m_terminal);
    }
    TerminalProgram(const TerminalProgram &) = delete;
    TerminalProgram &operator=(const TerminalProgram &) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // The terminal it runs on: its session's controlling terminal.
    QByteArray terminalPath() const { return m_terminal >= 0 ? QByteArray(::ptsname(m_terminal)) : QByteArray(); }
    int terminal() const { return m_terminal; }
    // Everything it has shown so far, escape sequences included.
    const QByteArray &screen() const { return m_screen; }
    // Its wait status, once it has ended.
    int status() const { return m_status; }
    bool hasEnded() const { return m_reaped; }

    // Until it has shown `text`; false when it ends or the time is up first.
    bool waitForText(const QByteArray &text, int timeoutMs = 10000)
    {
        return waitUntil([&] { return m_screen.contains(text); }, timeoutMs) && m_screen.contains(text);
    }

    // Until it has ended; false when the time is up first.
    bool waitForExit(int timeoutMs = 10000)
    {
        waitUntil([] { return false; }, timeoutMs);
        return m_reaped;
    }

    // Asks it to quit as a hang-up would, then kills it if it lingers.
    void stop()
    {
        if (m_pid <= 0 || m_reaped)
            return;
        ::kill(m_pid, SIGTERM);
        if (!waitForExit(5000)) {
            ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
            }
            m_reaped = true;
        }
    }

private:
    // Gathers output until `done` holds or the program has ended and its
    // output is read, or the time is up.
    bool waitUntil(const std::function<bool()> &done, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            drain();
            if (done())
                return true;
            if (!m_reaped && m_pid > 0 && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
                m_reaped = true;
                drain();
            }
            if (m_reaped || clock.elapsed() >= timeoutMs)
                return done();
            pollfd pfd{m_terminal, POLLIN, 0};
            ::poll(&pfd, m_terminal >= 0 ? 1 : 0, 20);
        }
    }

    void drain()
    {
        char buffer[1024];
        ssize_t n;
        while (m_terminal >= 0 && (n = ::read(m_terminal, buffer, sizeof buffer)) > 0)
            m_screen.append(buffer, n);
    }

    QTemporaryDir m_home;
    pid_t m_pid = -1;
    int m_terminal = -1;
    int m_status = 0;
    bool m_reaped = false;
    QByteArray m_screen;
};
