// Open and Save on the file road: the reader of files/, and until the
// files' own Win32 writer lands, the writer below.
#include "win32/tunecore.h"

#include "core/error.h"
#include "files/tunetext.h"
#include "win32/services.h"

#include <stdexcept>
#include <windows.h>

namespace tunecore {

std::vector<std::string> LoadTuneFile(const std::string &path) { return TuneLines(ReadTuneFileText(path)); }

namespace {
TuneException createError(const std::string &path) { return TuneException(CreateError(path)); }
} // namespace

// Written to a new file beside the target and moved over it, so a failed
// save leaves the old file whole.
void SaveTuneFile(const std::vector<std::string> &lines, const std::string &path)
{
    std::string text;
    for (const std::string &line : lines)
        text.append(line).append("\r\n");
    const std::wstring target = WideFromUtf8(path);
    const std::wstring temporary = target + L".tunvale-saving";
    HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw createError(path);
    DWORD written = 0;
    const bool whole = text.empty()
                       || (::WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size());
    const bool flushed = whole && ::FlushFileBuffers(file);
    ::CloseHandle(file);
    if (!whole || !flushed) {
        ::DeleteFileW(temporary.c_str());
        throw TuneException(WriteError());
    }
    if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(temporary.c_str());
        throw createError(path);
    }
}

} // namespace tunecore
