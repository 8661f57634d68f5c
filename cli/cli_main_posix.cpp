// tunvale-cli on Linux: the command-line download alone, without Qt, so it
// can be linked statically (TUNVALE_STATIC_CLI) and run where nothing else
// of the program is, such as a small initramfs. It does what
// `tunvale --download` does, by the same code; the port is chosen by the
// one rule, with no menu's choice.

#include "cli/commandline.h"
#include "cli/windowless.h"
#include "core/portchoice.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {
constexpr ProgramSyntax Syntax{
    .name = "tunvale-cli",
    .window = false,
    .portHelp = "  --port DEVICE        the serial device: else TUNVALE_COM1 when not empty,\n"
                "                       else the first USB serial adapter, else /dev/ttyS0\n",
    .toolkitOptions = {},
};
} // namespace

int main(int argc, char *argv[])
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    // A reader of the output that goes away must not end a frame half-sent.
    std::signal(SIGPIPE, SIG_IGN);
    // The one rule, without a menu's choice.
    const auto choosePort = [](const std::optional<std::string> &option) {
        return PortInUseNow(option.value_or(std::string()), {}).device;
    };
    return RunCommandLine(ParseCommandLine(arguments, Syntax), Syntax, TUNVALE_VERSION, choosePort, std::cout,
                          std::cerr);
}
