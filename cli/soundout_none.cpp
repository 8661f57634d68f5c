// Sound where the program is linked statically: PulseAudio's client has no
// static library, so a static tunvale-cli plays nothing and says so.

#include "cli/soundout.h"

std::optional<std::string> SoundPlayer::run(const std::vector<std::int16_t> &, int, const std::atomic<bool> &,
                                            std::atomic<std::int64_t> &)
{
    return std::string(NoSoundOutputMessage) + " (this tunvale-cli is linked statically, without sound)";
}
