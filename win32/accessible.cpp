/*
 * Sets and drops the names and descriptions that screen readers read for a window, through one
 * shared annotation service, and does nothing when that service could not be made.
 */
#include "win32/accessible.h"

#include <initguid.h>
#include <oleacc.h>

namespace {
IAccPropServices *services()
{
    // One per thread that uses it: the GUI thread only.
    static IAccPropServices *made = [] {
        IAccPropServices *created = nullptr;
        // COM must already be initialised on the calling thread. A failure is kept as null in the
        // static, so creation is not tried again.
        if (FAILED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                      reinterpret_cast<void **>(&created))))
            return static_cast<IAccPropServices *>(nullptr);
        return created;
    }();
    return made;
}

void setProperty(HWND window, const MSAAPROPID &property, const std::wstring &text)
{
    // The text is passed as a C string, so it ends at its first zero character.
    if (IAccPropServices *props = services())
        props->SetHwndPropStr(window, DWORD(OBJID_CLIENT), CHILDID_SELF, property, text.c_str());
}
} // namespace

void SetAccessibleName(HWND window, const std::wstring &name) { setProperty(window, PROPID_ACC_NAME, name); }

void SetAccessibleDescription(HWND window, const std::wstring &description)
{
    setProperty(window, PROPID_ACC_DESCRIPTION, description);
}

void ClearAccessibleProperties(HWND window)
{
    if (IAccPropServices *props = services()) {
        MSAAPROPID ids[] = {PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION};
        // Names the same object and child as setProperty; with others the annotations would stay
        // in place.
        props->ClearHwndProps(window, DWORD(OBJID_CLIENT), CHILDID_SELF, ids, 2);
    }
}
