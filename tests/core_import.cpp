// Tunes from RTTTL text and MIDI files: the rows they give, what the import
// tells had to change, and the place a malformed input is refused at.

#include "core/import.h"
#include "core/sound.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {
// Fills a short list up to 32 rows with END=1, as the expected rows leave the filling out. Taking
// the larger of the two sizes keeps resize from cutting a list that is already longer than 32.
std::vector<std::string> padded(std::vector<std::string> rows)
{
    rows.resize(std::max<size_t>(rows.size(), 32), "END=1");
    return rows;
}

// A Standard MIDI file, made here: events are (delta ticks, bytes).
struct Event { std::uint32_t delta; std::string bytes; };

// Writes a number as MIDI files hold times and lengths: seven bits a byte, highest group first,
// the top bit set on each byte but the last. The last byte is made first and the others are put in
// front of it. 480 is 3 * 128 + 96, so it gives 0x83 0x60; zero still gives one byte.
std::string variable(std::uint32_t v)
{
    std::string out(1, char(v & 0x7F));
    while (v >>= 7)
        out.insert(out.begin(), char(0x80 | (v & 0x7F)));
    return out;
}

// The lowest n bytes of v, the most significant first, as MIDI header fields and tempos are
// stored. Bits above those n bytes are dropped.
std::string big(std::uint32_t v, int n)
{
    std::string out;
    for (int i = n - 1; i >= 0; --i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
    return out;
}

// The length field counts the whole body, the four bytes of the end-of-track event included. That
// event begins with a zero byte, its delta time, so the string is built with an explicit size;
// without one it would end before its first byte.
std::string track(const std::vector<Event> &events, bool endOfTrack = true)
{
    std::string body;
    for (const Event &e : events)
        body += variable(e.delta) + e.bytes;
    if (endOfTrack)
        body += std::string("\x00\xFF\x2F\x00", 4);
    return "MTrk" + big(std::uint32_t(body.size()), 4) + body;
}

// The header takes 14 bytes: format at byte 8, track count at 10, division at 12. The first
// track's tag is then at byte 14 and its first event at byte 22, which is where the places in the
// malformed cases below come from.
std::string midiFile(int format, const std::vector<std::string> &tracks, std::uint16_t division = 480)
{
    std::string out = "MThd" + big(6, 4) + big(std::uint32_t(format), 2) + big(std::uint32_t(tracks.size()), 2) + big(division, 2);
    for (const std::string &t : tracks)
        out += t;
    return out;
}

// Channels count from 0 here, so channel 9 is the one that messages call channel 10, the drums.
std::string on(int key, int channel = 0) { return {char(0x90 | channel), char(key), char(100)}; }
std::string off(int key, int channel = 0) { return {char(0x80 | channel), char(key), char(0)}; }
std::string tempo(std::uint32_t quarterUs) { return std::string("\xFF\x51\x03", 3) + big(quarterUs, 3); }

// A refused import fails the test and prints its error, then gives an empty tune. The caller can
// go on to its other cases without reading an optional that holds nothing.
ImportedTune imported(const ImportResult &r)
{
    EXPECT_TRUE(r.tune) << r.error;
    return r.tune ? *r.tune : ImportedTune{};
}
} // namespace

// Each case compares the whole set of changes, not only the ones it names: counts left out of the
// braces must keep their defaults, so a change told without need fails too. endRows is 32 less the
// rows listed.
TEST(Import, RtttlGivesRowsByTheTable)
{
    struct Case {
        std::string_view text;
        std::vector<std::string> rows; // before the END rows
        ImportChanges changes;
    };
    // A duration unit is 125 ms, so a quarter at 120 beats, 500 ms, is 4 units and a dotted one 6.
    // At 240 beats an eighth is 1 unit and a dotted quarter 3.
    const std::vector<Case> cases = {
        // A quarter at 120 is 4 units; dotted, sharp, octave, rest.
        {"tune:d=4,o=5,b=120:c,8d,4e.,16f#,p,2g6",
         {"125=4", "135=2", "145=6", "155=1", "PAUSE=4", "220=8"},
         {.notes = 5, .rests = 1, .endRows = 26}},
        // Settings in any order, blanks, capitals, the dot after the octave.
        {" Two : b = 240 , O=4 ,D=8 : C#, 4a4., 8B ", {"70=1", "110=3", "120=1"}, {.notes = 3, .endRows = 29}},
        // Missing settings are d=4, o=6, b=63: a quarter is 952 ms.
        {"x::c", {"185=8"}, {.notes = 1, .rounded = 1, .endRows = 31}},
        // B7 is above C#7: an octave down; a 32nd at 120 is half a unit.
        {"t:d=32,o=7,b=120:b,c4", {"240=1", "65=1"}, {.notes = 2, .movedDown = 1, .mostOctavesDown = 1, .rounded = 2, .endRows = 30}},
        // 64 units: rows of 15; 288 units: 255 and the rest; 148 units: 255.
        {"t:d=1,o=5,b=30:c", {"125=15", "125=15", "125=15", "125=15", "125=4"}, {.notes = 1, .split = 1, .endRows = 27}},
        {"t:d=1,o=5,b=10:c.", {"125=255", "125=15", "125=15", "125=3"}, {.notes = 1, .split = 1, .endRows = 28}},
        {"t:d=1,o=5,b=13:p", {"PAUSE=255"}, {.rests = 1, .rounded = 1, .endRows = 31}},
        // Octave 3 (the table's lowest) and a trailing comma.
        {"low:d=4,o=3,b=120:c,", {"5=4"}, {.notes = 1, .endRows = 31}},
    };
    for (const Case &c : cases) {
        const ImportedTune tune = imported(ImportRtttl(c.text));
        EXPECT_EQ(tune.lines, padded(c.rows)) << c.text;
        EXPECT_EQ(tune.changes, c.changes) << c.text << ": " << ChangesText(tune.changes);
    }

    // Beyond 32 rows: all kept, told.
    std::string many = "m:d=8,o=5,b=120:";
    // No comma before the first note, so the text holds exactly 37 notes.
    for (int i = 0; i < 37; ++i)
        many += i ? ",c" : "c";
    // This goes through ImportTuneBytes, which the MIDI cases use as well, so that entry must tell
    // RTTTL text from a MIDI file by its content.
    const ImportedTune tune = imported(ImportTuneBytes(many));
    EXPECT_EQ(tune.lines.size(), 37u);
    // Eighths at 120 are exactly 2 units and the pitch is in the table, so the rows beyond 32 are
    // the one thing to tell.
    EXPECT_EQ(ChangesText(tune.changes), "37 notes: 5 rows beyond 32 are not sent.");
}

TEST(Import, ChangesAreToldInOneSentence)
{
    // Counts of zero give no words, neither among the notes and rests nor in the list of changes.
    // A move of one octave reads "an octave"; a larger most reads "by up to 2 octaves", as the
    // next check shows.
    EXPECT_EQ(ChangesText({.notes = 37, .rowsBeyondSent = 5, .movedUp = 3, .mostOctavesUp = 1, .rounded = 2}),
              "37 notes: 5 rows beyond 32 are not sent; 3 notes moved up an octave; 2 lengths rounded.");
    // Most counts are 1 here, to check the singular wording of each clause, and the clauses must
    // come in this fixed order.
    EXPECT_EQ(ChangesText({.notes = 1, .rests = 2, .movedDown = 1, .mostOctavesDown = 2, .split = 1, .joinedRests = 1,
                           .endRows = 1, .hiddenNotes = 4, .drumNotes = 1}),
              "1 note, 2 rests: 1 note moved down by up to 2 octaves; 1 long note split into rows; 1 short rest joined "
              "to the note before; 4 notes under higher ones left out; 1 drum note (channel 10) left out; 1 END row "
              "added to make 32 rows.");
    EXPECT_EQ(ChangesText({.notes = 32}), "32 notes: nothing had to change.");
}

// Characters count from 1. In "t:d=3:c" the name takes character 1 and its colon 2, so the refused
// 3 is character 5. A bad value is placed at the value, an unknown setting at its letter, and a
// missing colon one past the text's end.
TEST(Import, MalformedRtttlIsRefusedWithItsPlace)
{
    struct Case { std::string_view text, error; };
    for (const Case c : {
             Case{"no colon at all", "RTTTL: no ':' after the name; a tune reads name:d=4,o=5,b=120:notes"},
             Case{"t:d=4,o=5,b=120:8c,8h", "RTTTL: unknown note 'h' at character 21"},
             Case{"t:d=3:c", "RTTTL: duration setting at character 5 is not 1, 2, 4, 8, 16 or 32"},
             Case{"t:x=3:c", "RTTTL: unknown setting 'x' at character 3; d, o and b are read"},
             Case{"t:d=4:3c", "RTTTL: duration 3 at character 7 is not 1, 2, 4, 8, 16 or 32"},
             Case{"t:b=0:c", "RTTTL: tempo setting at character 5 is not 1 to 900 beats a minute"},
             Case{"t:o=10:c", "RTTTL: octave setting at character 5 is not 0 to 9"},
             Case{"t:d4:c", "RTTTL: no '=' after setting 'd' at character 3"},
             Case{"t:d=4 c", "RTTTL: unexpected 'c' in the settings at character 7"},
             Case{"t:d=4,o=5", "RTTTL: no ':' after the settings at character 10"},
             Case{"t:d=4:", "RTTTL: no notes after the settings"},
             Case{"t:d=4:c$", "RTTTL: unexpected '$' in a note at character 8"},
             Case{"t:d=4:c:d", "RTTTL: unexpected ':' in a note at character 8"},
             Case{"t:d=4:c,16", "RTTTL: a note is missing its letter at the end"},
             Case{"t:d=4:c\x01", "RTTTL: unexpected 0x01 in a note at character 8"},
         }) {
        // The full message is compared, so a change of wording in the importer needs the same
        // change in the table above.
        const ImportResult r = ImportRtttl(c.text);
        EXPECT_FALSE(r.tune) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
    }
}

// Each semitone is 5 in the row's code: key 60 is 65, so key 64 is 85 and key 69 is 110.
TEST(Import, MidiGivesTheHighestNoteOfTheFirstTrackWithNotes)
{
    // A quarter is 480 ticks, 500 ms at the default tempo.
    struct Case {
        std::string name;
        std::string file;
        std::vector<std::string> rows;
        ImportChanges changes;
    };
    // Some cases worked through. The bytes 3C 00 reuse the note-on status before them, and
    // velocity 0 lets the key go. In the overlap, key 60 sounds for 240 ticks, is covered by 67
    // for 240, then is heard again for 480: 2, 2 and 4 units. In the tempo case the first note
    // lasts 489.6 ms and the rest 10.4 ms, together 4 units. Keys 30 and 110 move two octaves to
    // 54 and 86, codes 35 and 195.
    const std::vector<Case> cases = {
        {"format 0, a rest between notes, running status, a sysex",
         midiFile(0, {track({{0, tempo(500000)}, {0, std::string("\xF0\x03\x7E\x7F\xF7", 5)}, {0, on(60)},
                             {480, std::string("\x3C\x00", 2)}, {480, on(64)}, {240, off(64)}})}),
         {"65=4", "PAUSE=4", "85=2"}, {.notes = 2, .rests = 1, .endRows = 29}},
        {"overlapping notes: the highest sounds, a lower one under it is left out",
         midiFile(0, {track({{0, on(60)}, {240, on(67)}, {0, on(64)}, {120, off(64)}, {120, off(67)}, {480, off(60)}})}),
         {"65=2", "100=2", "65=4"}, {.notes = 3, .endRows = 29, .hiddenNotes = 1}},
        {"a note struck again while held starts a new row",
         midiFile(0, {track({{0, on(60)}, {480, off(60)}, {0, on(60)}, {480, off(60)}})}),
         {"65=4", "65=4"}, {.notes = 2, .endRows = 30}},
        {"tempo changes honoured, a rest under half a unit joins the note before",
         midiFile(0, {track({{0, on(72)}, {470, off(72)}, {10, tempo(250000)}, {0, on(74)}, {480, off(74)}})}),
         {"125=4", "135=2"}, {.notes = 2, .joinedRests = 1, .endRows = 30}},
        {"format 1: the tempo track, drums only, then the tune",
         midiFile(1, {track({{0, tempo(1000000)}}), track({{0, on(36, 9)}, {480, off(36, 9)}}),
                      track({{0, on(30)}, {480, off(30)}, {0, on(110)}, {240, off(110)}})}),
         {"35=8", "195=4"}, {.notes = 2, .movedUp = 1, .mostOctavesUp = 2, .movedDown = 1, .mostOctavesDown = 2, .endRows = 30}},
        {"drums in the tune's track are left out",
         midiFile(0, {track({{0, on(36, 9)}, {0, on(69)}, {480, off(69)}, {0, off(36, 9)}})}),
         {"110=4"}, {.notes = 1, .endRows = 31, .drumNotes = 1}},
        {"SMPTE time: 25 frames of 40 ticks, 1000 ticks a second",
         midiFile(0, {track({{0, on(60)}, {375, off(60)}})}, std::uint16_t(0xE728)),
         {"65=3"}, {.notes = 1, .endRows = 31}},
        {"a note never let go ends with the track's last event",
         midiFile(0, {track({{0, on(60)}, {480, on(62)}, {480, off(62)}})}),
         {"65=4", "75=4"}, {.notes = 2, .endRows = 30}},
    };
    for (const Case &c : cases) {
        const ImportedTune tune = imported(ImportTuneBytes(c.file));
        EXPECT_EQ(tune.lines, padded(c.rows)) << c.name;
        EXPECT_EQ(tune.changes, c.changes) << c.name << ": " << ChangesText(tune.changes);
    }
}

TEST(Import, MalformedMidiIsRefusedWithItsPlace)
{
    // This track's body is 13 bytes: 4 for the note on, 5 for the note off with its two-byte time,
    // 4 for the end of track. Cutting 3 bytes from the file therefore leaves 10 of the 13 that the
    // track announces.
    const std::string good = midiFile(0, {track({{0, on(60)}, {480, off(60)}})});
    // The first event has a delta time at byte 22 and then a data byte at 23, with no earlier
    // status that it could reuse.
    std::string twoStatus = midiFile(0, {track({{0, std::string("\x3C\x40", 2)}})});
    struct Case { std::string name, bytes, error; };
    // Places count bytes from 0, unlike the characters in RTTTL errors, while tracks count from 1.
    // The hundred-year note lasts 0x0FFFFFFF ticks of about 16.8 seconds each; even in rows of 255
    // units that is over a hundred million rows, so the limit must refuse it.
    const std::vector<Case> cases = {
        {"not MIDI", "MThX", "MIDI: not a Standard MIDI file (no \"MThd\" at byte 0)"},
        {"cut header", good.substr(0, 10), "MIDI: the header ends inside an event at byte 10"},
        {"format 2", midiFile(2, {track({})}), "MIDI: format 2 at byte 8; formats 0 and 1 are read"},
        {"short header", "MThd" + big(4, 4) + big(0, 2) + big(1, 2), "MIDI: a header of 4 bytes at byte 4; it has 6"},
        {"no division", midiFile(0, {track({})}, 0), "MIDI: zero ticks per quarter note at byte 12"},
        {"track longer than the file", good.substr(0, good.size() - 3), "MIDI: track 1 says 13 bytes at byte 14, and 10 are there"},
        {"data without status", twoStatus, "MIDI: a data byte without a status before it at byte 23"},
        {"five-byte time", midiFile(0, {"MTrk" + big(5, 4) + std::string("\x81\x82\x83\x84\x05", 5)}),
         "MIDI: track 1: a length or time longer than four bytes at byte 22"},
        {"event cut by the track's end", midiFile(0, {"MTrk" + big(3, 4) + std::string("\x00\x90\x3C", 3)}),
         "MIDI: track 1 ends inside an event at byte 25"},
        {"data byte above 127", midiFile(0, {track({{0, std::string("\x90\x3C\x90", 3)}})}),
         "MIDI: track 1: a data byte above 127 at byte 25"},
        {"system status in a file", midiFile(0, {track({{0, std::string("\xF3\x01", 2)}})}),
         "MIDI: status 0xF3, which a file does not hold, at byte 23"},
        {"a note of a hundred years", midiFile(0, {track({{0, tempo(0xFFFFFF)}, {0, on(60)}, {0x0FFFFFFF, off(60)}})}, 1),
         "MIDI: the tune would be more than 1000000 rows"},
        {"no notes", midiFile(1, {track({{0, tempo(500000)}})}), "MIDI: no track has notes"},
        {"drums only", midiFile(0, {track({{0, on(36, 9)}, {10, off(36, 9)}})}), "MIDI: no track has notes but drums (channel 10)"},
    };
    for (const Case &c : cases) {
        // ImportMidi is called directly, so bytes without the MThd tag reach the MIDI reader and
        // get its own message.
        const ImportResult r = ImportMidi(c.bytes);
        EXPECT_FALSE(r.tune) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
    }
}

TEST(Import, RtttlExportReadsBackAsTheSameRows)
{
    // The rows cover a sharp, a rest, the table's highest and lowest notes and dotted lengths,
    // each of which a single RTTTL note can hold exactly.
    const std::vector<std::string> lines = padded({"65=4", "70=2", "PAUSE=1", "250=6", "5=12", "110=3", "END=1"});
    const std::string text = ExportRtttl(lines, "My tune: 1!");
    // The colon is dropped from the name because it would end the name when read back; the
    // exclamation mark goes too. Octaves are written where they differ from o=5 and lengths where
    // they differ from a quarter. The END rows are not written: the import adds them again.
    EXPECT_EQ(text, "My tune 1:d=4,o=5,b=120:c4,8c#4,16p,c#7.,2c3.,8a4.\n");
    const ImportedTune back = imported(ImportRtttl(text));
    EXPECT_EQ(back.lines, lines);
    // A row that no one note is long enough for is written as notes of its pitch.
    EXPECT_EQ(ExportRtttl(padded({"125=15"}), ""), "tunvale:d=4,o=5,b=120:2c.,8c.\n");
    // A dotted whole note at 120 is 24 units, the longest used, so 255 units start with a run of
    // them. The first 32 characters are the 16 up to the notes and four notes of 4 characters.
    EXPECT_EQ(ExportRtttl(padded({"125=255"}), "x").substr(0, 32), "x:d=4,o=5,b=120:1c.,1c.,1c.,1c.,");
}
