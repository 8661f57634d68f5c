#include "app/form1.h"

#include "app/services.h"
#include "app/valuelisteditor.h"
#include "files/tunefile.h"
#include "tune/download.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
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
} // namespace

TForm1::TForm1(MessageBoxFunction boxes, QWidget *parent) : QMainWindow(parent), m_boxes(std::move(boxes))
{
    setWindowTitle(QStringLiteral("Tunvale"));
    setObjectName(QStringLiteral("Form1"));
    setWindowIcon(QIcon(QStringLiteral(":/tunvale/tunvale.png")));

    auto *client = new QWidget(this);
    ValueListEditor1 = new ValueListEditor(m_table, *this, client);
    ValueListEditor1->setObjectName(QStringLiteral("ValueListEditor1"));

    // A plain container: it groups the buttons and says nothing of its own.
    Panel1 = new QWidget(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(PanelHeight);
    Button1 = addButton(tr("Download"), DownloadWidth, &TForm1::Button1Click);
    Button2 = addButton(tr("Open"), ButtonWidth, &TForm1::Button2Click);
    Button5 = addButton(tr("New"), ButtonWidth, &TForm1::Button5Click);
    Button3 = addButton(tr("Save"), ButtonWidth, &TForm1::Button3Click);
    Button4 = addButton(tr("Close"), ButtonWidth, &TForm1::Button4Click);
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
    m_statusLabel = new QLabel(FirstStatusText, StatusBar1);
    m_statusLabel->setObjectName(QStringLiteral("StatusText"));
    m_statusLabel->setContentsMargins(2, 0, 0, 0);
    StatusBar1->addWidget(m_statusLabel, 1);
    setStatusBar(StatusBar1);

    move(327, 167);
    resize(ClientWidth, ClientHeight);

    setTabOrder(ValueListEditor1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Button4);
    setTabOrder(Button4, Button5);

    Form1 = this;
    ValueListEditor1->setFocus();
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

QPushButton *TForm1::addButton(const QString &caption, int width, void (TForm1::*command)())
{
    auto *button = new QPushButton(caption, Panel1);
    button->setFixedSize(width, ButtonHeight);
    // No default button: Enter and Esc press none.
    button->setAutoDefault(false);
    button->setDefault(false);
    connect(button, &QPushButton::clicked, this, [this, command] { RunCommand(*this, [&] { (this->*command)(); }); });
    return button;
}

int TForm1::messageBox(const QString &text, const QString &caption, quint32 flags)
{
    return m_boxes ? m_boxes(text, caption, flags) : AppMessageBox(this, text, caption, flags);
}

void TForm1::status(const QString &text)
{
    if (text == m_statusText)
        return;
    m_statusText = text;
    // A command holds the event loop, so a text only reaches the screen when
    // painted here. Painting every stage of a download would cost more than
    // the download itself; a bounded rate still shows a slow line's progress.
    if (!m_statusPainted.isValid() || m_statusPainted.elapsed() >= StatusRepaintMs) {
        showStatusText();
        m_statusLabel->repaint();
        m_statusPainted.start();
    } else if (!m_statusQueued) {
        // The last text is shown once the event loop runs again.
        m_statusQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_statusQueued = false;
            showStatusText();
        });
    }
}

void TForm1::showStatusText()
{
    m_statusLabel->setText(m_statusText);
}

void TForm1::Button1Click() { DownloadTune(m_table, *this); }

void TForm1::Button2Click()
{
    if (!OpenDialog1.Execute())
        return;
    LoadTuneFile(m_table, OpenDialog1.FileName());
}

void TForm1::Button3Click()
{
    if (!SaveDialog1.Execute())
        return;
    SaveTuneFile(m_table, SaveDialog1.FileName());
}

void TForm1::Button4Click() { close(); }

void TForm1::Button5Click()
{
    if (messageBox(QStringLiteral("Do you wish to erase all data"), QStringLiteral("Warning"), MB_YESNO) != IDYES)
        return;
    m_table.reset();
}
