// The tone table: what every note code and duration code sounds like.

#include "core/codes.h"
#include "core/tones.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tones;

TEST(Tones, AnchorsOfTheTable)
{
    // Note codes climb by 5 a semitone from C3: C4 is 12 semitones up, 5 + 12 * 5 = 65, and C#7 is
    // 49 up, 5 + 49 * 5 = 250.
    struct Case { std::uint8_t code; std::string_view name; double hz; };
    for (const Case c : {Case{5, "C3", 130.81}, Case{65, "C4", 261.63}, Case{110, "A4", 440.0},
                         Case{115, "A#4", 466.16}, Case{250, "C#7", 2217.46}}) {
        const Tone *t = ToneOf(c.code);
        ASSERT_NE(t, nullptr) << int(c.code);
        EXPECT_EQ(t->name, c.name);
        // The expected values are rounded to two decimals, so half of the last place is allowed.
        EXPECT_NEAR(t->idealHz, c.hz, 0.005) << c.name;
        EXPECT_EQ(NoteName(t->midi), c.name);
    }
}

TEST(Tones, EveryToneIsPlayedWithinThreeTenthsOfAPercent)
{
    for (const Tone &t : ToneTable) {
        // A half period is a whole number of cycles and a full wave takes two of them, hence the
        // 2.0, which also keeps the division from truncating.
        EXPECT_EQ(t.playedHz, CycleHz / (2.0 * t.halfPeriodCycles));
        EXPECT_LT(std::abs(t.playedHz - t.idealHz) / t.idealHz, 0.003) << t.name;
        // The nearest whole cycle: a step either way is further off.
        for (int other : {t.halfPeriodCycles - 1, t.halfPeriodCycles + 1})
            EXPECT_GT(std::abs(CycleHz / (2.0 * other) - t.idealHz), std::abs(t.playedHz - t.idealHz));
    }
}

TEST(Tones, EverySendableNoteCodeHasItsMeaning)
{
    for (const CodeEntry &e : NoteCodes) {
        const Tone *t = ToneOf(e.code);
        // Both codes can be sent but have no pitch, so a null tone is their right answer and the
        // checks below skip them.
        if (e.code == RestCode || e.code == EndCode)
            EXPECT_EQ(t, nullptr);
        else
            ASSERT_NE(t, nullptr) << e.text;
        if (t) {
            EXPECT_EQ(t->code, e.code);
            EXPECT_EQ(NoteCodeOfMidi(t->midi), e.code);
        }
    }
    for (int code : {1, 4, 6, 251, 254})
        EXPECT_EQ(ToneOf(std::uint8_t(code)), nullptr) << code;
    // One semitone below C3 (48) and one above C#7 (97), the ends of the playable range.
    EXPECT_EQ(NoteCodeOfMidi(47), std::nullopt);
    EXPECT_EQ(NoteCodeOfMidi(98), std::nullopt);
}

TEST(Tones, DurationsInUnitsOfAnEighthSecond)
{
    for (const CodeEntry &e : DurationCodes)
        EXPECT_EQ(DurationMs(e.code), e.code * 125) << e.text;
    // 255 is a valid duration although 254 is refused: 255 * 125 = 31875 ms.
    EXPECT_EQ(DurationMs(255), 31875);
    for (int code : {0, 16, 254})
        EXPECT_EQ(DurationMs(std::uint8_t(code)), std::nullopt) << code;
    EXPECT_EQ(NoteName(21), "A0");
    EXPECT_EQ(NoteName(127), "G9");
}
