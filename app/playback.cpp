/*
 * Ties the tune's model to the sound player and shows its progress. Starting hands the player the
 * table's first lines and starts a timer, whose ticks ask which row is heard and shade it. The
 * running timer, not the player, is what counts as playing here, so a stop, a natural end and an
 * edit all finish through ended(), which turns it off.
 */
#include "app/playback.h"

#include "app/cellmarks.h"
#include "app/tunemodel.h"
#include "core/codes.h"
#include "core/sound.h"

#include <QAction>
#include <QLabel>

namespace {
QString fromCore(const std::string &text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
} // namespace

TunePlayback::TunePlayback(TuneModel &model, TuneMarks &marks, QObject *parent)
    : QObject(parent), m_model(model), m_marks(marks)
{
    m_play = new QAction(tr("&Play"), this);
    m_play->setObjectName(QStringLiteral("PlayAction"));
    m_play->setShortcut(QKeySequence(Qt::Key_F5));
    connect(m_play, &QAction::triggered, this, &TunePlayback::togglePlay);
    m_stop = new QAction(tr("S&top"), this);
    m_stop->setObjectName(QStringLiteral("StopAction"));
    m_stop->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    m_stop->setEnabled(false);
    connect(m_stop, &QAction::triggered, this, &TunePlayback::stop);

    // Made without a parent; setPlayingTimeParent() hands it to the widget that will own it.
    m_time = new QLabel;
    m_time->setObjectName(QStringLiteral("PlayingTime"));
    m_time->setAccessibleName(tr("Playing time"));
    m_time->setContentsMargins(4, 0, 4, 0);

    m_timer.setInterval(PollMs);
    connect(&m_timer, &QTimer::timeout, this, &TunePlayback::poll);
    // Every change of the tune, whoever makes it.
    connect(&m_model, &QAbstractItemModel::modelReset, this, &TunePlayback::tuneChanged);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &TunePlayback::tuneChanged);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, &TunePlayback::tuneChanged);
    connect(&m_model, &QAbstractItemModel::dataChanged, this, &TunePlayback::tuneChanged);
    // Fills the label before the first edit; the timer is not running yet, so nothing is stopped.
    tuneChanged();
}

void TunePlayback::setPlayingTimeParent(QWidget *parent) { m_time->setParent(parent); }

void TunePlayback::togglePlay()
{
    if (isPlaying()) {
        stop();
        return;
    }
    const std::vector<std::string> lines = m_model.table().firstLines(FrameRows);
    // A returned text means nothing was started: it goes to the status line and the timer stays
    // off.
    if (const std::optional<std::string> nothing = m_player.play(lines)) {
        emit status(fromCore(*nothing));
        return;
    }
    m_stop->setEnabled(true);
    m_timer.start();
    // Shades the row without waiting for a tick. The timer must be started before this, since a
    // player already finished makes poll() call ended(), which stops it again.
    poll();
}

void TunePlayback::stop()
{
    if (!isPlaying())
        return;
    m_player.stop();
    ended(fromCore(m_player.endText()));
}

void TunePlayback::poll()
{
    if (m_player.isPlaying()) {
        // Rows 1 to 32 become 0 to 31, which leaves -1 free to mean no row, as in ended().
        m_marks.setPlayingRow(m_player.rowHeard() - 1);
        return;
    }
    ended(fromCore(m_player.endText()));
}

void TunePlayback::ended(const QString &text)
{
    m_timer.stop();
    m_marks.setPlayingRow(-1);
    m_stop->setEnabled(false);
    emit status(text);
}

void TunePlayback::tuneChanged()
{
    // The whole text stays the tooltip; the window may show it in short.
    const QString time = fromCore(sound::PlayingTimeText(sound::PlanTune(m_model.table().firstLines(FrameRows))));
    m_time->setText(time);
    m_time->setToolTip(time);
    m_time->setAccessibleDescription(time);
    emit playingTimeChanged();
    if (!isPlaying())
        return;
    ended(fromCore(m_player.stopForChange()));
}
