#pragma once

// What sysfs tells of the driver behind a serial device, read without
// asking the adapter anything.

#include "serial/cyclerules.h"

#include <optional>
#include <string>
#include <sys/types.h>

// The name of the driver the device is bound to ("ftdi_sio", "cp210x"),
// "pty" for a pseudo-terminal, empty when sysfs names none.
std::string PortDriverName(dev_t device);

// When a byte counts as sent on the device, by its driver.
HandOver HandOverOf(dev_t device);

// The period at which the adapter behind the device reports its state, as
// its driver tells it (ftdi_sio's latency timer, in milliseconds); nothing
// when the driver tells none.
std::optional<int> ReportingPeriodMs(dev_t device);
