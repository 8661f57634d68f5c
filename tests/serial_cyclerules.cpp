// The decisions of a port cycle that real adapters make matter: how long the
// close waits for a byte, when it counts as sent, and which set-up calls a
// cycle leaves out. Pure rules, tested as tables.

#include "serial/cyclerules.h"
#include "serial/linesettings_posix.h"
#include "serial/portdriver_posix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

// Checks the rules of a port cycle without opening real hardware: how long a close may wait,
// whether a byte counts as sent, which way of handing over a driver gets, and whether a set-up can
// be skipped. The parts build on each other: the wire time and the adapter's period make the
// limit, JudgeDrain weighs a look at the port against that limit under a HandOver rule, and the
// rule comes from the driver's name, which sysfs gives for a device number. The last test alters a
// raw line one setting at a time and asks whether it still passes as raw.
TEST(DrainLimit, ByteOnTheWirePlusTheAdaptersPeriod)
{
    // 10 bits at 2400 baud: 4167 us, rounded up.
    EXPECT_EQ(ByteTimeOnWire(2400), 4167us);
    // A missing period and a period of nothing are different cases: nullopt is charged with the
    // longest wait, a negative period with none.
    struct Case {
        const char *name;
        std::optional<int> periodMs;
        CycleDuration limit;
    };
    // The limit is the byte's time plus the period, held to 0 to 255 ms. A period of 16 gives 4167
    // + 16000 = 20167 us; 100000 is cut to 255 and gives 259167 us, the same as an unknown period;
    // -5 adds nothing and leaves 4167 us.
    const Case cases[] = {
        {"ftdi_sio's default latency timer", 16, 4167us + 16ms},
        {"latency timer at its maximum", 255, 4167us + 255ms},
        {"low-latency mode", 1, 4167us + 1ms},
        {"a period the driver does not tell: the longest", std::nullopt, 4167us + 255ms},
        {"a nonsense period is held to the longest", 100000, 4167us + 255ms},
        {"a negative period counts as none", -5, 4167us},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DrainLimit(2400, c.periodMs), c.limit) << c.name;
}

TEST(JudgeDrain, NoByteIsLostAndNoAdapterFailsForALateReport)
{
    // The limit DrainLimit gives for a 16 ms period, 20167 us, so the 5 ms waits below lie inside
    // it and the 10 s wait far beyond it.
    constexpr CycleDuration Limit = 4167us + 16ms;
    constexpr CycleDuration Byte = 4167us;
    // An optional without a value: the driver gave no report on its transmitter, which is not the
    // same as a report of false, still busy.
    constexpr std::optional<bool> Unknown;
    constexpr HandOver Reported = HandOver::Reported, Queued = HandOver::Queued, OnTheLine = HandOver::OnTheLine;
    struct Case {
        const char *name;
        HandOver rule;
        // Filled by position: the bytes still queued, the report that the transmitter is empty,
        // and how long the queue has been empty. Rows that leave out the last one do not depend on
        // it.
        DrainLook look;
        CycleDuration waited;
        DrainVerdict verdict;
    };
    // Under each rule a byte still queued means Wait before the limit and NotSent at it. The rules
    // part once the queue is empty: Queued is content at once, Reported waits for the report but
    // gives up at the limit and says Sent, and OnTheLine wants the queue empty for the byte's
    // whole 4167 us, so 4166 us is still Wait.
    const Case cases[] = {
        {"a port that queues nothing (no TIOCOUTQ)", Reported, {std::nullopt, Unknown}, 0us, DrainVerdict::Sent},
        {"queue empty, transmitter empty", Reported, {0, true}, 0us, DrainVerdict::Sent},
        {"queue empty, no report at all (ch341, pl2303)", Reported, {0, Unknown}, 0us, DrainVerdict::Sent},
        {"queue empty, report not yet in", Reported, {0, false}, 5ms, DrainVerdict::Wait},
        {"queue empty, report late past the limit", Reported, {0, false}, Limit, DrainVerdict::Sent},
        {"queue empty, report never comes (emulated FTDI)", Reported, {0, false}, 10s, DrainVerdict::Sent},
        {"byte still queued", Reported, {1, Unknown}, 1ms, DrainVerdict::Wait},
        {"byte still queued at the limit: output held", Reported, {1, Unknown}, Limit, DrainVerdict::NotSent},
        {"byte still queued, report says empty (stale)", Reported, {1, true}, Limit - 1us, DrainVerdict::Wait},
        // ftdi_sio: the chip keeps what it holds, its stale report is not waited for.
        {"ftdi_sio: queue empty, the report says busy", Queued, {0, false}, 0us, DrainVerdict::Sent},
        {"ftdi_sio: byte still queued", Queued, {1, Unknown}, 1ms, DrainVerdict::Wait},
        {"ftdi_sio: byte still queued at the limit", Queued, {1, Unknown}, Limit, DrainVerdict::NotSent},
        // cp210x: its close clears the chip, so the byte must be on the line.
        {"cp210x: queue just empty", OnTheLine, {0, Unknown, 0us}, 1ms, DrainVerdict::Wait},
        {"cp210x: empty for less than the byte's time", OnTheLine, {0, Unknown, Byte - 1us}, 5ms, DrainVerdict::Wait},
        {"cp210x: empty for the byte's time", OnTheLine, {0, Unknown, Byte}, 5ms, DrainVerdict::Sent},
        {"cp210x: a report does not shorten it", OnTheLine, {0, true, 1ms}, 1ms, DrainVerdict::Wait},
        {"cp210x: byte still queued at the limit", OnTheLine, {1, Unknown}, Limit, DrainVerdict::NotSent},
    };
    for (const Case &c : cases)
        EXPECT_EQ(JudgeDrain(c.rule, c.look, c.waited, Limit, Byte), c.verdict) << c.name;
}

TEST(HandOverFor, ByTheDriverThePortIsBoundTo)
{
    // The whole name has to match: "ftdi" is not "ftdi_sio" and falls to Reported, as does a
    // driver without a rule of its own.
    EXPECT_EQ(HandOverFor("ftdi_sio"), HandOver::Queued);
    EXPECT_EQ(HandOverFor("pty"), HandOver::Queued);
    EXPECT_EQ(HandOverFor("cp210x"), HandOver::OnTheLine);
    for (const char *other : {"ch341-uart", "pl2303", "cdc_acm", "serial8250", "", "ftdi"})
        EXPECT_EQ(HandOverFor(other), HandOver::Reported) << other;
}

// The driver as sysfs names it: a pseudo-terminal has no device there, nor
// has a device that is no serial port.
TEST(HandOverOf, ThePortsDriverFromSysfs)
{
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // The driver is looked up by st_rdev, the number of the device a node stands for; st_dev would
    // name the file system that holds the node.
    struct stat pty, null;
    ASSERT_EQ(::fstat(slave, &pty), 0);
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    EXPECT_EQ(PortDriverName(pty.st_rdev), "pty");
    EXPECT_EQ(HandOverOf(pty.st_rdev), HandOver::Queued);
    EXPECT_EQ(PortDriverName(null.st_rdev), "");
    EXPECT_EQ(HandOverOf(null.st_rdev), HandOver::Reported);
    // A pseudo-terminal tells no period, the nullopt case for which DrainLimit takes the longest
    // one.
    EXPECT_EQ(ReportingPeriodMs(pty.st_rdev), std::nullopt);
    ::close(slave);
    ::close(master);
}

TEST(CloseClearsDtr, OnlyWhenTheSetUpHasNot)
{
    // The argument says whether the set-up has cleared DTR already, and the answer is its
    // opposite, so the line is cleared by one of the two steps.
    EXPECT_FALSE(CloseClearsDtr(true)) << "the set-up cleared it; only an open raises it";
    EXPECT_TRUE(CloseClearsDtr(false)) << "a refused set-up left it as the open did";
}

namespace {
// Starts from a line that is wrong in many ways (7 bits, parity, 9600 baud, canonical input,
// echo), so MakeRawLine has to clear flags as well as set them to pass.
termios rawLine()
{
    termios t;
    // Gives the fields not assigned below, the control characters among them, a known value
    // instead of what the stack held.
    std::memset(&t, 0, sizeof t);
    t.c_iflag = ICRNL | IXON;
    t.c_oflag = OPOST | ONLCR;
    t.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    t.c_cflag = CS7 | PARENB | HUPCL;
    // On Linux the speed is kept in bits of c_cflag, so the speeds are set after that field is
    // assigned; the other way round the assignment would wipe them.
    cfsetospeed(&t, B9600);
    cfsetispeed(&t, B9600);
    MakeRawLine(t);
    return t;
}
} // namespace

// A set-up whose read-back already matches applies nothing: ftdi_sio sends
// its adapter the flow control at every tcsetattr().
TEST(SetUp, SkippedOnlyWhenTheLineIsAlreadyRaw2400_8N1)
{
    struct Case {
        const char *name;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*change)(termios &);
        bool raw;
    };
    // Each row changes one thing, so a failure names the setting that was missed. HUPCL must not
    // count as a difference, and an input speed of B0 means the output's speed, so both leave the
    // line raw.
    const Case cases[] = {
        {"as a cycle leaves it", [](termios &) {}, true},
        {"input speed 0: as the output", [](termios &t) { cfsetispeed(&t, B0); }, true},
        {"HUPCL and other bits the cycle does not set", [](termios &t) { t.c_cflag |= HUPCL; }, true},
        {"9600 baud", [](termios &t) { cfsetospeed(&t, B9600); }, false},
        {"input at another speed", [](termios &t) { cfsetispeed(&t, B9600); }, false},
        {"7 data bits", [](termios &t) { t.c_cflag = (t.c_cflag & ~CSIZE) | CS7; }, false},
        {"parity", [](termios &t) { t.c_cflag |= PARENB; }, false},
        {"two stop bits", [](termios &t) { t.c_cflag |= CSTOPB; }, false},
        {"hardware flow control", [](termios &t) { t.c_cflag |= CRTSCTS; }, false},
        {"modem control lines honoured (no CLOCAL)", [](termios &t) { t.c_cflag &= ~CLOCAL; }, false},
        {"XON/XOFF", [](termios &t) { t.c_iflag |= IXON; }, false},
        {"CR to LF on input", [](termios &t) { t.c_iflag |= ICRNL; }, false},
        {"output processing", [](termios &t) { t.c_oflag |= OPOST; }, false},
        {"canonical input", [](termios &t) { t.c_lflag |= ICANON; }, false},
        {"echo", [](termios &t) { t.c_lflag |= ECHO; }, false},
    };
    for (const Case &c : cases) {
        // Made anew for each row, so one row's change does not reach the next.
        termios t = rawLine();
        c.change(t);
        EXPECT_EQ(IsRawLine(t), c.raw) << c.name;
        // What the set-up applies always reads back as raw.
        MakeRawLine(t);
        // The row's change is still in the termios when it is made raw again, so 9600 baud, for
        // one, has to be brought back to 2400.
        EXPECT_TRUE(IsRawLine(t)) << c.name;
    }
}
