#include "serial/usbadapters.h"

#include <algorithm>
#include <array>

bool IsUsbSerialDevice(std::string_view device)
{
    std::string lower(device);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    // The USB drivers' device names: the class driver's, FTDI's, Silicon
    // Labs', Prolific's and WCH's.
    constexpr std::array<std::string_view, 5> Usb{"usbser", "\\vcp", "silabser", "prolific", "ch34"};
    return std::any_of(Usb.begin(), Usb.end(), [&](std::string_view name) { return lower.find(name) != std::string::npos; });
}
