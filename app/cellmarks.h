#pragma once

#include <QBrush>
#include <QColor>
#include <QIdentityProxyModel>
#include <QPalette>

// The colours of the marks a grid shows (core/marks.h decides them): a
// refused text in rows 1 to 32 is red and carries Download's message as its
// tooltip and accessible description; rows beyond 32 are grey, row numbers
// included. A view over the tune model adds them through this proxy. Nothing
// here changes a text.
// A dark red: plain red is too faint on white to read as text. On a dark
// theme the marks use a lighter one (ReadableOn).
inline const QColor RefusedTextColor{0xb0, 0x00, 0x00};
// The contrast each mark keeps against the background it is read on: a
// refused text as any text, a text not sent as a faded one.
inline constexpr double RefusedContrast = 4.5;
inline constexpr double NotSentContrast = 3.0;

// The contrast of two colours as the WCAG reckons it: 1 (none) to 21 (black on white).
double ContrastRatio(const QColor &a, const QColor &b);
// `wanted` with its hue kept, made lighter or darker until it stands out
// from `background` by at least `ratio`, or as far as it can.
QColor ReadableOn(const QColor &wanted, const QColor &background, double ratio);

class TuneMarks : public QIdentityProxyModel {
    Q_OBJECT

public:
    explicit TuneMarks(QObject *parent = nullptr);

    // Takes the marks' colours from the view's palette, so that they read on
    // a dark theme as on a light one: the red made readable on its Base, the
    // grey its placeholder text's, readable on Base (and on Button for the
    // row numbers). The application's palette until a view gives its own.
    void setPalette(const QPalette &palette);
    QColor refusedColour() const { return m_refused.color(); }
    QColor notSentColour() const { return m_notSent.color(); }
    QColor notSentHeaderColour() const { return m_notSentHeader.color(); }
    // The row Play is sounding (0 the first line), shaded; -1 for none.
    void setPlayingRow(int row);
    int playingRow() const { return m_playingRow; }
    QColor playingColour() const { return m_playing.color(); }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // A row number beyond 32 is grey like its row.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // Made once: a brush handed on is only shared, and the views need no
    // conversion from a colour.
    QBrush m_refused;
    QBrush m_notSent;
    QBrush m_notSentHeader;
    QBrush m_playing;
    int m_playingRow = -1;
};
