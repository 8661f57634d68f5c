#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Tune text is kept as bytes and shown as Windows-1252. The five bytes that
// code page leaves undefined show as the C1 code points of the same value, so
// every byte has exactly one character and a file saves back byte for byte.
QString FromAnsi(QByteArrayView bytes);

// The way back; a character the code page lacks becomes "?".
QByteArray ToAnsi(const QString &text);
