#pragma once

#include "app/cellmarks.h"
#include "app/filedialogs.h"
#include "app/portchoice.h"
#include "app/portmenu.h"
#include "app/services.h"
#include "app/tunemodel.h"
#include "core/editor.h"
#include "core/feedback.h"
#include "core/presentation.h"
#include "document/document.h"
#include "document/formdesign.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeySequence;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class StatusLabel;
class ValueListEditor;

// Answers a message box in place of the real one: text, caption, flags in,
// the pressed button out.
using MessageBoxFunction = std::function<Answer(const QString &text, const QString &caption, quint32 flags)>;

// The main window: a menu bar, then the grid with the tune table, a panel
// with the five command buttons, and a status line with the port at its
// right. Event wiring over the document (document/document.h), which runs
// every command: the window is the face it draws through.
class TForm1 : public QMainWindow, public DocumentFace {
    Q_OBJECT

public:
    static constexpr int ClientWidth = FormDesign::ClientWidth;
    static constexpr int ClientHeight = FormDesign::ClientHeight;
    static constexpr int PanelHeight = FormDesign::PanelHeight;
    static constexpr int StatusHeight = FormDesign::StatusHeight;
    // While a command runs, a status text is painted once it has waited
    // this long; the last text is always shown once the command ends.
    static constexpr int StatusRepaintMs = FormDesign::StatusRepaintMs;
    static inline const QString FirstStatusText =
        QString::fromUtf8(StartStatusText.data(), qsizetype(StartStatusText.size()));
    static inline const QString &FirstPortText = PortMenu::FirstPortText;
    static inline const QString &OtherDeviceText = PortMenu::OtherDeviceText;
    static inline const QString &VirtualDeviceText = PortMenu::VirtualDeviceText;

    // `boxes` answers the window's message boxes instead of showing them
    // (for tests); without it the real box is shown.
    explicit TForm1(MessageBoxFunction boxes = {}, QWidget *parent = nullptr);
    ~TForm1() override;

    // The document the window shows, and what it holds.
    TuneDocument &document() { return m_document; }
    TuneEditor &editor() { return m_document.editor(); }
    TuneTable &table() { return m_document.table(); }
    History &history() { return m_document.editor().history(); }
    // The grid's model over the tune.
    TuneModel &tuneModel() { return m_model; }
    // The status line's text, including one set by a command still running
    // and not painted yet.
    QString statusText() const { return m_statusText; }
    // The port field's text at the right of the status line.
    QString portText() const;

    // What the document reports to: the window's boxes and its status line.
    Answer messageBox(std::string_view text, std::string_view caption, std::uint32_t flags) override;
    void status(std::string_view text) override;
    Answer messageBox(const QString &text, const QString &caption, quint32 flags);
    void status(const QString &text);
    // And what else it asks of the window.
    std::optional<std::string> askOpenPath() override;
    std::optional<std::string> askSavePath(std::string_view suggested) override;
    void showCell(StepPlace cell) override;
    void redraw() override;
    void keepRecentTunes(const std::vector<std::string> &paths) override;

    // The buttons; the menu runs the same commands.
    void Button1Click()
    {
        showPort();
        m_document.download(portInUse().device);
    }
    void Button2Click() { m_document.open(); }
    void Button3Click() { m_document.save(); }
    void Button4Click() { close(); }
    void Button5Click() { m_document.newTune(); }
    void AboutClick();

    // Whether the tune changed since it was started, opened or saved.
    bool tuneChanged() const { return m_document.isModified(); }
    // The desktop session is ending, or the program ends without a
    // question: the document decides, and keeps a changed tune in a file
    // of UnsavedTunesFolder() where no one may be asked.
    bool sessionMayEnd(bool userMayBeAsked, bool errorMayBeShown = false)
    {
        return m_document.sessionMayEnd(userMayBeAsked, errorMayBeShown);
    }
    void keepTuneBeforeTheEnd() { m_document.keepBeforeTheEnd(); }
    static QString UnsavedTunesFolder();
    // At start: a tune kept since the last start is offered, to open it.
    void offerRescuedTunes() { m_document.offerKeptTunes(); }
    // Where File ▸ Examples finds the example tunes installed.
    static QString ExamplesFolder();

    // The --port option of this run; empty when not given.
    void setPortOption(const QByteArray &device);
    // The port a download goes to now, and why.
    PortInUse portInUse() const { return CurrentPort(m_portOption); }
    // Where the Port submenu gets the ports present.
    void setPortLister(PortLister lister) { m_ports->lister = std::move(lister); }
    // Where the Port submenu finds the virtual tone devices running.
    void setVirtualPortLister(std::function<std::vector<std::string>()> lister) { m_ports->virtualPorts = std::move(lister); }
    // Where the Port submenu learns which terminals a download is refused for.
    void setTerminalFactsReader(TerminalFactsReader reader) { m_ports->terminalFacts = std::move(reader); }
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

protected:
    // One .RTN file dropped on the window opens as Open opens it; any other
    // drop is turned away without a word.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Closing asks first when the tune changed; Cancel keeps the window.
    void closeEvent(QCloseEvent *event) override;

private:
    void fitStatusLine();
    // The port field: at start, and whenever the port may have changed
    // (a choice, the option, a download, the Port menu opening), not at
    // every edit, since the port rule looks at the settings and the adapters.
    void showPort();
    void showStatusText();
    void createMenus();
    QAction *addCommand(QMenu *menu, const QString &text, const QKeySequence &keys, const std::function<void()> &command);
    // Filled afresh each time the submenu opens.
    void fillRecentMenu();
    void fillExamplesMenu();

    QPushButton *addButton(const QString &caption, int width, void (TForm1::*command)());

    QMenu *m_portMenu = nullptr;
    QMenu *m_recentMenu = nullptr;
    QMenu *m_examplesMenu = nullptr;
    MessageBoxFunction m_boxes;
    QByteArray m_portOption;
    std::unique_ptr<PortMenu> m_ports;
    TuneDocument m_document;
    // The grid's way to the table: each change it makes becomes an undo step.
    TuneModel m_model{m_document.editor()};
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    // What the grid shows of the table: its texts and the road's marks.
    TuneMarks m_marks;
    StatusLabel *m_statusLabel = nullptr;
    QLabel *m_portLabel = nullptr;
    QString m_statusText = FirstStatusText;
    QElapsedTimer m_statusWaiting;
    bool m_statusQueued = false;
};

// The one main window, while it exists.
extern TForm1 *Form1;

struct CommandLine;
// Gives the window what the command line asked for: the port option, and the
// tune file (the document's start file).
void StartWindow(TForm1 &form, const CommandLine &options);
