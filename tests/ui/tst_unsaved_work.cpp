// What the user typed or computed is not lost: a dt typed into the main
// window counts for every command without leaving the field first; the
// editor's OK that fails keeps the editor open and the model as it was;
// closing and replacing ask about a changed structure; a cancelled close is
// forgotten; a commentary another program saved is not replaced unasked.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "form_controls.h"
#include "fixtures/usual_constants.h"
#include "main_form_fixture.h"
#include "storage/file_stamp.h"
#include "ui/edit_dlg.h"
#include "ui/locale_numbers.h"
#include "ui/string_grid.h"
#include "ui/unsaved_questions.h"

namespace {

void Ring(StructureState& s) {
    UsualConstants(s, 0.001L);
    s.B1 = 1;
    s.Present[1] = s.Present[21] = 1;
    s.X[1] = 0.5L;
    s.X[21] = -0.5L;
}

// A step that moves particle 1, so a run changes the structure.
struct StepProbe {
    static inline Real dtSeen = -1;
    static void Step(StructureState& s) {
        dtSeen = s.Dt;
        s.X[1] = s.X[1] + 1;
        s.NewX[1] = s.X[1];
    }
};

// The main window on ring.orbl, with an editor.
struct RingWindow : MainFormFixture {
    QString ring;
    std::unique_ptr<TEditDlg> editor;
    RingWindow() {
        ring = writeStructure(QStringLiteral("ring.orbl"), Ring);
        startWith(ring);
        show();
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get())) qWarning("window not active");
        editor = std::make_unique<TEditDlg>(state, dialogs, form.get());
        form->setEditor(editor.get());
        form->setStepEngine(&StepProbe::Step);
        StepProbe::dtSeen = -1;
    }
    // One run step: the second press of Go waits in the queue until after it.
    void runOneStep() {
        QMetaObject::invokeMethod(Controls(*form).Go, "click", Qt::QueuedConnection);
        QTest::mouseClick(Controls(*form).Go, Qt::LeftButton);
    }
    // Types `text` over EditDT and leaves the focus there.
    void typeDt(const QString& text) {
        form->activateWindow();
        Controls(*form).EditDT->setFocus(Qt::MouseFocusReason);
        Controls(*form).EditDT->selectAll();
        QTest::keyClicks(Controls(*form).EditDT, text);
        QVERIFY(Controls(*form).EditDT->hasFocus());
    }
    Real savedDt() const {
        StructureState s;
        if (!ReadStructureFile(s, ring.toStdString())) return -1;
        LoadStructureRecord(s);
        return s.Dt;
    }
};

template <typename T>
T* Child(QObject& parent, const char* name) {
    return parent.findChild<T*>(QString::fromLatin1(name));
}

} // namespace

class TestUnsavedWork : public QObject {
    Q_OBJECT
private slots:
    void typedDtCountsForCommands_data();
    void typedDtCountsForCommands();
    void editorClosingShowsModel();
    void failedEditorOkKeepsEditorAndModel_data();
    void failedEditorOkKeepsEditorAndModel();
    void closingAsksAboutChangedStructure_data();
    void closingAsksAboutChangedStructure();
    void cancelledCloseIsForgotten();
    void dtShownShortKeepsItsDigits();
    void commentaryChangedOnDiskIsNotReplacedUnasked();
};

void TestUnsavedWork::typedDtCountsForCommands_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("typed");
    for (const char* command : {"Ctrl+S", "Save As", "Enter", "F2"}) {
        QTest::addRow("%s, valid", command) << command << "0.005";
        QTest::addRow("%s, no number", command) << command << "1..2";
    }
}

// The dt typed while the field still has the focus is the one each command
// uses; a text that is no number stops the command with the field's report.
void TestUnsavedWork::typedDtCountsForCommands() {
    QFETCH(QString, command);
    QFETCH(QString, typed);
    const bool valid = typed == QStringLiteral("0.005");
    RingWindow f;
    TMainForm& form = *f.form;
    const QByteArray before = f.readFile(f.ring);
    f.typeDt(typed);
    Real editorDt = -1;
    f.dialogs.modalRuns.enqueue([&](QDialog& dialog) {
        f.editor->FormPaint(); // as its showing does
        editorDt = ReadReal(Child<QLineEdit>(dialog, "EditDT")->text());
        return false;
    });
    f.dialogs.saveNames.enqueue(f.ring);
    if (command == "Ctrl+S") QTest::keyClick(form.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    if (command == "Save As") Controls(form).Saveas1->trigger();
    if (command == "F2") QTest::keyClick(form.windowHandle(), Qt::Key_F2);
    if (command == "Enter") {
        // A run that starts stops after one step.
        if (valid) QMetaObject::invokeMethod(Controls(form).Go, "click", Qt::QueuedConnection);
        QTest::keyClick(form.windowHandle(), Qt::Key_Return);
    }
    MainFormFixture::settle();

    QCOMPARE(Controls(form).EditDT->text(), typed);
    if (!valid) {
        QCOMPARE(f.dialogs.errors, QStringList{QStringLiteral("'1..2' is not a valid floating point value")});
        QCOMPARE(f.state.Dt, 0.001L);
        QCOMPARE(f.readFile(f.ring), before);
        QCOMPARE(f.dialogs.modalRequests, 0);
        QCOMPARE(f.dialogs.saveRequests, 0);
        QCOMPARE(f.state.StepCount, 0);
        return;
    }
    QVERIFY(f.dialogs.errors.isEmpty());
    QCOMPARE(f.state.Dt, 0.005L);
    if (command == "Ctrl+S" || command == "Save As") QCOMPARE(f.savedDt(), 0.005L);
    if (command == "Enter") QCOMPARE(StepProbe::dtSeen, 0.005L);
    if (command == "F2") QCOMPARE(editorDt, 0.005L);
}

// Save As in the editor takes its dt into the model; after Cancel the main
// window shows it, so neither Save nor a leave of EditDT puts the old one back.
void TestUnsavedWork::editorClosingShowsModel() {
    RingWindow f;
    TMainForm& form = *f.form;
    f.dialogs.saveNames.enqueue(f.path(QStringLiteral("copy.orbl")));
    f.dialogs.modalRuns.enqueue([&](QDialog& dialog) {
        f.editor->FormPaint();
        Child<QLineEdit>(dialog, "EditDT")->setText(QStringLiteral("0.0033"));
        Child<QLineEdit>(dialog, "EditX")->setText(QStringLiteral("4"));
        Child<QPushButton>(dialog, "Submit")->click();
        Child<QPushButton>(dialog, "Saveas")->click();
        Child<QPushButton>(dialog, "CancelBtn")->click();
        return false;
    });
    QTest::keyClick(form.windowHandle(), Qt::Key_F2);
    QVERIFY(f.dialogs.errors.isEmpty());
    QCOMPARE(Controls(form).EditDT->text(), QStringLiteral("0.0033"));
    QCOMPARE(Controls(form).DaonsTable->cell(1, 1), QStringLiteral("4"));
    Controls(form).EditDT->setFocus();
    Controls(form).EditA1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(f.savedDt(), 0.0033L);
}

void TestUnsavedWork::failedEditorOkKeepsEditorAndModel_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("report");
    QTest::newRow("field no number") << "C2" << "'1e' is not a valid floating point value";
    QTest::newRow("name not chosen") << "cancel" << "";
    QTest::newRow("save fails") << "folder" << "";
}

// OK with a field that is no number, with its file dialog cancelled, or with a
// save that fails: the editor stays open with the typed fields, the focus on
// the field at fault, and the model, the current name and the files as they
// were. A second OK that works then saves what was typed.
void TestUnsavedWork::failedEditorOkKeepsEditorAndModel() {
    QFETCH(QString, failure);
    QFETCH(QString, report);
    RingWindow f;
    const QString folder = f.path(QStringLiteral("folder.orbl"));
    QVERIFY(QDir().mkdir(folder));
    const QString good = f.path(QStringLiteral("good.orbl"));
    const QByteArray startBefore = f.readFile(f.startFilePath());
    bool stayedOpen = false, focusAtFault = false, typedKept = false, modelKept = false;
    f.dialogs.modalRuns.enqueue([&](QDialog& dialog) {
        dialog.show();
        if (!QTest::qWaitForWindowActive(&dialog)) qWarning("editor not active");
        auto* dt = Child<QLineEdit>(dialog, "EditDT");
        auto* c2 = Child<QLineEdit>(dialog, "EditC2");
        dt->setText(QStringLiteral("0.0125"));
        c2->setText(failure == "C2" ? QStringLiteral("1e") : QStringLiteral("0.5"));
        dt->setFocus();
        if (failure == "folder") f.dialogs.saveNames.enqueue(folder);
        // Enter in a field is OK.
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
        stayedOpen = dialog.isVisible();
        focusAtFault = failure != "C2" || c2->hasFocus();
        typedKept = dt->text() == QStringLiteral("0.0125");
        modelKept = f.state.Dt == 0.001L && f.state.C2 == 0.671L && f.state.CurrentFileName == f.ring.toStdString();
        c2->setText(QStringLiteral("0.5"));
        f.dialogs.saveNames.enqueue(good);
        Child<QPushButton>(dialog, "OKBtn")->click();
        return dialog.result() == QDialog::Accepted;
    });
    QTest::keyClick(f.form->windowHandle(), Qt::Key_F2);

    QVERIFY(stayedOpen);
    QVERIFY2(focusAtFault, "the focus is not on the field at fault");
    QVERIFY(typedKept);
    QVERIFY(modelKept);
    if (report.isEmpty()) {
        if (failure == "folder") QCOMPARE(f.dialogs.errors.size(), 1);
        else QVERIFY(f.dialogs.errors.isEmpty());
    } else {
        QCOMPARE(f.dialogs.errors, QStringList{report});
    }
    QCOMPARE(f.dialogs.saveRequests, failure == "C2" ? 1 : 2);
    QVERIFY(QFileInfo(folder).isDir());
    // The OK that worked: saved, current, shown.
    QCOMPARE(f.state.CurrentFileName, good.toStdString());
    QCOMPARE(f.state.Dt, 0.0125L);
    QCOMPARE(f.state.C2, 0.5L);
    QVERIFY(f.readFile(f.startFilePath()) != startBefore);
    QCOMPARE(Controls(*f.form).EditDT->text(), QStringLiteral("0.0125"));
}

void TestUnsavedWork::closingAsksAboutChangedStructure_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("asks");
    QTest::newRow("loaded, unchanged") << "none" << false;
    QTest::newRow("after a run") << "run" << true;
    QTest::newRow("dt typed, not left") << "dt" << true;
    QTest::newRow("editor Submit, then Cancel") << "editor" << true;
    QTest::newRow("run, saved") << "saved" << false;
    QTest::newRow("spiral after a run") << "spiral" << false;
}

// Closing asks exactly when the structure would save as other bytes than its
// file holds. Cancel keeps the window; No closes and saves nothing.
void TestUnsavedWork::closingAsksAboutChangedStructure() {
    QFETCH(QString, change);
    QFETCH(bool, asks);
    RingWindow f;
    TMainForm& form = *f.form;
    if (change == "run" || change == "saved" || change == "spiral") f.runOneStep();
    if (change == "saved") QTest::keyClick(form.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    if (change == "spiral") Controls(form).Spiral1->trigger();
    if (change == "dt") f.typeDt(QStringLiteral("0.25"));
    if (change == "editor") {
        f.dialogs.modalRuns.enqueue([&](QDialog& dialog) {
            f.editor->FormPaint();
            Child<QLineEdit>(dialog, "EditY")->setText(QStringLiteral("3"));
            Child<QPushButton>(dialog, "Submit")->click();
            return false;
        });
        QTest::keyClick(form.windowHandle(), Qt::Key_F2);
    }
    const QByteArray before = f.readFile(f.ring);

    f.dialogs.askAnswers.enqueue(DialogProvider::Answer::Cancel);
    const bool closedAtOnce = form.close();
    QCOMPARE(closedAtOnce, !asks);
    if (!asks) {
        QVERIFY(f.dialogs.questions.isEmpty());
        return;
    }
    QCOMPARE(f.dialogs.questions, QStringList{StructureChangedQuestion});
    QVERIFY(form.isVisible());
    QCOMPARE(f.readFile(f.ring), before);

    // With unsaved commentary as well: one question for both; No closes.
    Controls(form).Comment->setPlainText(QStringLiteral("typed"));
    f.dialogs.askAnswers.enqueue(DialogProvider::Answer::No);
    QVERIFY(form.close());
    QCOMPARE(f.dialogs.questions.size(), 2);
    QCOMPARE(f.dialogs.questions[1], StructureChangedQuestion + u'\n' + CommentaryChangedQuestion);
    QCOMPARE(f.readFile(f.ring), before);
    QVERIFY(!QFile::exists(f.path(QStringLiteral("ring..txt"))));
    QVERIFY(f.dialogs.errors.isEmpty());
}

// Closing during a run stops it and asks; after Cancel, a later run and stop
// do not close the window.
void TestUnsavedWork::cancelledCloseIsForgotten() {
    RingWindow f;
    TMainForm& form = *f.form;
    QMetaObject::invokeMethod(&form, "close", Qt::QueuedConnection);
    f.dialogs.askAnswers.enqueue(DialogProvider::Answer::Cancel);
    QTest::mouseClick(Controls(form).Go, Qt::LeftButton);
    MainFormFixture::settle();
    QCOMPARE(f.dialogs.questions.size(), 1);
    QVERIFY(form.isVisible());
    f.runOneStep();
    MainFormFixture::settle();
    QCOMPARE(f.dialogs.questions.size(), 1);
    QVERIFY(form.isVisible());
    // Yes now saves and closes.
    f.dialogs.askAnswers.enqueue(DialogProvider::Answer::Yes);
    QVERIFY(form.close());
    QCOMPARE(f.readFile(f.ring).size(), qsizetype(StructureRecordSize));
    QVERIFY(FileHoldsStructure(f.state, f.ring.toStdString()));
}

// A dt with more digits than the field shows is neither cut short by Save
// nor a change that closing asks about; a Tab through the field keeps it.
void TestUnsavedWork::dtShownShortKeepsItsDigits() {
    MainFormFixture f;
    const QString third = f.writeStructure(QStringLiteral("third.orbl"), [](StructureState& s) {
        Ring(s);
        s.Dt = 1.0L / 3;
    });
    f.startWith(third);
    TMainForm& form = f.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const QByteArray before = f.readFile(third);
    Controls(form).EditDT->setFocus();
    Controls(form).EditA1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(f.state.Dt, 1.0L / 3);
    QCOMPARE(f.readFile(third), before);
    QVERIFY(form.close());
    QVERIFY(f.dialogs.questions.isEmpty());
    QVERIFY(f.dialogs.errors.isEmpty());
}

// Another window saved this structure's commentary after it was loaded here:
// saving asks; No keeps the file and the box's text, still unsaved; Yes replaces.
void TestUnsavedWork::commentaryChangedOnDiskIsNotReplacedUnasked() {
    RingWindow f;
    TMainForm& form = *f.form;
    const QString commentary = f.path(QStringLiteral("ring..txt"));
    QCOMPARE(Controls(form).Comment->toPlainText(), QStringLiteral("No Comment"));
    f.writeFile(commentary, "from the other window");
    Controls(form).Comment->setPlainText(QStringLiteral("from this window"));

    f.dialogs.confirmAnswers << true << false;
    Controls(form).Comment->setFocus();
    Controls(form).EditA1->setFocus(Qt::TabFocusReason);
    QCOMPARE(f.dialogs.confirmations.size(), 2);
    QVERIFY(f.dialogs.confirmations[1].contains(QStringLiteral("has changed on disk")));
    QCOMPARE(f.readFile(commentary), QByteArray("from the other window"));
    QVERIFY(form.CommentaryUnsaved());
    QVERIFY(form.commentChanged());

    f.dialogs.confirmAnswers << true << true;
    Controls(form).Comment->setFocus();
    Controls(form).EditA1->setFocus(Qt::TabFocusReason);
    QCOMPARE(f.readFile(commentary), QByteArray("from this window"));
    QVERIFY(!form.CommentaryUnsaved());
    // Saved here last: the next save replaces without the extra question.
    Controls(form).Comment->setPlainText(QStringLiteral("again"));
    f.dialogs.confirmAnswers << true;
    Controls(form).Comment->setFocus();
    Controls(form).EditA1->setFocus(Qt::TabFocusReason);
    QCOMPARE(f.dialogs.confirmations.size(), 5);
    QCOMPARE(f.readFile(commentary), QByteArray("again"));
}

QTEST_MAIN(TestUnsavedWork)
#include "tst_unsaved_work.moc"
