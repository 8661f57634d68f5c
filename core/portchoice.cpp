#include "core/portchoice.h"

PortInUse ChoosePort(std::string_view option, std::string_view environment, std::string_view saved)
{
    if (!option.empty())
        return {std::string(option), PortSource::Option};
    if (!environment.empty())
        return {std::string(environment), PortSource::Environment};
    if (!saved.empty())
        return {std::string(saved), PortSource::Saved};
    return {DefaultComPort, PortSource::Default};
}

std::string_view PortSetBy(PortSource source)
{
    switch (source) {
    case PortSource::Option:
        return "--port";
    case PortSource::Environment:
        return ComPortVariable;
    case PortSource::Saved:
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
