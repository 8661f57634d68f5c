// RTTTL, the ringtone text: "name:d=4,o=5,b=120:8c6,8p,4e.,...". The grammar
// is a few lines and no Debian package reads it, so it is read here.

#include "core/import.h"

#include "core/sound.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace {
// The defaults of a tune whose settings leave them out.
constexpr int DefaultDuration = 4;
constexpr int DefaultOctave = 6;
constexpr int DefaultBeats = 63;
// The tempo message in ImportRtttl spells this number out, so the two change together.
constexpr int MostBeats = 900;
constexpr double MsPerMinute = 60'000.0;
// A beat is a quarter note.
constexpr int BeatsPerWhole = 4;

// What the export writes: a quarter note is 500 ms, so a sixteenth is one unit.
constexpr int ExportBeats = 120;
constexpr int ExportDuration = 4;
// Written as a single character by adding it to '0', so it has to stay one digit.
constexpr int ExportOctave = 5;

// A cursor over the text that stops at its end: peek and take give '\0' there, and both lower the
// case, so the parser compares with small letters only.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    void skipBlanks()
    {
        // Without the cast a byte above 127 could reach isspace as a negative value, which it does
        // not accept.
        while (m_at < m_text.size() && std::isspace((unsigned char)m_text[m_at]))
            ++m_at;
    }
    bool atEnd() const { return m_at >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : char(std::tolower((unsigned char)m_text[m_at])); }
    char take() { return atEnd() ? '\0' : char(std::tolower((unsigned char)m_text[m_at++])); }
    size_t at() const { return m_at; }
    // The 1-based character of the place, as an editor counts it.
    std::string where(size_t at) const { return " at character " + std::to_string(at + 1); }
    std::string here() const { return where(m_at); }
    // A number of at most 4 digits, or -1 when there is none.
    int number()
    {
        int value = -1;
        int digits = 0;
        // Four digits keep the value well inside an int. A fifth stays unread: "00120" gives 12
        // and leaves the 0 for the caller to meet.
        while (std::isdigit((unsigned char)peek()) && digits < 4) {
            value = (value < 0 ? 0 : value * 10) + (take() - '0');
            ++digits;
        }
        return value;
    }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

// Also refuses the -1 that Reader::number gives when no digit stands there.
bool isDuration(int d)
{
    return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32;
}

// The semitone of a letter above C, or -1.
int semitoneOf(char letter)
{
    switch (letter) {
    case 'c': return 0;
    case 'd': return 2;
    case 'e': return 4;
    case 'f': return 5;
    case 'g': return 7;
    case 'a': return 9;
    case 'b': return 11;
    default: return -1;
    }
}

std::string shown(char c)
{
    if (std::isprint((unsigned char)c))
        return std::string("'") + c + "'";
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", (unsigned char)c);
    return hex;
}

ImportResult failed(std::string why)
{
    return ImportResult{std::nullopt, "RTTTL: " + std::move(why)};
}
} // namespace

// Reads in one pass, first the settings and then the notes, and returns at the first error with
// its place. Times are kept in milliseconds until TuneOfNotes makes rows of them.
ImportResult ImportRtttl(std::string_view text)
{
    // The UTF-8 byte order mark goes before anything is counted, so the places in messages start
    // behind it.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    const size_t nameEnd = text.find(':');
    if (nameEnd == std::string_view::npos)
        return failed("no ':' after the name; a tune reads name:d=4,o=5,b=120:notes");
    Reader in(text);
    // Ends just behind the first colon; the name is passed over whatever it holds.
    while (in.at() <= nameEnd)
        in.take();

    int duration = DefaultDuration, octave = DefaultOctave, beats = DefaultBeats;
    in.skipBlanks();
    // At the end of the text peek gives '\0', not ':', so the loop is entered once more and the
    // test inside reports the missing colon. Empty settings, as in "name::c", skip the loop and
    // keep the defaults.
    while (in.peek() != ':') {
        if (in.atEnd())
            return failed("no ':' after the settings" + in.here());
        const size_t at = in.at();
        const char key = in.take();
        if (key != 'd' && key != 'o' && key != 'b')
            return failed("unknown setting " + shown(key) + in.where(at) + "; d, o and b are read");
        in.skipBlanks();
        if (in.take() != '=')
            return failed("no '=' after setting '" + std::string(1, key) + "'" + in.where(at));
        in.skipBlanks();
        const size_t valueAt = in.at();
        const int value = in.number();
        if (key == 'd' && !isDuration(value))
            return failed("duration setting" + in.where(valueAt) + " is not 1, 2, 4, 8, 16 or 32");
        if (key == 'o' && (value < 0 || value > 9))
            return failed("octave setting" + in.where(valueAt) + " is not 0 to 9");
        if (key == 'b' && (value < 1 || value > MostBeats))
            return failed("tempo setting" + in.where(valueAt) + " is not 1 to 900 beats a minute");
        (key == 'd' ? duration : key == 'o' ? octave : beats) = value;
        in.skipBlanks();
        if (in.peek() == ',') {
            in.take();
            in.skipBlanks();
        } else if (in.peek() != ':' && !in.atEnd()) {
            return failed("unexpected " + shown(in.peek()) + " in the settings" + in.here());
        }
    }
    in.take(); // ':'

    // At 120 beats a minute this is 2000 ms, so an eighth lasts 250 ms and a dotted one 375.
    const double wholeMs = MsPerMinute * BeatsPerWhole / beats;
    std::vector<ForeignNote> notes;
    for (;;) {
        in.skipBlanks();
        if (in.atEnd())
            break;
        if (in.peek() == ',') { // an empty note, such as after a last comma
            in.take();
            continue;
        }
        const size_t at = in.at();
        int length = in.number();
        if (length < 0)
            length = duration;
        else if (!isDuration(length))
            return failed("duration " + std::to_string(length) + in.where(at) + " is not 1, 2, 4, 8, 16 or 32");
        const size_t letterAt = in.at();
        const char letter = in.take();
        const bool rest = letter == 'p';
        int semitone = semitoneOf(letter);
        if (!rest && semitone < 0) {
            if (letter == '\0')
                return failed("a note is missing its letter at the end");
            return failed("unknown note " + shown(letter) + in.where(letterAt));
        }
        if (!rest && in.peek() == '#') {
            in.take();
            // No letter is barred from a sharp: b# becomes 12 and so lands on the c of the next
            // octave in the sum below.
            ++semitone;
        }
        bool dotted = false;
        // The dot may stand before the octave or behind it, but counts once: in "c.5." the second
        // dot is left over and refused as unexpected.
        if (in.peek() == '.') {
            in.take();
            dotted = true;
        }
        int noteOctave = octave;
        if (std::isdigit((unsigned char)in.peek()))
            noteOctave = in.take() - '0';
        if (in.peek() == '.' && !dotted) {
            in.take();
            dotted = true;
        }
        in.skipBlanks();
        if (!in.atEnd() && in.peek() != ',')
            return failed("unexpected " + shown(in.peek()) + " in a note" + in.here());
        ForeignNote note;
        // Octave 4 starts at 60, so a4 is 12 * 5 + 9 = 69. A rest is -1.
        note.midi = rest ? -1 : 12 * (noteOctave + 1) + semitone;
        note.ms = wholeMs / length * (dotted ? 1.5 : 1.0);
        notes.push_back(note);
    }
    if (notes.empty())
        return failed("no notes after the settings");
    std::optional<ImportedTune> tune = TuneOfNotes(notes);
    if (!tune)
        return failed("the tune would be more than " + std::to_string(MostImportedRows) + " rows");
    return ImportResult{std::move(tune), {}};
}

// Writes the rows PlanTune gives as text that ImportRtttl can read. Lengths and octaves equal to
// the defaults in the header are left out of the notes.
std::string ExportRtttl(std::span<const std::string> lines, std::string_view name)
{
    struct Piece { int units; std::string_view length; bool dotted; };
    // At 120 beats a minute a whole note is 16 units.
    static constexpr std::array<Piece, 9> Pieces{{
        {24, "1", true}, {16, "1", false}, {12, "2", true}, {8, "2", false}, {6, "4", true},
        {4, "4", false}, {3, "8", true}, {2, "8", false}, {1, "16", false},
    }};
    std::string text;
    for (const char c : name) {
        // Dropping other characters keeps a ':' out of the name, where the import would take it
        // for the name's end.
        if (std::isalnum((unsigned char)c) || c == ' ' || c == '-' || c == '_')
            text.push_back(c);
    }
    if (text.empty())
        text = "tunvale";
    text += ":d=" + std::to_string(ExportDuration) + ",o=" + std::to_string(ExportOctave)
            + ",b=" + std::to_string(ExportBeats) + ":";
    bool first = true;
    const sound::TunePlan plan = sound::PlanTune(lines);
    for (const sound::PlayedRow &row : plan.rows) {
        // The tone's name is its letter, its sharp and one octave digit.
        std::string note = "p";
        char octave = char('0' + ExportOctave);
        if (row.tone) {
            const std::string_view toneName = row.tone->name;
            note.clear();
            // All but the last character is the note and the last is the octave: "C6" gives "c"
            // and '6'. The name must not be empty.
            for (const char c : toneName.substr(0, toneName.size() - 1))
                note.push_back(char(std::tolower((unsigned char)c)));
            octave = toneName.back();
        }
        // A row longer than any one note is written as notes that add up to it.
        int units = int(row.lengthUs / (tones::UnitCycles));
        // Pieces run from longest to shortest, so the largest that fits is taken first, and the
        // last one, of a single unit, uses up any remainder. Five units become a quarter and a
        // sixteenth, two notes in the text. Reordering the table would split rows into more notes.
        for (const Piece &piece : Pieces) {
            while (units >= piece.units) {
                units -= piece.units;
                text += first ? "" : ",";
                first = false;
                // A quarter is written bare, since d=4 in the header already gives its length.
                if (piece.length != std::to_string(ExportDuration))
                    text += piece.length;
                text += note;
                if (row.tone && octave != char('0' + ExportOctave))
                    text += octave;
                // The dot goes behind the octave, as in "8c6.", which the import's second dot test
                // reads.
                if (piece.dotted)
                    text += ".";
            }
        }
    }
    return text + "\n";
}
