#pragma once

#include "app/filedialogs.h"
#include "tune/tunetable.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QStatusBar;
class ValueListEditor;

// The main window: the grid with the tune table, a panel with the five
// command buttons, and a one-text status line.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    static constexpr int ClientWidth = 337;
    static constexpr int ClientHeight = 374;
    static constexpr int PanelHeight = 41;
    static constexpr int StatusHeight = 19;
    static inline const QString FirstStatusText = QStringLiteral("PIC Tunvale v1.0 by Hallorin");

    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    TuneTable &table() { return m_table; }
    QString statusText() const;
    void setStatusText(const QString &text);

    // The commands, one per button.
    void Button1Click(); // Download
    void Button2Click(); // Open
    void Button3Click(); // Save
    void Button4Click(); // Close
    void Button5Click(); // New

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
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPushButton *addButton(const QString &caption, QRect geometry, void (TForm1::*command)());
    void placeRightButtons();

    TuneTable m_table;
    QLabel *m_statusLabel = nullptr;
};

// The one main window, while it exists.
extern TForm1 *Form1;
