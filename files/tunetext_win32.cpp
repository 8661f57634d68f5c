#include "files/tunetext.h"

#include <algorithm>
#include <windows.h>

namespace {
TuneFileError openError(const std::string &path)
{
    return TuneFileError(std::string(TuneOpenErrorText) + path);
}

// Bytes that are not UTF-8 are refused rather than read as a replacement
// character, which would name another file.
bool widen(const std::string &path, std::wstring &wide)
{
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), int(path.size()), nullptr, 0);
    if (size <= 0)
        return false;
    wide.assign(size_t(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), int(path.size()), wide.data(), size);
    return wide.find(L'\0') == std::wstring::npos;
}

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};
} // namespace

std::string ReadTuneFileText(const std::string &path)
{
    std::wstring widePath;
    if (path.empty() || !widen(path, widePath))
        throw openError(path);

    // Others may read the file meanwhile, but not write it. A folder is not
    // opened without FILE_FLAG_BACKUP_SEMANTICS, so it fails here already.
    const FileHandle file(::CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        throw openError(path);
    // A name may stand for a device ("COM1", "CON") or a pipe: only a file on
    // a disk has a size to read to.
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file.get(), &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw openError(path);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart < 0)
        throw openError(path);

    // Read to the size the file reported; one that holds less is a read error.
    constexpr DWORD MostPerRead = DWORD(1) << 30;
    std::string text(size_t(size.QuadPart), '\0');
    size_t got = 0;
    while (got < text.size()) {
        const DWORD wanted = DWORD(std::min<size_t>(text.size() - got, MostPerRead));
        DWORD read = 0;
        if (!::ReadFile(file.get(), text.data() + got, wanted, &read, nullptr) || read == 0)
            throw TuneFileError(std::string(TuneReadErrorText));
        got += read;
    }
    return text;
}
