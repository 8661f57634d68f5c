#include "app/form1.h"
#include "app/services.h"

#include <QApplication>
#include <QIcon>

namespace {
// What is raised while the window is made or after it is gone still gets a
// box, with no window to own it.
class NoWindowFeedback final : public Feedback {
public:
    int messageBox(const QString &text, const QString &caption, quint32 flags) override
    {
        return AppMessageBox(nullptr, text, caption, flags);
    }
    void status(const QString &) override {}
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tunvale/tunvale.png")));
    // Ties the window to the installed desktop entry and its icon (Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral("tunvale"));

    NoWindowFeedback feedback;
    RunCommand(feedback, [] {
        TForm1 form;
        form.show();
        QApplication::exec();
    });
    return 0;
}
