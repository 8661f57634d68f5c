#include "app/form1.h"

#include "cli/commandline.h"
#include "app/services.h"
#include "app/statuslabel.h"
#include "app/valuelisteditor.h"
#include "core/download.h"
#include "core/portchoice.h"
#include "core/presentation.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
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
using namespace FormDesign;
// The port field's widest, a quarter of the designed width.
constexpr int PortFieldWidth = ClientWidth / 4;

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

TForm1::TForm1(MessageBoxFunction boxes, QWidget *parent)
    : QMainWindow(parent), m_boxes(std::move(boxes)), m_document(*this, ApplicationTitle().toStdString())
{
    redraw();
    setObjectName(QStringLiteral("Form1"));
    setWindowIcon(QIcon(QStringLiteral(":/tunvale/tunvale.png")));

    auto *client = new QWidget(this);
    m_marks.setSourceModel(&m_model);
    ValueListEditor1 = new ValueListEditor(client);
    ValueListEditor1->setObjectName(QStringLiteral("ValueListEditor1"));
    ValueListEditor1->setModel(&m_marks);
    ValueListEditor1->setTuneEditor(&m_document.editor());
    m_marks.setPalette(ValueListEditor1->palette());
    ValueListEditor1->installEventFilter(this);
    // A refused edit in the grid ends as a command's error would.
    const auto report = [this](const TuneError &error) { ShowBox(*this, ErrorBox(error, m_document.applicationTitle())); };
    connect(&m_model, &TuneModel::refused, this, report);
    connect(ValueListEditor1, &ValueListEditor::refused, this, report);
    // Typing into a cell is one undo step until the user moves on.
    connect(ValueListEditor1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { m_document.editor().endTyping(); });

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
    // The port Download will use, at the right.
    m_portLabel = new QLabel(StatusBar1);
    m_portLabel->setObjectName(QStringLiteral("PortText"));
    StatusBar1->addPermanentWidget(m_portLabel);
    setStatusBar(StatusBar1);
    // A long text, such as a failure with its fix, takes the lines it needs.
    connect(m_statusLabel, &StatusLabel::linesChanged, this, &TForm1::fitStatusLine);

    createMenus();

    // The menu bar sits above the client area, so the window grows by its height.
    move(Left, Top);
    resize(ClientWidth, ClientHeight + menuBarHeight());

    setTabOrder(ValueListEditor1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Button4);
    setTabOrder(Button4, Button5);

    setAcceptDrops(true);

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

    std::vector<std::string> recent;
    for (const QString &path : SavedRecentTunes())
        recent.push_back(FilePathOf(path));
    m_document.setRecentTunes(std::move(recent));
    m_document.setUnsavedFolder(FilePathOf(UnsavedTunesFolder()), std::uint64_t(QCoreApplication::applicationPid()));
    setPortOption({});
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
    connect(button, &QPushButton::clicked, this, [this, command] { m_document.run([this, command] { (this->*command)(); }); });
    return button;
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
    named(addCommand(file, tr("&New"), QKeySequence::New, [this] { Button5Click(); }), "NewAction");
    named(addCommand(file, tr("&Open…"), QKeySequence::Open, [this] { Button2Click(); }), "OpenAction");
    m_recentMenu = menu("OpenRecentMenu", tr("Open &Recent"), file);
    m_recentMenu->setToolTipsVisible(true);
    connect(m_recentMenu, &QMenu::aboutToShow, this, [this] { fillRecentMenu(); });
    m_examplesMenu = menu("ExamplesMenu", tr("E&xamples"), file);
    connect(m_examplesMenu, &QMenu::aboutToShow, this, [this] { fillExamplesMenu(); });
    named(addCommand(file, tr("&Save"), QKeySequence::Save, [this] { Button3Click(); }), "SaveAction");
    named(addCommand(file, tr("Save &As…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                     [this] { m_document.saveAs(); }),
          "SaveAsAction");
    file->addSeparator();
    named(addCommand(file, tr("&Close"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { Button4Click(); }), "CloseAction");

    QMenu *edit = menu("EditMenu", tr("&Edit"));
    // Bound to the tune's history: their texts name the step ("Undo Delete Row").
    m_undoAction = named(new QAction(this), "UndoAction");
    m_undoAction->setShortcuts(QKeySequence::Undo);
    connect(m_undoAction, &QAction::triggered, this, [this] { m_document.undo(); });
    m_redoAction = named(new QAction(this), "RedoAction");
    // Ctrl+Shift+Z first, so the menu shows it, whatever the platform's own;
    // Ctrl+Y as well, as on Windows.
    QList<QKeySequence> redoKeys{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)};
    for (const QKeySequence &keys : QKeySequence::keyBindings(QKeySequence::Redo))
        if (!redoKeys.contains(keys))
            redoKeys.append(keys);
    m_redoAction->setShortcuts(redoKeys);
    connect(m_redoAction, &QAction::triggered, this, [this] { m_document.redo(); });
    edit->addAction(m_undoAction);
    edit->addAction(m_redoAction);
    edit->addSeparator();
    named(addCommand(edit, tr("&Insert Row"), QKeySequence(Qt::CTRL | Qt::Key_I), [this] {
              const QModelIndex current = ValueListEditor1->currentIndex();
              m_document.insertRow({current.isValid() ? current.row() : 0, current.isValid() ? current.column() : 0});
          }),
          "InsertRowAction");

    QMenu *device = menu("DeviceMenu", tr("&Device"));
    named(addCommand(device, tr("&Download"), QKeySequence(Qt::CTRL | Qt::Key_D), [this] { Button1Click(); }),
          "DownloadAction");
    m_portMenu = menu("PortMenu", tr("&Port"), device);
    m_portMenu->setToolTipsVisible(true);
    m_ports = std::make_unique<PortMenu>(
        m_portMenu, [this] { return portInUse(); }, [this](const std::function<void()> &command) { m_document.run(command); },
        [this] { showPort(); });

    QMenu *help = menu("HelpMenu", tr("&Help"));
    named(addCommand(help, tr("&About Tunvale"), QKeySequence(), [this] { AboutClick(); }), "AboutAction");

    // Filled once now as well, so no submenu is empty to keyboard and screen
    // reader users; the Port menu lists the ports only as it opens.
    redraw();
    fillRecentMenu();
    fillExamplesMenu();
}

QAction *TForm1::addCommand(QMenu *menu, const QString &text, const QKeySequence &keys,
                            const std::function<void()> &command)
{
    QAction *action = menu->addAction(text);
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, [this, command] { m_document.run(command); });
    return action;
}

int TForm1::menuBarHeight() const
{
    // A desktop's global menu takes nothing from the window.
    return menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
}

void TForm1::fillRecentMenu()
{
    m_recentMenu->clear();
    const std::vector<RecentTune> tunes = m_document.recentTunes();
    bool missing = false;
    for (std::size_t i = 0; i < tunes.size(); ++i) {
        const QString path = FromRoad(tunes[i].path);
        QAction *action = m_recentMenu->addAction(FromRoad(RecentTuneText(i, tunes[i].path)));
        action->setToolTip(tunes[i].present ? path : tr("%1 is missing").arg(path));
        action->setData(path);
        // A missing file stays in sight, greyed, until it is removed.
        action->setEnabled(tunes[i].present);
        missing = missing || !tunes[i].present;
        const std::string file = tunes[i].path;
        connect(action, &QAction::triggered, this, [this, file] { m_document.openFile(file); });
    }
    // The tunes kept when the program ended without saving them.
    const std::vector<std::string> kept = m_document.keptTunes();
    if (!kept.empty())
        m_recentMenu->addSeparator();
    for (const std::string &tune : kept) {
        QAction *action = m_recentMenu->addAction(FromRoad(FileNameOf(tune)));
        action->setToolTip(FromRoad(tune));
        connect(action, &QAction::triggered, this, [this, tune] { m_document.openFile(tune); });
    }
    if (tunes.empty() && kept.empty())
        m_recentMenu->addAction(FromRoad(NoRecentTunesText))->setEnabled(false);
    m_recentMenu->addSeparator();
    QAction *remove = m_recentMenu->addAction(FromRoad(RemoveMissingTunesText));
    remove->setObjectName(QStringLiteral("RemoveMissingAction"));
    remove->setEnabled(missing);
    connect(remove, &QAction::triggered, this, [this] { m_document.removeMissingRecentTunes(); });
}

void TForm1::fillExamplesMenu()
{
    m_examplesMenu->clear();
    const std::vector<std::string> examples = ExampleTunes(FilePathOf(ExamplesFolder()));
    for (const std::string &example : examples) {
        QAction *action = m_examplesMenu->addAction(FromRoad(FileNameOf(example)));
        action->setData(FromRoad(example));
        connect(action, &QAction::triggered, this, [this, example] { m_document.openFile(example); });
    }
    if (examples.empty())
        m_examplesMenu->addAction(FromRoad(NoExamplesText))->setEnabled(false);
}

QString TForm1::ExamplesFolder()
{
    const QString installed = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("tunvale/examples"),
                                                     QStandardPaths::LocateDirectory);
    if (!installed.isEmpty())
        return installed;
    // Beside the program, as the build folder and an unpacked tree hold them.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tunvale/examples");
}

void TForm1::setPortOption(const QByteArray &device)
{
    m_portOption = device;
    showPort();
}

QString TForm1::portText() const { return m_portLabel ? m_portLabel->accessibleName() : QString(); }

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

std::optional<std::string> TForm1::askOpenPath()
{
    if (!OpenDialog1.Execute())
        return std::nullopt;
    return FilePathOf(OpenDialog1.FileName());
}

std::optional<std::string> TForm1::askSavePath(std::string_view suggested)
{
    if (!SaveDialog1.Execute(FromRoad(suggested)))
        return std::nullopt;
    return FilePathOf(SaveDialog1.FileName());
}

void TForm1::showCell(StepPlace cell)
{
    if (cell.row < 0)
        ValueListEditor1->focusCurrentCell();
    else
        ValueListEditor1->goToCell(int(cell.row),
                                   cell.column >= 0 ? cell.column : qMax(0, ValueListEditor1->currentIndex().column()));
}

void TForm1::redraw()
{
    // Qt puts its own mark where "[*]" stands while the window is modified.
    setWindowTitle(FromRoad(WindowTitle(FileNameOf(m_document.path()), "[*]")));
    setWindowModified(m_document.isModified());
    if (m_undoAction) {
        const History &history = m_document.editor().history();
        m_undoAction->setText(FromRoad(history.undoText()));
        m_undoAction->setEnabled(history.canUndo());
        m_redoAction->setText(FromRoad(history.redoText()));
        m_redoAction->setEnabled(history.canRedo());
    }
}

void TForm1::showPort()
{
    // A long path gives way in its middle: the status text keeps its room.
    const QString text = tr("Port: %1").arg(QFile::decodeName(QByteArray::fromStdString(portInUse().device)));
    m_portLabel->setText(m_portLabel->fontMetrics().elidedText(text, Qt::ElideMiddle, PortFieldWidth));
    m_portLabel->setToolTip(text);
    m_portLabel->setAccessibleName(text);
}

void TForm1::keepRecentTunes(const std::vector<std::string> &paths)
{
    QStringList kept;
    for (const std::string &path : paths)
        kept << FromRoad(path);
    KeepRecentTunes(kept);
}

namespace {
// The one local .RTN file a drag carries, or an empty text.
QString droppedTuneFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return {};
    const QString path = urls.first().toLocalFile();
    return IsTuneFileName(FilePathOf(path)) ? path : QString();
}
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
    const QString path = droppedTuneFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // The drag source waits for the drop to end: open once it has.
    QTimer::singleShot(0, this, [this, path] { m_document.openFile(FilePathOf(path)); });
}

void TForm1::AboutClick()
{
    messageBox(tr("Tunvale %1\nQt %2\n\n%3")
                   .arg(QStringLiteral(TUNVALE_VERSION), QString::fromLatin1(qVersion()),
                        FromRoad(PortKeptNote(PortSettingsFile().toStdString()))),
               tr("About Tunvale"), Box::Ok);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (m_document.mayClose())
        event->accept();
    else
        event->ignore();
}

QString TForm1::UnsavedTunesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/unsaved");
}

void TForm1::fitStatusLine()
{
    StatusBar1->setFixedHeight(StatusHeight + m_statusLabel->heightBeyondOneLine());
}

void StartWindow(TForm1 &form, const CommandLine &options)
{
    form.setPortOption(options.port ? QByteArray::fromStdString(*options.port) : QByteArray());
    form.document().start(options.tuneFile);
    form.offerRescuedTunes();
}
