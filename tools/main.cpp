// tunvale-device: the tone device on a pseudo-terminal, for trying Tunvale
// without the hardware and for end-to-end tests.

#include "tools/chip.h"
#include "tools/listen.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Written by hand: the generated help has no place for the frame, the JSON
// shape, the exit status and the example.
const char *const HelpText = R"help(Usage: tunvale-device [options]

Plays the tone device on a pseudo-terminal. It prints the port to point
Tunvale at, then reads the line as the device would and shows every tune
frame that arrives: its 32 rows with the note and duration codes and the
texts that give them, and a verdict, "frame OK" or the first problem found.

A frame is the 13 bytes "PIC_TONE_V1.0", 32 pairs of note and duration code
and one byte 0x00. A note code must be a multiple of 5, a duration code 1 to
15 or 255. Bytes outside a frame are shown as noise; a frame that stops for
more than a second part-way is shown as incomplete, with how many bytes came.
Every byte must come at 2400 baud, 8 data bits, no parity, one stop bit, no
flow control and no output processing; a byte sent otherwise makes its frame
"garbled (line set to ...)".

Options:
  --link PATH   also make PATH a symbolic link to the port, removed at exit
                (an old link at PATH is replaced; any other file is refused)
  --count N     exit 0 after N good frames
  --timeout S   exit 1 when no complete frame came within S seconds of the
                start or of the last complete frame (S may have decimals)
  --json        print one JSON object per line for every frame, noise or
                incomplete frame, for scripts:
                {"kind":"frame"|"noise"|"incomplete", "size":N,
                 "bytes":"hex", "rows":[{"row","note","duration",
                 "noteText":[...],"durationText":[...]}], "spanMs":
                 milliseconds from the first byte's arrival to the last's
                 (frames only), "ok":true|false, "verdict":"..."}
  --out FILE    append the raw 78 bytes of every complete frame to FILE;
                a frame that cannot be written whole is taken back out.
                (a FIFO is waited for until someone reads it; --timeout
                counts that wait)
  --firmware HEX  run every complete frame through the device's firmware
                (tone-16f628a.hex) in gpsim, the PIC simulator, and print
                what a built device plays, row by row:
                "row 3: A4 440.1 Hz, 500 ms", "row 4: pause, 250 ms",
                or that it dropped the frame (with --json: an object
                {"kind":"played","rows":[{"row","note","hz","ms"}]}
                after the frame's). The line is read again once the
                simulation is done.
  -h, --help    show this help and exit

While it runs, it is announced to Tunvale: a link to its port in
$XDG_RUNTIME_DIR/tunvale/, which Device > Port lists as "Virtual tone device".

The line "Listening on PORT: ..." and errors go to standard error; frames go
to standard output. SIGINT (Ctrl+C) and SIGTERM end it cleanly within a
second, also while it waits for a reader of --out or of standard output;
what no one took by then is left unwritten, and it says so.

Exit status: 0 after --count good frames, or when stopped by SIGINT or
SIGTERM; 1 on --timeout or when the pseudo-terminal, a file or standard
output fails; 2 on bad options.

Try it:
  tunvale-device
  make run      (in a second terminal), choose Device > Port > Virtual tone
                device, press Download in Tunvale and read the frame here.
With
  --firmware /usr/share/tunvale/firmware/tone-16f628a.hex
it also shows what a device built from the firmware plays.
)help";

// Takes the whole text or nothing: `end` must land on the closing zero byte, so "12x" is refused
// because it stops at the x, and "" is refused by the isEmpty() test. Zero is refused too, since a
// count of 0 in ListenOptions means no limit. `value` is overwritten even when the result is
// false, so use it only after true.
bool parseCount(const QString &text, long &value)
{
    const QByteArray bytes = text.toLatin1();
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error left here
    // would make a good number look bad.
    errno = 0;
    value = std::strtol(bytes.constData(), &end, 10);
    return !bytes.isEmpty() && *end == '\0' && errno == 0 && value >= 1 && value <= INT_MAX;
}

// Works like parseCount, for decimals: "2.5" gives 2.5 and "1e3" gives 1000.
bool parseSeconds(const QString &text, double &value)
{
    const QByteArray bytes = text.toLatin1();
    char *end = nullptr;
    errno = 0;
    value = std::strtod(bytes.constData(), &end);
    // strtod also reads "inf" and "nan" as numbers, hence isfinite(). Zero is kept out because a
    // timeout of 0 stands for no limit, and the upper bound is 1,000,000 seconds.
    return !bytes.isEmpty() && *end == '\0' && errno == 0 && std::isfinite(value) && value > 0 && value <= 1e6;
}

// Gives an option name back the way it is typed: "h" becomes "-h", "count" becomes "--count".
QString dashed(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The parser words its errors its own way; this program's one-line errors
// are made from what it found instead.
QString parseError(const QCommandLineParser &parser, const QStringList &arguments,
                   const QList<QCommandLineOption> &options)
{
    // Called only once parse() has failed. The causes are tried in turn and the first that fits is
    // reported, so one bad command line gives one message even when several things are wrong with
    // it.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return QStringLiteral("unknown option %1").arg(dashed(unknown.first()));
    // An option found more often than it got values came last, with no value after it.
    const QStringList found = parser.optionNames();
    for (const QCommandLineOption &option : options) {
        const QString name = option.names().constFirst();
        // With "--count 3 --count" the name is found twice but values() holds only "3", and 2 > 1
        // reports the missing value. Counting the first name alone is enough because the options
        // that take a value have just one name each.
        if (!option.valueName().isEmpty() && found.count(name) > parser.values(option).size())
            return QStringLiteral("option %1 needs a value").arg(dashed(name));
    }
    // Otherwise a flag was given a value, as in --json=yes.
    for (const QString &argument : arguments.mid(1)) {
        // The part before the first "=": "--json=yes" gives "--json". When nothing was cut off,
        // the sizes are equal, the argument has no "=" and it cannot be the cause.
        const QString given = argument.section(QLatin1Char('='), 0, 0);
        if (given.size() == argument.size() || !given.startsWith(QLatin1Char('-')))
            continue;
        for (const QCommandLineOption &option : options) {
            for (const QString &name : option.names()) {
                if (option.valueName().isEmpty() && dashed(name) == given)
                    return QStringLiteral("option %1 takes no value").arg(given);
            }
        }
    }
    // The fallback must not be empty, because the caller reads an empty string as success.
    return parser.errorText();
}

struct Command {
    bool help = false;
    ListenOptions options;
};

// Empty when the arguments are good, else the one line to show.
QString parseArguments(const QStringList &arguments, Command &command)
{
    // Giving a value name as the third argument is what makes an option take a value; `help` and
    // `json` have none and are plain flags. parseError tells the two sorts apart by the same
    // valueName().
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption count(QStringLiteral("count"), {}, QStringLiteral("N"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), {}, QStringLiteral("S"));
    const QCommandLineOption out(QStringLiteral("out"), {}, QStringLiteral("FILE"));
    const QCommandLineOption link(QStringLiteral("link"), {}, QStringLiteral("PATH"));
    const QCommandLineOption firmware(QStringLiteral("firmware"), {}, QStringLiteral("HEX"));
    // This one list feeds both the parser and parseError, so a new option has to be added here to
    // be recognised and to get its error messages.
    const QList<QCommandLineOption> options{help, json, count, timeout, out, link, firmware};

    QCommandLineParser parser;
    parser.addOptions(options);
    // parse() only reports failure, where process() would print its own message and exit. That
    // leaves the wording and the exit status to this program.
    if (!parser.parse(arguments))
        return parseError(parser, arguments, options);
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().constFirst());

    ListenOptions &o = command.options;
    // Help is only noted here and the other options are still checked, so "--help --count 0" ends
    // in the error for --count.
    command.help = parser.isSet(help);
    o.json = parser.isSet(json);
    // Without --count the test stops at isSet(), and o.count keeps its default of 0, which means
    // run until stopped. --timeout works the same way.
    if (parser.isSet(count) && !parseCount(parser.value(count), o.count))
        return QStringLiteral("--count wants a whole number of frames from 1 up, not \"%1\"").arg(parser.value(count));
    if (parser.isSet(timeout) && !parseSeconds(parser.value(timeout), o.timeout))
        return QStringLiteral("--timeout wants a number of seconds above 0, not \"%1\"").arg(parser.value(timeout));
    // toLatin1() undoes the fromLatin1() in main and gives back the bytes that were typed. An
    // absent option also gives an empty value, so isSet() is needed to tell it from "--out=",
    // which is an error.
    o.out = parser.value(out).toLatin1();
    if (parser.isSet(out) && o.out.isEmpty())
        return QStringLiteral("--out wants a file name");
    o.link = parser.value(link).toLatin1();
    if (parser.isSet(link) && o.link.isEmpty())
        return QStringLiteral("--link wants a path");
    o.firmware = parser.value(firmware);
    // Checked before Listen starts, so a wrong path or a missing simulator is a bad option with
    // exit status 2. isFile() turns away directories; the contents of the file are not looked at
    // here. gpsim is asked for only with --firmware, so the other options work without it.
    if (parser.isSet(firmware)) {
        const QFileInfo hex(o.firmware);
        if (!hex.isFile() || !hex.isReadable())
            return QStringLiteral("--firmware wants a readable Intel HEX file, not \"%1\"").arg(o.firmware);
        if (chip::GpsimProgram().isEmpty())
            return QStringLiteral("--firmware needs gpsim (Debian package gpsim)");
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    // Latin-1 maps every byte to one character and back, so a file name
    // reaches the system byte for byte, whatever its encoding.
    QStringList arguments;
    // Starts at 0 because the parser takes the first entry as the program name and skips it, as
    // parseError does with mid(1).
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLatin1(argv[i]));

    Command command;
    const QString error = parseArguments(arguments, command);
    // The error comes before the help test, since `command` may be only partly filled when parsing
    // fails.
    if (!error.isEmpty()) {
        // Converting back to Latin-1 prints any argument quoted in the message with its original
        // bytes.
        std::fprintf(stderr, "%s: %s (see --help)\n", DeviceProgram, error.toLatin1().constData());
        return 2;
    }
    if (command.help) {
        std::fputs(HelpText, stdout);
        return 0;
    }
    return Listen(command.options);
}
