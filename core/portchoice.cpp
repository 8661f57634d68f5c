/*
 * Settles the serial port by taking the first non-empty name from an ordered list, and words the
 * notes about it. PortInUseNow gathers this process's inputs and hands them to ChoosePort, which
 * decides from its arguments alone. The source recorded with the device lets PortSetBy name what
 * overrides the menu.
 */
#include "core/portchoice.h"

#include "serial/usbadapters.h"

#include <cstdlib>

PortInUse ChoosePort(std::string_view option, std::string_view environment, std::string_view saved,
                     std::string_view adapter)
{
    if (!option.empty())
        return {std::string(option), PortSource::Option};
    if (!environment.empty())
        return {std::string(environment), PortSource::Environment};
    if (!saved.empty())
        return {std::string(saved), PortSource::Saved};
    if (!adapter.empty())
        return {std::string(adapter), PortSource::Adapter};
    return {DefaultComPort, PortSource::Default};
}

PortInUse PortInUseNow(std::string_view option, std::string_view saved)
{
    // getenv gives null for an unset variable and no string_view may be built from that, so null
    // is turned into an empty text before ChoosePort sees it.
    const char *environment = std::getenv(ComPortVariable);
    // The adapters are looked for only when nothing else names the port.
    if (!option.empty() || (environment && *environment) || !saved.empty())
        return ChoosePort(option, environment ? environment : "", saved);
    // With no adapter present the empty string falls through to DefaultComPort.
    return ChoosePort(option, {}, {}, FirstUsbSerialAdapter().value_or(std::string()));
}

std::string_view PortSetBy(PortSource source)
{
    switch (source) {
    case PortSource::Option:
        return "--port";
    case PortSource::Environment:
        return ComPortVariable;
    case PortSource::Saved:
    case PortSource::Adapter:
    case PortSource::Default:
        break;
    }
    return {};
}

std::string PortKeptNote(std::string_view keptIn)
{
    return "The port chosen under Device \u25B8 Port is kept in " + std::string(keptIn) + ".\n--port and "
           + ComPortVariable + " override it for one run.";
}

std::string PortInUseNote(std::string_view device, std::string_view setBy)
{
    return "In use: " + std::string(device) + ", set by " + std::string(setBy);
}
