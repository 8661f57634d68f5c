#pragma once

// Device ▸ Port: the serial ports Windows knows, the one in use checked, and
// "Other device…". The choice is kept per user in the registry, under
// HKEY_CURRENT_USER\Software\Tunvale, value Port.

#include <string>
#include <windows.h>

inline constexpr wchar_t PortSettingsKey[] = L"Software\\Tunvale";
inline constexpr wchar_t PortSettingsValue[] = L"Port";

// The port chosen in the menu (UTF-8), empty when none was chosen.
std::string SavedPort();
// False when the choice could not be written.
bool SavePort(const std::string &port);

// View ▸ Sounds column, kept beside the port (value SoundsColumn); shown
// when never chosen. A choice that cannot be written is only not kept.
bool SoundsColumnKept();
void KeepSoundsColumn(bool shown);

// Fills the Port submenu afresh: `inUse` is the port a download goes to now;
// `overrideNote` heads the list when the option or the variable set it.
void FillPortMenu(HMENU menu, const std::string &inUse, const std::string &overrideNote);
// The port of a menu item made by FillPortMenu; empty for another id.
std::string PortOfMenuItem(HMENU menu, UINT id);
