#pragma once

// Forked children for what separate programs do to one port, and other
// programs run as in a terminal.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// Starts argv's program with that environment as a shell would: every
// signal at its default action, none blocked, `actions` (if any) applied.
// Its process ID, or -1.
inline pid_t SpawnProgram(const QStringList &argv, const QProcessEnvironment &environment,
                          const posix_spawn_file_actions_t *actions = nullptr)
{
    const ExecStrings args(argv);
    const ExecStrings envp(environment.toStringList());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigfillset(&defaults);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, args.data()[0], actions, &attributes, args.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    return spawned == 0 ? pid : -1;
}

// Its wait status, once it has ended; it is killed after `timeoutMs`, and
// then -1.
inline int WaitForEnd(pid_t pid, int timeoutMs = 30000)
{
    int status = 0;
    QElapsedTimer clock;
    clock.start();
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (clock.elapsed() > timeoutMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        ::usleep(5000);
    }
    return status;
}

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
