#pragma once

#include <cstdint>
#include <span>
#include <string>

// A WAV file's bytes: RIFF, one "fmt " chunk of 16-bit PCM, mono, and the
// samples in one "data" chunk, all little-endian.
std::string WavBytes(std::span<const std::int16_t> samples, int sampleRate);
