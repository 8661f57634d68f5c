/*
 * Turns notes and rests into tune rows, counts what had to change on the way, and words those
 * counts for the user. TuneOfNotes makes two passes: the first folds very short rests into the
 * note before, the second moves each note into the tone table's range and cuts its length into
 * rows. ChangesText reads the counts left in ImportChanges. The rest names the undo step,
 * recognises a file by its ending and picks the reader by the first bytes.
 */
#include "core/import.h"

#include "core/codes.h"
#include "core/linerule.h"
#include "core/tones.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int LongestUnits = 15;      // the longest duration code but one
constexpr int LongUnits = 255;        // the one longer code
// Above this a length is closer to 255 units than to 15.
constexpr int CloserToLong = (LongestUnits + LongUnits) / 2;
// A length is rounded when it is further than this from a whole unit.
constexpr double RoundingSlackMs = 0.5;
constexpr int FirstMidi = tones::MidiOfFirstTone;
constexpr int LastMidi = tones::MidiOfFirstTone + tones::ToneCount - 1;

std::string counted(int n, std::string_view one, std::string_view many)
{
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Completes "moved up" or "moved down": 1 gives "moved up an octave", 3 gives "moved up by up to 3
// octaves", since other notes may have moved less.
std::string octaves(int most)
{
    return most == 1 ? "an octave" : "by up to " + std::to_string(most) + " octaves";
}
} // namespace

std::optional<ImportedTune> TuneOfNotes(std::span<const ForeignNote> notes)
{
    ImportedTune tune;
    ImportChanges &changes = tune.changes;
    // A rest too short to be one unit belongs to the note before it, whose
    // length it was (a MIDI note let go just before the next).
    std::vector<ForeignNote> joined;
    joined.reserve(notes.size());
    for (const ForeignNote &note : notes) {
        // With units of 125 ms, a rest under 62.5 ms rounds to 0 and is joined. It stays a rest at
        // the start or after another rest, where no note can take its time.
        if (note.midi < 0 && std::lround(note.ms / tones::UnitMs) < 1 && !joined.empty() && joined.back().midi >= 0) {
            joined.back().ms += note.ms;
            ++changes.joinedRests;
            continue;
        }
        joined.push_back(note);
    }
    for (const ForeignNote &note : joined) {
        std::string text = "PAUSE";
        if (note.midi < 0) {
            ++changes.rests;
        } else {
            ++changes.notes;
            int midi = note.midi;
            int moved = 0;
            // The sign of `moved` gives the direction: 40 becomes 52 with `moved` at 1, 100
            // becomes 88 with -1.
            while (midi < FirstMidi) {
                midi += 12;
                ++moved;
            }
            while (midi > LastMidi) {
                midi -= 12;
                --moved;
            }
            if (moved > 0) {
                ++changes.movedUp;
                changes.mostOctavesUp = std::max(changes.mostOctavesUp, moved);
            } else if (moved < 0) {
                ++changes.movedDown;
                changes.mostOctavesDown = std::max(changes.mostOctavesDown, -moved);
            }
            // The dereference relies on the loops above having brought `midi` between FirstMidi
            // and LastMidi.
            text = std::to_string(*tones::NoteCodeOfMidi(midi));
        }
        // Counted in doubles first: a corrupt file's length overflows a long.
        const double wholeUnits = std::max(1.0, std::round(note.ms / tones::UnitMs));
        // Even in rows of 255 the length must fit the rows still free, so a hopeless one is
        // refused before its rows are built. This also bounds the value for the cast to long; an
        // infinite length fails here too.
        if (!(wholeUnits / LongUnits < double(MostImportedRows - tune.lines.size())))
            return std::nullopt;
        long units = long(wholeUnits);
        std::vector<long> rows;
        while (units > LongestUnits) {
            // 140 units become one row of 255, 135 become nine rows of 15, and 300 become 255, 15,
            // 15, 15. A row of 255 may overshoot, so the remainder is held at 0.
            const long take = units > CloserToLong ? LongUnits : LongestUnits;
            rows.push_back(take);
            units = std::max(0L, units - take);
        }
        if (units > 0)
            rows.push_back(units);
        long total = 0;
        for (const long r : rows)
            total += r;
        // Measured against the rows' total, so a stretch to 255 counts as well. 300 ms gives 2
        // units, is 50 ms off, and is counted.
        if (std::abs(note.ms - double(total) * tones::UnitMs) > RoundingSlackMs)
            ++changes.rounded;
        if (rows.size() > 1 && note.midi >= 0)
            ++changes.split;
        for (const long r : rows)
            tune.lines.push_back(JoinLine(text, std::to_string(r)));
        // The test above assumed rows of 255; rows of 15 can be many more, so the real number is
        // checked. This also keeps the subtraction there from wrapping round.
        if (tune.lines.size() > MostImportedRows)
            return std::nullopt;
    }
    // Taken before the END rows, which only a shorter tune gets, so this and endRows are never
    // both above 0.
    changes.rowsBeyondSent = std::max(0, int(tune.lines.size()) - FrameRows);
    while (tune.lines.size() < size_t(FrameRows)) {
        tune.lines.push_back("END=1");
        ++changes.endRows;
    }
    return tune;
}

std::string ChangesText(const ImportChanges &c)
{
    std::string text = counted(c.notes, "note", "notes");
    if (c.rests > 0)
        text += ", " + counted(c.rests, "rest", "rests");
    std::vector<std::string> parts;
    if (c.rowsBeyondSent > 0)
        parts.push_back(counted(c.rowsBeyondSent, "row beyond 32 is not sent", "rows beyond 32 are not sent"));
    if (c.movedUp > 0)
        parts.push_back(counted(c.movedUp, "note", "notes") + " moved up " + octaves(c.mostOctavesUp));
    if (c.movedDown > 0)
        parts.push_back(counted(c.movedDown, "note", "notes") + " moved down " + octaves(c.mostOctavesDown));
    if (c.rounded > 0)
        parts.push_back(counted(c.rounded, "length", "lengths") + " rounded");
    if (c.split > 0)
        parts.push_back(counted(c.split, "long note", "long notes") + " split into rows");
    if (c.joinedRests > 0)
        parts.push_back(counted(c.joinedRests, "short rest", "short rests") + " joined to the note before");
    if (c.hiddenNotes > 0)
        parts.push_back(counted(c.hiddenNotes, "note", "notes") + " under higher ones left out");
    if (c.drumNotes > 0)
        parts.push_back(counted(c.drumNotes, "drum note", "drum notes") + " (channel 10) left out");
    if (c.endRows > 0)
        parts.push_back(counted(c.endRows, "END row", "END rows") + " added to make 32 rows");
    if (parts.empty())
        return text + ": nothing had to change.";
    text += ": ";
    for (size_t i = 0; i < parts.size(); ++i)
        text.append(i ? "; " : "").append(parts[i]);
    return text + ".";
}

std::string ImportStepName(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    return "Import " + std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool IsForeignTuneName(std::string_view path)
{
    const size_t dot = path.find_last_of('.');
    // A separator after the last dot means the dot belongs to a folder: "songs.v2/tune" has no
    // ending.
    if (dot == std::string_view::npos || path.find_first_of("/\\", dot) != std::string_view::npos)
        return false;
    std::string ending;
    for (const char c : path.substr(dot + 1))
        ending.push_back(char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    return std::find(ForeignTuneEndings.begin(), ForeignTuneEndings.end(), ending) != ForeignTuneEndings.end();
}

ImportResult ImportTuneBytes(std::string_view bytes)
{
    return bytes.starts_with("MThd") ? ImportMidi(bytes) : ImportRtttl(bytes);
}
