// tunvale-cli.exe: the command-line downloader for Windows. It reads a tune
// file and sends it as `tunvale --download` does on Linux, by the same code,
// with the same texts and exit statuses. Standard C++ and Win32 only, no Qt.

#include "cli/commandline.h"
#include "cli/windowless.h"
#include "core/portchoice.h"
#include "text/wide_win32.h"

#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

namespace {
constexpr ProgramSyntax Syntax{
    .name = "tunvale-cli",
    .window = false,
    .portHelp = "  --port COMn          the serial port: else TUNVALE_COM1 when not empty, else\n"
                "                       the first USB serial adapter, else COM1; COM3, com3:\n"
                "                       and \\\\.\\COM3 name the same port\n",
    .toolkitOptions = {},
};

// The program's texts are UTF-8. A console shows UTF-16 as it is, while
// bytes written to it would be read in its code page: to a console each
// flushed piece goes as UTF-16. Redirected output stays UTF-8, with CR LF
// line ends as Windows programs write them.
class Utf8Output final : public std::streambuf {
public:
    explicit Utf8Output(DWORD which) : m_handle(::GetStdHandle(which))
    {
        DWORD mode = 0;
        m_console = m_handle && m_handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(m_handle, &mode);
    }
    ~Utf8Output() override { sync(); }

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            m_pending += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char *text, std::streamsize count) override
    {
        m_pending.append(text, size_t(count));
        return count;
    }
    // Pieces are flushed at line ends, so no character is cut in two.
    int sync() override
    {
        if (m_pending.empty())
            return 0;
        const bool written = m_console ? writeConsole() : writeBytes();
        m_pending.clear();
        return written ? 0 : -1;
    }

private:
    bool writeConsole()
    {
        const std::wstring text = WideFromUtf8(m_pending);
        for (size_t at = 0; at < text.size();) {
            DWORD written = 0;
            const DWORD count = DWORD(text.size() - at);
            if (!::WriteConsoleW(m_handle, text.data() + at, count, &written, nullptr) || written == 0)
                return false;
            at += written;
        }
        return true;
    }
    bool writeBytes()
    {
        std::string text;
        text.reserve(m_pending.size() + 8);
        for (const char c : m_pending) {
            if (c == '\n')
                text += '\r';
            text += c;
        }
        for (size_t at = 0; at < text.size();) {
            DWORD written = 0;
            if (!::WriteFile(m_handle, text.data() + at, DWORD(text.size() - at), &written, nullptr) || written == 0)
                return false;
            at += written;
        }
        return true;
    }

    HANDLE m_handle;
    bool m_console = false;
    std::string m_pending;
};
} // namespace

// wmain: the arguments as UTF-16, so names outside the ANSI code page arrive
// whole.
int wmain(int argc, wchar_t *argv[])
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(Utf8FromWide(argv[i]));
    Utf8Output outBuffer(STD_OUTPUT_HANDLE);
    Utf8Output errBuffer(STD_ERROR_HANDLE);
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    // The one rule, without a menu's choice.
    const auto choosePort = [](const std::optional<std::string> &option) {
        return PortInUseNow(option.value_or(std::string()), {}).device;
    };
    return RunCommandLine(ParseCommandLine(arguments, Syntax), Syntax, TUNVALE_VERSION, choosePort, out, err);
}
