/*
 * Holds each window's name and description in a map and, once a flag is set, writes them to the
 * service as window properties. Texts set before the flag go out in a single replay, later ones
 * directly from the setters. The map and the flag have no lock, so calls belong on one thread.
 */
#include "win32/accessible.h"

#include "win32/services.h"

#include <initguid.h>
#include <map>
#include <oleacc.h>

namespace {
struct Annotation {
    std::wstring name;
    std::wstring description;
};

// The GUI thread's annotations, by window, until a screen reader asks.
std::map<HWND, Annotation> &kept()
{
    static std::map<HWND, Annotation> annotations;
    return annotations;
}

bool asked = false;

IAccPropServices *services()
{
    // One per thread that uses it: the GUI thread only.
    static IAccPropServices *made = []() -> IAccPropServices * {
        // A failure is remembered too: the static is initialised once, so a null result is not
        // tried again.
        if (!EnsureCom())
            return nullptr;
        IAccPropServices *created = nullptr;
        if (FAILED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                      reinterpret_cast<void **>(&created))))
            return nullptr;
        return created;
    }();
    return made;
}

void setProperty(HWND window, const MSAAPROPID &property, const std::wstring &text)
{
    if (IAccPropServices *props = services())
        props->SetHwndPropStr(window, DWORD(OBJID_CLIENT), CHILDID_SELF, property, text.c_str());
}

void give(HWND window, const Annotation &annotation)
{
    // A window may have only one of the two texts; the empty one is skipped.
    if (!annotation.name.empty())
        setProperty(window, PROPID_ACC_NAME, annotation.name);
    if (!annotation.description.empty())
        setProperty(window, PROPID_ACC_DESCRIPTION, annotation.description);
}
} // namespace

void SetAccessibleName(HWND window, const std::wstring &name)
{
    kept()[window].name = name;
    // Unlike the replay, this passes an empty text on as well.
    if (asked)
        setProperty(window, PROPID_ACC_NAME, name);
}

void SetAccessibleDescription(HWND window, const std::wstring &description)
{
    kept()[window].description = description;
    if (asked)
        setProperty(window, PROPID_ACC_DESCRIPTION, description);
}

void ClearAccessibleProperties(HWND window)
{
    // Windows reuses handles, so an entry left behind could label a later window.
    kept().erase(window);
    // Nothing has been given yet, and services() would create the service just to clear it.
    if (!asked)
        return;
    if (IAccPropServices *props = services()) {
        MSAAPROPID ids[] = {PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION};
        props->ClearHwndProps(window, DWORD(OBJID_CLIENT), CHILDID_SELF, ids, 2);
    }
}

void AccessibleObjectAsked()
{
    if (asked)
        return;
    asked = true;
    for (const auto &[window, annotation] : kept())
        give(window, annotation);
}
