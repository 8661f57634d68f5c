#pragma once

// The line a cycle sets, in termios terms: raw 2400 8N1 without flow
// control. Pure functions on a termios record, so a table of cases tests
// them; serialport_posix.cpp applies them.

#include "serial/port.h"

#include <termios.h>

namespace posixline {

inline constexpr speed_t LineSpeed = B2400;
static_assert(PortBaudRate == 2400);

// Input flags that make the line raw, with parity checking and software flow
// control off.
inline constexpr tcflag_t RawInputOff =
    IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK;
inline constexpr tcflag_t RawLocalOff = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
// The character format and hardware flow control, all of which we set.
inline constexpr tcflag_t ControlMask = CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD;
inline constexpr tcflag_t ControlWanted = CS8 | CLOCAL | CREAD;

} // namespace posixline

inline void MakeRawLine(termios &t)
{
    using namespace posixline;
    t.c_iflag &= ~RawInputOff;
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~RawLocalOff;
    t.c_cflag = (t.c_cflag & ~ControlMask) | ControlWanted;
    cfsetospeed(&t, LineSpeed);
    cfsetispeed(&t, LineSpeed);
}

// Whether a port's settings already are the line a cycle wants. Then the
// set-up applies nothing: a driver may talk to its adapter for every
// tcsetattr() (ftdi_sio sends its flow control each time), so an unchanged
// line costs nothing. It is also the read-back test after a change, as
// tcsetattr() succeeds when any part of the request was taken, and a
// pseudo-terminal quietly forces some fields. An input speed of 0 means
// "as the output".
inline bool IsRawLine(const termios &t)
{
    using namespace posixline;
    const speed_t in = cfgetispeed(&t);
    return (t.c_iflag & RawInputOff) == 0 && (t.c_oflag & OPOST) == 0 && (t.c_lflag & RawLocalOff) == 0
           && (t.c_cflag & ControlMask) == ControlWanted && cfgetospeed(&t) == LineSpeed
           && (in == LineSpeed || in == B0);
}
