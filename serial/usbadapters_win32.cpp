/*
 * Lists the serial ports Windows records in the registry and picks the USB adapter with the lowest
 * port number. SerialCommEntries reads the key afresh on each call; FirstUsbSerialAdapter keeps
 * the entries whose device name passes IsUsbSerialDevice and gives the port as UTF-8, or nothing
 * without a match.
 */
#include "serial/usbadapters.h"

#include "text/wide_win32.h"

#include <algorithm>
#include <cwchar>
#include <windows.h>

std::vector<SerialCommEntry> SerialCommEntries()
{
    std::vector<SerialCommEntry> entries;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return entries;
    for (DWORD i = 0;; ++i) {
        wchar_t device[256];
        DWORD deviceSize = 256;
        wchar_t port[64] = {};
        // In bytes, and one character short of the zeroed buffer: 126 of 128, so a value stored
        // without its terminator still ends in a zero.
        DWORD portSize = sizeof port - sizeof(wchar_t);
        DWORD type = 0;
        const LONG read =
            ::RegEnumValueW(key, i, device, &deviceSize, nullptr, &type, reinterpret_cast<BYTE *>(port), &portSize);
        if (read == ERROR_NO_MORE_ITEMS)
            break;
        if (read == ERROR_SUCCESS && type == REG_SZ && port[0])
            entries.push_back({device, port});
    }
    ::RegCloseKey(key);
    return entries;
}

std::optional<std::string> FirstUsbSerialAdapter()
{
    std::vector<std::wstring> ports;
    for (const SerialCommEntry &entry : SerialCommEntries())
        if (IsUsbSerialDevice(Utf8FromWide(entry.device)))
            ports.push_back(entry.port);
    if (ports.empty())
        return std::nullopt;
    // COM3 before COM10.
    const auto number = [](const std::wstring &name) { return name.size() > 3 ? std::wcstol(name.c_str() + 3, nullptr, 10) : 0L; };
    // Not empty here, so the result can be dereferenced. A name of three characters or fewer
    // counts as 0 and sorts first.
    return Utf8FromWide(*std::min_element(ports.begin(), ports.end(), [&](const std::wstring &a, const std::wstring &b) {
        return number(a) < number(b);
    }));
}

std::optional<std::string> FirstUsbSerialAdapterIn(const std::string &) { return FirstUsbSerialAdapter(); }

// The virtual tone device is a Linux program.
std::string VirtualDeviceFolder() { return {}; }
std::vector<std::string> VirtualDevicePorts() { return {}; }
