#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QtTest>

#include "form_controls.h"
#include "main_form_fixture.h"

// The error report of the main window: the message as the program words it,
// and below it which file failed while doing what; a failure of the start-up
// shows over the window once it is up.
class TestErrorReports : public QObject {
    Q_OBJECT
private slots:
    void reportNamesFileAndCommand_data();
    void reportNamesFileAndCommand();
    void startupReportShowsOverWindow();
    void fileToOpenWaitsForStartupReport();
};

namespace {

void SomeStructure(StructureState& s) {
    s.Dt = 0.01L;
    s.Present[1] = 1;
    s.X[1] = 1.5L;
}

} // namespace

void TestErrorReports::reportNamesFileAndCommand_data() {
    QTest::addColumn<QString>("command");  // "open", "save as" or "save"
    QTest::addColumn<QString>("chosen");   // the name given to the file dialog
    QTest::addColumn<QString>("typedDt");  // typed into EditDT first, when not empty
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("action");   // empty: the report names no file
    QTest::newRow("open a missing file") << "open" << "missing.orbl" << "" << "File not found" << "while opening";
    QTest::newRow("open a short file") << "open" << "short.orbl" << "" << "Read beyond end of file"
                                       << "while opening";
    QTest::newRow("open a folder") << "open" << "folder.orbl" << "" << "File access denied" << "while opening";
    QTest::newRow("save as into a folder that is gone") << "save as" << "gone/new.orbl" << ""
                                                        << "File not found" << "while saving";
    QTest::newRow("save as over a folder") << "save as" << "folder.orbl" << "" << "File access denied"
                                           << "while saving";
    // Not about a file: the message alone.
    QTest::newRow("typed dt is no number") << "save" << "" << "1e" << "'1e' is not a valid floating point value"
                                           << "";
}

void TestErrorReports::reportNamesFileAndCommand() {
    QFETCH(QString, command);
    QFETCH(QString, chosen);
    QFETCH(QString, typedDt);
    QFETCH(QString, message);
    QFETCH(QString, action);
    MainFormFixture f;
    f.startWith(f.writeStructure(QStringLiteral("run.orbl"), SomeStructure));
    f.writeFile(f.path(QStringLiteral("short.orbl")), QByteArray(100, '\0'));
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("folder.orbl")));
    TMainForm& form = f.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const QString file = chosen.isEmpty() ? QString() : f.path(chosen);

    if (!typedDt.isEmpty()) {
        Controls(form).EditDT->setFocus();
        Controls(form).EditDT->selectAll();
        QTest::keyClicks(Controls(form).EditDT, typedDt);
    }
    if (command == "open") {
        f.dialogs.openNames.enqueue(file);
        QTest::keyClick(form.windowHandle(), Qt::Key_F3);
    } else if (command == "save as") {
        f.dialogs.saveNames.enqueue(file);
        Controls(form).Saveas1->trigger();
    } else {
        QTest::keyClick(form.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    }
    f.settle();

    QCOMPARE(f.dialogs.errors, QStringList{message});
    QCOMPARE(f.dialogs.errorDetails, QStringList{action.isEmpty() ? QString() : file + u'\n' + action});
    QCOMPARE(f.dialogs.errorParents, QList<QWidget*>{&form});
}

// A start file naming a short structure file: the report waits until the
// window shows and is shown over it, naming the file.
void TestErrorReports::startupReportShowsOverWindow() {
    MainFormFixture f;
    const QString shortFile = f.path(QStringLiteral("short.orbl"));
    f.writeFile(shortFile, QByteArray(100, '\0'));
    f.startWith(shortFile);
    bool windowShown = false;
    f.dialogs.onError = [&](const QString&) { windowShown = f.form && f.form->isVisible(); };

    TMainForm& form = f.create();
    f.settle();
    QVERIFY(f.dialogs.errors.isEmpty());
    f.show();

    QCOMPARE(f.dialogs.errors, QStringList{QStringLiteral("Read beyond end of file")});
    QCOMPARE(f.dialogs.errorDetails, QStringList{shortFile + QStringLiteral("\nwhile opening")});
    QCOMPARE(f.dialogs.errorParents, QList<QWidget*>{&form});
    QVERIFY(windowShown);
    // Once shown, a report goes out at once. (Open first asks about the
    // structure in memory; No goes on.)
    f.dialogs.askAnswers.enqueue(DialogProvider::Answer::No);
    f.dialogs.openNames.enqueue(f.path(QStringLiteral("missing.orbl")));
    Controls(form).Open1->trigger();
    QCOMPARE(f.dialogs.errors.size(), 2);
}

// A file named on the command line opens after the start-up's report has
// closed, not from the events that run while it shows.
void TestErrorReports::fileToOpenWaitsForStartupReport() {
    MainFormFixture f;
    const QString shortFile = f.path(QStringLiteral("short.orbl"));
    f.writeFile(shortFile, QByteArray(100, '\0'));
    f.startWith(shortFile);
    const QString named = f.path(QStringLiteral("named.orbl"));
    int reportsWhileFirstShowed = -1;
    f.dialogs.onError = [&](const QString&) {
        if (f.dialogs.errors.size() != 1) return;
        // As a message box's own event loop would.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        reportsWhileFirstShowed = int(f.dialogs.errors.size());
    };
    f.dialogs.askAnswers.enqueue(DialogProvider::Answer::No);

    TMainForm& form = f.create();
    form.OpenWhenShown(QFile::encodeName(named).toStdString());
    f.show();

    QCOMPARE(reportsWhileFirstShowed, 1);
    QCOMPARE(f.dialogs.errors, (QStringList{QStringLiteral("Read beyond end of file"), QStringLiteral("File not found")}));
    QCOMPARE(f.dialogs.errorDetails.last(), named + QStringLiteral("\nwhile opening"));
}

QTEST_MAIN(TestErrorReports)
#include "tst_error_reports.moc"
