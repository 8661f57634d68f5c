#pragma once

// The dialogs of Open and Save, and of Import and the two Exports: the
// system's common file dialogs, one entry in the type list (document/
// filedialogtypes.h), its ending added to a name without one (none for
// Import), no read-only box, sizeable, no question of its own before a file
// is replaced (the document asks). Each offers the full path it last
// returned, or the one given.

#include "document/filedialogtypes.h"

#include <optional>
#include <string>
#include <windows.h>

class TuneFileDialog : public FileDialogKinds {
public:
    explicit TuneFileDialog(Kind kind) : m_kind(kind) {}

    // The chosen file's full path; nothing when the dialog ends without one.
    std::optional<std::wstring> execute(HWND owner, const std::wstring &offered = {});

private:
    Kind m_kind;
    std::wstring m_fileName;
};
