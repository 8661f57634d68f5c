#pragma once

// The Open and Save dialogs, and those of Import and the two Exports: the
// system's common file dialogs, one filter entry (*.RTN; the tunes Import
// reads; *.wav, *.rtttl), RTN (wav, rtttl; none for Import) added to a name
// without an extension, no read-only box, sizeable, no question before a
// file is replaced. Each offers the full path it last returned.

#include <optional>
#include <string>
#include <windows.h>

class TuneFileDialog {
public:
    enum Kind { Open, Save, Import, ExportWav, ExportRtttl };
    explicit TuneFileDialog(Kind kind) : m_kind(kind) {}

    // The chosen file's full path; nothing when the dialog ends without one.
    std::optional<std::wstring> execute(HWND owner);

private:
    Kind m_kind;
    std::wstring m_fileName;
};
