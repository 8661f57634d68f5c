#pragma once

#include "cli/soundout.h"
#include "core/editor.h"

#include <QObject>
#include <QTimer>

class QAction;
class QLabel;
class QWidget;
class TuneMarks;
class TuneModel;

// Play in the window: Device ▸ Play (F5) plays rows 1 to 32 as the device
// would, through the one player (cli/soundout.h) on its own thread, so the
// window never waits; F5 again or Shift+F5 stops it. The row heard is shaded
// in the grid; editing goes on, and any change of the tune stops the
// playing. The status line is told how it ended, and a field of its own in
// the status bar always shows the tune's playing time.
class TunePlayback : public QObject {
    Q_OBJECT

public:
    // How often the row heard is looked at.
    static constexpr int PollMs = 30;

    TunePlayback(TuneModel &model, TuneMarks &marks, QObject *parent = nullptr);

    QAction *playAction() const { return m_play; }
    QAction *stopAction() const { return m_stop; }
    // "Plays 7.4 s", kept current through every change.
    QLabel *playingTime() const { return m_time; }
    void setPlayingTimeParent(QWidget *parent);

    void togglePlay();
    void stop();
    bool isPlaying() const { return m_timer.isActive(); }

signals:
    // For the status line: how the playing ended.
    void status(const QString &text);
    // The playing time's text changed.
    void playingTimeChanged();

private:
    void poll();
    void tuneChanged();
    void ended(const QString &text);

    TuneModel &m_model;
    TuneMarks &m_marks;
    TunePlayer m_player;
    QTimer m_timer;
    QAction *m_play = nullptr;
    QAction *m_stop = nullptr;
    QLabel *m_time = nullptr;
};
