/*
 * Converts tune bytes to text and back, with a 32-entry array for 0x80 to 0x9F; other bytes keep
 * their value as the code point. ToAnsi searches a hash filled from that same array on first use,
 * so the two directions agree. Bytes passed through FromAnsi and then ToAnsi come back unchanged.
 */
#include "app/ansi.h"

#include <QHash>
#include <array>

namespace {
// 0x80 to 0x9F; the undefined ones map to themselves.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t toUnicode(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? HighControls[byte - 0x80] : char16_t(byte);
}

const QHash<char16_t, char> &reverseTable()
{
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (int b = 0x80; b < 0xA0; ++b)
            t.insert(HighControls[b - 0x80], char(b));
        return t;
    }();
    return table;
}
} // namespace

QString FromAnsi(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (char c : bytes)
        *out++ = QChar(toUnicode(static_cast<unsigned char>(c)));
    return text;
}

QByteArray ToAnsi(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // The range 0x80 to 0x9F is left to the table and cannot be copied straight: U+0081 is
        // found there and becomes byte 0x81, while U+0080 is not and becomes "?".
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes.append(char(u));
        } else if (auto it = reverseTable().constFind(u); it != reverseTable().constEnd()) {
            bytes.append(*it);
        } else {
            // One "?" per character, not per UTF-16 unit.
            if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
            bytes.append('?');
        }
    }
    return bytes;
}
