// tunvale-cli: the command-line downloader for Windows. It reads a tune file
// and sends it as `tunvale --download` does on Linux, by the same code, with
// the same texts and exit statuses. Standard C++ and Win32 only, no Qt.

#include "app/windowless.h"
#include "core/codes.h"
#include "files/tunefile.h"
#include "serial/win32text.h"

#include <algorithm>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

namespace {
constexpr std::string_view ProgramName = "tunvale-cli";
// The first serial port, as the original program used.
constexpr std::string_view DefaultPort = "COM1";

constexpr std::string_view HelpText = R"(Usage: tunvale-cli --download FILE.RTN [--port COMn] [--verbose]

Sends a tune to the PIC tone device over a serial port, without a window:
checks rows 1 to 32 of FILE.RTN and, when every row is accepted, sends the
78-byte frame at 2400 baud, 8 data bits, no parity, one stop bit.

Options:
  --download FILE.RTN  the tune to send
  --port COMn          the serial port: COM1 unless given; COM3, com3: and
                       \\.\COM3 name the same port
  --verbose            print every stage of the download
  -h, --help           print this text
  -v, --version        print the version

Every refused cell prints "row R: <why>" on stderr, and then nothing is sent.
The last line is "Data Sent." on stdout, or why the download failed on
stderr. Exit status: 0 when sent; 1 on a refused row, a file error or a
failed download; 2 on bad usage.
)";

// The action tells which fields count: error is filled for BadUsage alone, and for Download the
// file and the port are never empty.
struct Options {
    enum Action { Download, Help, Version, BadUsage };
    Action action = Download;
    std::string file;
    std::string port = std::string(DefaultPort);
    bool verbose = false;
    // Why the usage is bad.
    std::string error;
};

// The arguments after the program's name. "--name value" and "--name=value"
// are the same.
Options parseArguments(const std::vector<std::string> &arguments)
{
    // A bad argument ends the loop at once, so "--help --bogus" is bad usage. Help and version
    // wait until all arguments are read, and then win over a missing or extra file.
    Options options;
    const auto bad = [&options](std::string why) {
        options.action = Options::BadUsage;
        options.error = std::move(why);
        return options;
    };
    bool fileGiven = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> extra;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // Splitting at the first "=" lets a value hold more of them. Without one, equals is npos
        // and name is the whole argument; "--port=COM3" gives the name "--port" and the value
        // "COM3".
        const size_t equals = argument.starts_with("--") ? argument.find('=') : std::string::npos;
        const std::string name = argument.substr(0, equals);
        const bool inlineValue = equals != std::string::npos;
        if (name == "--download" || name == "--port") {
            if (!inlineValue && i + 1 == arguments.size())
                return bad("Missing value after '" + name + "'.");
            // The next argument is taken as the value whatever it looks like, so "--port
            // --verbose" names a port "--verbose". A repeated option keeps its last value.
            std::string value = inlineValue ? argument.substr(equals + 1) : arguments[++i];
            if (name == "--download") {
                options.file = std::move(value);
                fileGiven = true;
            } else {
                options.port = std::move(value);
            }
        } else if (inlineValue && (name == "--verbose" || name == "--help" || name == "--version")) {
            return bad("Unexpected value after '" + name + "'.");
        } else if (argument == "--verbose") {
            options.verbose = true;
        } else if (argument == "-h" || argument == "--help" || argument == "-?" || argument == "/?") {
            help = true;
        } else if (argument == "-v" || argument == "--version") {
            version = true;
        } else if (argument.size() > 1 && argument.front() == '-') {
            return bad("Unknown option '" + name + "'.");
        } else {
            // File names and a lone "-" are collected rather than refused here, so that --help and
            // --version still work beside them.
            extra.push_back(argument);
        }
    }
    if (help) {
        options.action = Options::Help;
        return options;
    }
    if (version) {
        options.action = Options::Version;
        return options;
    }
    // An absent --download and an empty value, as in "--download=", get different messages, which
    // is why fileGiven is kept apart from the file name.
    if (!fileGiven)
        return bad("--download FILE.RTN is needed: it names the tune to send.");
    if (options.file.empty())
        return bad("--download needs a tune file.");
    if (options.port.empty())
        return bad("--port needs a port, such as COM1.");
    if (!extra.empty())
        return bad("--download takes its one file; \"" + extra.front() + "\" is one too many.");
    return options;
}

// A message ends with a period, as the window's boxes show it.
std::string withPeriod(std::string message)
{
    // The cast matters for UTF-8: the last byte of a non-ASCII letter is 0x80 or more, and as a
    // signed char it would compare below '.' and get no period.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

int download(const Options &options, std::ostream &out, std::ostream &err)
{
    try {
        const LineStore lines = ReadTuneFile(options.file).lines;
        std::vector<std::string> sent;
        // Rows past FrameRows are not handed on, and a shorter tune passes just the rows it has,
        // without padding.
        for (std::ptrdiff_t i = 0; i < std::min<std::ptrdiff_t>(lines.size(), FrameRows); ++i)
            sent.emplace_back(lines.at(i));
        return DownloadWithoutWindow(sent, options.port, options.verbose, out, err);
    } catch (const TuneException &e) {
        err << withPeriod(e.what()) << std::endl;
    } catch (const std::bad_alloc &) {
        err << "Out of memory." << std::endl;
    } catch (const std::length_error &) {
        // Strings and vectors throw length_error when asked to grow past their maximum size. It
        // does not derive from bad_alloc, so it needs its own handler.
        err << "Out of memory." << std::endl;
    }
    // Reached from the handlers alone; otherwise the status is the one DownloadWithoutWindow
    // returned.
    return ExitFailed;
}

// Requested output goes to out and complaints about usage to err, so redirecting one leaves the
// other visible.
int run(const std::vector<std::string> &arguments, std::ostream &out, std::ostream &err)
{
    const Options options = parseArguments(arguments);
    switch (options.action) {
    case Options::Help:
        out << HelpText << std::flush;
        return ExitSent;
    case Options::Version:
        out << ProgramName << ' ' << TUNVALE_VERSION << std::endl;
        return ExitSent;
    case Options::BadUsage:
        err << ProgramName << ": " << options.error << '\n'
            << "Try '" << ProgramName << " --help'." << std::endl;
        return ExitUsage;
    case Options::Download:
        break;
    }
    return download(options, out, err);
}

// The program's texts are UTF-8. A console shows UTF-16 as it is, while
// bytes written to it would be read in its code page: to a console each
// flushed piece goes as UTF-16. Redirected output stays UTF-8, with CR LF
// line ends as Windows programs write them.
class Utf8Output final : public std::streambuf {
public:
    explicit Utf8Output(DWORD which) : m_handle(::GetStdHandle(which))
    {
        DWORD mode = 0;
        // GetConsoleMode succeeds on a console and fails on a file or pipe, so its result is what
        // counts and the mode itself is not used. A null or invalid handle is treated as no
        // console.
        m_console = m_handle && m_handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(m_handle, &mode);
    }
    // Writes whatever was added after the last flush, which would otherwise be lost.
    ~Utf8Output() override { sync(); }

protected:
    // No put area is set, so single characters arrive here and longer texts in xsputn. Both just
    // add to m_pending; nothing reaches the handle before sync. An eof argument adds nothing and
    // still reports success.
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
        // Cleared after a failure too, so a piece is never sent twice, not even by the destructor.
        // The -1 makes the flushing stream set its badbit.
        m_pending.clear();
        return written ? 0 : -1;
    }

private:
    bool writeConsole()
    {
        const std::optional<std::wstring> wide = WidenUtf8(m_pending);
        // When the UTF-8 cannot be widened, each byte becomes one wide character, so the ASCII
        // part of the message can still be read.
        const std::wstring text = wide ? *wide : std::wstring(m_pending.begin(), m_pending.end());
        for (size_t at = 0; at < text.size();) {
            DWORD written = 0;
            const DWORD count = DWORD(text.size() - at);
            // A call may take fewer characters than offered, so the loop goes on from where it
            // stopped. Success with nothing written counts as failure, or the loop would never
            // end.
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
            // Texts are expected to use a bare LF: the three bytes of "a\nb" go out as four, while
            // a CR LF already present would gain a second CR.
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
        arguments.push_back(NarrowToUtf8(argv[i]));
    // The buffers are declared before the streams that point to them, so they are destroyed after
    // them, and their destructors then write what is still pending.
    Utf8Output outBuffer(STD_OUTPUT_HANDLE);
    Utf8Output errBuffer(STD_ERROR_HANDLE);
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    return run(arguments, out, err);
}
