// However the editor closes, the structure's working and display copies take
// what was submitted in it: the listing, the picture and the next run step
// all start from the same positions.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "form_controls.h"
#include "fixtures/usual_constants.h"
#include "main_form_fixture.h"
#include "numeric_field_keys.h"
#include "ui/edit_dlg.h"
#include "ui/string_grid.h"

namespace {

// One particle alone at rest: no force acts on it, so a step leaves it where
// it is.
void LoneParticle(StructureState& s) {
    UsualConstants(s);
    s.Present[3] = 1;
    s.X[3] = 0.5L;
}

void ClickOn(QDialog& dialog, const QString& name) {
    auto* widget = dialog.findChild<QWidget*>(name);
    QVERIFY(widget);
    QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, widget->mapTo(&dialog, widget->rect().center()));
}

} // namespace

class TestEditorClosing : public QObject {
    Q_OBJECT
private slots:
    void runStartsFromSubmittedEdit_data();
    void runStartsFromSubmittedEdit();
};

void TestEditorClosing::runStartsFromSubmittedEdit_data() {
    QTest::addColumn<QString>("closing");
    QTest::newRow("Cancel") << "Cancel";
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("close box") << "close box";
    QTest::newRow("OK, saved") << "OK";
}

// F2, X of particle 3 typed and submitted, the editor closed, one run step.
void TestEditorClosing::runStartsFromSubmittedEdit() {
    QFETCH(QString, closing);
    MainFormFixture f;
    f.startWith(f.writeStructure(QStringLiteral("lone.orbl"), LoneParticle));
    TMainForm& form = f.show();
    TEditDlg editor(f.state, f.dialogs, &form);
    form.setEditor(&editor);
    QCOMPARE(Controls(form).DaonsTable->cell(1, 3), QStringLiteral("0.5"));
    const QPoint before(f.view.ScreenX[3], f.view.ScreenY[3]);

    f.dialogs.modalRuns.enqueue([&](QDialog& dialog) {
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog)) qWarning("editor not exposed");
        dialog.activateWindow();
        if (!QTest::qWaitForWindowActive(&dialog)) qWarning("editor not active");
        dialog.findChild<StringGrid*>(QStringLiteral("DaonsTable"))->selectRow(3);
        auto* x = dialog.findChild<QLineEdit*>(QStringLiteral("EditX"));
        x->setFocus(Qt::TabFocusReason);
        x->selectAll();
        TypeKeys(dialog.windowHandle(), QStringLiteral("2.5"));
        ClickOn(dialog, QStringLiteral("Submit"));
        if (closing == "Cancel") ClickOn(dialog, QStringLiteral("CancelBtn"));
        else if (closing == "Esc") QTest::keyClick(dialog.windowHandle(), Qt::Key_Escape);
        else if (closing == "OK") ClickOn(dialog, QStringLiteral("OKBtn"));
        else dialog.close();
        return dialog.result() == QDialog::Accepted;
    });
    if (closing == "OK") f.dialogs.saveNames.enqueue(f.path(QStringLiteral("edited.orbl")));
    QTest::keyClick(form.windowHandle(), Qt::Key_F2);
    MainFormFixture::settle();

    QCOMPARE(f.dialogs.modalRequests, 1);
    QCOMPARE(f.dialogs.saveRequests, closing == "OK" ? 1 : 0);
    QVERIFY(!editor.isVisible());
    QCOMPARE(f.state.X[3], 2.5L);
    QCOMPARE(f.state.NewX[3], 2.5L);
    QCOMPARE(f.state.DisplayX[3], 2.5L);
    // The listing and the picture both show the edit.
    QCOMPARE(Controls(form).DaonsTable->cell(1, 3), QStringLiteral("2.5"));
    const QPoint edited(f.view.ScreenX[3], f.view.ScreenY[3]);
    QVERIFY(edited != before);

    // One step: the second press of Go waits in the queue until after it.
    QMetaObject::invokeMethod(Controls(form).Go, "click", Qt::QueuedConnection);
    QTest::mouseClick(Controls(form).Go, Qt::LeftButton);
    QCOMPARE(f.state.StepCount, 1);
    QCOMPARE(f.state.X[3], 2.5L);
    QCOMPARE(Controls(form).DaonsTable->cell(1, 3), QStringLiteral("2.5"));
    QCOMPARE(QPoint(f.view.ScreenX[3], f.view.ScreenY[3]), edited);
    QVERIFY(f.dialogs.errors.isEmpty());
}

QTEST_MAIN(TestEditorClosing)
#include "tst_editor_closing.moc"
