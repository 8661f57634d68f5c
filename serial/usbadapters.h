#pragma once

// Where a download goes when no port was chosen, and the ports the virtual
// tone device announces. A source per platform.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The first USB serial adapter present: on Linux the first name in
// /dev/serial/by-id (stable across replugging), else the first ttyUSB, then
// ttyACM node; on Windows the first COM port a USB driver made
// (HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM). Nothing when none is.
std::optional<std::string> FirstUsbSerialAdapter();

// The same on Linux, under another /dev (for tests).
std::optional<std::string> FirstUsbSerialAdapterIn(const std::string &devFolder);

#ifdef _WIN32
// The ports the drivers made, as HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM
// lists them: the driver's device ("\Device\USBSER000") and the port ("COM3").
struct SerialCommEntry {
    std::wstring device;
    std::wstring port;
};
std::vector<SerialCommEntry> SerialCommEntries();
#endif

// Whether a SERIALCOMM entry's device ("\Device\USBSER000", "\Device\VCP0",
// "\Device\Silabser0") is a USB driver's, not a built-in port ("\Device\Serial0").
bool IsUsbSerialDevice(std::string_view device);

// The folder where the virtual tone device puts a link to its port while it
// runs, $XDG_RUNTIME_DIR/tunvale; empty where there is none (no
// XDG_RUNTIME_DIR, Windows).
std::string VirtualDeviceFolder();
// The links there now, by name.
std::vector<std::string> VirtualDevicePorts();
