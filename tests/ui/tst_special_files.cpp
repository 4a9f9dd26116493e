// Names of folders, pipes and devices where a structure file is expected:
// start-up and "Taons" fall back to the easy square without a word, Open
// reports the file as not accessible, and nothing waits on a pipe.
#include <sys/stat.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "figures/figures.h"
#include "form_controls.h"
#include "main_form_fixture.h"
#include "ui/string_grid.h"

namespace {

// Makes the special file of `kind` in the fixture's folder, or names a device;
// an empty name when it could not be made, so that no test falls back to the
// missing-file route and passes there.
QString MakeSpecial(const MainFormFixture& f, const QString& kind) {
    if (kind == "device") return QStringLiteral("/dev/zero"); // reads as endless zero records
    const QString path = f.path(QStringLiteral("special.orbl"));
    const QByteArray name = QFile::encodeName(path);
    struct stat made {};
    if (kind == "folder") {
        if (::mkdir(name.constData(), 0700) != 0 || ::stat(name.constData(), &made) != 0 ||
            !S_ISDIR(made.st_mode))
            return {};
    } else if (::mkfifo(name.constData(), 0600) != 0 || ::stat(name.constData(), &made) != 0 ||
               !S_ISFIFO(made.st_mode)) {
        return {};
    }
    return path;
}

Real EasySquareX1() {
    StructureState square;
    square.FigureMode = false;
    square.TaonCount = MaxSlots;
    BuildFigure(square);
    return square.X[1];
}

void KindRows() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    QTest::newRow("named pipe") << "pipe";
    QTest::newRow("device") << "device";
}

} // namespace

class TestSpecialFiles : public QObject {
    Q_OBJECT
private slots:
    void startUpFallsBackSilently_data() { KindRows(); }
    void startUpFallsBackSilently() {
        QFETCH(QString, kind);
        MainFormFixture f;
        const QString special = MakeSpecial(f, kind);
        QVERIFY2(!special.isEmpty(), qPrintable("could not make the " + kind));
        f.startWith(special);
        TMainForm& form = f.show();
        QCOMPARE(f.dialogs.errors, QStringList());
        QVERIFY(!f.state.FigureMode);
        QVERIFY(Controls(form).Go->isEnabled());
        QCOMPARE(Controls(form).FName->text(), QStringLiteral("The easy square"));
        QCOMPARE(QString::fromStdString(f.state.CurrentFileName), special);
        QCOMPARE(f.state.X[1], EasySquareX1());
        QCOMPARE(Controls(form).DaonsTable->cell(1, 1), QStringLiteral("0.212"));
    }

    void taonsFallsBackSilently_data() { KindRows(); }
    void taonsFallsBackSilently() {
        QFETCH(QString, kind);
        MainFormFixture f;
        const QString good = f.writeStructure(QStringLiteral("good.orbl"), [](StructureState& s) {
            s.Present[1] = 1;
            s.X[1] = 7;
        });
        f.startWith(good);
        TMainForm& form = f.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(f.state.X[1], Real(7));

        const QString special = MakeSpecial(f, kind);
        QVERIFY2(!special.isEmpty(), qPrintable("could not make the " + kind));
        f.startWith(special);
        QTest::keyClick(form.windowHandle(), Qt::Key_F5); // "Taons"
        QCOMPARE(f.dialogs.errors, QStringList());
        QVERIFY(!f.state.FigureMode);
        QCOMPARE(QString::fromStdString(f.state.CurrentFileName), special);
        QCOMPARE(f.state.X[1], EasySquareX1());
    }

    void openReportsNoAccess_data() { KindRows(); }
    void openReportsNoAccess() {
        QFETCH(QString, kind);
        MainFormFixture f;
        const QString good = f.writeStructure(QStringLiteral("good.orbl"), [](StructureState& s) {
            s.Present[1] = 1;
            s.X[1] = 7;
        });
        f.startWith(good);
        TMainForm& form = f.show();
        const QString special = MakeSpecial(f, kind);
        QVERIFY2(!special.isEmpty(), qPrintable("could not make the " + kind));
        f.dialogs.openNames.enqueue(special);
        Controls(form).Open1->trigger();
        QCOMPARE(f.dialogs.errors, QStringList{QStringLiteral("File access denied")});
        QCOMPARE(f.state.X[1], Real(7));
        QCOMPARE(f.readFile(f.startFilePath()), good.toLocal8Bit());
        QCOMPARE(Controls(form).DaonsTable->cell(1, 1), QStringLiteral("7"));
    }
};

QTEST_MAIN(TestSpecialFiles)
#include "tst_special_files.moc"
