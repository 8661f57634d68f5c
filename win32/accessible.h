#pragma once

// Names and descriptions for screen readers, through the system's dynamic
// annotation (IAccPropServices): the controls keep their own accessible
// objects and only these two properties are given. Silently nothing where
// the service is missing.
//
// The annotations are kept here and handed to the service only once a
// screen reader first asks a control for its object (WM_GETOBJECT): a
// start without one loads no accessibility service and makes no COM call.

#include <string>
#include <windows.h>

void SetAccessibleName(HWND window, const std::wstring &name);
void SetAccessibleDescription(HWND window, const std::wstring &description);
// Before the window goes: the annotations are dropped.
void ClearAccessibleProperties(HWND window);
// A control's WM_GETOBJECT, before its default handling: from now on every
// annotation is given at once.
void AccessibleObjectAsked();
