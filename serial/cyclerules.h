#pragma once

// The decisions of a port cycle's close, kept apart from the calls that act
// on them so that a table of cases tests them: how long the close waits for
// the byte to leave, and when it counts as sent. Standard C++ only.
//
// Why the wait is not simply "until the transmitter is empty": a USB
// adapter learns that bit from the adapter's own status packets, which
// ftdi_sio receives once per latency-timer period (16 ms by default, up to
// 255 ms), and an emulated adapter may never report it at all. tcdrain()
// would ask the chip by a USB control transfer for every look and has no
// bound. So the close watches what costs nothing to read: the driver's
// output queue (TIOCOUTQ) and the reported bit (TIOCSERGETLSR), each for at
// most the byte's time on the wire plus the adapter's reporting period.
// Once the queue is empty the adapter holds the byte and sends it in order:
// the frame's lock keeps the port open, so nothing purges it, and the last
// close of the frame waits in the kernel until the adapter is empty.

#include <algorithm>
#include <chrono>
#include <optional>

using CycleDuration = std::chrono::microseconds;

// A byte on the line: a start bit, 8 data bits and a stop bit.
constexpr CycleDuration ByteTimeOnWire(int baud)
{
    return CycleDuration((10 * 1'000'000 + baud - 1) / baud);
}

// The longest period at which an adapter reports its transmitter's state:
// ftdi_sio's latency timer at its maximum.
inline constexpr int LongestReportingPeriodMs = 255;

// How long the close waits for the byte to leave: its time on the wire
// plus the adapter's reporting period, the longest one when the adapter
// does not tell its own (as a port that reports no period needs none).
constexpr CycleDuration DrainLimit(int baud, std::optional<int> reportingPeriodMs)
{
    const int period = std::clamp(reportingPeriodMs.value_or(LongestReportingPeriodMs), 0, LongestReportingPeriodMs);
    return ByteTimeOnWire(baud) + std::chrono::milliseconds(period);
}

// What one look at the port found; nothing where the port cannot tell.
struct DrainLook {
    std::optional<int> queued;             // bytes the driver still holds
    std::optional<bool> transmitterEmpty;  // the reported "transmitter empty"
};

enum class DrainVerdict {
    Sent,    // the byte has left the driver
    Wait,    // look again
    NotSent, // the driver still holds it at the limit: the output is held
};

constexpr DrainVerdict JudgeDrain(const DrainLook &look, CycleDuration waited, CycleDuration limit)
{
    if (!look.queued)
        return DrainVerdict::Sent; // a port that queues nothing
    if (*look.queued > 0)
        return waited < limit ? DrainVerdict::Wait : DrainVerdict::NotSent;
    if (!look.transmitterEmpty || *look.transmitterEmpty)
        return DrainVerdict::Sent;
    // The queue is empty, so the adapter has the byte; its report of the
    // transmitter may come late or never, and is not waited for past the limit.
    return waited < limit ? DrainVerdict::Wait : DrainVerdict::Sent;
}

// Whether the close must switch DTR off: not when this cycle's set-up did,
// as only an open raises it again.
constexpr bool CloseClearsDtr(bool dtrOffSinceSetup)
{
    return !dtrOffSinceSetup;
}
