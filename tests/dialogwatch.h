#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

// Answers the file dialogs a command opens inside its own modal loop, as a
// user would: each next one ends with the next name given (an empty name,
// or none left: cancelled). Counts them and notes the file each offered.
class FileDialogAnswers {
public:
    FileDialogAnswers()
    {
        m_watch.setInterval(5);
        QObject::connect(&m_watch, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool())
                return;
            if (!dialog->property("seen").toBool()) {
                dialog->setProperty("seen", true);
                ++shown;
                offered << dialog->selectedFiles().value(0);
                m_name = m_names.isEmpty() ? QString() : m_names.takeFirst();
            }
            if (m_name.isEmpty()) {
                dialog->setProperty("answered", true);
                dialog->reject();
                return;
            }
            // selectFile leaves the name field alone while it has the focus,
            // which it gets once the dialog is active: a busy machine may
            // activate it first.
            if (QWidget *focused = dialog->focusWidget())
                focused->clearFocus();
            dialog->selectFile(m_name);
            if (QFileInfo(dialog->selectedFiles().value(0)) != QFileInfo(m_name))
                return; // tried again on the next tick
            dialog->setProperty("answered", true);
            static_cast<QDialog *>(dialog)->accept(); // as the dialog's own button does
        });
    }

    void answer(QStringList names)
    {
        m_names = std::move(names);
        shown = 0;
        offered.clear();
        m_watch.start();
    }

    int shown = 0;
    QStringList offered;

private:
    QTimer m_watch;
    QStringList m_names;
    QString m_name;
};
