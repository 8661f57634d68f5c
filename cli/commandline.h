#pragma once

// The command line of both programs, read by one parser: standard C++, so
// the Windows downloader reads it exactly as the window's program does.
//   tunvale [FILE.RTN] [--port DEVICE]            the window, with the tune opened
//   tunvale --download FILE.RTN [--port DEVICE] [--verbose]
//                                                  send without a window
//   tunvale-cli --download FILE.RTN [--port DEVICE] [--verbose]
//   tunvale[-cli] --play FILE.RTN               play it as the device would
//   tunvale[-cli] --export-wav FILE.RTN OUT.wav what --play plays, as a file
//   tunvale[-cli] --import TUNE OUT.RTN         an RTTTL or MIDI tune as rows
// plus -h/--help, --help-all (the window's program), -v/--version.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// An option of the window's toolkit (Qt's -platform, -style, ...): the
// parser lets it pass, and its value with it, for the toolkit to take.
struct ToolkitOption {
    std::string_view name;  // without the dash: "platform"
    std::string_view value; // the value's name, empty for a flag: "name[:options]"
    std::string_view help;
    // Also written "-name=value" (the widget style and style sheet).
    bool inlineValue = false;
};

// Which program's command line it is.
struct ProgramSyntax {
    std::string_view name;
    // With a window, FILE.RTN opens in it and --download is one choice;
    // without one, --download is what the program is for.
    bool window = false;
    // Without a window: the lines of --help that say which port is used.
    std::string_view portHelp;
    std::span<const ToolkitOption> toolkitOptions;
};

struct CommandLine {
    enum Action { Window, Download, Play, ExportWav, Import, Help, HelpAll, Version, BadUsage };
    Action action = Window;
    // The window's tune, and the tune to send, as the arguments held them.
    std::string tuneFile;
    std::string downloadFile;
    // --play's tune, --export-wav's tune and --import's tune from elsewhere;
    // the file --export-wav and --import write.
    std::string sourceFile;
    std::string targetFile;
    // --port as the arguments held it, byte for byte: a name that is not
    // valid text must still open that device. Nothing when not given.
    std::optional<std::string> port;
    bool verbose = false;
    // Why the usage is bad.
    std::string error;
};

// `arguments` come without the program's name.
CommandLine ParseCommandLine(std::span<const std::string> arguments, const ProgramSyntax &syntax);

// What --help prints; `all` adds the toolkit's options (--help-all).
std::string HelpText(const ProgramSyntax &syntax, bool all);
