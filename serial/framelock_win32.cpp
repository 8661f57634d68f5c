#include "serial/framelock.h"

#include "serial/win32rules.h"
#include "text/wide_win32.h"

#include <windows.h>

static_assert(win32::WaitObject0 == WAIT_OBJECT_0 && win32::WaitAbandoned == WAIT_ABANDONED);
static_assert(win32::WaitTimeout == WAIT_TIMEOUT && win32::WaitFailed == WAIT_FAILED);

namespace {
PortFailure failure(const std::string &device, std::string reason)
{
    return PortFailure{std::string(OpenFailedText), device, std::move(reason)};
}
} // namespace

// Between two cycles the port is closed, and the exclusive open of the next
// one would not stop another Tunvale download from taking it in between: the
// mutex does. A mutex belongs to the thread that took it, so a download
// releases it on the thread it ran on, as DownloadTune does.
PortResult FrameLock::acquire(const std::string &device)
{
    release();

    const std::optional<std::string> path = ComPortPath(device);
    const std::optional<std::wstring> name = path ? WideName(PortMutexName(*path)) : std::nullopt;
    if (!name)
        return failure(device, std::string(NotAPortNameText));
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name->c_str());
    if (!mutex)
        return failure(device, SystemErrorText(int(::GetLastError())));

    switch (MutexWaitOutcome(::WaitForSingleObject(mutex, 0))) {
    case MutexWait::Taken:
        m_held.handle = reinterpret_cast<std::intptr_t>(mutex);
        return {};
    case MutexWait::Held:
        ::CloseHandle(mutex);
        return failure(device, std::string(HeldByAnotherText));
    case MutexWait::Failed:
        break;
    }
    const DWORD error = ::GetLastError();
    ::CloseHandle(mutex);
    return failure(device, SystemErrorText(int(error)));
}

void FrameLock::release()
{
    if (m_held.handle == -1)
        return;
    const HANDLE mutex = reinterpret_cast<HANDLE>(m_held.handle);
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
    m_held.handle = -1;
}
