#pragma once

#include <string>
#include <string_view>

// Which port a download goes to, and where that choice came from. The first
// that is given wins: the --port option, TUNVALE_COM1 when set and not
// empty, the port chosen in the menu, the first serial port.
enum class PortSource { Option, Environment, Saved, Default };

// The variable that names the port, and the port when nothing does: the
// first serial port, "com1:".
inline constexpr const char *ComPortVariable = "TUNVALE_COM1";
#ifdef _WIN32
inline constexpr const char *DefaultComPort = "COM1";
#else
inline constexpr const char *DefaultComPort = "/dev/ttyS0";
#endif

struct PortInUse {
    std::string device;
    PortSource source = PortSource::Default;
    bool operator==(const PortInUse &) const = default;
};

// Pure: the caller reads the option, the variable and the saved choice
// (each empty when not given).
PortInUse ChoosePort(std::string_view option, std::string_view environment, std::string_view saved);
