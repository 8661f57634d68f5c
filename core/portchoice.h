#pragma once

#include <string>
#include <string_view>

// Which port a download goes to, and where that choice came from. The first
// that is given wins: the --port option, TUNVALE_COM1 when set and not
// empty, the port chosen in the menu, the first USB serial adapter present,
// the first serial port. Every program chooses by this one rule.
enum class PortSource { Option, Environment, Saved, Adapter, Default };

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

// Pure: the caller reads the option, the variable, the saved choice and the
// first USB adapter (each empty when not given).
PortInUse ChoosePort(std::string_view option, std::string_view environment, std::string_view saved,
                     std::string_view adapter = {});

// The rule with this process's inputs: the variable from the environment,
// the adapters present now. `saved` is the program's own menu choice (empty
// for a program without a menu).
PortInUse PortInUseNow(std::string_view option, std::string_view saved);

// What set the port when it overrides the choice made in the Port menu:
// "--port" or the variable's name; empty when the menu's choice or the
// first port stands.
std::string_view PortSetBy(PortSource source);
// The Port menu's note above its list when the choice there is overridden.
std::string PortInUseNote(std::string_view device, std::string_view setBy);
// The About box's word on the port: where the menu's choice is kept
// (`keptIn`: a file, a registry value) and what overrides it.
std::string PortKeptNote(std::string_view keptIn);
