// Checks of the tune file's Win32 backends that need Windows to run (Wine
// does): a save replaces a file whole and leaves nothing behind, refuses
// what it may not write, and the reader and writer agree. A plain program,
// as Qt Test is not built for Windows; it prints each failed check and
// "win32_files: N passed, M failed".

#include "files/tunefile.h"
#include "text/wide_win32.h"

#include "tests/checks_win32.h"

#include <iostream>
#include <string>
#include <windows.h>

namespace {
Checks checks;

void check(bool ok, const std::string &what) { checks.check(ok, what); }

std::string readBytes(const std::string &path)
{
    const HANDLE file = ::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string text(1 << 16, '\0');
    DWORD got = 0;
    ::ReadFile(file, text.data(), DWORD(text.size()), &got, nullptr);
    ::CloseHandle(file);
    text.resize(got);
    return text;
}

void writeBytes(const std::string &path, const std::string &bytes)
{
    const HANDLE file = ::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

int entries(const std::string &folder)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(WideFromUtf8(folder + "\\*").c_str(), &found);
    int count = 0;
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do {
        const std::wstring name = found.cFileName;
        count += name != L"." && name != L"..";
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return count;
}

// The error a call raised, or nothing.
template<typename F>
std::string errorOf(F call)
{
    try {
        call();
    } catch (const TuneException &e) {
        return e.error().message;
    }
    return "no error";
}

} // namespace

int main()
{
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::string folder = Utf8FromWide(temp) + "tunvale-files-" + std::to_string(::GetCurrentProcessId());
    ::CreateDirectoryW(WideFromUtf8(folder).c_str(), nullptr);
    const LineStore tune = LineStore::fromList({"C=4", "D=8"});
    const std::string saved = "C=4\r\nD=8\r\n";

    // A new file, then one replaced by a shorter text; nothing else stays.
    const std::string name = folder + "\\Für Elise ♪.RTN";
    SaveTuneFile(tune, name);
    check(readBytes(name) == saved, "a new file holds the lines");
    writeBytes(name, std::string(1000, 'x'));
    SaveTuneFile(tune, name);
    check(readBytes(name) == saved, "a longer file is replaced whole");
    check(entries(folder) == 1, "no temporary file is left behind");
    const TuneFileRead read = ReadTuneFile(name);
    check(read.lines == LineStore::fromList({"C=4", "D=8"}) && !read.cutWarning, "the reader gives the lines back");

    // A cut file is read as the byte rule has it, and said to be cut.
    const std::string cut = folder + "\\cut.RTN";
    writeBytes(cut, std::string("100=4\r\n1\0 02=4\r\n", 15));
    const TuneFileRead cutRead = ReadTuneFile(cut);
    check(cutRead.lines == LineStore::fromList({"100=4", "1"}), "a zero byte ends the read");
    check(cutRead.cutWarning == "Line 2 was cut at a zero byte; 6 bytes after it were not read.",
          "a zero byte is told: " + cutRead.cutWarning.value_or("nothing"));

    // Refused, each with its text, and nothing written.
    const std::string readOnly = folder + "\\readonly.RTN";
    writeBytes(readOnly, "old\r\n");
    ::SetFileAttributesW(WideFromUtf8(readOnly).c_str(), FILE_ATTRIBUTE_READONLY);
    check(errorOf([&] { SaveTuneFile(tune, readOnly); }) == "Cannot create file " + readOnly, "a read-only file");
    check(readBytes(readOnly) == "old\r\n", "a read-only file keeps its text");
    const std::string missing = folder + "\\nowhere\\t.RTN";
    check(errorOf([&] { SaveTuneFile(tune, missing); }) == "Cannot create file " + missing, "a missing folder");
    check(errorOf([&] { SaveTuneFile(tune, folder); }) == "Cannot create file " + folder, "a folder");
    // Names kept for devices are never opened: COM1 may be a real port.
    const std::string devices[] = {"COM1", "com1.RTN", "\\\\.\\COM1", folder + "\\nul.RTN"};
    for (const std::string &device : devices) {
        check(errorOf([&] { SaveTuneFile(tune, device); }) == "Cannot create file " + device, "save to " + device);
        check(errorOf([&] { ReadTuneFile(device); }) == "Cannot open file " + device, "open " + device);
    }
    const std::string latin1 = folder + "\\caf\xe9.RTN";
    check(errorOf([&] { SaveTuneFile(tune, latin1); }) == "Cannot create file " + latin1, "a name not in UTF-8");
    check(errorOf([&] { ReadTuneFile(folder + "\\gone.RTN"); }) == "Cannot open file " + folder + "\\gone.RTN",
          "a missing file");

    // A file with a second name.
    const std::string second = folder + "\\second.RTN";
    check(::CreateHardLinkW(WideFromUtf8(second).c_str(), WideFromUtf8(name).c_str(), nullptr), "a second name made");
    check(SavedFileNames(name) == 2, "two names counted: " + std::to_string(SavedFileNames(name)));
    check(SplitSaveQuestion(name).has_value(), "the split is asked about");
    SaveTuneFile(LineStore::fromList({"E=2"}), name);
    check(readBytes(name) == "E=2\r\n" && readBytes(second) == saved, "the other name keeps the old tune");
    check(SavedFileNames(folder + "\\gone.RTN") == 0, "no names for a missing file");

    ::SetFileAttributesW(WideFromUtf8(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
    for (const char *leaf : {"\\Für Elise ♪.RTN", "\\cut.RTN", "\\readonly.RTN", "\\second.RTN"})
        ::DeleteFileW(WideFromUtf8(folder + leaf).c_str());
    ::RemoveDirectoryW(WideFromUtf8(folder).c_str());
    return checks.report("win32_files");
}
