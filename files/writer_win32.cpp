// The writer's Win32 backend: a new file in the target's folder, written and
// flushed, then put in the target's place by ReplaceFileW, which keeps the
// old file's attributes and security, or by MoveFileExW for a new name.

#include "files/backend.h"
#include "files/win32_path.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace tunefile_detail {

namespace {

// The target's folder with its separator, or nothing for the current one.
std::wstring folderOf(const std::wstring &path)
{
    const size_t separator = path.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

// Our new file in the target's folder, deleted again unless it was put in
// the target's place.
class NewFile {
public:
    explicit NewFile(const std::wstring &folder)
    {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            wchar_t name[32];
            std::swprintf(name, 32, L".tunvale-%08x.tmp", unsigned(random()));
            const std::wstring path = folder + name;
            // No one else may open it meanwhile.
            HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                          nullptr);
            if (handle != INVALID_HANDLE_VALUE) {
                m_file.reset(handle);
                m_path = path;
                return;
            }
            if (::GetLastError() != ERROR_FILE_EXISTS)
                return;
        }
    }
    ~NewFile()
    {
        m_file.close();
        if (!m_path.empty())
            ::DeleteFileW(m_path.c_str());
    }
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    bool isOpen() const { return m_file.get() != INVALID_HANDLE_VALUE; }

    void write(std::string_view bytes)
    {
        constexpr size_t MostPerWrite = size_t(1) << 30;
        while (!bytes.empty()) {
            const DWORD wanted = DWORD(std::min(bytes.size(), MostPerWrite));
            DWORD written = 0;
            if (!::WriteFile(m_file.get(), bytes.data(), wanted, &written, nullptr) || written == 0)
                throw writeError();
            bytes.remove_prefix(written);
        }
    }

    // Flushed, closed and put in the place of target; unless `replace`,
    // only where no file is: false when the name was taken meanwhile.
    bool commit(const std::wstring &target, bool replacing, bool replace)
    {
        if (!::FlushFileBuffers(m_file.get()) || !m_file.close())
            throw writeError();
        const bool replaced = replacing
            && ::ReplaceFileW(target.c_str(), m_path.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                              nullptr);
        const DWORD moveFlags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
        if (!replaced && !::MoveFileExW(m_path.c_str(), target.c_str(), moveFlags)) {
            const DWORD error = ::GetLastError();
            if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
                return false;
            throw writeError();
        }
        m_path.clear();
        return true;
    }

private:
    FileHandle m_file;
    std::wstring m_path;
};

} // namespace

bool writeFile(const std::string &path, const std::function<void(const TextWriter &)> &produce, bool replace)
{
    std::wstring target;
    if (!widePath(path, target) || isDeviceName(target))
        throw createError(path);
    // Only a plain file is replaced; a read-only one is refused, as the
    // system would refuse to open it for writing.
    WIN32_FILE_ATTRIBUTE_DATA old{};
    const bool exists = ::GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &old);
    if (exists && !replace)
        return false;
    if (exists && (old.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)))
        throw createError(path);
    if (!exists && ::GetLastError() != ERROR_FILE_NOT_FOUND)
        throw createError(path);

    NewFile file(folderOf(target));
    if (!file.isOpen())
        throw createError(path);
    produce([&file](std::string_view piece) { file.write(piece); });
    return file.commit(target, exists, replace);
}

std::ptrdiff_t targetNames(const std::string &path)
{
    std::wstring target;
    if (!widePath(path, target) || isDeviceName(target))
        return 0;
    // Opened for no access at all: only its information is asked for.
    const FileHandle file(::CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (file.get() == INVALID_HANDLE_VALUE || ::GetFileType(file.get()) != FILE_TYPE_DISK
        || !::GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    return std::ptrdiff_t(info.nNumberOfLinks);
}

} // namespace tunefile_detail
