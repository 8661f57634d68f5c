// The reader's Win32 backend: open with the checks, and read the whole file.

#include "files/backend.h"
#include "files/win32_path.h"

#include <algorithm>
#include <limits>

namespace tunefile_detail {

std::int64_t availableMemory()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status))
        return -1;
    const DWORDLONG available = std::min(status.ullAvailPhys, status.ullAvailVirtual);
    return std::int64_t(std::min<DWORDLONG>(available, DWORDLONG(std::numeric_limits<std::int64_t>::max())));
}

std::string readWholeFile(const std::string &path)
{
    std::wstring wide;
    if (!widePath(path, wide) || isDeviceName(wide))
        throw openError(path);

    // Others may read the file meanwhile, but not write it. A folder is not
    // opened without FILE_FLAG_BACKUP_SEMANTICS, so it fails here already.
    const FileHandle file(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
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
    if (size.QuadPart >= std::numeric_limits<std::ptrdiff_t>::max() / 2)
        throw outOfMemory();
    requireMemory(std::int64_t(size.QuadPart));

    // Read to the size the file reported; one that holds less is a read error.
    constexpr DWORD MostPerRead = DWORD(1) << 30;
    std::string text;
    text.resize(size_t(size.QuadPart));
    size_t got = 0;
    while (got < text.size()) {
        const DWORD wanted = DWORD(std::min<size_t>(text.size() - got, MostPerRead));
        DWORD read = 0;
        if (!::ReadFile(file.get(), text.data() + got, wanted, &read, nullptr) || read == 0)
            throw readError();
        got += read;
    }
    return text;
}

} // namespace tunefile_detail
