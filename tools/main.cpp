// tunvale-device: the tone device on a pseudo-terminal, for trying Tunvale
// without the hardware and for end-to-end tests.

#include "tools/framereader.h"
#include "tools/report.h"

#include <QByteArray>
#include <QString>
#include <QTime>

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr const char *Program = "tunvale-device";

const char *const HelpText = R"help(Usage: tunvale-device [options]

Plays the tone device on a pseudo-terminal. It prints the port to point
Tunvale at, then reads the line as the device would and shows every tune
frame that arrives: its 32 rows with the note and duration codes and the
texts that give them, and a verdict, "frame OK" or the first problem found.

A frame is the 13 bytes "PIC_TONE_V1.0", 32 pairs of note and duration code
and one byte 0x00. A note code must be a multiple of 5, a duration code 1 to
15 or 255. Bytes outside a frame are shown as noise; a frame that stops for
more than a second part-way is shown as incomplete, with how many bytes came.
Every byte must come at 2400 baud, 8 data bits, no parity, one stop bit, no
flow control and no output processing; a byte sent otherwise makes its frame
"garbled (line set to ...)".

Options:
  --link PATH   also make PATH a symbolic link to the port, removed at exit
                (an old link at PATH is replaced; any other file is refused)
  --count N     exit 0 after N good frames
  --timeout S   exit 1 when no complete frame came within S seconds of the
                start or of the last complete frame (S may have decimals)
  --json        print one JSON object per line for every frame, noise or
                incomplete frame, for scripts:
                {"kind":"frame"|"noise"|"incomplete", "size":N,
                 "bytes":"hex", "rows":[{"row","note","duration",
                 "noteText":[...],"durationText":[...]}] (frames only),
                 "ok":true|false, "verdict":"..."}
  --out FILE    append the raw 78 bytes of every complete frame to FILE
  -h, --help    show this help and exit

The line "Listening on PORT: ..." and errors go to standard error; frames go
to standard output. SIGINT (Ctrl+C) and SIGTERM end it cleanly.

Exit status: 0 after --count good frames, or when stopped by SIGINT or
SIGTERM; 1 on --timeout or when the pseudo-terminal or a file fails; 2 on
bad options.

Try it:
  tunvale-device --link /tmp/tunvale-com1
  TUNVALE_COM1=/tmp/tunvale-com1 make run      (in a second terminal)
then press Download in Tunvale and read the frame here.
)help";

struct Options {
    bool help = false;
    long count = 0;      // 0: run until stopped
    double timeout = 0;  // seconds; 0: none
    bool json = false;
    QByteArray out;
    QByteArray link;
};

struct OptionError {
    QString text;
};

bool parseCount(const char *text, long &value)
{
    char *end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && errno == 0 && value >= 1 && value <= INT_MAX;
}

bool parseSeconds(const char *text, double &value)
{
    char *end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return *text != '\0' && *end == '\0' && errno == 0 && std::isfinite(value) && value > 0 && value <= 1e6;
}

// Throws OptionError with the one line to show.
Options parseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        QByteArray arg = argv[i];
        QByteArray value;
        bool hasValue = false;
        if (arg.startsWith("--")) {
            const qsizetype eq = arg.indexOf('=');
            if (eq > 0) {
                value = arg.mid(eq + 1);
                arg = arg.left(eq);
                hasValue = true;
            }
        }
        const auto needValue = [&]() -> QByteArray {
            if (hasValue)
                return value;
            if (i + 1 >= argc)
                throw OptionError{QStringLiteral("option %1 needs a value").arg(QString::fromLocal8Bit(arg))};
            return argv[++i];
        };
        const auto noValue = [&] {
            if (hasValue)
                throw OptionError{QStringLiteral("option %1 takes no value").arg(QString::fromLocal8Bit(arg))};
        };
        if (arg == "-h" || arg == "--help") {
            noValue();
            options.help = true;
        } else if (arg == "--json") {
            noValue();
            options.json = true;
        } else if (arg == "--count") {
            const QByteArray text = needValue();
            if (!parseCount(text.constData(), options.count))
                throw OptionError{QStringLiteral("--count wants a whole number of frames from 1 up, not \"%1\"")
                                      .arg(QString::fromLocal8Bit(text))};
        } else if (arg == "--timeout") {
            const QByteArray text = needValue();
            if (!parseSeconds(text.constData(), options.timeout))
                throw OptionError{QStringLiteral("--timeout wants a number of seconds above 0, not \"%1\"")
                                      .arg(QString::fromLocal8Bit(text))};
        } else if (arg == "--out") {
            options.out = needValue();
            if (options.out.isEmpty())
                throw OptionError{QStringLiteral("--out wants a file name")};
        } else if (arg == "--link") {
            options.link = needValue();
            if (options.link.isEmpty())
                throw OptionError{QStringLiteral("--link wants a path")};
        } else if (arg.startsWith('-')) {
            throw OptionError{QStringLiteral("unknown option %1").arg(QString::fromLocal8Bit(arg))};
        } else {
            throw OptionError{QStringLiteral("unexpected argument \"%1\"").arg(QString::fromLocal8Bit(arg))};
        }
    }
    return options;
}

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int signal)
{
    stopSignal = signal;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void printError(const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", Program, text.toLocal8Bit().constData());
}

// The pseudo-terminal and what hangs on it; everything is given back when it goes.
class Device {
public:
    Device() = default;
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;
    ~Device()
    {
        removeLink();
        if (m_out >= 0)
            ::close(m_out);
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }

    bool open(QString &error)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
            error = QStringLiteral("cannot create a pseudo-terminal: %1").arg(systemReason(errno));
            return false;
        }
        const char *name = ::ptsname(m_master);
        if (!name) {
            error = QStringLiteral("cannot name the pseudo-terminal: %1").arg(systemReason(errno));
            return false;
        }
        m_port = name;
        // Held for the whole run: the sender opens and closes the port for
        // every byte, and the last close of the port side would hang the
        // line up and lose what is still queued.
        m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_slave < 0) {
            error = QStringLiteral("cannot open %1: %2").arg(QString::fromLocal8Bit(name), systemReason(errno));
            return false;
        }
        const int flags = ::fcntl(m_master, F_GETFL);
        if (flags < 0 || ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0) {
            error = QStringLiteral("cannot set up the pseudo-terminal: %1").arg(systemReason(errno));
            return false;
        }
        return true;
    }

    bool makeLink(const QByteArray &path, QString &error)
    {
        struct stat st{};
        if (::lstat(path.constData(), &st) == 0) {
            // A link left by a run that was killed is ours to replace; anything else is not.
            if (!S_ISLNK(st.st_mode)) {
                error = QStringLiteral("cannot make the link %1: it exists and is not a symbolic link")
                            .arg(QString::fromLocal8Bit(path));
                return false;
            }
            ::unlink(path.constData());
        }
        if (::symlink(m_port.constData(), path.constData()) != 0) {
            error = QStringLiteral("cannot make the link %1: %2").arg(QString::fromLocal8Bit(path), systemReason(errno));
            return false;
        }
        m_link = path;
        return true;
    }

    bool openOut(const QByteArray &path, QString &error)
    {
        m_out = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (m_out < 0) {
            error = QStringLiteral("cannot open %1: %2").arg(QString::fromLocal8Bit(path), systemReason(errno));
            return false;
        }
        m_outPath = path;
        return true;
    }

    bool appendOut(const QByteArray &bytes, QString &error)
    {
        if (m_out < 0)
            return true;
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_out, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = QStringLiteral("cannot write to %1: %2")
                            .arg(QString::fromLocal8Bit(m_outPath), systemReason(n < 0 ? errno : EIO));
                return false;
            }
            done += n;
        }
        return true;
    }

    int master() const { return m_master; }
    const QByteArray &port() const { return m_port; }
    const QByteArray &link() const { return m_link; }

private:
    void removeLink()
    {
        if (m_link.isEmpty())
            return;
        // Only while it is still ours: another run may have taken the name since.
        char target[PATH_MAX];
        const ssize_t n = ::readlink(m_link.constData(), target, sizeof target);
        if (n >= 0 && QByteArray(target, n) == m_port)
            ::unlink(m_link.constData());
        m_link.clear();
    }

    int m_master = -1;
    int m_slave = -1;
    int m_out = -1;
    QByteArray m_port;
    QByteArray m_link;
    QByteArray m_outPath;
};

class Printer {
public:
    explicit Printer(bool json) : m_json(json) {}

    void print(const Reading &reading)
    {
        QByteArray text;
        if (m_json) {
            text = ReadingJson(reading) + '\n';
        } else {
            const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
            QString title;
            switch (reading.kind) {
            case Reading::Frame:
                title = QStringLiteral("frame %1 (%2 bytes)").arg(++m_frames).arg(reading.bytes.size());
                break;
            case Reading::Noise:
                title = QStringLiteral("noise (%1 bytes)").arg(reading.bytes.size());
                break;
            case Reading::Incomplete:
                title = QStringLiteral("incomplete frame (%1 bytes)").arg(reading.bytes.size());
                break;
            }
            text = QStringLiteral("\n-- %1 %2\n").arg(time, title).toLocal8Bit() + ReadingText(reading).toLocal8Bit();
        }
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
    }

private:
    bool m_json;
    int m_frames = 0;
};

int pollMillis(DeviceClock::time_point now, std::optional<DeviceClock::time_point> until)
{
    if (!until)
        return -1;
    if (*until <= now)
        return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*until - now).count();
    return int(std::min<qint64>(ms, INT_MAX));
}

std::optional<DeviceClock::time_point> earliest(std::optional<DeviceClock::time_point> a,
                                                std::optional<DeviceClock::time_point> b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

int run(const Options &options)
{
    // The stop signals are only let through while waiting, so none is lost
    // between a check and the wait.
    sigset_t stopSet, waitMask;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, SIGINT);
    sigaddset(&stopSet, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSet, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);
    struct sigaction action{};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Device device;
    QString error;
    if (!device.open(error) || (!options.link.isEmpty() && !device.makeLink(options.link, error))
        || (!options.out.isEmpty() && !device.openOut(options.out, error))) {
        printError(error);
        return 1;
    }

    const QString port = QString::fromLocal8Bit(device.port());
    const QString name = device.link().isEmpty() ? port : QString::fromLocal8Bit(device.link());
    const QString also = device.link().isEmpty() ? QString() : QStringLiteral(" (linked from %1)").arg(name);
    std::fprintf(stderr, "Listening on %s%s: start Tunvale with TUNVALE_COM1=%s\n", port.toLocal8Bit().constData(),
                 also.toLocal8Bit().constData(), name.toLocal8Bit().constData());
    std::fflush(stderr);

    using namespace std::chrono;
    Printer printer(options.json);
    FrameReader reader;
    long goodFrames = 0;
    const auto timeoutSpan = duration_cast<DeviceClock::duration>(duration<double>(options.timeout));
    std::optional<DeviceClock::time_point> timeoutAt;
    if (options.timeout > 0)
        timeoutAt = DeviceClock::now() + timeoutSpan;
    // Once the count is reached the line is read a little longer, so the
    // sender's last close does not meet a vanished device.
    constexpr milliseconds Linger{200};
    std::optional<DeviceClock::time_point> lingerUntil;
    std::optional<DeviceClock::time_point> hangupPause;

    const auto handle = [&](const QList<Reading> &readings) -> bool {
        for (const Reading &reading : readings) {
            printer.print(reading);
            if (reading.kind != Reading::Frame)
                continue;
            if (!device.appendOut(reading.bytes, error)) {
                printError(error);
                return false;
            }
            if (timeoutAt)
                timeoutAt = DeviceClock::now() + timeoutSpan;
            if (reading.ok && ++goodFrames == options.count && !lingerUntil)
                lingerUntil = DeviceClock::now() + Linger;
        }
        return true;
    };

    for (;;) {
        auto now = DeviceClock::now();
        if (!handle(reader.idle(now)))
            return 1;
        if (lingerUntil && now >= *lingerUntil) {
            handle(reader.finish());
            return 0;
        }
        if (timeoutAt && now >= *timeoutAt && !lingerUntil) {
            handle(reader.finish());
            printError(QStringLiteral("no complete frame came within %1 seconds").arg(options.timeout));
            return 1;
        }
        if (stopSignal) {
            handle(reader.finish());
            return 0;
        }

        auto wakeAt = earliest(earliest(reader.deadline(), lingerUntil ? lingerUntil : timeoutAt), hangupPause);
        const int waitMs = pollMillis(now, wakeAt);
        struct timespec wait{waitMs / 1000, long(waitMs % 1000) * 1000000L};
        // While no one holds the port side the master only reports a hang-up;
        // then it is not watched until the pause is over.
        const bool watch = !hangupPause || now >= *hangupPause;
        hangupPause.reset();
        struct pollfd fd{device.master(), POLLIN, 0};
        const int ready = ::ppoll(&fd, watch ? 1 : 0, waitMs < 0 ? nullptr : &wait, &waitMask);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            printError(QStringLiteral("cannot wait for the line: %1").arg(systemReason(errno)));
            return 1;
        }
        if (ready == 0 || !watch)
            continue;

        char buffer[4096];
        const ssize_t n = ::read(device.master(), buffer, sizeof buffer);
        now = DeviceClock::now();
        if (n > 0) {
            termios attributes{};
            // On the master side this reads the port side's settings.
            const LineSettings line = ::tcgetattr(device.master(), &attributes) == 0 ? LineSettingsOf(attributes)
                                                                                     : LineSettings{-1, 0, '?', 0};
            if (!handle(reader.feed(QByteArray(buffer, n), line, now)))
                return 1;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        } else if (n < 0 && errno != EIO) {
            printError(QStringLiteral("cannot read the line: %1").arg(systemReason(errno)));
            return 1;
        } else {
            hangupPause = now + milliseconds(50);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    try {
        options = parseOptions(argc, argv);
    } catch (const OptionError &e) {
        std::fprintf(stderr, "%s: %s (see --help)\n", Program, e.text.toLocal8Bit().constData());
        return 2;
    }
    if (options.help) {
        std::fputs(HelpText, stdout);
        return 0;
    }
    return run(options);
}
