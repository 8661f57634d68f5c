/*
 * Lists the machine's serial ports in a menu and keeps the chosen one in the user's registry
 * settings. Port names come from the SERIALCOMM entries, are joined by name with the device
 * manager's friendly names, sorted, and turned into radio items by FillPortMenu. Each port item
 * carries a heap string with its bare port name, which PortOfMenuItem reads back and the next
 * FillPortMenu frees. SavedPort and SavePort share one registry value and do not touch the menu.
 */
#include "win32/portmenu.h"

#include "serial/usbadapters.h"
#include "serial/win32rules.h"
#include "win32/resource.h"
#include "win32/services.h"

#include <algorithm>
#include <devguid.h>
#include <map>
#include <setupapi.h>
#include <vector>

namespace {
struct Port {
    std::wstring name;         // COM3
    std::wstring friendlyName; // USB Serial Port (COM3)
};

// COM2 before COM10.
bool portOrder(const Port &a, const Port &b)
{
    // The number after the first three characters: COM2 gives 2 and COM10 gives 10, where plain
    // text order would put COM10 first. A name of three characters or fewer counts as 0, and equal
    // numbers fall back to the whole name.
    const auto number = [](const std::wstring &name) {
        return name.size() > 3 ? std::wcstol(name.c_str() + 3, nullptr, 10) : 0L;
    };
    const long na = number(a.name);
    const long nb = number(b.name);
    return na != nb ? na < nb : a.name < b.name;
}

// The names the driver gives the ports present, by port name, from the
// Ports class of the device manager.
std::map<std::wstring, std::wstring> friendlyNames()
{
    std::map<std::wstring, std::wstring> names;
    HDEVINFO devices = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return names;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
        HKEY key = ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        wchar_t portName[64] = {};
        // One character is held back from the size, so the zeroed array still ends the text when
        // the registry value was stored without its own zero.
        DWORD size = sizeof portName - sizeof(wchar_t);
        const bool named = ::RegQueryValueExW(key, L"PortName", nullptr, nullptr, reinterpret_cast<BYTE *>(portName),
                                              &size) == ERROR_SUCCESS;
        ::RegCloseKey(key);
        wchar_t friendly[256] = {};
        if (named && ::SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                         reinterpret_cast<BYTE *>(friendly),
                                                         sizeof friendly - sizeof(wchar_t), nullptr))
            names[portName] = friendly;
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return names;
}

// The ports in HKLM\HARDWARE\DEVICEMAP\SERIALCOMM: every port a driver has
// made, each once.
std::vector<Port> presentPorts()
{
    std::vector<Port> ports;
    for (const SerialCommEntry &entry : SerialCommEntries())
        if (std::none_of(ports.begin(), ports.end(), [&](const Port &p) { return p.name == entry.port; }))
            ports.push_back({entry.port, {}});
    const std::map<std::wstring, std::wstring> friendly = friendlyNames();
    for (Port &port : ports) {
        const auto found = friendly.find(port.name);
        if (found != friendly.end())
            port.friendlyName = found->second;
    }
    std::sort(ports.begin(), ports.end(), portOrder);
    return ports;
}

// Two spellings are the same port when ComPortPath accepts both and the results differ at most in
// letter case. If it rejects either one, the strings must match exactly.
bool samePort(const std::string &a, const std::string &b)
{
    const std::optional<std::string> pa = ComPortPath(a);
    const std::optional<std::string> pb = ComPortPath(b);
    if (!pa || !pb)
        return a == b;
    return CompareStringOrdinal(WideFromUtf8(*pa).c_str(), -1, WideFromUtf8(*pb).c_str(), -1, TRUE) == CSTR_EQUAL;
}
} // namespace

std::string SavedPort()
{
    // Of any length: a name cut short, or none, would send to another port.
    DWORD size = 0;
    // The value may grow between asking its size and reading it, so ERROR_MORE_DATA starts over,
    // with four attempts at most. Any other failure gives an empty name.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (::RegGetValueW(HKEY_CURRENT_USER, PortSettingsKey, PortSettingsValue, RRF_RT_REG_SZ, nullptr, nullptr, &size)
            != ERROR_SUCCESS)
            return {};
        // Sizes from the registry are in bytes: COM3 with its zero is 10 bytes, which makes a
        // buffer of 6 characters, one to spare.
        std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
        size = DWORD(value.size() * sizeof(wchar_t));
        const LSTATUS read = ::RegGetValueW(HKEY_CURRENT_USER, PortSettingsKey, PortSettingsValue, RRF_RT_REG_SZ,
                                            nullptr, value.data(), &size);
        if (read == ERROR_SUCCESS) {
            value.resize(wcsnlen(value.c_str(), value.size()));
            return Utf8FromWide(value);
        }
        if (read != ERROR_MORE_DATA)
            return {};
    }
    return {};
}

bool SavePort(const std::string &port)
{
    const std::wstring value = WideFromUtf8(port);
    // The byte count includes the ending zero, so COM3 is written as 10 bytes.
    return ::RegSetKeyValueW(HKEY_CURRENT_USER, PortSettingsKey, PortSettingsValue, REG_SZ, value.c_str(),
                             DWORD((value.size() + 1) * sizeof(wchar_t)))
           == ERROR_SUCCESS;
}

void FillPortMenu(HMENU menu, const std::string &inUse, const std::string &overrideNote)
{
    if (!menu)
        return;
    // Items go from the top until none is left. Only ids in the port range carry a string to free,
    // and it must be fetched before DeleteMenu takes the item away.
    while (::GetMenuItemCount(menu) > 0) {
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_DATA | MIIM_ID;
        if (::GetMenuItemInfoW(menu, 0, TRUE, &item) && item.wID >= ID_PORT_FIRST && item.wID <= ID_PORT_LAST)
            delete reinterpret_cast<std::wstring *>(item.dwItemData);
        ::DeleteMenu(menu, 0, MF_BYPOSITION);
    }
    if (!overrideNote.empty()) {
        const std::wstring note = WideFromUtf8(overrideNote);
        ::AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, note.c_str());
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
    UINT id = ID_PORT_FIRST;
    bool shown = false;
    const auto add = [&](const std::wstring &port, const std::wstring &text) {
        // Ids run from 400 to 499, so items past the hundredth are left out; the clearing loop
        // above would not free the string of an id beyond that.
        if (id > ID_PORT_LAST)
            return;
        // Only the first match is checked; `shown` then tells the end of the function that the
        // port in use needs no item of its own.
        const bool used = !shown && samePort(inUse, Utf8FromWide(port));
        shown = shown || used;
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_FTYPE | MIIM_DATA;
        item.fType = MFT_STRING | MFT_RADIOCHECK;
        item.fState = used ? MFS_CHECKED : MFS_UNCHECKED;
        item.wID = id++;
        item.dwTypeData = const_cast<wchar_t *>(text.c_str());
        // The port's name rides with the item: its text may be a friendly one.
        item.dwItemData = reinterpret_cast<ULONG_PTR>(new std::wstring(port));
        ::InsertMenuItemW(menu, ::GetMenuItemCount(menu), TRUE, &item);
    };
    const std::vector<Port> ports = presentPorts();
    const std::wstring first = L"COM1";
    bool firstListed = false;
    for (const Port &port : ports) {
        firstListed = firstListed || port.name == first;
        // A friendly name that already holds the port name stands alone, as in USB Serial Port
        // (COM3). Otherwise the port name and a dash go in front, and a port without a friendly
        // name shows just its own.
        add(port.name, port.friendlyName.empty() || port.friendlyName.find(port.name) != std::wstring::npos
                           ? (port.friendlyName.empty() ? port.name : port.friendlyName)
                           : port.name + L" \u2014 " + port.friendlyName);
    }
    if (!ports.empty())
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    if (!firstListed)
        add(first, L"First serial port (COM1)");
    // A port typed in before, or set from outside, that the list does not hold.
    if (!shown && !inUse.empty())
        add(WideFromUtf8(inUse), WideFromUtf8(inUse));
    ::AppendMenuW(menu, MF_STRING, ID_PORT_OTHER, L"&Other device\u2026");
}

std::string PortOfMenuItem(HMENU menu, UINT id)
{
    // The item is looked up by command id, not by position. The result is a copy, so it stays
    // valid after the menu is filled again.
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_DATA;
    if (!menu || !::GetMenuItemInfoW(menu, id, FALSE, &item) || !item.dwItemData)
        return {};
    return Utf8FromWide(*reinterpret_cast<const std::wstring *>(item.dwItemData));
}
