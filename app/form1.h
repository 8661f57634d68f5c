#pragma once

#include "app/cellmarks.h"
#include "app/filedialogs.h"
#include "app/playback.h"
#include "core/import.h"
#include "app/portchoice.h"
#include "app/tunemodel.h"
#include "core/editor.h"
#include "core/feedback.h"
#include "core/presentation.h"
#include "core/questions.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <functional>
#include <optional>
#include <string>

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeySequence;
class QMenu;
class QPushButton;
class QStatusBar;
class StatusLabel;
class ValueListEditor;

// Answers a message box in place of the real one: text, caption, flags in,
// the pressed button out.
using MessageBoxFunction = std::function<Answer(const QString &text, const QString &caption, quint32 flags)>;

// The main window: a menu bar, then the grid with the tune table, a panel
// with the five command buttons, and a one-text status line. It is the
// Feedback its commands report to.
class TForm1 : public QMainWindow, public Feedback {
    Q_OBJECT

public:
    static constexpr int ClientWidth = 337;
    static constexpr int ClientHeight = 374;
    static constexpr int PanelHeight = 41;
    static constexpr int StatusHeight = 19;
    // While a command runs, a status text is painted once it has waited
    // this long; the last text is always shown once the command ends.
    static constexpr int StatusRepaintMs = 30;
    static inline const QString FirstStatusText =
        QString::fromUtf8(StartStatusText.data(), qsizetype(StartStatusText.size()));
    static inline const QString FirstPortText = QStringLiteral("First serial port (com1:)");
    static inline const QString OtherDeviceText = QStringLiteral("Other device…");
    static inline const QString LoseChangesText =
        QString::fromUtf8(LoseChangesQuestion.data(), qsizetype(LoseChangesQuestion.size()));

    // `boxes` answers the window's message boxes instead of showing them
    // (for tests); without it the real box is shown.
    explicit TForm1(MessageBoxFunction boxes = {}, QWidget *parent = nullptr);
    ~TForm1() override;

    // The tune, its edit rules and its history: the core the window shows.
    TuneEditor &editor() { return m_editor; }
    TuneTable &table() { return m_editor.table(); }
    // Every change the user makes to the tune, one step each.
    History &history() { return m_editor.history(); }
    // The grid's model over the tune.
    TuneModel &tuneModel() { return m_model; }
    TuneMarks &tuneMarks() { return m_marks; }
    TunePlayback &playback() { return m_playback; }
    // The status line's text, including one set by a command still running
    // and not painted yet.
    QString statusText() const { return m_statusText; }

    // What the commands report to: the window's boxes and its status line.
    Answer messageBox(std::string_view text, std::string_view caption, std::uint32_t flags) override;
    void status(std::string_view text) override;
    Answer messageBox(const QString &text, const QString &caption, quint32 flags);
    void status(const QString &text);

    // The commands, one per button; the menu runs the same ones.
    void Button1Click(); // Download
    void Button2Click(); // Open
    void Button3Click(); // Save
    void Button4Click(); // Close
    void Button5Click(); // New
    void AboutClick();
    // File ▸ Import…, Edit ▸ Paste RTTTL, File ▸ Export ▸ WAV… and RTTTL….
    void ImportClick();
    void PasteRtttlClick();
    void ExportWavClick();
    void ExportRtttlClick();

    // Replaces the table by the rows of an RTTTL text or a MIDI file, as one
    // step, and tells in a box what had to change; a malformed one is
    // refused with its place (TuneException) and the tune stays as it was.
    void ImportTuneFile(const QString &fileName);

    // Replaces the table by a tune file's rows: what Open does once the
    // dialog has given a file. Raises the file errors.
    void OpenTuneFile(const QString &fileName);

    // Whether the tune changed since it was started, opened or saved.
    bool tuneChanged() const;
    // Before a command replaces a changed tune or the window closes: asks
    // whether the changes may go. True to go on, false to keep the work.
    bool mayLoseChanges();
    // The desktop session is ending. When the user may be asked, the
    // question decides (false: keep the session, and the work); when not,
    // a changed tune is kept in a file of UnsavedTunesFolder() first. A
    // copy that cannot be written keeps the session going where an error
    // may be shown (false, and a box that says so); where not, it is said
    // on stderr and in the system log.
    bool sessionMayEnd(bool userMayBeAsked, bool errorMayBeShown = false);
    // The program ends without a question (a signal, the display gone): a
    // changed tune not let go is kept as above, a failure said on stderr
    // and in the system log.
    void keepTuneBeforeTheEnd();
    static QString UnsavedTunesFolder();
    // At start: a tune kept since the last start is offered, to open it.
    void offerRescuedTunes();

    // The --port option of this run; empty when not given.
    void setPortOption(const QByteArray &device) { m_portOption = device; }
    // The port a download goes to now, and why.
    PortInUse portInUse() const { return CurrentPort(m_portOption); }
    // Where the Port submenu gets the ports present.
    void setPortLister(PortLister lister) { m_portLister = std::move(lister); }
    // Where the Port submenu learns which terminals a download is refused for.
    void setTerminalFactsReader(TerminalFactsReader reader) { m_terminalFacts = std::move(reader); }
    // The height the menu bar takes above the client area.
    int menuBarHeight() const;

    QStatusBar *StatusBar1 = nullptr;
    ValueListEditor *ValueListEditor1 = nullptr;
    QWidget *Panel1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button4 = nullptr;
    QPushButton *Button5 = nullptr;
    TuneFileDialog OpenDialog1{TuneFileDialog::Open, this};
    TuneFileDialog SaveDialog1{TuneFileDialog::Save, this};
    TuneFileDialog ImportDialog1{TuneFileDialog::Import, this};
    TuneFileDialog ExportWavDialog1{TuneFileDialog::ExportWav, this};
    TuneFileDialog ExportRtttlDialog1{TuneFileDialog::ExportRtttl, this};

protected:
    // One .RTN file dropped on the window opens as Open opens it, and one
    // .rtttl, .rtx, .txt or .mid file is imported; any other drop is turned
    // away without a word.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Closing asks first when the tune changed; No keeps the window.
    void closeEvent(QCloseEvent *event) override;

private:
    // An import's rows in place of the tune, or its error raised.
    void importTune(const ImportResult &imported, const std::string &stepName);
    // The tune as it is now counts as kept: opened, saved or started.
    void tuneKept();
    // After Open and New: a fresh tune, kept, with nothing of the last
    // download in the status line, ready to type into.
    void tuneReplaced();
    // True when the tune is kept, or the failure could only be told.
    bool keepUnsavedTune(bool mayShowFailure);
    void fillOpenRecentMenu();
    void fitStatusLine();
    void showStatusText();
    void createMenus();
    QAction *addCommand(QMenu *menu, const QString &text, const QKeySequence &keys, void (TForm1::*command)());
    void runCommand(const std::function<void()> &command);
    // Undo and Redo: the step taken back or done again is shown where it was.
    void undoOrRedo(bool undo);
    void historyChanged();
    // Filled afresh each time the submenu opens: the ports present now.
    void fillPortMenu();
    void addOtherDevice();
    QAction *addPort(const QString &text, const QString &device, bool inUse, const QString &refusal);
    void choosePort(const QString &device);
    void askOtherDevice();

    QPushButton *addButton(const QString &caption, int width, void (TForm1::*command)());

    QMenu *m_portMenu = nullptr;
    QMenu *m_recentMenu = nullptr;
    MessageBoxFunction m_boxes;
    QByteArray m_portOption;
    PortLister m_portLister = AvailableSerialPorts;
    TerminalFactsReader m_terminalFacts = ReadTerminalFacts;
    TuneEditor m_editor;
    // The grid's way to the table: each change it makes becomes an undo step.
    TuneModel m_model{m_editor};
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    // What the grid shows of the table: its texts and the road's marks.
    TuneMarks m_marks;
    // Play, Stop and the playing time.
    TunePlayback m_playback{m_model, m_marks, this};
    StatusLabel *m_statusLabel = nullptr;
    QString m_statusText = FirstStatusText;
    // What the byte rule lost of the file the table was opened from; a
    // Save says so first.
    std::optional<std::string> m_cutWarning;
    QElapsedTimer m_statusWaiting;
    bool m_statusQueued = false;
    // The user let the changes go as the session ends (or they were kept
    // in a file): the close that follows asks nothing more.
    bool m_changesLetGo = false;
};

// The one main window, while it exists.
extern TForm1 *Form1;

struct CommandLine;
// Gives the window what the command line asked for: the port option, and the
// tune file, opened as Open does; a file error shows its box and the window
// keeps the tune it had.
void StartWindow(TForm1 &form, const CommandLine &options);
