/*
 * Takes the first candidate that is not empty, in a fixed order, and copies it, so the result
 * outlives the views passed in.
 */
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
