// Standard MIDI files, formats 0 and 1, read here: Debian's libsmf has no
// MinGW build for the Windows window, and a tune needs only the notes of one
// track and the tempo map, a few dozen lines over the bytes.

#include "core/import.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>

namespace {
constexpr int DrumChannel = 9; // channel 10 as players count
constexpr double DefaultQuarterUs = 500'000.0; // 120 beats a minute

struct MidiError {
    std::string message;
};

struct NoteEvent {
    std::uint64_t tick;
    int key;
    bool on;
};

struct Tempo {
    std::uint64_t tick;
    double quarterUs;
};

struct Track {
    std::vector<NoteEvent> notes;
    int drumNotes = 0;
};

std::string at(size_t offset)
{
    return " at byte " + std::to_string(offset);
}

class Bytes {
public:
    Bytes(std::string_view bytes, size_t begin, size_t end, std::string what)
        : m_bytes(bytes), m_at(begin), m_end(end), m_what(std::move(what)) {}

    bool atEnd() const { return m_at >= m_end; }
    size_t offset() const { return m_at; }
    std::uint8_t byte()
    {
        if (m_at >= m_end)
            throw MidiError{m_what + " ends inside an event" + at(m_at)};
        return std::uint8_t(m_bytes[m_at++]);
    }
    std::uint32_t big(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 8 | byte();
        return value;
    }
    // A variable-length quantity: at most four bytes of seven bits.
    std::uint32_t variable()
    {
        const size_t start = m_at;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t b = byte();
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80))
                return value;
        }
        throw MidiError{m_what + ": a length or time longer than four bytes" + at(start)};
    }
    void skip(std::uint32_t count)
    {
        if (count > m_end - m_at)
            throw MidiError{m_what + " ends inside an event" + at(m_end)};
        m_at += count;
    }
    std::uint8_t data()
    {
        const size_t where = m_at;
        const std::uint8_t b = byte();
        if (b & 0x80)
            throw MidiError{m_what + ": a data byte above 127" + at(where)};
        return b;
    }

private:
    std::string_view m_bytes;
    size_t m_at;
    size_t m_end;
    std::string m_what;
};

Track readTrack(Bytes &in, std::vector<Tempo> &tempos)
{
    Track track;
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    while (!in.atEnd()) {
        tick += in.variable();
        const size_t statusAt = in.offset();
        const std::uint8_t read = in.byte();
        int firstData = -1; // under running status the byte read is the first data byte
        std::uint8_t status = read;
        if (read < 0x80) {
            if (running == 0)
                throw MidiError{"MIDI: a data byte without a status before it" + at(statusAt)};
            status = running;
            firstData = read;
        }
        if (status >= 0xF0) {
            running = 0;
            if (status == 0xF0 || status == 0xF7) {
                in.skip(in.variable());
                continue;
            }
            if (status != 0xFF) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", status);
                throw MidiError{std::string("MIDI: status ") + hex + ", which a file does not hold," + at(statusAt)};
            }
            const std::uint8_t type = in.byte();
            const std::uint32_t length = in.variable();
            if (type == 0x2F)
                break;
            if (type == 0x51 && length == 3) {
                const std::uint32_t us = in.big(3);
                if (us > 0)
                    tempos.push_back({tick, double(us)});
                continue;
            }
            in.skip(length);
            continue;
        }
        running = status;
        const int kind = status >> 4;
        const int channel = status & 0x0F;
        const std::uint8_t a = firstData >= 0 ? std::uint8_t(firstData) : in.data();
        if (kind == 0xC || kind == 0xD)
            continue; // program change, channel pressure: one data byte
        const std::uint8_t b = in.data();
        if (kind != 0x8 && kind != 0x9)
            continue;
        if (channel == DrumChannel) {
            track.drumNotes += kind == 0x9 && b > 0;
            continue;
        }
        track.notes.push_back({tick, a, kind == 0x9 && b > 0});
    }
    return track;
}

// Microseconds at every tick, from the tempo map; ticks per quarter note,
// or SMPTE frames when the division's top bit is set.
class Clock {
public:
    Clock(std::uint16_t division, std::vector<Tempo> tempos) : m_tempos(std::move(tempos))
    {
        std::stable_sort(m_tempos.begin(), m_tempos.end(), [](const Tempo &a, const Tempo &b) { return a.tick < b.tick; });
        if (division & 0x8000) {
            const int fps = -int(std::int8_t(division >> 8));
            const int perFrame = division & 0xFF;
            m_smpteTickUs = 1e6 / ((fps == 29 ? 29.97 : fps) * perFrame);
        } else {
            m_ticksPerQuarter = division;
        }
        // Where each tempo starts, in us.
        double us = 0, quarterUs = DefaultQuarterUs;
        std::uint64_t tick = 0;
        for (const Tempo &t : m_tempos) {
            us += double(t.tick - tick) * quarterUs / m_ticksPerQuarter;
            m_startsUs.push_back(us);
            tick = t.tick;
            quarterUs = t.quarterUs;
        }
    }
    double us(std::uint64_t tick) const
    {
        if (m_smpteTickUs > 0)
            return double(tick) * m_smpteTickUs;
        const auto after = std::upper_bound(m_tempos.begin(), m_tempos.end(), tick,
                                            [](std::uint64_t t, const Tempo &tempo) { return t < tempo.tick; });
        if (after == m_tempos.begin())
            return double(tick) * DefaultQuarterUs / m_ticksPerQuarter;
        const size_t i = size_t(after - m_tempos.begin()) - 1;
        return m_startsUs[i] + double(tick - m_tempos[i].tick) * m_tempos[i].quarterUs / m_ticksPerQuarter;
    }

private:
    std::vector<Tempo> m_tempos;
    std::vector<double> m_startsUs;
    double m_ticksPerQuarter = 1;
    double m_smpteTickUs = 0;
};

// The track as one voice: the highest sounding note at every moment, and
// rests where none sounds; a note struck again starts a new one.
std::vector<ForeignNote> melody(const Track &track, const Clock &clock, int &hidden)
{
    std::vector<NoteEvent> events = track.notes;
    // At one tick, notes end before notes start, so a note struck again on
    // the tick its last one ends is heard twice.
    std::stable_sort(events.begin(), events.end(), [](const NoteEvent &a, const NoteEvent &b) {
        return a.tick != b.tick ? a.tick < b.tick : (!a.on && b.on);
    });
    std::map<int, int> held; // key -> notes holding it
    std::map<int, bool> heard; // key -> whether its latest strike was ever the top note
    std::vector<ForeignNote> out;
    int top = -1;          // the key sounding, -1 for none
    bool struck = false;   // the top key was struck again at this tick
    std::uint64_t since = 0;
    bool started = false;
    hidden = 0;
    const auto close = [&](std::uint64_t tick) {
        if (started && tick > since)
            out.push_back({top, (clock.us(tick) - clock.us(since)) / 1000.0});
        since = tick;
    };
    for (size_t i = 0; i < events.size();) {
        const std::uint64_t tick = events[i].tick;
        struck = false;
        for (; i < events.size() && events[i].tick == tick; ++i) {
            const NoteEvent &e = events[i];
            if (e.on) {
                if (held[e.key]++ == 0)
                    heard[e.key] = false;
                struck |= e.key == top;
            } else if (held[e.key] > 0 && --held[e.key] == 0) {
                if (!heard[e.key])
                    ++hidden;
                held.erase(e.key);
            }
        }
        int now = held.empty() ? -1 : held.rbegin()->first;
        if (now != top || struck) {
            close(tick);
            started = started || now >= 0;
            top = now;
        }
        if (top >= 0)
            heard[top] = true;
    }
    for (const auto &[key, count] : held) // notes never let go end with the track
        if (!heard[key])
            hidden += 1;
    // A note never let go ends where the last event is; a rest after the
    // last note is not part of the tune.
    if (top >= 0 && !events.empty())
        close(events.back().tick);
    while (!out.empty() && out.back().midi < 0)
        out.pop_back();
    return out;
}
} // namespace

ImportResult ImportMidi(std::string_view bytes)
{
    try {
        Bytes header(bytes, 0, bytes.size(), "MIDI: the header");
        if (!bytes.starts_with("MThd"))
            throw MidiError{"MIDI: not a Standard MIDI file (no \"MThd\" at byte 0)"};
        header.skip(4);
        const std::uint32_t headerLength = header.big(4);
        if (headerLength < 6)
            throw MidiError{"MIDI: a header of " + std::to_string(headerLength) + " bytes" + at(4) + "; it has 6"};
        const size_t formatAt = header.offset();
        const std::uint16_t format = std::uint16_t(header.big(2));
        const std::uint16_t trackCount = std::uint16_t(header.big(2));
        const std::uint16_t division = std::uint16_t(header.big(2));
        if (format > 1)
            throw MidiError{"MIDI: format " + std::to_string(format) + at(formatAt) + "; formats 0 and 1 are read"};
        if (division == 0)
            throw MidiError{"MIDI: zero ticks per quarter note" + at(formatAt + 4)};
        header.skip(headerLength - 6);

        std::vector<Tempo> tempos;
        std::optional<Track> chosen;
        int drums = 0;
        size_t offset = header.offset();
        for (int number = 1; number <= trackCount && offset < bytes.size();) {
            Bytes chunk(bytes, offset, bytes.size(), "MIDI: the chunk header");
            const size_t typeAt = chunk.offset();
            const std::uint32_t type = chunk.big(4);
            const std::uint32_t length = chunk.big(4);
            const size_t body = chunk.offset();
            if (length > bytes.size() - body)
                throw MidiError{"MIDI: track " + std::to_string(number) + " says " + std::to_string(length)
                                + " bytes" + at(typeAt) + ", and " + std::to_string(bytes.size() - body) + " are there"};
            offset = body + length;
            if (type != 0x4D54726B) // not "MTrk": a chunk of another kind, which readers skip
                continue;
            const std::string what = "MIDI: track " + std::to_string(number);
            Bytes in(bytes, body, body + length, what);
            Track track = readTrack(in, tempos);
            drums += track.drumNotes;
            const bool hasNotes = std::any_of(track.notes.begin(), track.notes.end(), [](const NoteEvent &e) { return e.on; });
            if (hasNotes && !chosen)
                chosen = std::move(track);
            ++number;
        }
        if (!chosen)
            throw MidiError{drums > 0 ? "MIDI: no track has notes but drums (channel 10)" : "MIDI: no track has notes"};
        const Clock clock(division, std::move(tempos));
        int hidden = 0;
        const std::vector<ForeignNote> notes = melody(*chosen, clock, hidden);
        std::optional<ImportedTune> tune = TuneOfNotes(notes);
        if (!tune)
            throw MidiError{"MIDI: the tune would be more than " + std::to_string(MostImportedRows) + " rows"};
        tune->changes.hiddenNotes = hidden;
        tune->changes.drumNotes = chosen->drumNotes;
        return ImportResult{std::move(tune), {}};
    } catch (const MidiError &e) {
        return ImportResult{std::nullopt, e.message};
    }
}
