#include "app/form1.h"

#include "tune/download.h"
#include "app/services.h"
#include "files/tunefile.h"
#include "app/valuelisteditor.h"

#include <QEvent>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

TForm1 *Form1 = nullptr;

namespace {
// Distances of "Save" and "Close" from the panel's right edge.
constexpr int SaveRightGap = 69;
constexpr int CloseRightGap = 5;
constexpr int ButtonTop = 8;
constexpr int ButtonHeight = 25;
} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Tunvale"));
    setObjectName(QStringLiteral("Form1"));
    setWindowIcon(QIcon(QStringLiteral(":/tunvale/tunvale.png")));
    move(327, 167);
    resize(ClientWidth, ClientHeight);

    ValueListEditor1 = new ValueListEditor(m_table, this);
    ValueListEditor1->setObjectName(QStringLiteral("ValueListEditor1"));

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setFixedHeight(PanelHeight);
    panel->installEventFilter(this);
    Panel1 = panel;

    Button1 = addButton(tr("Download"), {8, ButtonTop, 65, ButtonHeight}, &TForm1::Button1Click);
    Button2 = addButton(tr("Open"), {80, ButtonTop, 57, ButtonHeight}, &TForm1::Button2Click);
    Button3 = addButton(tr("Save"), {211, ButtonTop, 57, ButtonHeight}, &TForm1::Button3Click);
    Button4 = addButton(tr("Close"), {275, ButtonTop, 57, ButtonHeight}, &TForm1::Button4Click);
    Button5 = addButton(tr("New"), {144, ButtonTop, 57, ButtonHeight}, &TForm1::Button5Click);

    // A plain label rather than the bar's message: status tips must not wipe it.
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(StatusHeight);
    StatusBar1->setAccessibleName(tr("Status"));
    m_statusLabel = new QLabel(FirstStatusText, StatusBar1);
    m_statusLabel->setObjectName(QStringLiteral("StatusText"));
    m_statusLabel->setContentsMargins(2, 0, 0, 0);
    StatusBar1->addWidget(m_statusLabel, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ValueListEditor1, 1);
    layout->addWidget(Panel1);
    layout->addWidget(StatusBar1);

    setTabOrder(ValueListEditor1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Button4);
    setTabOrder(Button4, Button5);

    Form1 = this;
    InstallStatusLine([this](const QString &text) { setStatusText(text); });
    ValueListEditor1->setFocus();
}

TForm1::~TForm1()
{
    if (Form1 == this) {
        InstallStatusLine({});
        Form1 = nullptr;
    }
}

QPushButton *TForm1::addButton(const QString &caption, QRect geometry, void (TForm1::*command)())
{
    auto *button = new QPushButton(caption, Panel1);
    button->setGeometry(geometry);
    // No default button: Enter and Esc press none.
    button->setAutoDefault(false);
    button->setDefault(false);
    connect(button, &QPushButton::clicked, this, [this, command] { RunCommand([&] { (this->*command)(); }); });
    return button;
}

void TForm1::placeRightButtons()
{
    const int width = Panel1->width();
    Button3->move(width - SaveRightGap - Button3->width(), ButtonTop);
    Button4->move(width - CloseRightGap - Button4->width(), ButtonTop);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Panel1 && event->type() == QEvent::Resize)
        placeRightButtons();
    return QWidget::eventFilter(watched, event);
}

QString TForm1::statusText() const { return m_statusLabel->text(); }

void TForm1::setStatusText(const QString &text)
{
    if (text == m_statusLabel->text())
        return;
    m_statusLabel->setText(text);
    // Painted at once, so the stages of a long command can be seen.
    m_statusLabel->repaint();
}

void TForm1::Button1Click() { DownloadTune(m_table); }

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
    if (AppMessageBox(QStringLiteral("Do you wish to erase all data"), QStringLiteral("Warning"), MB_YESNO) != IDYES)
        return;
    m_table.reset();
}
