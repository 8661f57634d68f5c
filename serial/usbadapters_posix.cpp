/*
 * Finds serial ports by listing folders and keeping the names that lead to a character device,
 * without opening a port. The adapter search stops at its first match, while the virtual device's
 * links are all returned, sorted. Nothing is cached, so each call looks at the folders anew.
 */
#include "serial/usbadapters.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <utility>

namespace {
// A folder that is missing or cannot be read gives an empty list, so callers just move on. The
// names come in readdir's order, which is why callers sort.
std::vector<std::string> namesIn(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

bool isCharacterDevice(const std::string &path)
{
    struct stat info;
    // stat follows links, so a by-id link is judged by its target.
    return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

// "ttyUSB10" after "ttyUSB2".
std::pair<std::string, unsigned long> numbered(const std::string &name)
{
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    // "ttyUSB10" gives {"ttyUSB", 10}; pairs compare the number as a number, so 2 sorts before 10.
    // Without digits it is 0.
    return {name.substr(0, digits), digits < name.size() ? std::strtoul(name.c_str() + digits, nullptr, 10) : 0UL};
}
} // namespace

std::optional<std::string> FirstUsbSerialAdapterIn(const std::string &devFolder)
{
    const std::string byId = devFolder + "/serial/by-id";
    std::vector<std::string> stable = namesIn(byId);
    std::sort(stable.begin(), stable.end());
    for (const std::string &name : stable)
        if (isCharacterDevice(byId + "/" + name))
            return byId + "/" + name;
    // Any ttyUSB node wins over every ttyACM one: ttyUSB7 comes before ttyACM0.
    for (const char *prefix : {"ttyUSB", "ttyACM"}) {
        std::vector<std::string> nodes;
        for (const std::string &name : namesIn(devFolder))
            if (name.rfind(prefix, 0) == 0 && isCharacterDevice(devFolder + "/" + name))
                nodes.push_back(name);
        std::sort(nodes.begin(), nodes.end(), [](const std::string &a, const std::string &b) { return numbered(a) < numbered(b); });
        if (!nodes.empty())
            return devFolder + "/" + nodes.front();
    }
    return std::nullopt;
}

std::optional<std::string> FirstUsbSerialAdapter() { return FirstUsbSerialAdapterIn("/dev"); }

std::string VirtualDeviceFolder()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative path counts as unset, as it would change with the working directory.
    return runtime && *runtime == '/' ? std::string(runtime) + "/tunvale" : std::string();
}

std::vector<std::string> VirtualDevicePorts()
{
    const std::string folder = VirtualDeviceFolder();
    std::vector<std::string> ports;
    if (folder.empty())
        return ports;
    for (const std::string &name : namesIn(folder))
        // A link left by a device that is gone points nowhere.
        if (isCharacterDevice(folder + "/" + name))
            ports.push_back(folder + "/" + name);
    std::sort(ports.begin(), ports.end());
    return ports;
}
