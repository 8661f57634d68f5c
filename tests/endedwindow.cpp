// A window whose tune is changed, as the program's own is once the user has
// typed, for tst_unsaved to end from outside: by a signal, or by taking its
// display away. It watches for that end as the program does.
//
//   endedwindow NOTE READY   sets the first note to NOTE (0: leaves the tune
//                            unchanged), writes the folder for kept tunes
//                            to the file READY once its event loop runs

#include "app/form1.h"
#include "app/sessionend.h"
#include "app/valuelisteditor.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const int note = QByteArray(argv[1]).toInt();
    const QString ready = QFile::decodeName(argv[2]);
    // No box may wait for an answer here.
    TForm1 form([](const QString &, const QString &, quint32) { return Answer::No; });
    form.show();
    if (note != 0) {
        QAbstractItemModel *model = form.ValueListEditor1->model();
        model->setData(model->index(0, TuneTable::Note), QString::number(note));
    }
    KeepTunesWhenEnded(&app);
    QTimer::singleShot(0, [ready] {
        QFile file(ready);
        if (file.open(QIODevice::WriteOnly))
            file.write(QFile::encodeName(TForm1::UnsavedTunesFolder()));
    });
    return QApplication::exec();
}
