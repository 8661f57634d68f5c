#pragma once

#include "serial/serialport.h"

// The program's port, "com1:". It is the first serial port, /dev/ttyS0,
// unless TUNVALE_COM1 is set and not empty: then it names the device (a USB
// adapter such as /dev/ttyUSB0, a /dev/serial/by-id/ name, a virtual port).
inline const char *const ComPortVariable = "TUNVALE_COM1";
inline const char *const DefaultComPort = "/dev/ttyS0";
QByteArray ComPortDevice();

// The descriptor of the last open attempt: 0 before the first one, -1 after a
// failed one. A close leaves the closed value in place.
extern int hComPort;

// One port cycle is OpenComPort, WriteComPort, CloseComPort, with the status
// text of each stage given to `status`. A result holds what went wrong.
// `device` is the port the caller chose; without one it is ComPortDevice().
PortResult OpenComPort(const PortStatusSink &status, const QByteArray &device = ComPortDevice());
PortResult WriteComPort(quint8 byte);
PortResult CloseComPort(const PortStatusSink &status);

// A whole cycle for one byte. Nothing is written after a failed open or a
// refused set-up; the close runs in every case. The first failure is returned.
PortResult PortCycle(quint8 byte, const PortStatusSink &status, const QByteArray &device = ComPortDevice());
