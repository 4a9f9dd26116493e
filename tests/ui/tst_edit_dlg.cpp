/*
 * Tests the particle editor dialog through its named controls, its public slots and real window
 * events, and also checks the rendered interaction curves. An editor test builds its own Editor,
 * which ties a fresh StructureState and scripted dialogs to one TEditDlg, then drives fields, grid
 * or keys and compares the state, the grid texts and the recorded errors. Values pass from fields
 * to state on Submit, OK or Save as, and from state back to fields and grid on painting or
 * selecting a row. The tests share one temporary folder and the ORBELIN_START_FILE variable, so
 * init must reset the start file before each run.
 */
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "storage/structure_file.h"
#include "ui/edit_dlg.h"
#include "ui/interaction_curves.h"
#include "ui/scripted_dialogs.h"
#include "numeric_field_keys.h"
#include "ui/string_grid.h"

namespace {

// Yields the marker "<missing>" when the file cannot be opened, so a comparison can tell an absent
// file from an empty one.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failing QVERIFY returns from this helper only, which is why it must be void. The calling test
// is marked as failed but runs on.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Builds the message expected for a text that does not convert to a real number. An empty grid
// cell gives two quotes with nothing between them.
QString NotReal(const QString& text) { return QStringLiteral("'%1' is not a valid floating point value").arg(text); }

} // namespace

// One editor on its own state, with scripted dialogs.
struct Editor {
    StructureState state;
    ScriptedDialogs dialogs;
    // The dialog is built from the other two members, so it has to stay declared after them.
    // Members are constructed in declaration order and destroyed in reverse, which lets both
    // outlive the dialog.
    TEditDlg dlg{state, dialogs};

    // Looks the control up by object name and type, so renaming a control in the dialog breaks the
    // tests at run time, not at compile time. A missing control aborts the whole run through
    // qFatal: QVERIFY cannot be used in a function that returns a value, and a null pointer would
    // crash the caller.
    template <typename T = QLineEdit>
    T* get(const QString& name) {
        T* w = dlg.findChild<T*>(name);
        if (!w) qFatal("no control %s", qPrintable(name));
        return w;
    }
    QLineEdit* edit(const QString& name) { return get<QLineEdit>(name); }
    StringGrid* grid() { return get<StringGrid>(QStringLiteral("DaonsTable")); }
    QCheckBox* daoTrue() { return get<QCheckBox>(QStringLiteral("DaoTrue")); }
    QString number() { return get<QLabel>(QStringLiteral("NumberOfTaon"))->text(); }
    // Grid rows and state slots share their numbering: after select(7), Submit writes X[7]. Row 0
    // holds the headings.
    void select(int row) { grid()->selectRow(row); }
    // Shows the editor as the active window, ready for keys.
    bool showActive() {
        // Keys sent to the window go to the focus widget, so the window has to be active and not
        // merely exposed. Either wait can time out and give false, hence callers wrap the call in
        // QVERIFY.
        dlg.show();
        if (!QTest::qWaitForWindowExposed(&dlg)) return false;
        dlg.activateWindow();
        return QTest::qWaitForWindowActive(&dlg);
    }
    // Writes the state only. The grid and the fields show the values once FormPaint runs, the
    // dialog is shown or the row is selected. Velocities are left alone, and an absent slot still
    // gets its coordinates.
    void place(int slot, Real x, Real y, Real z, bool present = true) {
        state.X[slot] = x;
        state.Y[slot] = y;
        state.Z[slot] = z;
        state.Present[slot] = present ? 1 : 0;
    }
};

class TestEditDlg : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString startFile;
    QString path(const QString& name) const { return dir.filePath(name); }

private slots:
    // Qt Test calls this before every test function and again before every data row.
    void init() {
        QVERIFY(dir.isValid());
        // The name depends on the test function but not on the data row, so all rows of one test
        // share the path, and whatever an earlier row left there must go.
        startFile = path(QStringLiteral("Start-%1.orbs").arg(QTest::currentTestFunction()));
        // The start file row of okButton that blocks writing leaves a folder at this path, other
        // rows leave a plain file. Each of the two calls removes one kind and does nothing for the
        // other.
        QDir(startFile).removeRecursively();
        QFile::remove(startFile);
        // Set before the test body creates its Editor, so saving in a test writes the start file
        // inside the temporary folder.
        qputenv("ORBELIN_START_FILE", QFile::encodeName(startFile));
    }

    // With no particle present, row 1 is already selected and the numeric fields show "0", while
    // the grid cells stay empty because absent slots are not written out.
    void firstShowingOfEmptyState() {
        Editor e;
        e.dlg.show();
        QCOMPARE(e.dlg.windowTitle(), QStringLiteral(" Editing of gravon's or taon's values"));
        QCOMPARE(e.dlg.size(), QSize(763, 449));
        QCOMPARE(e.number(), QStringLiteral("1"));
        QVERIFY(!e.daoTrue()->isChecked());
        for (const char* name : {"EditX", "EditY", "EditZ", "EditV", "EditU", "EditW", "EditDT", "EditA1",
                                 "EditB1", "EditA2", "EditB2", "EditC2", "EditD2", "EditA3", "EditB3",
                                 "EditC3", "EditD3"})
            QCOMPARE(e.edit(QString::fromLatin1(name))->text(), QStringLiteral("0"));
        for (int row = 1; row <= 60; ++row) {
            // cell takes the column first and the row second, so column 0 holds the serial numbers
            // of the 60 slots.
            QCOMPARE(e.grid()->cell(0, row), QString::number(row));
            for (int col = 1; col <= 3; ++col) QVERIFY(e.grid()->cell(col, row).isEmpty());
        }
    }

    // The corner follows the main window's mode in the positions view only;
    // a double click switches headings and cell contents.
    void doubleClickSwitchesView_data() {
        QTest::addColumn<bool>("zivuzudu");
        QTest::addColumn<QString>("corner");
        QTest::newRow("gravons") << false << "Gravons";
        QTest::newRow("taons") << true << "Taons";
    }
    void doubleClickSwitchesView() {
        QFETCH(bool, zivuzudu);
        QFETCH(QString, corner);
        Editor e;
        e.state.Switches.Zivuzudu = zivuzudu;
        // Only slot 2 is filled, with different numbers for position and velocity, so a view that
        // mixed up its source arrays would be noticed. Slot 1 stays absent and must be blank in
        // both views.
        e.place(2, 1.5L, -2, 3);
        e.state.Ux[2] = 7;
        e.state.Uy[2] = 8;
        e.state.Uz[2] = 0.25L;
        e.dlg.FormPaint();
        const QStringList positions{corner, "X", "Y", "Z", "1.5", "-2", "3"};
        const QStringList velocities{"Velo", "u(x)", "u(y)", "u(z)", "7", "8", "0.25"};
        // Each pass checks the current view and then switches it. After the positions pass the
        // dialog must report velocity, after the velocities pass it must not, and the third pass
        // proves that the second double click led back.
        for (const QStringList& expected : {positions, velocities, positions}) {
            const StringGrid& g = *e.grid();
            QCOMPARE((QStringList{g.cell(0, 0), g.cell(1, 0), g.cell(2, 0), g.cell(3, 0), g.cell(1, 2),
                                  g.cell(2, 2), g.cell(3, 2)}),
                     expected);
            QVERIFY(g.cell(1, 1).isEmpty());
            e.dlg.DaonsTableDblClick();
            QCOMPARE(e.dlg.EditorShowsVelocity(), expected == positions);
        }
    }

    // Every double click on the grid switches the view, the corner cell's too,
    // as the mouse sends it through the dialog's window.
    void doubleClickAnywhereOnTheGrid_data() {
        QTest::addColumn<QString>("part");
        QTest::newRow("corner") << "corner";
        QTest::newRow("column heading") << "column";
        QTest::newRow("row number") << "row";
        QTest::newRow("cell") << "cell";
    }
    void doubleClickAnywhereOnTheGrid() {
        QFETCH(QString, part);
        Editor e;
        e.dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e.dlg));
        StringGrid* grid = e.grid();
        QWidget* at = nullptr;
        QPoint point;
        if (part == "corner") {
            // The corner is a label laid over the grid and not a table cell, so it needs its own
            // way of handling the double click. The text check makes sure the label found is the
            // right one.
            auto* corner = grid->findChild<QLabel*>();
            QVERIFY(corner && corner->isVisible() && corner->text() == QStringLiteral("Gravons"));
            at = corner;
            point = at->rect().center();
        } else if (part == "column") {
            // Headers are scroll areas whose viewport receives the mouse, so the viewport is the
            // widget expected under the point. The offset of 10 pixels moves the point off the
            // section's edge.
            at = grid->horizontalHeader()->viewport();
            point = QPoint(grid->horizontalHeader()->sectionViewportPosition(1) + 10, at->height() / 2);
        } else if (part == "row") {
            at = grid->verticalHeader()->viewport();
            point = QPoint(at->width() / 2, grid->verticalHeader()->sectionViewportPosition(2) + 5);
        } else {
            at = grid->viewport();
            // The model index takes the row first, in contrast to cell.
            point = grid->visualRect(grid->model()->index(2, 1)).center();
        }
        const QPoint inWindow = at->mapTo(&e.dlg, point);
        // Confirms that the intended widget really lies topmost at this point. Otherwise the
        // double click could hit something else and the row would test the wrong part.
        QCOMPARE(e.dlg.childAt(inWindow), at);
        for (const bool velocity : {true, false}) {
            // Sent to the native window instead of the widget, so Qt finds the receiver itself
            // just as for a real mouse. Calling the widget directly would bypass anything lying
            // over it.
            QTest::mouseDClick(e.dlg.windowHandle(), Qt::LeftButton, {}, inWindow);
            QCOMPARE(e.dlg.EditorShowsVelocity(), velocity);
            QCOMPARE(grid->cell(0, 0), velocity ? QStringLiteral("Velo") : QStringLiteral("Gravons"));
            QCOMPARE(grid->cell(1, 0), velocity ? QStringLiteral("u(x)") : QStringLiteral("X"));
        }
    }

    // Values convert and store one by one: a bad field leaves the ones
    // before it stored, itself and the rest (and presence) untouched.
    void submitStopsAtBadField_data() {
        // stored is the count of fields converted before the bad one, which equals its index in
        // the submit order. EditU has index 4, so X, Y, Z and u(x) keep 1 to 4 while u(y) and u(z)
        // stay 0.
        QTest::addColumn<QString>("badField");
        QTest::addColumn<int>("stored");
        QTest::newRow("X") << "EditX" << 0;
        QTest::newRow("Z") << "EditZ" << 2;
        QTest::newRow("u(y)") << "EditU" << 4;
        QTest::newRow("u(z)") << "EditW" << 5;
        QTest::newRow("none") << "" << 6;
    }
    void submitStopsAtBadField() {
        QFETCH(QString, badField);
        QFETCH(int, stored);
        Editor e;
        e.dlg.FormPaint();
        e.select(7);
        // The order has to match both the dialog's conversion order and the values array below.
        // EditV, EditU and EditW belong to u(x), u(y) and u(z) in that order.
        const char* fields[6] = {"EditX", "EditY", "EditZ", "EditV", "EditU", "EditW"};
        for (int k = 0; k < 6; ++k) e.edit(QString::fromLatin1(fields[k]))->setText(QString::number(k + 1));
        // This text is bad only while the default locale uses a decimal point. Under the German
        // locale of decimalCommaLocale the same text converts to 1.5.
        if (!badField.isEmpty()) e.edit(badField)->setText(QStringLiteral("1,5"));
        e.daoTrue()->setChecked(true);
        e.get<QPushButton>(QStringLiteral("Submit"))->click();

        const Real values[6] = {e.state.X[7], e.state.Y[7], e.state.Z[7], e.state.Ux[7], e.state.Uy[7], e.state.Uz[7]};
        for (int k = 0; k < 6; ++k) QCOMPARE(values[k], k < stored ? Real(k + 1) : Real(0));
        // Presence is written after all six numbers, so one bad field keeps the particle absent
        // even with the box ticked.
        QCOMPARE(e.state.IsPresent(7), stored == 6);
        QCOMPARE(e.dialogs.errors, badField.isEmpty() ? QStringList() : QStringList{NotReal("1,5")});
        // An absent slot shows no text. With EditZ bad, X[7] already holds 1, yet its cell stays
        // empty.
        QCOMPARE(e.grid()->cell(1, 7), stored == 6 ? QStringLiteral("1") : QString());
    }

    // Unticking the box and submitting hides the particle but does not erase its numbers, so it
    // can be brought back later by ticking the box again.
    void submitTicksAndUnticksPresence() {
        Editor e;
        e.dlg.FormPaint();
        e.select(4);
        e.daoTrue()->setChecked(true);
        e.edit("EditX")->setText("0.5");
        e.edit("EditY")->setText("-1");
        // Ten significant digits, all of which must survive the way to the state, to the grid and
        // back to the field. Text cut to six digits or turned into exponent form would fail.
        e.edit("EditZ")->setText("12345678.25");
        e.dlg.SubmitClick();
        QCOMPARE((QStringList{e.grid()->cell(1, 4), e.grid()->cell(2, 4), e.grid()->cell(3, 4)}),
                 (QStringList{"0.5", "-1", "12345678.25"}));

        e.daoTrue()->setChecked(false);
        e.dlg.SubmitClick();
        QVERIFY(!e.state.IsPresent(4));
        QVERIFY(e.grid()->cell(1, 4).isEmpty());
        QCOMPARE(e.state.Z[4], 12345678.25L);

        // The kept values come back into the fields when the row is selected.
        e.select(5);
        // Moving to row 5 and back forces the fields to be loaded again from the state. Without
        // the detour they would merely still hold the typed text.
        QCOMPARE(e.edit("EditX")->text(), QStringLiteral("0"));
        e.select(4);
        QCOMPARE(e.edit("EditX")->text(), QStringLiteral("0.5"));
        QCOMPARE(e.edit("EditZ")->text(), QStringLiteral("12345678.25"));
        QVERIFY(!e.daoTrue()->isChecked());
        QVERIFY(e.dialogs.errors.isEmpty());
    }

    // Fields, grid and calculator results speak the locale's decimal comma.
    void decimalCommaLocale() {
        // Captures the default locale on construction and puts it back on destruction. A failing
        // QCOMPARE returns early from the test, and the destructor still runs then, so later tests
        // do not inherit the decimal comma.
        struct RestoreLocale {
            QLocale previous;
            ~RestoreLocale() { QLocale::setDefault(previous); }
        } restore;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Editor e;
        e.state.Dt = 0.01L;
        e.place(1, 0, 0, 0);
        e.dlg.FormPaint();
        QCOMPARE(e.edit("EditDT")->text(), QStringLiteral("0,01"));
        e.select(2);
        e.edit("EditX")->setText("1,5");
        e.daoTrue()->setChecked(true);
        e.dlg.SubmitClick();
        QCOMPARE(e.state.X[2], 1.5L);
        QCOMPARE(e.grid()->cell(1, 2), QStringLiteral("1,5"));
        e.edit("EditCal1Part1")->setText("1");
        e.edit("EditCal1Part2")->setText("2");
        // The calculator reads the grid's own text "1,5" back under the same locale. Particles at
        // (0,0,0) and (1.5,0,0) are 1.5 apart, and the result is written with a comma too.
        e.dlg.Calculate1Click();
        QCOMPARE(e.edit("EditResult1")->text(), QStringLiteral("1,5"));
        QVERIFY(e.dialogs.errors.isEmpty());
    }

    // Exactly the nine filtered fields take digits, backspace, separators,
    // minus and the exponent's e, E and plus only; the other fields take anything.
    void keyFilter_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filtered");
        QTest::newRow("digits") << "0123456789" << "0123456789";
        // The filter judges single characters, not the number they form, so this malformed text
        // passes whole.
        QTest::newRow("separators and minus") << "-1,5.2-" << "-1,5.2-";
        QTest::newRow("letters") << "abcXYZ" << "";
        QTest::newRow("exponent") << "1e5E3" << "1e5E3";
        QTest::newRow("blank and plus") << "1 +2" << "1+2";
        QTest::newRow("other printable characters") << "1_2;3*/" << "123";
    }
    void keyFilter() {
        QFETCH(QString, typed);
        QFETCH(QString, filtered);
        Editor e;
        const QStringList all{"EditDT", "EditA1", "EditB1", "EditA2", "EditB2", "EditC2", "EditD2", "EditA3",
                              "EditB3", "EditC3", "EditD3", "EditX", "EditY", "EditZ", "EditV", "EditU",
                              "EditW", "EditFileName", "EditCal1Part1", "EditResult1"};
        // Together with the loop below this pins the filter from both sides: "1 +2" must become
        // "1+2" in EditX but stay "1 +2" in EditA2. A field that gains or loses the filter has to
        // be moved here and in the numericFieldKeys list.
        const QStringList withFilter{"EditA1", "EditB1", "EditDT", "EditX", "EditY", "EditZ", "EditV", "EditU", "EditW"};
        for (const QString& name : all) {
            QLineEdit* edit = e.edit(name);
            edit->clear();
            // One key event per character, as typing produces them.
            for (QChar c : typed) {
                // The key code is 0, so the text alone carries the character. The event goes
                // straight to the field, which needs neither a shown window nor the focus.
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(edit, &press);
            }
            QCOMPARE(edit->text(), withFilter.contains(name) ? filtered : typed);
        }
    }

    // Keys typed through the dialog's window reach every control; only the
    // nine numeric fields filter them. "^X" in `keys` is Ctrl+X.
    void typingThroughTheWindow_data() {
        // Keys are typed behind the "0" that the test puts into each field, unless ^A selects it
        // first. So "ab 7,5e" in EditA1 loses a, b and the blank and gives "07,5e", while "5^A^C"
        // leaves "05" in both the field and the clipboard.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("result");    // a field's text, or "checked"/"unchecked"
        QTest::addColumn<QString>("clipboard"); // afterwards; "clip" was put there first
        QTest::newRow("constant of PES1") << "EditA2" << "ab 7" << "0ab 7" << "clip";
        QTest::newRow("constant of PES2, exponent") << "EditD3" << "e-5" << "0e-5" << "clip";
        QTest::newRow("file name") << "EditFileName" << "^Amy run.orbl" << "my run.orbl" << "clip";
        QTest::newRow("calculator part") << "EditCal2Part1" << "^Aab 7" << "ab 7" << "clip";
        QTest::newRow("calculator result") << "EditResult4" << "^Ax" << "x" << "clip";
        QTest::newRow("paste into a constant") << "EditB2" << "^A^V" << "clip" << "clip";
        QTest::newRow("copy from a constant") << "EditC3" << "5^A^C" << "05" << "05";
        QTest::newRow("filtered A1") << "EditA1" << "ab 7,5e" << "07,5e" << "clip";
        QTest::newRow("filtered dt") << "EditDT" << "1 +2" << "01+2" << "clip";
        QTest::newRow("filtered u(z)") << "EditW" << "-1.5x" << "0-1.5" << "clip";
        QTest::newRow("Space ticks the presence box") << "DaoTrue" << " " << "checked" << "clip";
        QTest::newRow("Space twice unticks it") << "DaoTrue" << "  " << "unchecked" << "clip";
    }
    void typingThroughTheWindow() {
        QFETCH(QString, control);
        QFETCH(QString, keys);
        QFETCH(QString, result);
        QFETCH(QString, clipboard);
        Editor e;
        QVERIFY(e.showActive());
        // Gives all fields a known start text, the file name and calculator fields included, so
        // the expected results don't depend on what the dialog filled in.
        for (QLineEdit* edit : e.dlg.findChildren<QLineEdit*>()) edit->setText(QStringLiteral("0"));
        QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
        QWidget* target = e.get<QWidget>(control);
        target->setFocus(Qt::TabFocusReason);
        // If the focus went elsewhere, the keys would land in another control and the row would
        // fail for a misleading reason.
        QCOMPARE(QApplication::focusWidget(), target);
        // Focus by Tab selects the whole text of a line edit, and the first key would then replace
        // the "0". Moving the cursor to the end drops the selection, so typing appends.
        if (auto* edit = qobject_cast<QLineEdit*>(target)) edit->end(false);

        TypeKeys(e.dlg.windowHandle(), keys);

        if (auto* box = qobject_cast<QCheckBox*>(target))
            QCOMPARE(box->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked"), result);
        else
            QCOMPARE(qobject_cast<QLineEdit*>(target)->text(), result);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        // None of the typed keys may trigger a button that closes the dialog.
        QVERIFY(e.dlg.isVisible());
    }

    // Every filtered field takes the editing keys and the exponent form, and
    // refuses what it always refused.
    void numericFieldKeys_data() { NumericFieldKeyRows(); }
    void numericFieldKeys() {
        QFETCH(QString, keys);
        QFETCH(QString, result);
        QFETCH(QString, clipboard);
        Editor e;
        QVERIFY(e.showActive());
        for (const char* name : {"EditA1", "EditB1", "EditDT", "EditX", "EditY", "EditZ", "EditV", "EditU", "EditW"}) {
            QLineEdit* edit = e.edit(QString::fromLatin1(name));
            // Reset for each field, because a copy or cut in the previous one may have changed the
            // clipboard.
            QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
            edit->setFocus(Qt::TabFocusReason);
            // Comes after setFocus on purpose: setText clears the selection made by the Tab focus
            // and puts the cursor behind the "0".
            edit->setText(QStringLiteral("0"));
            // One data row covers nine fields, so the checks below pass the field name as their
            // message to show which one failed.
            TypeKeys(e.dlg.windowHandle(), keys);
            QVERIFY2(edit->text() == result, name);
            QVERIFY2(QGuiApplication::clipboard()->text() == clipboard, name);
        }
    }

    // Typed or pasted, the exponent form is converted when the fields are read.
    void exponentFormIsRead() {
        Editor e;
        QVERIFY(e.showActive());
        e.edit("EditX")->setFocus(Qt::TabFocusReason);
        // One number is typed and the other pasted, and they are read by different calls:
        // SubmitClick stores the coordinate of the selected row, which is 1 on first showing,
        // while ReadEditorParameters stores A1. The pasted -1.5e+3 must arrive as -1500.
        TypeKeys(e.dlg.windowHandle(), QStringLiteral("^A2.44929359829471E-16"));
        QGuiApplication::clipboard()->setText(QStringLiteral("-1.5e+3"));
        e.edit("EditA1")->setFocus(Qt::TabFocusReason);
        TypeKeys(e.dlg.windowHandle(), QStringLiteral("^A^V"));
        e.dlg.SubmitClick();
        e.dlg.ReadEditorParameters();
        QCOMPARE(e.state.X[1], 2.44929359829471E-16L);
        QCOMPARE(e.state.A1, -1500.0L);
        QVERIFY(e.dialogs.errors.isEmpty());
    }

    // Alt+Y takes the fields as they are when it is pressed: what is typed
    // right after it is not read into the particle.
    void altYTakesTheFieldsAsPressed() {
        Editor e;
        QVERIFY(e.showActive());
        e.select(3);
        QWindow* window = e.dlg.windowHandle();
        QLineEdit* x = e.edit("EditX");
        // A real click moves the focus to the field, and Ctrl+A then lets the typed text replace
        // the old one.
        QTest::mouseClick(window, Qt::LeftButton, {}, x->mapTo(&e.dlg, x->rect().center()));
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        // Going through std::string leaves out the terminating zero, which a loop over the bare
        // literal would send as a key.
        for (char c : std::string("1.5")) QTest::keyClick(window, c);
        QTest::keyClick(window, Qt::Key_Y, Qt::AltModifier);
        // If the fields were read only when the button's press animation ends, this digit could
        // already be in the field and 1.57 would be stored instead of 1.5.
        QTest::keyClick(window, '7');
        QTest::qWait(250); // past the press Qt shows for a mnemonic
        QCOMPARE(e.state.X[3], 1.5L);
        QVERIFY(e.dialogs.errors.isEmpty());
    }

    // A calculator's serial number typed with letters reaches its conversion.
    void calculatorSerialTypedWithLetters() {
        Editor e;
        QVERIFY(e.showActive());
        QWindow* window = e.dlg.windowHandle();
        // Clicks the middle of a control at its position in the window. Coordinates are mapped
        // because the event is sent to the window and not to the control.
        auto click = [&](QWidget* w) {
            QTest::mouseClick(window, Qt::LeftButton, {}, w->mapTo(&e.dlg, w->rect().center()));
        };
        click(e.edit("EditCal3Part1"));
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        for (char c : std::string("ab 7")) QTest::keyClick(window, c);
        click(e.get<QPushButton>("Calculate3"));
        // The serial fields have no key filter, so the letters arrive and the integer conversion
        // refuses them. A single entry shows that the calculation stops at the first bad serial.
        QCOMPARE(e.dialogs.errors, QStringList{QStringLiteral("'ab 7' is not a valid integer value")});
    }

    void keyFilterKeepsEditingAndDialogKeys() {
        Editor e;
        e.dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e.dlg));
        QLineEdit* x = e.edit("EditX");
        x->setFocus();
        x->clear();
        // The text goes from "123" to "12" by Backspace, to "2" by Home and Delete, and to "29" by
        // End and 9. A filter that swallowed one of the editing keys would give a different text.
        QTest::keyClicks(x, "123");
        QTest::keyClick(x, Qt::Key_Backspace);
        QTest::keyClick(x, Qt::Key_Home);
        QTest::keyClick(x, Qt::Key_Delete);
        QTest::keyClick(x, Qt::Key_End);
        QTest::keyClicks(x, "9");
        QCOMPARE(x->text(), QStringLiteral("29"));
        // Enter in a field is OK: the save dialog is asked for; cancelled, the
        // editor stays open.
        QTest::keyClick(x, Qt::Key_Return);
        QCOMPARE(e.dialogs.saveRequests, 1);
        QVERIFY(e.dlg.isVisible());
    }

    // Typed but unsubmitted values are dropped when the selection moves, not
    // by repaints, exposes or a dialog closing over the editor; row and view
    // persist between showings.
    void selectionMoveDiscardsTyping() {
        Editor e;
        e.place(1, 1, 0, 0);
        // Absent but with X = 2, to show that selecting a row loads stored numbers whether or not
        // the particle is present.
        e.place(2, 2, 0, 0, false);
        e.dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e.dlg));
        e.edit("EditX")->setText("99");
        e.edit("EditDT")->setText("0.0125");
        // update only queues a repaint whereas repaint paints at once, so both ways of painting
        // are covered. The queued one runs in processEvents below, before the fields are checked.
        e.edit("EditX")->update();
        e.dlg.repaint();
        // What the window system sends when the editor is uncovered.
        QExposeEvent uncovered(QRegion(e.dlg.rect()));
        QCoreApplication::sendEvent(e.dlg.windowHandle(), &uncovered);
        // A calculator's error report over the editor.
        e.dlg.Calculate1Click();
        QCOMPARE(e.dialogs.errors.size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(e.edit("EditX")->text(), QStringLiteral("99"));
        QCOMPARE(e.edit("EditDT")->text(), QStringLiteral("0.0125"));

        e.select(2);
        QCOMPARE(e.number(), QStringLiteral("2"));
        QCOMPARE(e.edit("EditX")->text(), QStringLiteral("2"));
        QVERIFY(!e.daoTrue()->isChecked());
        e.select(1);
        QCOMPARE(e.edit("EditX")->text(), QStringLiteral("1"));
        // The typed 99 is gone from the field and never reached the state.
        QCOMPARE(e.state.X[1], 1.0L);

        // Row 2 and the velocity view are both away from their initial settings, so a dialog that
        // reset itself when shown again would be caught.
        e.select(2);
        e.dlg.DaonsTableDblClick();
        e.dlg.hide();
        e.dlg.show();
        QCOMPARE(e.number(), QStringLiteral("2"));
        QCOMPARE(e.grid()->cell(0, 0), QStringLiteral("Velo"));
    }

    // OK closes with OK once the structure is saved; a field that is no
    // number, a cancelled name or a failed save keep the editor open with
    // the model, the current name and the working copies as they were. A
    // start file that cannot be written is reported after the save.
    void okButton_data() {
        // The columns saved and error are independent: in the last row the structure is saved and
        // the dialog accepted although an error is reported.
        QTest::addColumn<QString>("target"); // "" = file dialog cancelled
        QTest::addColumn<QString>("badField");
        QTest::addColumn<bool>("startFileBlocked");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("error");
        QTest::newRow("chosen file") << "new.orbl" << "" << false << true << "";
        QTest::newRow("dialog cancelled") << "" << "" << false << false << "";
        QTest::newRow("bad parameter") << "new.orbl" << "EditC3" << false << false << NotReal("x");
        QTest::newRow("unwritable target") << "no-such-folder/new.orbl" << "" << false << false << "File not found";
        QTest::newRow("start file not writable") << "new.orbl" << "" << true << true << "File access denied";
    }
    void okButton() {
        QFETCH(QString, target);
        QFETCH(QString, badField);
        QFETCH(bool, startFileBlocked);
        QFETCH(bool, saved);
        QFETCH(QString, error);
        Editor e;
        const QString old = path("old.orbl");
        e.state.CurrentFileName = e.state.StartFileContent = old.toStdString();
        // A folder in place of the start file makes opening it for writing fail. The other rows
        // start with the old name in the file, so it can be seen whether OK replaced it.
        if (startFileBlocked) QVERIFY(QDir().mkdir(startFile));
        else WriteBytes(startFile, old.toUtf8());
        e.place(1, 1, 2, 3);
        e.state.Ux[1] = 4;
        e.place(2, 5, 6, 7, false);
        e.dlg.FormPaint();
        e.edit("EditDT")->setText("0.5");
        e.edit("EditD3")->setText("-3");
        if (!badField.isEmpty()) e.edit(badField)->setText("x");
        const QString name = target.isEmpty() ? QString() : path(target);
        // Rows share the temporary folder and mostly the same target, so a file saved by an
        // earlier row would otherwise be counted as this row's result.
        QFile::remove(name);
        // Queued in every row. With a bad field it must stay unused, which the count of save
        // requests proves.
        e.dialogs.saveNames.enqueue(name);
        QSignalSpy accepted(&e.dlg, &QDialog::accepted);

        e.get<QPushButton>("OKBtn")->click();

        QCOMPARE(accepted.size(), saved ? 1 : 0);
        QCOMPARE(e.dialogs.errors, error.isEmpty() ? QStringList() : QStringList{error});
        // A field that is no number is found before a name is asked for.
        QCOMPARE(e.dialogs.saveRequests, badField.isEmpty() ? 1 : 0);
        // Unlike Submit, OK takes the parameters all or none: with EditC3 bad, Dt is still 0
        // afterwards although EditDT held a valid 0.5. The same holds when the name is cancelled
        // or the save fails.
        QCOMPARE(e.state.Dt, saved ? 0.5L : 0.0L);
        QCOMPARE(e.state.D3, saved ? -3.0L : 0.0L);
        // The typed text survives a failure, so the user can correct the one problem and press OK
        // again.
        QCOMPARE(e.edit("EditDT")->text(), QStringLiteral("0.5"));
        const QString current = saved ? name : old;
        QCOMPARE(QString::fromStdString(e.state.CurrentFileName), current);
        // The window's repaint takes the current name from here.
        QCOMPARE(QString::fromStdString(e.state.StartFileContent), current);
        if (startFileBlocked) QVERIFY(QFileInfo(startFile).isDir());
        else QCOMPARE(FileBytes(startFile), current.toUtf8());
        // QFileInfo gives size 0 for a file that does not exist, which covers the cancelled and
        // failed rows.
        QCOMPARE(QFileInfo(name).size(), qint64(saved ? StructureRecordSize : 0));
        // Working and display copies follow the present slots once saved.
        QCOMPARE(e.state.NewX[1], saved ? 1.0L : 0.0L);
        QCOMPARE(e.state.DisplayZ[1], saved ? 3.0L : 0.0L);
        QCOMPARE(e.state.NewUx[1], saved ? 4.0L : 0.0L);
        // Slot 2 is absent, so its X of 5 is not copied. The file does keep it, as the reread
        // below shows.
        QCOMPARE(e.state.NewX[2], 0.0L);
        QCOMPARE(e.state.DisplayX[2], 0.0L);
        if (saved) {
            // A second, empty state makes sure the values come from the file and not from the
            // editor's memory. The record has to be read first and then loaded into the arrays
            // before they are compared.
            StructureState reread;
            QVERIFY(ReadStructureFile(reread, name.toStdString()));
            LoadStructureRecord(reread);
            QCOMPARE(reread.Dt, 0.5L);
            QCOMPARE(reread.X[1], 1.0L);
            QCOMPARE(reread.X[2], 5.0L);
            QVERIFY(!reread.IsPresent(2) && reread.IsPresent(1));
        }
    }

    // Save as takes the parameters into the state and writes the record like OK, but leaves out
    // the rest: the current name, the start file and the working copies stay, and the dialog does
    // not finish.
    void saveAsKeepsCurrentName() {
        Editor e;
        e.state.CurrentFileName = "current.orbl";
        e.place(3, 1, 1, 1);
        e.dlg.FormPaint();
        e.edit("EditA1")->setText("2.5");
        const QString copy = path("copy.orbl");
        e.dialogs.saveNames.enqueue(copy);
        QSignalSpy finished(&e.dlg, &QDialog::finished);

        e.get<QPushButton>("Saveas")->click();

        QVERIFY(e.dialogs.errors.isEmpty());
        QCOMPARE(finished.size(), 0);
        QCOMPARE(QFileInfo(copy).size(), qint64(StructureRecordSize));
        QCOMPARE(e.state.A1, 2.5L);
        QCOMPARE(e.state.CurrentFileName, std::string("current.orbl"));
        QVERIFY(!QFile::exists(startFile));
        QCOMPARE(e.state.NewX[3], 0.0L);
        // The field shows the copy's name only until the next FormPaint, which fills it from the
        // current name again.
        QCOMPARE(e.edit("EditFileName")->text(), copy);
        e.dlg.FormPaint();
        QCOMPARE(e.edit("EditFileName")->text(), QStringLiteral("current.orbl"));

        // Cancelling the file dialog changes nothing.
        e.edit("EditA1")->setText("9");
        // No name is queued any more, so the file dialog counts as cancelled and the typed 9 must
        // not reach A1.
        e.dlg.SaveasClick();
        QCOMPARE(e.state.A1, 2.5L);
    }

    // However the editor closes, the working and display copies of the
    // present slots take the submitted edits; in figure mode the display
    // arrays hold the figure and stay.
    void closingCopiesSubmittedEdits_data() {
        // Cancel, Esc and the close box all end in a rejected dialog, yet submitted edits are
        // kept. Rejecting here means not saving to a file, not undoing.
        QTest::addColumn<QString>("closing");
        QTest::addColumn<bool>("figureMode");
        QTest::newRow("Cancel") << "Cancel" << false;
        QTest::newRow("Esc") << "Esc" << false;
        QTest::newRow("close box") << "close box" << false;
        QTest::newRow("Cancel over a figure") << "Cancel" << true;
    }
    void closingCopiesSubmittedEdits() {
        QFETCH(QString, closing);
        QFETCH(bool, figureMode);
        Editor e;
        e.state.FigureMode = figureMode;
        // Differs from the submitted 4, so it shows whether the display array was overwritten.
        e.state.DisplayX[3] = 0.25L; // a figure's point
        QVERIFY(e.showActive());
        e.select(3);
        e.edit("EditX")->setText("4");
        e.edit("EditW")->setText("-6");
        e.daoTrue()->setChecked(true);
        e.dlg.SubmitClick();
        e.select(4); // unsubmitted, absent: never copied
        e.edit("EditX")->setText("9");
        QSignalSpy rejected(&e.dlg, &QDialog::rejected);
        if (closing == "Cancel") {
            QPushButton* cancel = e.get<QPushButton>("CancelBtn");
            // geometry is relative to the button's parent, so this point is right only while the
            // button sits directly on the dialog. A button moved into a panel would need mapTo as
            // in the other tests.
            QTest::mouseClick(e.dlg.windowHandle(), Qt::LeftButton, {}, cancel->geometry().center());
        } else if (closing == "Esc") {
            QTest::keyClick(e.dlg.windowHandle(), Qt::Key_Escape);
        } else {
            QVERIFY(e.dlg.close());
        }
        QCOMPARE(rejected.size(), 1);
        QVERIFY(!e.dlg.isVisible());
        QCOMPARE(e.state.X[3], 4.0L);
        QCOMPARE(e.state.Uz[3], -6.0L);
        QVERIFY(e.state.IsPresent(3));
        QCOMPARE(e.state.NewX[3], 4.0L);
        QCOMPARE(e.state.NewUz[3], -6.0L);
        QCOMPARE(e.state.DisplayX[3], figureMode ? 0.25L : 4.0L);
        // Slot 4 was only typed into and is absent, so the 9 must show up nowhere.
        QCOMPARE(e.state.NewX[4], 0.0L);
        QCOMPARE(e.dialogs.saveRequests, 0);
    }

    // Calculator 1 on particles 1 at (0,0,0) and 2 at (1,2,2), velocities
    // (1,0,0) and (4,4,0); particle 3 absent.
    void calculator_data() {
        // The distance is the root of 1 + 4 + 4, so 3, and the velocities differ by (3,4,0), so 5.
        // In the failing rows "kept" shows that the result field is left untouched when a serial
        // or a cell does not convert.
        QTest::addColumn<bool>("velocities");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("error");
        QTest::newRow("distance") << false << "1" << "2" << "3" << "";
        QTest::newRow("same particle") << false << "2" << "2" << "0" << "";
        QTest::newRow("velocity difference") << true << "1" << "2" << "5" << "";
        QTest::newRow("absent particle") << false << "1" << "3" << "kept" << NotReal("");
        // Serial 0 addresses the heading row, so the text that fails to convert is the heading
        // itself. Serials 61 and -1 lie outside the grid and read as empty text, the same as an
        // absent particle.
        QTest::newRow("heading row") << false << "0" << "1" << "kept" << NotReal("X");
        QTest::newRow("velocity heading") << true << "2" << "0" << "kept" << NotReal("u(x)");
        QTest::newRow("beyond the grid") << false << "1" << "61" << "kept" << NotReal("");
        QTest::newRow("negative serial") << false << "-1" << "2" << "kept" << NotReal("");
        QTest::newRow("not an integer") << false << "x" << "2" << "kept"
                                        << QStringLiteral("'x' is not a valid integer value");
        QTest::newRow("second not an integer") << false << "1" << "1.5" << "kept"
                                               << QStringLiteral("'1.5' is not a valid integer value");
    }
    void calculator() {
        QFETCH(bool, velocities);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, result);
        QFETCH(QString, error);
        Editor e;
        e.place(1, 0, 0, 0);
        e.place(2, 1, 2, 2);
        // Has coordinates in the state but none in the grid, so a calculator that read the state
        // would wrongly find a distance.
        e.place(3, 9, 9, 9, false);
        e.state.Ux[1] = 1;
        e.state.Ux[2] = 4;
        e.state.Uy[2] = 4;
        e.dlg.FormPaint();
        // The calculator has no switch of its own: it measures whatever the grid currently shows,
        // so changing the view is enough to get velocity differences.
        if (velocities) e.dlg.DaonsTableDblClick();
        e.edit("EditCal1Part1")->setText(first);
        e.edit("EditCal1Part2")->setText(second);
        e.edit("EditResult1")->setText("kept");
        e.dlg.Calculate1Click();
        QCOMPARE(e.edit("EditResult1")->text(), result);
        QCOMPARE(e.dialogs.errors, error.isEmpty() ? QStringList() : QStringList{error});
    }

    // The grid's texts are measured, not the stored values: an unsubmitted
    // field does not count, a submitted one does.
    void calculatorReadsGridText() {
        Editor e;
        e.place(1, 0, 0, 0);
        e.place(2, 3, 4, 0);
        e.dlg.FormPaint();
        // Selecting the row also loads its presence tick. Submit therefore keeps the particle
        // present, and the second calculation finds numbers in its cells.
        e.select(2);
        e.edit("EditX")->setText("0");
        e.edit("EditCal2Part1")->setText("1");
        e.edit("EditCal2Part2")->setText("2");
        // Particle 2 is still at (3,4,0) in the grid, which gives 5 despite the 0 typed into
        // EditX. After Submit it is at (0,4,0) and the distance becomes 4.
        e.dlg.Calculate2Click();
        QCOMPARE(e.edit("EditResult2")->text(), QStringLiteral("5"));
        e.dlg.SubmitClick();
        e.dlg.Calculate2Click();
        QCOMPARE(e.edit("EditResult2")->text(), QStringLiteral("4"));
    }

    // Each calculator's buttons work on its own fields; after Reset the
    // serial numbers are 0, so Calculate fails on the heading and keeps "0".
    void resetThenCalculate() {
        Editor e;
        e.place(1, 0, 0, 0);
        e.place(2, 1, 2, 2);
        e.dlg.FormPaint();
        // The four calculators differ only in the digit at the end or inside of their control
        // names. Each starts from its own fields, so a button wired to another calculator would
        // miss the expected 3.
        for (int k = 1; k <= 4; ++k) {
            const QString n = QString::number(k);
            e.edit("EditCal" + n + "Part1")->setText("1");
            e.edit("EditCal" + n + "Part2")->setText("2");
            e.get<QPushButton>("Calculate" + n)->click();
            QCOMPARE(e.edit("EditResult" + n)->text(), QStringLiteral("3"));
            e.get<QPushButton>("Reset" + n)->click();
            for (const QString& field : {"EditCal" + n + "Part1", "EditCal" + n + "Part2", "EditResult" + n})
                QCOMPARE(e.edit(field)->text(), QStringLiteral("0"));
            e.get<QPushButton>("Calculate" + n)->click();
            QCOMPARE(e.edit("EditResult" + n)->text(), QStringLiteral("0"));
            // The error list is never cleared in this test, so it grows by one per calculator. The
            // count also shows that neither the good calculation nor Reset reported anything.
            QCOMPARE(e.dialogs.errors.size(), k);
            QCOMPARE(e.dialogs.errors.last(), NotReal("X"));
        }
    }

    // Each curve of each panel passes through the points its formula gives.
    void interactionCurvesFollowTheirFormulas() {
        using namespace InteractionCurves;
        // Any size large enough for the curves would do, but Render and MapPoint must be given the
        // same one or the points no longer match the picture.
        const QSize size(217, 385);
        const QImage image = Render(size);
        for (int index = 0; index < 2; ++index)
            for (Curve curve : {Curve::E, Curve::PE, Curve::Difference})
                for (double r : {1.5, 2.718, 4.0, 5.5}) {
                    // The expected pixel comes from the curve's value at r, mapped with the
                    // panel's own scale and rounded to whole pixels.
                    const QPoint at = MapPoint(size, index, r, Value(Panels[index], curve, r)).toPoint();
                    bool found = false;
                    // Searches the pixel and its eight neighbours, because rounding can put the
                    // drawn line one pixel beside the computed point. Just one of them has to have
                    // the exact curve colour.
                    for (int dx = -1; dx <= 1; ++dx)
                        for (int dy = -1; dy <= 1; ++dy)
                            found = found || image.pixel(at + QPoint(dx, dy)) == CurveColour(curve);
                    QVERIFY2(found, qPrintable(QStringLiteral("panel %1 curve %2 r %3")
                                                   .arg(index).arg(int(curve)).arg(r)));
                }
    }
};

// Creates the QApplication that widgets need and runs the private slots as tests. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestEditDlg)
#include "tst_edit_dlg.moc"
