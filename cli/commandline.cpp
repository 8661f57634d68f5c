/*
 * Turns a program's arguments into one CommandLine result and builds its help text, for both the
 * window's program and the windowless downloader. A ProgramSyntax tells the two apart: its window
 * flag chooses the rules and texts, and its list of toolkit options says which arguments to step
 * over. Parsing first sorts the arguments into flags, values, file names and unknown options, then
 * judges them together in a fixed order of precedence. Nothing here prints or opens a file; a
 * usage error is returned as text in the result.
 */
#include "cli/commandline.h"

#include <algorithm>

namespace {
// The window's program: its options as --help lists them, in the layout
// Qt's own programs use, each part telling what is true on its platform.
constexpr std::string_view WindowIntro = R"(Writes tunes for the PIC tone device and sends them over a serial port.
Without --download the window opens, with FILE.RTN in it when one is named.

)";
#ifdef _WIN32
constexpr std::string_view WindowPort = R"(The port is --port, else the environment variable TUNVALE_COM1 (when not
empty), else the port chosen in the menu, else the first USB serial
adapter, else COM1 (the first serial port, "com1:").

Exit status: 0 when sent; 1 on a refused row, a file error or a failed
download; 2 on bad usage.
)";
#else
// Only this variant lists the 128 + signal statuses; the rest of the wording must stay in step
// with the Windows text above.
constexpr std::string_view WindowPort = R"(The port is --port, else the environment variable TUNVALE_COM1 (when not
empty), else the port chosen in the menu, else the first USB serial
adapter, else /dev/ttyS0 (the first serial port, "com1:").

Exit status: 0 when sent; 1 on a refused row, a file error or a failed
download; 2 on bad usage; 128 + the signal's number when a signal (SIGINT,
SIGTERM, SIGHUP) ended the download between two bytes.
)";
#endif
// Stops after --help so that HelpText can put the --help-all lines in before --version.
constexpr std::string_view WindowHelpOptions = R"(
Options:
  -h, --help               Displays help on commandline options.
)";
constexpr std::string_view WindowHelpAll = R"(  --help-all               Displays help, including Qt's options for the
                           window.
)";
constexpr std::string_view WindowOptions = R"(  -v, --version            Displays version information.
  --download <FILE.RTN>    Send FILE.RTN to the device without opening a
                           window.
  --port <DEVICE>          The serial device to use, ahead of TUNVALE_COM1
                           and the port chosen in the menu.
  --verbose                With --download: print every stage of the
                           download, once the frame is sent.

Arguments:
  [FILE.RTN]               A tune to open in the window.
)";

// Breaks off inside the option list: HelpText puts the syntax's own portHelp next, and the text
// that follows it takes the list up again at --verbose.
constexpr std::string_view DownloaderIntro = R"(Sends a tune to the PIC tone device over a serial port, without a window:
checks rows 1 to 32 of FILE.RTN and, when every row is accepted, sends the
78-byte frame at 2400 baud, 8 data bits, no parity, one stop bit.

Options:
  --download FILE.RTN  the tune to send
)";

constexpr std::string_view DownloaderOutro = R"(  --verbose            print every stage of the download, once the frame
                       is sent
  -h, --help           print this text
  -v, --version        print the version

Every refused cell prints "row R: <why>" on stderr, and then nothing is sent.
The last line is "Data Sent." on stdout, or why the download failed on
stderr. Exit status: 0 when sent; 1 on a refused row, a file error or a
failed download; 2 on bad usage; 128 + the signal's number when the
download was interrupted between two bytes.
)";

// Finds an option by its name without dashes or "=value". The pointer leads into the syntax's own
// list; null means no such option, which is the answer for every name when the list is empty.
const ToolkitOption *toolkitOption(std::string_view name, const ProgramSyntax &syntax)
{
    const auto found = std::find_if(syntax.toolkitOptions.begin(), syntax.toolkitOptions.end(),
                                    [name](const ToolkitOption &option) { return option.name == name; });
    return found == syntax.toolkitOptions.end() ? nullptr : &*found;
}
} // namespace

// Inside the loop only a missing or unexpected value ends the parse. Everything else is collected
// and judged afterwards, so the outcome doesn't depend on where --help or a file name stands among
// the arguments.
CommandLine ParseCommandLine(std::span<const std::string> arguments, const ProgramSyntax &syntax)
{
    CommandLine line;
    // Returns a copy of line, so fields filled in before the error stay set beside BadUsage; a
    // caller must look at action first.
    const auto bad = [&line](std::string why) {
        line.action = CommandLine::BadUsage;
        line.error = std::move(why);
        return line;
    };
    std::optional<std::string> download;
    std::vector<std::string> files;
    std::vector<std::string> unknown;
    bool help = false;
    bool helpAll = false;
    bool version = false;
    bool optionsEnded = false;

    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // An empty argument and a lone "-" are too short to be options and count as file names, as
        // does everything after "--".
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // The toolkit's options take one dash or two, as the toolkit does.
        const std::string_view dashless = std::string_view(argument).substr(argument[1] == '-' ? 2 : 1);
        // Splits at the first "=" only, so "--port=a=b" gives the name "port" and the value "a=b".
        // Without "=", substr takes the whole rest as the name.
        const size_t equals = dashless.find('=');
        const std::string_view name = dashless.substr(0, equals);
        const bool inlineValue = equals != std::string_view::npos;
        // The toolkit's names are tried first and would win over an own option of the same name.
        // One given "=value" that doesn't take it in that form falls through to the checks below.
        if (const ToolkitOption *option = toolkitOption(name, syntax);
            option && (!inlineValue || option->inlineValue)) {
            // The increment steps over the option's separate value, so that it isn't taken for a
            // tune file. The reference argument still names the option itself in the message.
            if (!option->value.empty() && !inlineValue && ++i == arguments.size())
                return bad("Missing value after '" + argument + "'.");
            continue;
        }

        if (argument[1] == '-') {
            if (name == "download" || name == "port") {
                if (!inlineValue && i + 1 == arguments.size())
                    return bad("Missing value after '--" + std::string(name) + "'.");
                // The next argument is taken as the value whatever it looks like, even
                // "--verbose". When an option is repeated, the last value wins.
                std::string value = inlineValue ? std::string(dashless.substr(equals + 1)) : arguments[++i];
                (name == "download" ? download : line.port) = std::move(value);
            } else if (name == "verbose" || name == "help" || name == "version" || (syntax.window && name == "help-all")) {
                if (inlineValue)
                    return bad("Unexpected value after '--" + std::string(name) + "'.");
                line.verbose |= name == "verbose";
                help |= name == "help";
                helpAll |= name == "help-all";
                version |= name == "version";
            } else {
                unknown.emplace_back(name);
            }
        } else if (argument == "-?" || (!syntax.window && argument == "/?")) {
            help = true;
        } else {
            // Short options may be run together: "-hv".
            for (const char letter : std::string_view(argument).substr(1)) {
                // A long option with a single dash ends up here letter by letter: "-port" is
                // reported as the unknown options p, o, r, t.
                if (letter == 'h')
                    help = true;
                else if (letter == 'v')
                    version = true;
                else
                    unknown.emplace_back(1, letter);
            }
        }
    }
    if (!syntax.window) {
        // "/?" is the Windows way to ask for help, not a file.
        const auto slashHelp = std::find(files.begin(), files.end(), "/?");
        // Erasing one "/?" is enough, as help returns before the remaining files are looked at.
        if (slashHelp != files.end()) {
            help = true;
            files.erase(slashHelp);
        }
    }

    // Unknown options come before help and version, so "--help --foo" is bad usage and not a
    // request for help.
    if (unknown.size() == 1)
        return bad("Unknown option '" + unknown.front() + "'.");
    if (unknown.size() > 1) {
        std::string names;
        for (const std::string &name : unknown)
            names.append(names.empty() ? "" : ", ").append(name);
        return bad("Unknown options: " + names + ".");
    }
    // Help goes ahead of version, and --help-all ahead of --help, when several are given.
    if (help || helpAll) {
        line.action = helpAll ? CommandLine::HelpAll : CommandLine::Help;
        return line;
    }
    if (version) {
        line.action = CommandLine::Version;
        return line;
    }

    if (!syntax.window && !download)
        return bad("--download FILE.RTN is needed: it names the tune to send.");
    // "--port=" must be refused here: the downloader's choosePort passes an absent option on as an
    // empty string, so an empty device would look like no option at all.
    if (line.port && line.port->empty())
        return bad(syntax.window ? "--port needs a device path." : "--port needs a port, such as COM1.");
    if (download) {
        line.action = CommandLine::Download;
        line.downloadFile = *download;
        if (line.downloadFile.empty())
            return bad("--download needs a tune file.");
        // The tune came as the option's value, so any name left in files is a second one.
        if (!files.empty())
            return bad("--download takes its one file; \"" + files.front() + "\" is one too many.");
        return line;
    }
    // Reached only without --download. A --port alone is accepted here, since the window can use
    // it too.
    if (line.verbose)
        return bad("--verbose goes with --download.");
    if (files.size() > 1)
        return bad("Only one tune file can be opened; \"" + files[1] + "\" is one too many.");
    // An empty tuneFile stands for no file named; action keeps the value it was constructed with.
    line.tuneFile = files.empty() ? std::string() : files.front();
    return line;
}

std::string HelpText(const ProgramSyntax &syntax, bool all)
{
    // The downloader has a single help text, so all has no effect on it.
    if (!syntax.window) {
        std::string text = "Usage: " + std::string(syntax.name) + " --download FILE.RTN [--port DEVICE] [--verbose]\n\n";
        return text.append(DownloaderIntro).append(syntax.portHelp).append(DownloaderOutro);
    }
    std::string text = "Usage: " + std::string(syntax.name) + " [options] [FILE.RTN]\n";
    text.append(WindowIntro).append(WindowPort).append(WindowHelpOptions);
    // --help-all says more only where a toolkit has options of its own.
    if (!syntax.toolkitOptions.empty())
        text.append(WindowHelpAll);
    text.append(WindowOptions);
    if (!all || syntax.toolkitOptions.empty())
        return text;
    text.append("\nQt's options, for the window:\n");
    for (const ToolkitOption &option : syntax.toolkitOptions) {
        std::string spelled = "  -" + std::string(option.name);
        if (!option.value.empty())
            spelled.append(" <").append(option.value).append(">");
        // Help texts start at column 27, as in the fixed option lists. A spelling of 15 characters
        // gets 12 spaces; one of 27 or more has no room for a gap, so its help goes on the next
        // line behind 27 spaces.
        if (spelled.size() < 27)
            spelled.resize(27, ' ');
        else
            spelled.append("\n").append(27, ' ');
        text.append(spelled).append(option.help).append("\n");
    }
    return text;
}
