#pragma once

// The decisions of a port cycle's close, kept apart from the calls that act
// on them so that a table of cases tests them: how long the close waits for
// the byte to leave, and when it counts as sent. Standard C++ only.
//
// When a byte counts as sent depends on what the port's driver does with
// the bytes its adapter holds (docs/adapters.md):
//   - ftdi_sio: the frame's lock keeps the port open, so no cycle's close or
//     open resets the chip, and the last close of the frame waits in the
//     kernel until the chip is empty. Once the driver's queue (TIOCOUTQ) is
//     empty the chip has the byte and sends it in order, so the next cycle
//     may run while it does: the line stays busy.
//   - cp210x: the driver's close purges both of the chip's queues and
//     disables its UART, so the close waits until the byte has left the
//     chip: the queue empty, then the byte's time on the wire.
//   - any other driver: the queue empty and, where the driver reports it
//     (TIOCSERGETLSR), the transmitter empty. A USB adapter learns that
//     bit from its own status packets, which ftdi_sio receives once per
//     latency-timer period (16 ms by default, up to 255 ms), and an
//     emulated one may never report it, so the report is waited for at most
//     the byte's time on the wire plus the adapter's reporting period.
//     tcdrain() is never used: it asks the adapter by a USB control transfer
//     at every look and has no bound.

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>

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

// When the close counts the byte as sent.
enum class HandOver {
    Reported, // the queue empty and the transmitter reported empty, or no report within the limit
    Queued,   // the driver's queue empty: the adapter sends what it holds, whatever follows
    OnTheLine, // the queue empty for the byte's time on the wire: a close may clear the adapter
};

// The rule for the driver a port is bound to, by the name the kernel gives
// it ("pty" for a pseudo-terminal, which hands the byte to its other side
// at the write and reports no transmitter).
constexpr HandOver HandOverFor(std::string_view driver)
{
    if (driver == "ftdi_sio" || driver == "pty")
        return HandOver::Queued;
    if (driver == "cp210x")
        return HandOver::OnTheLine;
    return HandOver::Reported;
}

// What one look at the port found; nothing where the port cannot tell.
struct DrainLook {
    std::optional<int> queued;             // bytes the driver still holds
    std::optional<bool> transmitterEmpty;  // the reported "transmitter empty"
    CycleDuration queueEmptyFor{};         // since the queue was first seen empty
};

enum class DrainVerdict {
    Sent,    // the byte has left the driver
    Wait,    // look again
    NotSent, // the driver still holds it at the limit: the output is held
};

// `byteTime` is the byte's time on the wire (ByteTimeOnWire).
constexpr DrainVerdict JudgeDrain(HandOver rule, const DrainLook &look, CycleDuration waited, CycleDuration limit,
                                  CycleDuration byteTime)
{
    if (!look.queued)
        return DrainVerdict::Sent; // a port that queues nothing
    if (*look.queued > 0)
        return waited < limit ? DrainVerdict::Wait : DrainVerdict::NotSent;
    if (rule == HandOver::Queued)
        return DrainVerdict::Sent;
    if (rule == HandOver::OnTheLine)
        return look.queueEmptyFor < byteTime ? DrainVerdict::Wait : DrainVerdict::Sent;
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
