// Checks of the Win32 frame lock that need Windows to run (Wine does): its
// mutex between downloads on two threads, also once abandoned. A plain
// program, as Qt Test is not built for Windows; it prints each failed check
// and "win32_backend: N passed, M failed". Wine does not refuse a second
// open of a port, so that decision is tested in tst_win32rules instead.
//
//   win32_backend               the checks; no port is opened
//   win32_backend --hold COMn   takes COMn's frame lock, prints "held", and
//                               keeps it until standard input ends, so that
//                               a download can be run into it

#include "serial/framelock.h"
#include "serial/win32rules.h"

#include "tests/checks_win32.h"

#include <iostream>
#include <string>
#include <windows.h>

namespace {
Checks checks;

void check(bool ok, const std::string &what) { checks.check(ok, what); }

std::string shown(const PortResult &result)
{
    return result ? result->describe() : std::string("no failure");
}

void expectFailure(const PortResult &result, const PortFailure &expected, const std::string &what)
{
    check(result == expected, what + ": got " + shown(result) + ", expected " + expected.describe());
}

PortFailure openFailure(const std::string &device, std::string_view reason)
{
    return PortFailure{std::string(OpenFailedText), device, std::string(reason)};
}

// A download on another thread of this process: it takes a port's frame
// lock, keeps it until finish(), and then releases it, or ends without
// releasing it and so leaves it abandoned.
class OtherDownload {
public:
    OtherDownload(std::string device, bool abandon) : m_device(std::move(device)), m_abandon(abandon)
    {
        m_thread = ::CreateThread(nullptr, 0, &OtherDownload::run, this, 0, nullptr);
        ::WaitForSingleObject(m_taken, INFINITE);
    }
    ~OtherDownload()
    {
        finish();
        for (const HANDLE h : {m_thread, m_taken, m_finish})
            ::CloseHandle(h);
    }
    OtherDownload(const OtherDownload &) = delete;
    OtherDownload &operator=(const OtherDownload &) = delete;

    bool took() const { return !m_result; }
    void finish()
    {
        ::SetEvent(m_finish);
        ::WaitForSingleObject(m_thread, INFINITE);
    }

private:
    static DWORD WINAPI run(void *self)
    {
        auto &download = *static_cast<OtherDownload *>(self);
        download.m_result = download.m_lock.acquire(download.m_device);
        ::SetEvent(download.m_taken);
        ::WaitForSingleObject(download.m_finish, INFINITE);
        if (!download.m_abandon)
            download.m_lock.release();
        return 0;
    }

    std::string m_device;
    bool m_abandon;
    // Outlives the thread, so an abandoned mutex keeps its handle.
    FrameLock m_lock;
    PortResult m_result;
    HANDLE m_taken = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE m_finish = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE m_thread = nullptr;
};

void frameLockChecks()
{
    {
        OtherDownload other("\\\\.\\COM9", false);
        check(other.took(), "a first download takes COM9");
        FrameLock mine;
        expectFailure(mine.acquire("com9:"), openFailure("com9:", HeldByAnotherText),
                      "COM9, spelled otherwise, while another download holds it");
        const PortResult otherPort = mine.acquire("COM8");
        check(!otherPort, "COM8 meanwhile: " + shown(otherPort));
        other.finish();
        const PortResult released = mine.acquire("COM9");
        check(!released, "COM9 once released: " + shown(released));
    }
    {
        OtherDownload other("COM10", true);
        other.finish();
        FrameLock mine;
        const PortResult abandoned = mine.acquire("COM10");
        check(!abandoned, "COM10 left abandoned by a download that ended: " + shown(abandoned));
    }
    // A Linux path names no port here: nothing is locked.
    FrameLock lock;
    expectFailure(lock.acquire("/dev/ttyS0"), openFailure("/dev/ttyS0", NotAPortNameText),
                  "a path that names no port");
}

int hold(const std::string &device)
{
    FrameLock lock;
    if (PortResult failed = lock.acquire(device)) {
        std::cout << failed->describe() << std::endl;
        return 1;
    }
    std::cout << "held " << device << std::endl;
    char ignored[256];
    DWORD read = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), ignored, sizeof ignored, &read, nullptr) && read > 0) {
    }
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    const std::string option = argc > 1 ? argv[1] : "";
    if (argc == 3 && option == "--hold")
        return hold(argv[2]);
    if (argc != 1) {
        std::cerr << "usage: win32_backend [--hold COMn]" << std::endl;
        return 2;
    }
    frameLockChecks();
    return checks.report("win32_backend");
}
