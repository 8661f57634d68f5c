#include "app/form1.h"

#include "cli/commandline.h"
#include "app/services.h"
#include "app/statuslabel.h"
#include "app/valuelisteditor.h"
#include "files/rescue.h"
#include "files/tunefile.h"
#include "core/download.h"
#include "core/import.h"
#include "core/sound.h"
#include "core/wav.h"
#include "core/portchoice.h"
#include "core/presentation.h"
#include "core/questions.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSessionManager>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

TForm1 *Form1 = nullptr;

namespace {
// The panel's buttons: 8 px from its left and top edges and 7 px apart;
// "Save" and "Close" keep 69 and 5 px from its right edge.
constexpr int ButtonMargin = 8;
constexpr int ButtonGap = 7;
constexpr int CloseRightGap = 5;
constexpr int ButtonHeight = 25;
constexpr int DownloadWidth = 65;
constexpr int ButtonWidth = 57;

// A panel button of its designed size, made wider where a font or style
// leaves its label too little room to show whole: the text must fit the
// part of the button the style draws labels in.
class PanelButton : public QPushButton {
public:
    PanelButton(const QString &caption, int width, QWidget *parent) : QPushButton(caption, parent), m_width(width)
    {
        fit();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QPushButton::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            fit();
    }

private:
    void fit()
    {
        QStyleOptionButton option;
        initStyleOption(&option);
        option.rect = QRect(0, 0, m_width, ButtonHeight);
        const int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
        const int label = fontMetrics().size(Qt::TextShowMnemonic, text()).width();
        setFixedSize(m_width + qMax(0, label - room), ButtonHeight);
    }

    int m_width;
};
} // namespace

TForm1::TForm1(MessageBoxFunction boxes, QWidget *parent) : QMainWindow(parent), m_boxes(std::move(boxes))
{
    setWindowTitle(QStringLiteral("Tunvale"));
    setObjectName(QStringLiteral("Form1"));
    setWindowIcon(QIcon(QStringLiteral(":/tunvale/tunvale.png")));

    auto *client = new QWidget(this);
    m_marks.setSourceModel(&m_model);
    ValueListEditor1 = new ValueListEditor(client);
    ValueListEditor1->setObjectName(QStringLiteral("ValueListEditor1"));
    ValueListEditor1->setModel(&m_marks);
    ValueListEditor1->setTuneEditor(&m_editor);
    m_marks.setPalette(ValueListEditor1->palette());
    ValueListEditor1->installEventFilter(this);
    // A refused edit in the grid ends as a command's error would.
    const auto report = [this](const TuneError &error) { ReportError(error, *this); };
    connect(&m_model, &TuneModel::refused, this, report);
    connect(ValueListEditor1, &ValueListEditor::refused, this, report);
    // Typing into a cell is one undo step until the user moves on.
    connect(ValueListEditor1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { m_editor.endTyping(); });

    // A plain container: it groups the buttons and says nothing of its own.
    Panel1 = new QWidget(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(PanelHeight);
    Button1 = addButton(tr("Download"), DownloadWidth, &TForm1::Button1Click);
    Button2 = addButton(tr("Open"), ButtonWidth, &TForm1::Button2Click);
    Button5 = addButton(tr("New"), ButtonWidth, &TForm1::Button5Click);
    Button3 = addButton(tr("Save"), ButtonWidth, &TForm1::Button3Click);
    Button4 = addButton(tr("Close"), ButtonWidth, &TForm1::Button4Click);
    for (auto [button, name] : {std::pair{Button1, "Button1"}, {Button2, "Button2"}, {Button3, "Button3"},
                                {Button4, "Button4"}, {Button5, "Button5"}})
        button->setObjectName(QLatin1String(name));
    auto *buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(ButtonMargin, ButtonMargin, CloseRightGap, PanelHeight - ButtonMargin - ButtonHeight);
    buttons->setSpacing(ButtonGap);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button5);
    // Widening the window moves "Save" and "Close" with the right edge.
    buttons->addStretch(1);
    buttons->addWidget(Button3);
    buttons->addWidget(Button4);

    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ValueListEditor1, 1);
    layout->addWidget(Panel1);
    setCentralWidget(client);

    // A plain label rather than the bar's message: status tips must not wipe it.
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(StatusHeight);
    StatusBar1->setAccessibleName(tr("Status"));
    m_statusLabel = new StatusLabel(FirstStatusText, StatusBar1);
    m_statusLabel->setObjectName(QStringLiteral("StatusText"));
    m_statusLabel->setContentsMargins(2, 0, 0, 0);
    StatusBar1->addWidget(m_statusLabel, 1);
    m_playback.setPlayingTimeParent(StatusBar1);
    StatusBar1->addPermanentWidget(m_playback.playingTime());
    setStatusBar(StatusBar1);
    connect(&m_playback, &TunePlayback::status, this, qOverload<const QString &>(&TForm1::status));
    // A long text, such as a failure with its fix, takes the lines it needs.
    connect(m_statusLabel, &StatusLabel::linesChanged, this, &TForm1::fitStatusLine);

    createMenus();

    // The menu bar sits above the client area, so the window grows by its height.
    move(327, 167);
    resize(ClientWidth, ClientHeight + menuBarHeight());

    setTabOrder(ValueListEditor1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Button4);
    setTabOrder(Button4, Button5);

    setAcceptDrops(true);

    // Any change to the tune after the session's question counts anew.
    QAbstractItemModel *shown = ValueListEditor1->model();
    const auto changed = [this] { m_changesLetGo = false; };
    connect(shown, &QAbstractItemModel::dataChanged, this, changed);
    connect(shown, &QAbstractItemModel::rowsInserted, this, changed);
    connect(shown, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(shown, &QAbstractItemModel::modelReset, this, changed);
#ifndef QT_NO_SESSIONMANAGER
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        if (!tuneChanged())
            return;
        const bool mayAsk = manager.allowsInteraction();
        // Where no question may be asked, an error may still be shown.
        const bool mayShowError = !mayAsk && manager.allowsErrorInteraction();
        if (!sessionMayEnd(mayAsk, mayShowError))
            manager.cancel();
        if (mayAsk || mayShowError)
            manager.release();
    });
#endif

    Form1 = this;
    ValueListEditor1->setFocus();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // A theme switched while the program runs gives the marks new colours,
    // once the grid has its new palette.
    if (watched == ValueListEditor1 && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
        m_marks.setPalette(ValueListEditor1->palette());
    return QMainWindow::eventFilter(watched, event);
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

QPushButton *TForm1::addButton(const QString &caption, int width, void (TForm1::*command)())
{
    auto *button = new PanelButton(caption, width, Panel1);
    // No default button: Enter and Esc press none.
    button->setAutoDefault(false);
    button->setDefault(false);
    connect(button, &QPushButton::clicked, this, [this, command] { runCommand([this, command] { (this->*command)(); }); });
    return button;
}

void TForm1::runCommand(const std::function<void()> &command)
{
    RunCommand(*this, command);
}

void TForm1::undoOrRedo(bool undo)
{
    runCommand([this, undo] {
        const std::optional<StepPlace> place = undo ? m_editor.undo() : m_editor.redo();
        if (!place)
            return;
        if (place->row < 0)
            ValueListEditor1->focusCurrentCell();
        else
            ValueListEditor1->goToCell(int(place->row),
                                       place->column >= 0 ? place->column : qMax(0, ValueListEditor1->currentIndex().column()));
    });
}

void TForm1::historyChanged()
{
    const History &history = m_editor.history();
    m_undoAction->setText(FromRoad(history.undoText()));
    m_undoAction->setEnabled(history.canUndo());
    m_redoAction->setText(FromRoad(history.redoText()));
    m_redoAction->setEnabled(history.canRedo());
}

void TForm1::createMenus()
{
    // Menus and actions go by object name (FileMenu, NewAction, ...): the
    // window keeps no member for each, and tests find them as a user would.
    const auto menu = [this](const char *name, const QString &title, QMenu *parentMenu = nullptr) {
        QMenu *made = parentMenu ? parentMenu->addMenu(title) : menuBar()->addMenu(title);
        made->setObjectName(QLatin1String(name));
        return made;
    };
    const auto named = [](QAction *action, const char *name) {
        action->setObjectName(QLatin1String(name));
        return action;
    };

    QMenu *file = menu("FileMenu", tr("&File"));
    named(addCommand(file, tr("&New"), QKeySequence::New, &TForm1::Button5Click), "NewAction");
    named(addCommand(file, tr("&Open…"), QKeySequence::Open, &TForm1::Button2Click), "OpenAction");
    // The tunes kept when the program ended without saving them.
    m_recentMenu = menu("OpenRecentMenu", tr("Open &Recent"), file);
    connect(m_recentMenu, &QMenu::aboutToShow, this, [this] { runCommand([this] { fillOpenRecentMenu(); }); });
    fillOpenRecentMenu();
    named(addCommand(file, tr("&Save…"), QKeySequence::Save, &TForm1::Button3Click), "SaveAction");
    file->addSeparator();
    named(addCommand(file, tr("&Import…"), QKeySequence(Qt::CTRL | Qt::Key_I), &TForm1::ImportClick), "ImportAction");
    QMenu *exports = menu("ExportMenu", tr("&Export"), file);
    named(addCommand(exports, tr("&WAV…"), QKeySequence(), &TForm1::ExportWavClick), "ExportWavAction");
    named(addCommand(exports, tr("&RTTTL…"), QKeySequence(), &TForm1::ExportRtttlClick), "ExportRtttlAction");
    file->addSeparator();
    named(addCommand(file, tr("&Close"), QKeySequence(Qt::CTRL | Qt::Key_Q), &TForm1::Button4Click), "CloseAction");

    QMenu *edit = menu("EditMenu", tr("&Edit"));
    // Bound to the tune's history: their texts name the step ("Undo Delete Row").
    m_undoAction = named(new QAction(this), "UndoAction");
    m_undoAction->setShortcuts(QKeySequence::Undo);
    connect(m_undoAction, &QAction::triggered, this, [this] { undoOrRedo(true); });
    m_redoAction = named(new QAction(this), "RedoAction");
    // Ctrl+Shift+Z first, so the menu shows it, whatever the platform's own;
    // Ctrl+Y as well, as on Windows.
    QList<QKeySequence> redoKeys{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)};
    for (const QKeySequence &keys : QKeySequence::keyBindings(QKeySequence::Redo))
        if (!redoKeys.contains(keys))
            redoKeys.append(keys);
    m_redoAction->setShortcuts(redoKeys);
    connect(m_redoAction, &QAction::triggered, this, [this] { undoOrRedo(false); });
    edit->addAction(m_undoAction);
    edit->addAction(m_redoAction);
    edit->addSeparator();
    named(addCommand(edit, tr("Paste &RTTTL"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), &TForm1::PasteRtttlClick),
          "PasteRtttlAction");
    m_editor.history().onChanged = [this] { historyChanged(); };
    historyChanged();

    QMenu *view = menu("ViewMenu", tr("&View"));
    QAction *sounds = named(view->addAction(tr("&Sounds column")), "SoundsColumnAction");
    sounds->setCheckable(true);
    sounds->setChecked(SoundsColumnShown());
    ValueListEditor1->setColumnHidden(TuneModel::SoundsColumn, !sounds->isChecked());
    connect(sounds, &QAction::toggled, this, [this](bool shown) {
        ValueListEditor1->setColumnHidden(TuneModel::SoundsColumn, !shown);
        KeepSoundsColumnShown(shown);
    });

    QMenu *device = menu("DeviceMenu", tr("&Device"));
    named(addCommand(device, tr("&Download"), QKeySequence(Qt::CTRL | Qt::Key_D), &TForm1::Button1Click),
          "DownloadAction");
    device->addAction(m_playback.playAction());
    device->addAction(m_playback.stopAction());
    device->addSeparator();
    m_portMenu = menu("PortMenu", tr("&Port"), device);
    m_portMenu->setToolTipsVisible(true);
    connect(m_portMenu, &QMenu::aboutToShow, this, [this] { runCommand([this] { fillPortMenu(); }); });
    // Listing the ports takes longer than the rest of the start: the list
    // waits for the submenu to open. Until then it holds its one fixed item,
    // so it is a submenu to every menu bar, keyboard and screen reader.
    addOtherDevice();

    QMenu *help = menu("HelpMenu", tr("&Help"));
    named(addCommand(help, tr("&About Tunvale"), QKeySequence(), &TForm1::AboutClick), "AboutAction");
}

QAction *TForm1::addCommand(QMenu *menu, const QString &text, const QKeySequence &keys, void (TForm1::*command)())
{
    QAction *action = menu->addAction(text);
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, [this, command] { runCommand([this, command] { (this->*command)(); }); });
    return action;
}

int TForm1::menuBarHeight() const
{
    // A desktop's global menu takes nothing from the window.
    return menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
}

void TForm1::fillPortMenu()
{
    m_portMenu->clear();
    const PortInUse inUse = portInUse();
    const QString device = QFile::decodeName(QByteArray::fromStdString(inUse.device));
    const std::string_view setBy = PortSetBy(inUse.source);
    if (!setBy.empty()) {
        const QString by = FromRoad(setBy);
        QAction *note = m_portMenu->addAction(FromRoad(PortInUseNote(inUse.device, setBy)));
        note->setEnabled(false);
        note->setToolTip(tr("%1 overrides the port chosen here").arg(by));
        m_portMenu->addSeparator();
    }

    bool shown = false;
    const TerminalFacts facts = m_terminalFacts ? m_terminalFacts() : TerminalFacts{};
    const QString first = QString::fromLatin1(DefaultComPort);
    const QList<OfferedPort> offered = OfferedPorts(m_portLister ? m_portLister() : QList<ListedPort>{}, first, facts);
    for (const auto &[port, refusal] : offered) {
        const QString text = port.description.isEmpty() || !refusal.isEmpty()
                                 ? port.device
                                 : QStringLiteral("%1 — %2").arg(port.device, port.description);
        const bool used = !shown && (SamePort(device, port.device) ||
                                     (!port.stableName.isEmpty() && SamePort(device, port.stableName)));
        shown = shown || used;
        // The by-id name is kept, so the choice holds when the adapter comes back under another number.
        QAction *action = addPort(text, port.stableName.isEmpty() ? port.device : port.stableName, used, refusal);
        if (refusal.isEmpty() && !port.stableName.isEmpty())
            action->setToolTip(port.stableName);
    }
    if (!offered.isEmpty())
        m_portMenu->addSeparator();

    const bool firstUsed = !shown && SamePort(device, first);
    shown = shown || firstUsed;
    addPort(FirstPortText, first, firstUsed, PortRefusal(first, facts));
    // A port typed in before, or set from outside, that the list does not hold.
    if (!shown)
        addPort(device, device, true, PortRefusal(device, facts));
    addOtherDevice();
}

void TForm1::addOtherDevice()
{
    QAction *other = m_portMenu->addAction(OtherDeviceText);
    connect(other, &QAction::triggered, this, [this] { runCommand([this] { askOtherDevice(); }); });
}

QAction *TForm1::addPort(const QString &text, const QString &device, bool inUse, const QString &refusal)
{
    // A port the serial layer refuses is shown greyed, with the reason, so
    // it is not taken for the adapter the user looks for.
    QAction *action = m_portMenu->addAction(refusal.isEmpty() ? text : QStringLiteral("%1 — %2").arg(text, refusal));
    action->setToolTip(refusal.isEmpty() ? device : tr("%1 is %2: Tunvale does not send there.").arg(device, refusal));
    action->setEnabled(refusal.isEmpty());
    action->setCheckable(true);
    action->setChecked(inUse);
    action->setData(device);
    connect(action, &QAction::triggered, this, [this, device] { runCommand([this, device] { choosePort(device); }); });
    return action;
}

void TForm1::choosePort(const QString &device)
{
    // The submenu is refilled as it next opens; refilling it here would
    // delete the item that is being triggered.
    SavePort(device);
}

void TForm1::askOtherDevice()
{
    bool ok = false;
    const QString typed = QInputDialog::getText(this, tr("Other device"), tr("Device path (e.g. /dev/ttyUSB0):"),
                                                QLineEdit::Normal, QFile::decodeName(QByteArray::fromStdString(portInUse().device)), &ok)
                              .trimmed();
    if (ok && !typed.isEmpty())
        choosePort(typed);
}

Answer TForm1::messageBox(std::string_view text, std::string_view caption, std::uint32_t flags)
{
    return messageBox(FromRoad(text), FromRoad(caption), flags);
}

void TForm1::status(std::string_view text) { status(FromRoad(text)); }

Answer TForm1::messageBox(const QString &text, const QString &caption, quint32 flags)
{
    return m_boxes ? m_boxes(text, caption, flags) : AppMessageBox(this, text, caption, flags);
}

void TForm1::status(const QString &text)
{
    if (text == m_statusText)
        return;
    m_statusText = text;
    if (!m_statusQueued) {
        // Shown once the event loop runs again, which for a command is when
        // it ends: a quick command paints its last text only.
        m_statusQueued = true;
        m_statusWaiting.start();
        QTimer::singleShot(0, this, [this] {
            m_statusQueued = false;
            showStatusText();
        });
        return;
    }
    // A command holds the event loop. Painting every stage of a download
    // would cost more than the download itself; a text that has waited this
    // long is painted now, so a slow line still shows its progress.
    if (m_statusWaiting.elapsed() >= StatusRepaintMs) {
        showStatusText();
        m_statusLabel->repaint();
        m_statusWaiting.start();
    }
}

void TForm1::showStatusText()
{
    m_statusLabel->setStatus(m_statusText);
}

void TForm1::Button1Click()
{
    const DownloadResult result = DownloadTune(table().firstLines(FrameRows), *this, portInUse().device);
    const DownloadPresentation shown = PresentDownload(result, ApplicationTitle().toStdString());
    status(FromRoad(shown.status));
    // The boxes are closed by now: the user lands on the cell to fix.
    if (shown.current)
        ValueListEditor1->goToCell(int(shown.current->row), shown.current->column);
    if (shown.box)
        ShowBox(*this, *shown.box);
}

void TForm1::Button2Click()
{
    if (!mayLoseChanges())
        return;
    if (!OpenDialog1.Execute())
        return;
    OpenTuneFile(OpenDialog1.FileName());
}

void TForm1::OpenTuneFile(const QString &fileName)
{
    TuneFileRead read = ReadTuneFile(FilePathOf(fileName));
    m_editor.replaceAll(std::move(read.lines), OpenStepName(QFileInfo(fileName).fileName().toStdString()));
    m_cutWarning = std::move(read.cutWarning);
    tuneReplaced();
    if (m_cutWarning)
        messageBox(*m_cutWarning, WarningCaption, Box::Ok);
}

void TForm1::ImportClick()
{
    if (mayLoseChanges() && ImportDialog1.Execute())
        ImportTuneFile(ImportDialog1.FileName());
}

void TForm1::ImportTuneFile(const QString &fileName)
{
    const std::string path = FilePathOf(fileName);
    importTune(ImportTuneBytes(ReadWholeFile(path)), ImportStepName(path));
}

void TForm1::PasteRtttlClick()
{
    const QByteArray text = QGuiApplication::clipboard()->text().toUtf8();
    if (mayLoseChanges())
        importTune(ImportRtttl(std::string_view(text.constData(), size_t(text.size()))), std::string(PasteRtttlStepName));
}

void TForm1::importTune(const ImportResult &imported, const std::string &stepName)
{
    if (!imported.tune)
        throw TuneException(RefusedError(imported.error));
    m_editor.replaceAll(LineStore::fromList(imported.tune->lines), stepName);
    // Not kept anywhere yet: the tune counts as changed until it is saved.
    m_cutWarning.reset();
    status(FirstStatusText);
    ValueListEditor1->focusCurrentCell();
    messageBox(ChangesText(imported.tune->changes), ImportCaption, Box::Ok);
}

void TForm1::ExportWavClick()
{
    if (!ExportWavDialog1.Execute())
        return;
    const sound::TunePlan plan = sound::PlanTune(table().firstLines(FrameRows));
    SaveFileBytes(WavBytes(sound::RenderTune(plan), sound::SampleRate), FilePathOf(ExportWavDialog1.FileName()));
    status(FromRoad(sound::PlayedText(plan) + " Written to " + QFileInfo(ExportWavDialog1.FileName()).fileName().toStdString() + "."));
}

void TForm1::ExportRtttlClick()
{
    if (!ExportRtttlDialog1.Execute())
        return;
    const QString fileName = ExportRtttlDialog1.FileName();
    SaveFileBytes(ExportRtttl(table().firstLines(FrameRows), QFileInfo(fileName).completeBaseName().toStdString()),
                  FilePathOf(fileName));
    status(tr("Written to %1.").arg(QFileInfo(fileName).fileName()));
}

namespace {
// What a drop does: open a tune file, import a tune from elsewhere.
enum class Dropped { Nothing, TuneFile, ForeignTune };

// The one local file a drag carries, and what it is.
std::pair<Dropped, QString> droppedFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return {};
    const QString path = urls.first().toLocalFile();
    if (QFileInfo(path).suffix().compare(QLatin1String("rtn"), Qt::CaseInsensitive) == 0)
        return {Dropped::TuneFile, path};
    if (IsForeignTuneName(path.toStdString()))
        return {Dropped::ForeignTune, path};
    return {};
}

QString droppedTuneFile(const QMimeData *mime) { return droppedFile(mime).second; }
} // namespace

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedTuneFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent *event)
{
    if (!droppedTuneFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent *event)
{
    const auto [kind, path] = droppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // The drag source waits for the drop to end: open once it has.
    QTimer::singleShot(0, this, [this, kind, path] {
        runCommand([this, kind, path] {
            if (!mayLoseChanges())
                return;
            if (kind == Dropped::TuneFile)
                OpenTuneFile(path);
            else
                ImportTuneFile(path);
        });
    });
}

void TForm1::Button3Click()
{
    const auto declined = [this](const std::optional<std::string> &question) {
        return question && messageBox(*question, WarningCaption, Box::YesNo) != Answer::Yes;
    };
    if (declined(CutSaveQuestion(m_cutWarning)) || !SaveDialog1.Execute())
        return;
    const std::string path = FilePathOf(SaveDialog1.FileName());
    if (declined(SplitSaveQuestion(path)))
        return;
    SaveTuneFile(table().lines(), path);
    tuneKept();
}

void TForm1::Button4Click() { close(); }

void TForm1::Button5Click()
{
    if (messageBox(EraseQuestion, WarningCaption, Box::YesNo) != Answer::Yes)
        return;
    m_editor.newTune();
    m_cutWarning.reset();
    tuneReplaced();
}

void TForm1::AboutClick()
{
    messageBox(tr("Tunvale %1\nQt %2\n\n%3")
                   .arg(QStringLiteral(TUNVALE_VERSION), QString::fromLatin1(qVersion()),
                        FromRoad(PortKeptNote(PortSettingsFile().toStdString()))),
               tr("About Tunvale"), Box::Ok);
}

// Whether the tune changed comes from the history's clean mark.
bool TForm1::tuneChanged() const { return !m_editor.history().isClean(); }

void TForm1::tuneKept() { m_editor.history().setClean(); }

void TForm1::tuneReplaced()
{
    tuneKept();
    // A download's result spoke of the tune that is gone.
    status(FirstStatusText);
    // Ready to type into, whichever button or menu brought it.
    ValueListEditor1->focusCurrentCell();
}

bool TForm1::mayLoseChanges()
{
    return !tuneChanged() || messageBox(LoseChangesQuestion, WarningCaption, Box::YesNo) == Answer::Yes;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (m_changesLetGo || mayLoseChanges())
        event->accept();
    else
        event->ignore();
}

bool TForm1::sessionMayEnd(bool userMayBeAsked, bool errorMayBeShown)
{
    if (!tuneChanged())
        return true;
    if (userMayBeAsked ? !mayLoseChanges() : !keepUnsavedTune(errorMayBeShown))
        return false;
    m_changesLetGo = true;
    return true;
}

void TForm1::keepTuneBeforeTheEnd()
{
    if (m_changesLetGo || !tuneChanged())
        return;
    keepUnsavedTune(false);
    m_changesLetGo = true;
}

QString TForm1::UnsavedTunesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/unsaved");
}

bool TForm1::keepUnsavedTune(bool mayShowFailure)
{
    const RescueOutcome kept = RescueTune(m_editor.table().lines(), FilePathOf(UnsavedTunesFolder()),
                                          std::uint64_t(QCoreApplication::applicationPid()));
    if (kept.file)
        return true;
    if (!mayShowFailure) {
        TellRescueFailure(*kept.failure);
        return true;
    }
    messageBox(FromRoad(*kept.failure), ApplicationTitle(), Box::Ok | Box::IconError);
    return false;
}

void TForm1::offerRescuedTunes()
{
    const std::string folder = FilePathOf(UnsavedTunesFolder());
    const std::vector<std::string> tunes = RescuedTunesNotOffered(folder);
    if (tunes.empty())
        return;
    // Asked once: from now on they are in Open Recent.
    MarkRescuedTunesOffered(folder);
    if (messageBox(RescuedTuneQuestion(tunes), WarningCaption, Box::YesNo) == Answer::Yes && mayLoseChanges())
        OpenTuneFile(QFile::decodeName(QByteArray::fromStdString(tunes.front())));
}

void TForm1::fillOpenRecentMenu()
{
    constexpr size_t MostListed = 10;
    m_recentMenu->clear();
    const std::vector<std::string> tunes = RescuedTunes(FilePathOf(UnsavedTunesFolder()));
    for (size_t i = 0; i < std::min(tunes.size(), MostListed); ++i) {
        const QString path = QFile::decodeName(QByteArray::fromStdString(tunes[i]));
        QAction *action = m_recentMenu->addAction(QFileInfo(path).fileName());
        action->setToolTip(path);
        connect(action, &QAction::triggered, this, [this, path] {
            runCommand([this, path] {
                if (mayLoseChanges())
                    OpenTuneFile(path);
            });
        });
    }
    if (tunes.empty())
        m_recentMenu->addAction(tr("No kept tunes"))->setEnabled(false);
}

void TForm1::fitStatusLine()
{
    StatusBar1->setFixedHeight(StatusHeight + m_statusLabel->heightBeyondOneLine());
}

void StartWindow(TForm1 &form, const CommandLine &options)
{
    form.setPortOption(options.port ? QByteArray::fromStdString(*options.port) : QByteArray());
    if (!options.tuneFile.empty())
        RunCommand(form, [&] { form.OpenTuneFile(QFile::decodeName(QByteArray::fromStdString(options.tuneFile))); });
    // The tune the window starts with is where its history starts.
    form.history().clear();
    RunCommand(form, [&] { form.offerRescuedTunes(); });
}
