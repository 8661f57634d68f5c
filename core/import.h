#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Tunes from elsewhere, turned into rows by the tone table: RTTTL text and
// Standard MIDI files. Pure: bytes in, rows and what had to change out.

// A note or a rest as a tune from elsewhere holds it.
struct ForeignNote {
    int midi = -1;  // the semitone, MIDI numbering (60 = C4); -1 for a rest
    double ms = 0;  // how long it lasts
};

// What the mapping had to change, counted.
struct ImportChanges {
    int notes = 0;
    int rests = 0;
    int rowsBeyondSent = 0;  // rows past 32, kept but not sent
    int movedUp = 0;         // notes moved up by whole octaves
    int mostOctavesUp = 0;   // the most octaves any note moved up
    int movedDown = 0;
    int mostOctavesDown = 0;
    int rounded = 0;         // lengths that are not a whole number of units
    int split = 0;           // notes longer than 15 units, played as several rows
    int joinedRests = 0;     // rests under half a unit, given to the note before
    int endRows = 0;         // END rows that make the tune 32 rows long
    int hiddenNotes = 0;     // MIDI: notes under a higher one all their length
    int drumNotes = 0;       // MIDI: notes on channel 10, which are drums
    bool operator==(const ImportChanges &) const = default;
};

struct ImportedTune {
    std::vector<std::string> lines; // "65=4", "PAUSE=2", "END=1"
    ImportChanges changes;
};

// The rows of notes: each to its semitone, moved by whole octaves into
// C3 to C#7; each length to the nearest whole number of 125 ms units (at
// least 1); over 15 units, rows of 15 of the same note, or 255 when that
// is closer; END rows up to 32. Nothing when the rows would be more than
// MostImportedRows: a length that no tune has, from a corrupt file.
inline constexpr std::size_t MostImportedRows = 1'000'000;
std::optional<ImportedTune> TuneOfNotes(std::span<const ForeignNote> notes);

// "37 notes: 5 rows beyond 32 are not sent; 3 notes moved up an octave; 2 lengths rounded."
std::string ChangesText(const ImportChanges &changes);

// An import's outcome: the tune, or the error that names the place.
struct ImportResult {
    std::optional<ImportedTune> tune;
    std::string error; // "RTTTL: unknown note 'h' at character 23"
};

// RTTTL: "name:d=4,o=5,b=120:8c6,8p,4e.,...".
ImportResult ImportRtttl(std::string_view text);
// A Standard MIDI file, format 0 or 1.
ImportResult ImportMidi(std::string_view bytes);
// Either, by what the bytes begin with: "MThd" is MIDI, anything else RTTTL.
ImportResult ImportTuneBytes(std::string_view bytes);

// The undo step of an import ("Import tune.mid", after the file's name) and
// of Edit ▸ Paste RTTTL, and the caption of the box that tells what changed.
std::string ImportStepName(std::string_view path);
inline constexpr std::string_view PasteRtttlStepName = "Paste RTTTL";
inline constexpr std::string_view ImportCaption = "Import";

// The name endings of tunes from elsewhere, without the dot.
inline constexpr std::array<std::string_view, 5> ForeignTuneEndings{"rtttl", "rtx", "txt", "mid", "midi"};
// Whether a dropped file is a tune from elsewhere, by its name's ending
// (one of ForeignTuneEndings, in any case).
bool IsForeignTuneName(std::string_view path);

// The rows the device plays (1 to 32, up to END or a refused row) as RTTTL
// text at 120 beats a minute, where a sixteenth note is one unit. `name`
// is kept to letters, digits, blanks, '-' and '_'.
std::string ExportRtttl(std::span<const std::string> lines, std::string_view name);
