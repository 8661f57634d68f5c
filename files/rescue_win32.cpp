#include "files/rescue.h"

#include <cstdio>
#include <windows.h>

void TellRescueFailure(const std::string &failure)
{
    std::fprintf(stderr, "tunvale: %s\n", failure.c_str());
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, failure.c_str(), -1, nullptr, 0);
    std::wstring text(size_t(size > 0 ? size : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, failure.c_str(), -1, text.data(), size);
    // The Application log, under the program's name.
    if (HANDLE log = ::RegisterEventSourceW(nullptr, L"Tunvale")) {
        const wchar_t *strings[] = {text.c_str()};
        ::ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
        ::DeregisterEventSource(log);
    }
}
