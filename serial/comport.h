#pragma once

#include "serial/port.h"

#include <cstdint>
#include <string>

// One port cycle is OpenComPort, WriteComPort, CloseComPort on a port the
// caller holds, with the status text of each stage given to `status`. A
// result holds what went wrong. `device` is the port the caller chose;
// `held` is the device the frame's lock holds, if any.
PortResult OpenComPort(SerialPort &port, const std::string &device, HeldDevice held, const StatusSink &status);
PortResult WriteComPort(SerialPort &port, std::uint8_t byte);
PortResult CloseComPort(SerialPort &port, const StatusSink &status);

// A whole cycle for one byte. Nothing is written after a failed open or a
// refused set-up; the close runs in every case. The first failure is returned.
PortResult PortCycle(std::uint8_t byte, const std::string &device, HeldDevice held, const StatusSink &status);
