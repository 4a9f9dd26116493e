// A dialog or message box of the main window that closes leaves the window
// drawn afresh, as an uncovered window is, whether or not the desktop exposes
// it. Under the offscreen platform closing a dialog exposes nothing, so
// whatever happens here comes from the window itself.
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include "form_controls.h"
#include "main_form_fixture.h"
#include "ui/string_grid.h"

namespace {

void FirstStructure(StructureState& s) {
    s.Present[1] = 1;
    s.X[1] = 1.5L;
    s.Dt = 0.5L;
}

// The window on screen with the structure that its start file names.
struct Shown : MainFormFixture {
    QString first;
    Shown() {
        first = writeStructure(QStringLiteral("first.orbl"), FirstStructure);
        startWith(first);
        show();
    }
    QString currentName() const { return QString::fromLocal8Bit(state.CurrentFileName.c_str()); }
};

enum class Closing { SaveAsFails, OpenFails, AboutBox, EditorCancelled, CommentaryQuestion };

} // namespace

Q_DECLARE_METATYPE(Closing)

class TestMainFormUncovered : public QObject {
    Q_OBJECT

private slots:
    void closedDialogRefreshesWindow_data();
    void closedDialogRefreshesWindow();
    void nothingRefreshesWithoutDialog();
};

void TestMainFormUncovered::closedDialogRefreshesWindow_data() {
    QTest::addColumn<Closing>("closing");
    QTest::addColumn<bool>("reportsError");
    QTest::newRow("Save As to a target that cannot be written") << Closing::SaveAsFails << true;
    QTest::newRow("Open of a missing file") << Closing::OpenFails << true;
    QTest::newRow("About box") << Closing::AboutBox << false;
    QTest::newRow("editor left with Cancel") << Closing::EditorCancelled << false;
    QTest::newRow("question about the changed commentary") << Closing::CommentaryQuestion << false;
}

// After the dialog has closed, the structure's listing is refilled from the
// state and the name Save writes to, in the state and in FName, is the start
// file's again.
void TestMainFormUncovered::closedDialogRefreshesWindow() {
    QFETCH(Closing, closing);
    QFETCH(bool, reportsError);
    Shown f;
    TMainForm& form = *f.form;
    QCOMPARE(Controls(form).FName->text(), f.first);
    QCOMPARE(Controls(form).DaonsTable->cell(1, 1), QStringLiteral("1.5"));
    // A change of the state that only a refresh of the listing shows.
    f.state.X[1] = 7;

    QString dropped;
    switch (closing) {
    case Closing::SaveAsFails:
        // Its folder part is a regular file: no one can write there.
        dropped = f.first + QStringLiteral("/copy.orbl");
        f.dialogs.saveNames.enqueue(dropped);
        Controls(form).Saveas1->trigger();
        break;
    case Closing::OpenFails:
        // A failed Open never makes the chosen name current.
        f.dialogs.openNames.enqueue(f.path(QStringLiteral("gone.orbl")));
        // The changed structure is offered for saving first; No goes on.
        f.dialogs.askAnswers.enqueue(DialogProvider::Answer::No);
        Controls(form).Open1->trigger();
        QCOMPARE(f.currentName(), f.first);
        QCOMPARE(Controls(form).FName->text(), f.first);
        break;
    case Closing::AboutBox: {
        QDialog box;
        form.setAboutBox(&box);
        f.dialogs.modalRuns.enqueue([](QDialog&) { return true; });
        Controls(form).About1->trigger();
        form.setAboutBox(nullptr);
        break;
    }
    case Closing::EditorCancelled: {
        QDialog editor;
        form.setEditor(&editor);
        f.dialogs.modalRuns.enqueue([](QDialog&) { return false; });
        Controls(form).New1->trigger();
        form.setEditor(nullptr);
        break;
    }
    case Closing::CommentaryQuestion:
        form.activateWindow();
        Controls(form).PageControl->setCurrentWidget(Controls(form).TabSheet2);
        Controls(form).Comment->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(Controls(form).Comment, QStringLiteral("x"));
        f.dialogs.confirmAnswers.enqueue(false);
        Controls(form).EditA1->setFocus(Qt::MouseFocusReason);
        QCOMPARE(f.dialogs.confirmations.size(), 1);
        break;
    }
    QCOMPARE(f.dialogs.errors.size(), reportsError ? 1 : 0);
    if (!dropped.isEmpty()) {
        // The command made the new name current before it failed.
        QCOMPARE(f.currentName(), dropped);
        QCOMPARE(Controls(form).FName->text(), dropped);
    }
    // The editor's closing shows what the model holds at once.
    QCOMPARE(Controls(form).DaonsTable->cell(1, 1),
             closing == Closing::EditorCancelled ? QStringLiteral("7") : QStringLiteral("1.5"));

    MainFormFixture::settle();

    QCOMPARE(f.currentName(), f.first);
    QCOMPARE(Controls(form).FName->text(), f.first);
    QCOMPARE(Controls(form).DaonsTable->cell(1, 1), QStringLiteral("7"));
    // Save now writes the start file's structure, as its name shows.
    Controls(form).Save1->trigger();
    QCOMPARE(f.dialogs.errors.size(), reportsError ? 1 : 0);
    StructureState saved;
    QVERIFY(ReadStructureFile(saved, f.first.toStdString()));
    LoadStructureRecord(saved);
    QCOMPARE(saved.X[1], 7.0L);
}

// Without a dialog, events alone do not refresh the listing: the refresh above
// is the closing's doing. What reaches the window by itself, paints and its
// own timer's ticks, has come and gone before the listing is looked at.
void TestMainFormUncovered::nothingRefreshesWithoutDialog() {
    Shown f;
    TMainForm& form = *f.form;
    f.state.X[1] = 7;
    QSignalSpy ticks(Controls(form).Timer, &QTimer::timeout);
    form.update();
    Controls(form).DaonsTable->update();
    QVERIFY(ticks.wait(10000));
    QVERIFY(ticks.wait(10000));
    MainFormFixture::settle();
    QCOMPARE(Controls(form).DaonsTable->cell(1, 1), QStringLiteral("1.5"));
}

QTEST_MAIN(TestMainFormUncovered)
#include "tst_main_form_uncovered.moc"
