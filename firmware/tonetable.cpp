// Writes the firmware's include from the core's tone table, so that the
// device plays exactly what the windows render and show, and from the
// places in RAM and EEPROM that the simulation reads back.
//
// Usage: tunvale-tonetable OUT.inc
//        tunvale-tonetable --markdown   (the tone table of docs/build-the-device.md)

#include "core/tones.h"
#include "firmware/layout.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// The firmware checks a duration code as "1 to ShortMax, or LongCode"; the
// table must keep that shape for the check to stay a few instructions.
bool durationShape(int &shortMax, int &longCode)
{
    shortMax = 0;
    while (tones::DurationMs(std::uint8_t(shortMax + 1)))
        ++shortMax;
    longCode = -1;
    for (int code = 0; code < 256; ++code) {
        const bool valid = tones::DurationMs(std::uint8_t(code)).has_value();
        const bool inShort = code >= 1 && code <= shortMax;
        if (valid && !inShort) {
            if (longCode >= 0)
                return false;
            longCode = code;
        }
    }
    return shortMax >= 1 && longCode > shortMax && *tones::DurationMs(std::uint8_t(longCode)) == longCode * tones::UnitMs;
}

} // namespace

// The table as the documentation shows it, so the page can be checked
// against the core.
std::string markdown()
{
    std::ostringstream out;
    out << "| Code | Note | Ideal Hz | Played Hz | Half period (us) |\n";
    out << "| ---: | :--- | ---: | ---: | ---: |\n";
    for (const tones::Tone &t : tones::ToneTable) {
        char line[120];
        std::snprintf(line, sizeof line, "| %d | %s | %.2f | %.2f | %d |\n", t.code, std::string(t.name).c_str(),
                      t.idealHz, t.playedHz, t.halfPeriodCycles);
        out << line;
    }
    return out.str();
}

int main(int argc, char **argv)
{
    if (argc == 2 && std::string(argv[1]) == "--markdown") {
        std::fputs(markdown().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: tunvale-tonetable OUT.inc | --markdown\n");
        return 2;
    }
    int shortMax = 0;
    int longCode = 0;
    if (!durationShape(shortMax, longCode)) {
        std::fprintf(stderr, "tunvale-tonetable: the duration codes are not \"1 to N, or one long code\"\n");
        return 1;
    }

    std::ostringstream out;
    out << "; What every note and duration code plays, written by the build from\n"
           "; the core's tone table (core/tones.cpp). Do not edit.\n\n";
    out << "CYCLE_HZ        equ D'" << std::lround(tones::CycleHz) << "'\n";
    out << "UNIT_CYCLES     equ D'" << tones::UnitCycles << "'\n";
    out << "GAP_CYCLES      equ D'" << tones::GapCycles << "'\n";
    out << "CODE_STEP       equ D'" << tones::CodeStep << "'\n";
    out << "TONE_COUNT      equ D'" << tones::ToneCount << "'\n";
    out << "REST_CODE       equ D'" << int(tones::RestCode) << "'\n";
    out << "END_CODE        equ D'" << int(tones::EndCode) << "'\n";
    out << "SHORT_UNITS_MAX equ D'" << shortMax << "'\n";
    out << "LONG_UNITS      equ D'" << longCode << "'\n\n";
    out << "PLAY_ROW        equ 0x" << std::hex << firmware::PlayRowAddress << "\n";
    out << "TUNE_RAM        equ 0x" << firmware::TuneRamAddress << "\n";
    out << "TUNE_EEPROM     equ 0x" << firmware::TuneEepromAddress << std::dec << "\n";
    out << "TUNE_BYTES      equ D'" << firmware::TuneBytes << "'\n\n";
    out << "; HALF_k: instruction cycles between two edges of note code k * CODE_STEP.\n";
    for (const tones::Tone &t : tones::ToneTable) {
        char line[160];
        std::snprintf(line, sizeof line, "HALF_%-2d equ D'%d' ; code %3d %-3s ideal %8.2f Hz, played %8.2f Hz\n",
                      t.code / tones::CodeStep, t.halfPeriodCycles, t.code, std::string(t.name).c_str(), t.idealHz,
                      t.playedHz);
        out << line;
    }

    // Written whole or not at all, so a failed run leaves no half include.
    const std::string path = argv[1];
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << out.str();
        file.flush();
        if (!file) {
            std::fprintf(stderr, "tunvale-tonetable: cannot write %s\n", temporary.c_str());
            std::remove(temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "tunvale-tonetable: cannot write %s\n", path.c_str());
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
