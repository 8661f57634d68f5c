/*
 * Writes the failure to stderr as it came, then as wide text to the event log.
 */
#include "files/rescue.h"
#include "text/wide_win32.h"

#include <cstdio>
#include <windows.h>

void TellRescueFailure(const std::string &failure)
{
    std::fprintf(stderr, "tunvale: %s\n", failure.c_str());
    const std::wstring text = WideFromUtf8(failure);
    // The Application log, under the program's name.
    if (HANDLE log = ::RegisterEventSourceW(nullptr, L"Tunvale")) {
        // The array only borrows the buffer of text, which must live until ReportEventW returns.
        const wchar_t *strings[] = {text.c_str()};
        ::ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
        ::DeregisterEventSource(log);
    }
}
