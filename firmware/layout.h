#pragma once

// Where the firmware keeps what its simulation reads back. tone.asm gets
// these through the include that tunvale-tonetable writes.
namespace firmware {

inline constexpr int PlayRowAddress = 0x20;  // the row that plays, 1 to 32; 0 when silent
inline constexpr int TuneRamAddress = 0xA0;  // the 64 codes of the tune played (bank 1)
inline constexpr int TuneEepromAddress = 0;  // the 64 codes of the tune kept
inline constexpr int TuneBytes = 64;

} // namespace firmware
