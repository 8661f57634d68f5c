#pragma once

// The Open and Save dialogs: the system's common file dialogs, one filter
// entry for *.RTN, RTN added to a name without an extension, no read-only
// box, sizeable, no question of its own before a file is replaced (the
// document asks). Each offers the full path it last returned, or the one given.

#include <optional>
#include <string>
#include <windows.h>

class TuneFileDialog {
public:
    enum Kind { Open, Save };
    explicit TuneFileDialog(Kind kind) : m_kind(kind) {}

    // The chosen file's full path; nothing when the dialog ends without one.
    std::optional<std::wstring> execute(HWND owner, const std::wstring &offered = {});

private:
    Kind m_kind;
    std::wstring m_fileName;
};
