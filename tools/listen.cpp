/*
 * Runs the listening side of the virtual device: it opens the pseudo-terminal, reads what a sender
 * writes and reports it until a count, a timeout, a stop or an error ends the run. Listen() sets
 * up the stop handling and listenOn() does the rest in one poll loop. Bytes go from readLine()
 * into the FrameReader, and its readings go to handle(), which prints them, plays frames in the
 * firmware if one is given and appends them to the out file. The loop's deadlines are optional
 * time points on DeviceClock, and the nearest one limits each poll.
 */
#include "tools/listen.h"

#include "tools/chip.h"
#include "tools/device.h"
#include "tools/framereader.h"
#include "tools/report.h"
#include "tools/stop.h"

#include <QStringList>
#include <QTime>

#include <cerrno>
#include <climits>
#include <optional>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace std::chrono;

// Goes to standard error, so standard output carries only readings and played results.
void printError(const QString &text)
{
    WriteAll(STDERR_FILENO, QByteArray(DeviceProgram) + ": " + text.toLocal8Bit() + '\n');
}

// Numbers frames in the text form, good and bad alike; the JSON form leaves the counter untouched.
class Printer {
public:
    explicit Printer(bool json) : m_json(json) {}

    WriteResult print(const Reading &reading)
    {
        // Once cut short, nothing more: a later report after a gap would mislead.
        if (m_cutShort)
            return WriteResult::Stopped;
        QByteArray text;
        if (m_json) {
            text = ReadingJson(reading) + '\n';
        } else {
            // Time of printing, not of arrival: the times in a Reading come from a steady clock,
            // which has no time of day.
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
        const WriteResult result = WriteAll(STDOUT_FILENO, text);
        m_cutShort = result == WriteResult::Stopped;
        return result;
    }

private:
    bool m_json;
    bool m_cutShort = false;
    int m_frames = 0;
};

// Turns a deadline into poll's timeout: none gives -1 (wait without limit), a past one gives 0.
// The rest is rounded up, 20.3 ms to 21, because rounding down would wake poll before the deadline
// and spin through zero waits until it is reached.
int pollMillis(DeviceClock::time_point now, std::optional<DeviceClock::time_point> until)
{
    if (!until)
        return -1;
    if (*until <= now)
        return 0;
    const auto ms = ceil<milliseconds>(*until - now).count();
    return int(std::min<qint64>(ms, INT_MAX));
}

// An empty value means no deadline, so it loses to any time point; two empty values stay empty.
std::optional<DeviceClock::time_point> earliest(std::optional<DeviceClock::time_point> a,
                                                std::optional<DeviceClock::time_point> b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

// Stopped and Failed differ in the exit status: listenOn() returns 0 for the first and 1 for the
// second.
enum class OutWait { Opened, Stopped, Failed };

// A pipe as the out file is waited for until someone reads it, as a shell's
// redirection would, but in short naps that a stop or the timeout ends.
OutWait openOut(Device &device, const ListenOptions &options, std::optional<DeviceClock::time_point> timeoutAt)
{
    const QString path = QString::fromLocal8Bit(options.out);
    bool told = false;
    for (;;) {
        QString error;
        switch (device.openOut(options.out, error)) {
        case Device::OutOpen::Opened:
            return OutWait::Opened;
        case Device::OutOpen::Failed:
            printError(error);
            return OutWait::Failed;
        case Device::OutOpen::NoReader:
            break;
        }
        if (!told) {
            printError(QStringLiteral("%1 is a pipe that no one reads yet: waiting for a reader").arg(path));
            told = true;
        }
        // Looked at only after an open attempt, so a reader that is already there wins over a stop
        // or a timeout that has just come.
        if (StopRequested())
            return OutWait::Stopped;
        if (timeoutAt && DeviceClock::now() >= *timeoutAt) {
            printError(QStringLiteral("no one opened %1 for reading within %2 seconds").arg(path).arg(options.timeout));
            return OutWait::Failed;
        }
        NapUnlessStopped(50);
    }
}

// Returns the exit status: 0 once the wanted count is reached or a stop is handled without a
// failure, 1 for a timeout or an error. The Device is local, so each return also closes its
// descriptors and takes its links away.
int listenOn(const ListenOptions &options)
{
    const auto timeoutSpan = duration_cast<DeviceClock::duration>(duration<double>(options.timeout));
    std::optional<DeviceClock::time_point> timeoutAt;
    // Zero or less means no timeout. The clock starts before the out file is opened, so waiting
    // for a pipe's reader uses up the same time.
    if (options.timeout > 0)
        timeoutAt = DeviceClock::now() + timeoutSpan;

    Device device;
    QString error;
    // The order matters: the link points at the port name that open() finds out. Either call
    // leaves its reason in error.
    if (!device.open(error) || (!options.link.isEmpty() && !device.makeLink(options.link, error))) {
        printError(error);
        return 1;
    }
    device.announce();
    if (!options.out.isEmpty()) {
        switch (openOut(device, options, timeoutAt)) {
        case OutWait::Opened: break;
        case OutWait::Stopped: return 0;
        case OutWait::Failed: return 1;
        }
    }

    const QString port = QString::fromLocal8Bit(device.port());
    const QString name = device.link().isEmpty() ? port : QString::fromLocal8Bit(device.link());
    const QString also = device.link().isEmpty() ? QString() : QStringLiteral(" (linked from %1)").arg(name);
    WriteAll(STDERR_FILENO,
             QStringLiteral("Listening on %1%2: start Tunvale with TUNVALE_COM1=%3\n").arg(port, also, name).toLocal8Bit());

    Printer printer(options.json);
    // The firmware plays the frame in gpsim before the line is read again;
    // bytes that come meanwhile wait in the pseudo-terminal.
    const auto printPlayed = [&](const Reading &reading) -> bool {
        // False only when standard output fails. Firmware that cannot be run is reported and
        // counts as true, so listening goes on and the frame still reaches the out file.
        const chip::Result played = chip::PlayFrame(options.firmware, reading.bytes);
        if (!played.ok) {
            printError(QStringLiteral("cannot run the firmware: %1").arg(played.error));
            return true;
        }
        const QByteArray text = options.json ? PlayedJson(played) + '\n' : PlayedText(played).toLocal8Bit();
        return WriteAll(STDOUT_FILENO, text) != WriteResult::Failed;
    };
    FrameReader reader;
    long goodFrames = 0;
    // Once the count is reached the line is read a little longer, so the
    // sender's last close does not meet a vanished device.
    constexpr milliseconds Linger{200};
    std::optional<DeviceClock::time_point> lingerUntil;
    std::optional<DeviceClock::time_point> hangupPause;
    // What a stop left unwritten, told once at the end.
    QStringList cutShort;

    // Returns false only after a failed write, which it has already reported; callers just end the
    // run. Noise and incomplete frames are printed and go no further.
    const auto handle = [&](const QList<Reading> &readings) -> bool {
        for (const Reading &reading : readings) {
            const WriteResult printed = printer.print(reading);
            if (printed == WriteResult::Failed) {
                printError(QStringLiteral("cannot write to standard output: %1").arg(SystemReason(errno)));
                return false;
            }
            // No early exit here: a frame whose report was cut short is still offered to the out
            // file.
            if (printed == WriteResult::Stopped)
                cutShort.append(QStringLiteral("the report on standard output was cut short at the stop"));
            if (reading.kind != Reading::Frame)
                continue;
            if (!options.firmware.isEmpty() && !printPlayed(reading)) {
                printError(QStringLiteral("cannot write to standard output: %1").arg(SystemReason(errno)));
                return false;
            }
            switch (device.appendOut(reading.bytes, error)) {
            case WriteResult::Done: break;
            case WriteResult::Stopped: cutShort.append(error); break;
            case WriteResult::Failed: printError(error); return false;
            }
            // Each full frame, good or bad, starts the timeout afresh, so it measures the gap
            // between frames and not the whole run. Noise does not extend it.
            if (timeoutAt)
                timeoutAt = DeviceClock::now() + timeoutSpan;
            // Only good frames count: with a count of 2, good, garbled, good ends at the third
            // frame. A count of 0 is never met, as the first good frame already makes 1.
            if (reading.ok && ++goodFrames == options.count && !lingerUntil)
                lingerUntil = DeviceClock::now() + Linger;
        }
        return true;
    };

    enum class LineRead { Took, Nothing, HungUp, Failed };
    // One read of what is on the line; the master never blocks.
    const auto readLine = [&]() -> LineRead {
        char buffer[4096];
        const ssize_t n = ::read(device.master(), buffer, sizeof buffer);
        if (n > 0) {
            termios attributes{};
            // On the master side this reads the port side's settings.
            const LineSettings line = ::tcgetattr(device.master(), &attributes) == 0 ? LineSettingsOf(attributes)
                                                                                     : LineSettings{-1, 0, '?', 0};
            return handle(reader.feed(QByteArray(buffer, n), line, DeviceClock::now())) ? LineRead::Took
                                                                                         : LineRead::Failed;
        }
        // EAGAIN is the normal answer of the non-blocking master when nothing is queued; neither
        // case is an error.
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return LineRead::Nothing;
        if (n < 0 && errno != EIO) {
            printError(QStringLiteral("cannot read the line: %1").arg(SystemReason(errno)));
            return LineRead::Failed;
        }
        // Reached on end of file or EIO, which is how a master tells that the port side is closed.
        return LineRead::HungUp;
    };

    // What came before a stop is still reported. A pseudo-terminal hands
    // bytes over a little after they were written, so the line is read until
    // it has been quiet for a moment, and no longer than a few moments for a
    // sender that goes on.
    const auto takeLastBytes = [&]() -> bool {
        constexpr milliseconds Quiet{20};
        // 200 ms in all. Bytes read at 0, 15 and 30 ms keep moving quietFrom, so the wait then
        // ends at 50 ms; a sender that never pauses is cut off at 200 ms.
        const auto giveUpAt = DeviceClock::now() + 10 * Quiet;
        auto quietFrom = DeviceClock::now();
        for (;;) {
            const auto now = DeviceClock::now();
            if (now >= giveUpAt || now >= quietFrom + Quiet)
                return true;
            pollfd fd{device.master(), POLLIN, 0};
            // A timeout or an interrupted poll goes back to the clock check above, which alone
            // decides when the quiet has lasted long enough.
            if (::poll(&fd, 1, pollMillis(now, std::min(giveUpAt, quietFrom + Quiet))) <= 0)
                continue;
            switch (readLine()) {
            case LineRead::Took: quietFrom = DeviceClock::now(); break;
            case LineRead::Nothing: break;
            case LineRead::HungUp: return true;
            case LineRead::Failed: return false;
            }
        }
    };

    for (;;) {
        const auto now = DeviceClock::now();
        // Stalled bytes are settled before the exits below are looked at, so a frame reported here
        // can still start the linger or renew the timeout in the same round.
        if (!handle(reader.idle(now)))
            return 1;
        if (lingerUntil && now >= *lingerUntil)
            return handle(reader.finish()) ? 0 : 1;
        // Ignored while lingering: the count has been reached, so a timeout that runs out
        // meanwhile must not turn success into a failure.
        if (timeoutAt && now >= *timeoutAt && !lingerUntil) {
            handle(reader.finish());
            printError(QStringLiteral("no complete frame came within %1 seconds").arg(options.timeout));
            return 1;
        }
        if (StopRequested()) {
            // The last bytes go in before finish(), which closes whatever the reader holds; the
            // other way round, a frame's tail would be split from its start.
            const bool ok = takeLastBytes() && handle(reader.finish());
            // Every reading after a cut adds the same text again, so each message is told once.
            // These messages alone do not change the exit status.
            cutShort.removeDuplicates();
            for (const QString &text : std::as_const(cutShort))
                printError(text);
            return ok ? 0 : 1;
        }

        // The linger takes the timeout's place here as it does above; otherwise a timeout already
        // past would give zero waits until the linger ends.
        const auto wakeAt = earliest(earliest(reader.deadline(), lingerUntil ? lingerUntil : timeoutAt), hangupPause);
        // While no one holds the port side the master only reports a hang-up;
        // then it is not watched until the pause is over.
        const bool watch = !hangupPause || now >= *hangupPause;
        // Cleared only after wakeAt and watch have used it. A pause thus covers a single wait, and
        // the next round watches the line again.
        hangupPause.reset();
        pollfd fd{device.master(), POLLIN, 0};
        // With no descriptors to watch, poll serves as a plain sleep until wakeAt.
        const int ready = ::poll(&fd, watch ? 1 : 0, pollMillis(now, wakeAt));
        if (ready < 0) {
            // A signal may have broken the wait, so the loop starts over and looks at
            // StopRequested() before it waits again.
            if (errno == EINTR)
                continue;
            printError(QStringLiteral("cannot wait for the line: %1").arg(SystemReason(errno)));
            return 1;
        }
        // After a wait without the line there is no event to act on; the next round checks the
        // deadlines and then watches it.
        if (ready == 0 || !watch)
            continue;

        switch (readLine()) {
        case LineRead::Took:
        case LineRead::Nothing:
            break;
        case LineRead::HungUp:
            // A hang-up makes poll return at once each time, so without this pause the loop would
            // run at full speed until the port is opened again.
            hangupPause = DeviceClock::now() + milliseconds(50);
            break;
        case LineRead::Failed:
            return 1;
        }
    }
}

} // namespace

int Listen(const ListenOptions &options)
{
    // Comes before any waiting, so that a stop is already noticed while the out pipe has no
    // reader.
    if (!InstallStopHandlers()) {
        printError(QStringLiteral("cannot set up the stop signals: %1").arg(SystemReason(errno)));
        return 1;
    }
    // The Device inside is destroyed before this returns, so its links and descriptors are gone by
    // the time the ticker is quieted.
    const int status = listenOn(options);
    QuietStopTicker();
    return status;
}
