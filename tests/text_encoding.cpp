// The text conversions: UTF-8 to and from UTF-16 with the one rule for what
// does not convert, and the Windows-1252 view of a tune's bytes.

#include "text/encoding.h"

#include <gtest/gtest.h>

namespace {
// Runs text through the conversions in both directions and compares the result unit by unit. UTF-8
// cases go through two functions side by side, one that replaces what does not convert and one
// that refuses it, so a single table states both outcomes. Loops then cover the code range and the
// 256 byte values by going there and back, and a second table holds typed characters that a tune's
// bytes cannot carry.
struct Utf8Case {
    const char *name;
    std::string utf8;
    // What a text for people shows; a name is refused when it differs from
    // the exact conversion (bad is true).
    std::u16string shown;
    bool bad;
};

// GoogleTest prints a failing parameter with this operator, which it finds because it stands in
// the same namespace as the type; otherwise it would dump the raw bytes.
std::ostream &operator<<(std::ostream &out, const Utf8Case &c) { return out << c.name; }

class Utf8ToUtf16 : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUtf16, NamesRefusedTextsReplaced)
{
    const Utf8Case &c = GetParam();
    EXPECT_EQ(Utf16Text(c.utf8), c.shown);
    // Bad input gives no name at all, while the text above still comes out with U+FFFD in place of
    // the bad part. For good input the two must agree.
    const std::optional<std::u16string> name = Utf16Name(c.utf8);
    if (c.bad)
        EXPECT_FALSE(name.has_value());
    else
        EXPECT_EQ(name, std::optional(c.shown));
}

// Each maximal bad part is one U+FFFD, as Unicode recommends.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToUtf16,
    testing::Values(Utf8Case{"Empty", "", u"", false}, Utf8Case{"Ascii", "COM3", u"COM3", false},
                    Utf8Case{"TwoThreeAndFourBytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5", u"\u00e9\u20ac\U0001F3B5", false},
                    Utf8Case{"HighestCode", "\xf4\x8f\xbf\xbf", u"\U0010FFFF", false},
                    Utf8Case{"ZeroIsACharacter", std::string("a\0b", 3), std::u16string(u"a\0b", 3), false},
                    Utf8Case{"Windows1252Byte", "caf\xe9.RTN", u"caf\uFFFD.RTN", true},
                    Utf8Case{"StrayContinuation", "a\x80z", u"a\uFFFDz", true},
                    Utf8Case{"CutShortAtTheEnd", "a\xe2\x82", u"a\uFFFD", true},
                    Utf8Case{"CutShortBeforeAscii", "\xf0\x9f" "a", u"\uFFFDa", true},
                    Utf8Case{"Overlong", "\xc0\xaf\xe0\x80\xaf", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", true},
                    Utf8Case{"EncodedSurrogate", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD", true},
                    Utf8Case{"BeyondU10FFFF", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", true},
                    Utf8Case{"NeverALeadByte", "\xff\xfe", u"\uFFFD\uFFFD", true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Utf16ToUtf8, PairsJoinedLoneSurrogatesReplaced)
{
    EXPECT_EQ(Utf8Text(u"caf\u00e9 \U0001F3B5"), "caf\xc3\xa9 \xf0\x9f\x8e\xb5");
    // The high surrogate is followed by a plain letter: it alone becomes U+FFFD (EF BF BD), and
    // the "b" after it is kept.
    EXPECT_EQ(Utf8Text(std::u16string{u'a', char16_t(0xD83C), u'b'}), "a\xef\xbf\xbd" "b");
    // The halves of a pair in the wrong order do not join; each one is replaced, giving two
    // U+FFFD.
    EXPECT_EQ(Utf8Text(std::u16string{char16_t(0xDFB5), char16_t(0xD83C)}), "\xef\xbf\xbd\xef\xbf\xbd");
    // Every code of the planes round-trips.
    for (char32_t code = 1; code <= 0x10FFFF; code += code < 0x10000 ? 1 : 97) {
        // The loop takes each code up to U+10000 and every 97th beyond. Surrogates are left out
        // because UTF-8 has no valid form for them.
        if (code >= 0xD800 && code <= 0xDFFF)
            continue;
        std::string utf8;
        AppendUtf8(code, utf8);
        const Utf8Step step = NextUtf8(utf8);
        // The length must equal the whole string, so the decoder has taken all the bytes the
        // encoder wrote and no fewer.
        ASSERT_TRUE(step.valid && step.code == code && step.length == utf8.size()) << std::hex << unsigned(code);
        ASSERT_EQ(Utf8Text(*Utf16Name(utf8)), utf8) << std::hex << unsigned(code);
    }
}

TEST(TuneBytes, EveryByteHasOneCharacterAndSavesBack)
{
    // Includes the zero byte, which std::string holds like any other, so a conversion that stops
    // at a zero fails the size check below.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const std::u16string shown = ShownTuneBytes(all);
    ASSERT_EQ(shown.size(), 256u);
    EXPECT_EQ(TypedTuneBytes(shown), all);
    // The code page leaves 81, 8D, 8F, 90 and 9D without a character. They are shown as the codes
    // of the same value, which lets them save back as the same bytes; 80 and 9F do have
    // characters, U+20AC and U+0178.
    EXPECT_EQ(ShownTuneBytes("\x80\x81\x8d\x8f\x90\x9d\x9f\xe9"), u"\u20ac\u0081\u008d\u008f\u0090\u009d\u0178\u00e9");
}

struct TypedCase {
    const char *name;
    std::u16string typed;
    std::string bytes;
};

std::ostream &operator<<(std::ostream &out, const TypedCase &c) { return out << c.name; }

class TypedTune : public testing::TestWithParam<TypedCase> {};

// What has no byte becomes one question mark per character, not per UTF-16 unit: U+1F3B5 takes two
// units and gives a single "?". U+0080 gives "?" too, because byte 80 already stands for the euro
// sign.
TEST_P(TypedTune, QuestionMarkPerMissingCharacter) { EXPECT_EQ(TypedTuneBytes(GetParam().typed), GetParam().bytes); }

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedTune,
    testing::Values(TypedCase{"Cjk", u"a\u4e2db", "a?b"}, TypedCase{"OutsideTheBmpIsOneCharacter", u"\U0001F3B5", "?"},
                    TypedCase{"C1CodeTheCodePageUsesOtherwise", u"\u0080", "?"},
                    TypedCase{"LoneSurrogate", std::u16string{u'x', char16_t(0xDC00)}, "x?"},
                    TypedCase{"EuroAndQuotes", u"\u20ac\u201c\u201d", "\x80\x93\x94"}),
    [](const auto &info) { return std::string(info.param.name); });
} // namespace
