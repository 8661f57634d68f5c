#include "app/form1.h"
#include "app/services.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    SetApplicationTitle(ApplicationTitleFrom(QCoreApplication::applicationFilePath()));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tunvale/tunvale.png")));
    InstallWidgetMessageBox();

    RunCommand([] {
        TForm1 form;
        form.show();
        QApplication::exec();
    });
    return 0;
}
