#pragma once

// The core's tune lines as Qt tests compare them: QList<QByteArray> both ways.

#include "core/linestore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

using Lines = QList<QByteArray>;

inline QByteArray Bytes(std::string_view text) { return QByteArray(text.data(), qsizetype(text.size())); }

inline Lines LinesOf(const LineStore &store)
{
    Lines lines;
    lines.reserve(store.size());
    for (std::ptrdiff_t i = 0; i < store.size(); ++i)
        lines.append(Bytes(store.at(i)));
    return lines;
}

inline std::vector<std::string> Std(const Lines &lines)
{
    std::vector<std::string> out;
    out.reserve(size_t(lines.size()));
    for (const QByteArray &line : lines)
        out.emplace_back(line.constData(), size_t(line.size()));
    return out;
}

// Bytes of a test's own as the road takes them.
inline std::string_view View(const QByteArray &bytes) { return std::string_view(bytes.constData(), size_t(bytes.size())); }
inline QString FromStd(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
