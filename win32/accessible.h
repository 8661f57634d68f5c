#pragma once

// Names and descriptions for screen readers, through the system's dynamic
// annotation (IAccPropServices): the controls keep their own accessible
// objects and only these two properties are given. Silently nothing where
// the service is missing.

#include <string>
#include <windows.h>

void SetAccessibleName(HWND window, const std::wstring &name);
void SetAccessibleDescription(HWND window, const std::wstring &description);
// Before the window goes: the annotations are dropped.
void ClearAccessibleProperties(HWND window);
