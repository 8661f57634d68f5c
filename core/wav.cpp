/*
 * Builds a complete WAV file in memory, a 44-byte header and then the samples, with every number
 * going through put.
 */
#include "core/wav.h"

#include <stdexcept>

namespace {
// Writes the lowest byte first whatever the machine's own order: 44100 in four bytes is 44 AC 00
// 00.
void put(std::string &out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}
} // namespace

std::string WavBytes(std::span<const std::int16_t> samples, int sampleRate)
{
    constexpr std::uint32_t HeaderBytes = 44;
    constexpr int Channels = 1;
    constexpr int BytesPerSample = 2;
    // RIFF sizes are 32 bits wide.
    if (samples.size() > (0xFFFFFFFFull - HeaderBytes) / BytesPerSample)
        throw std::length_error("too many samples for a WAV file");
    const auto dataBytes = std::uint32_t(samples.size() * BytesPerSample);
    std::string out;
    out.reserve(HeaderBytes + dataBytes);
    out.append("RIFF");
    // The RIFF size leaves out its own tag and size field, the first eight bytes.
    put(out, HeaderBytes - 8 + dataBytes, 4);
    out.append("WAVEfmt ");
    put(out, 16, 4);
    put(out, 1, 2); // PCM
    put(out, Channels, 2);
    put(out, std::uint32_t(sampleRate), 4);
    put(out, std::uint32_t(sampleRate * Channels * BytesPerSample), 4);
    put(out, Channels * BytesPerSample, 2);
    put(out, 8 * BytesPerSample, 2);
    out.append("data");
    put(out, dataBytes, 4);
    // A sample of -8192 goes out as 00 E0.
    for (const std::int16_t s : samples)
        put(out, std::uint16_t(s), 2);
    return out;
}
