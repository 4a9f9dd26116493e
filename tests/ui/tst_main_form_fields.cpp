/*
 * Drives the main window through its own widgets and checks what reaches the model's state, the
 * files on disk and the dialogs. A test sets up files and queued dialog answers in a
 * MainFormFixture, opens the form, acts with keys, clicks, focus changes or menu actions, and then
 * compares. Answers have to be queued before the action that asks for them, because the prompt
 * comes up inside that action. Fields and the commentary are acted on when focus leaves them, so
 * many tests end an edit by moving the focus. The default locale, the clipboard and the working
 * folder belong to the whole process and outlive a single fixture.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include "form_controls.h"
#include "main_form_fixture.h"
#include "numeric_field_keys.h"
#include "ui/about_box.h"
#include "ui/string_grid.h"

// The listing, the time-step field, the commentary box, help and About.
class TestMainFormFields : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function and data row, also when a comparison has failed
    // and returned early. Without it the German locale set by two of the tests would reach later
    // ones, where "0.5" would no longer read as a number.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void listingHeadersAndNumbers();
    void editDTKeyFilter_data();
    void editDTKeyFilter();
    void editDTEditingKeys_data();
    void editDTEditingKeys();
    void editDTReadsPastedText();
    void editDTExit_data();
    void editDTExit();
    void pageTabClickEndsEditing_data();
    void pageTabClickEndsEditing();
    void commentarySavePrompt();
    void commentaryNotAskedOnWindowSwitch();
    void commentarySavedByteForByte();
    void openLoadsFileFieldsAndCommentary();
    void helpCommands();
    void aboutBoxRunsModal();
    void newRefreshesAfterOkAndShowsModelAfterCancel();
};

namespace {
// Slots 1 and 3 are present and slot 2 is not, though it holds a coordinate. The values sit on
// both sides of the switch to exponent notation: 5e-4 is shown as 0.0005 but 5e-5 as 5E-5, and
// fifteen digits are written out while 1e15 becomes 1E15.
struct Listing : MainFormFixture {
    Listing() {
        const QString file = writeStructure(QStringLiteral("values.orbl"), [](StructureState& s) {
            s.Present[1] = s.Present[3] = 1;
            s.X[1] = 5e-5L;
            s.Y[1] = 5e-4L;
            s.Z[1] = -3;
            s.Ux[1] = 1.2L;
            s.Uy[1] = 1e15L;
            s.Uz[1] = 123456789012345.0L;
            s.X[2] = 7; // absent: never listed
            s.X[3] = 0.1L;
        });
        // The start file must name the structure before show() brings up the form, since the form
        // loads it while starting.
        startWith(file);
        show();
    }
};

// Moves the focus from `from` to another control of the window, as a click would.
void LeaveTo(QWidget* from, QWidget* to) {
    // Focusing the field first makes sure there is a focus to lose; moving the focus away from a
    // widget that never had it would send it no focus-out event. Events are processed after both
    // steps so that handlers, queued ones included, have run before the caller compares.
    from->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    to->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
}
} // namespace

// cell() takes the column first and counts the headers: row 0 holds the titles and column 0 the
// slot numbers, so cell(1, 3) is the first coordinate of slot 3.
void TestMainFormFields::listingHeadersAndNumbers() {
    Listing f;
    StringGrid* grid = Controls(*f.form).DaonsTable;
    const QStringList positions{grid->cell(1, 0), grid->cell(2, 0), grid->cell(3, 0)};
    QCOMPARE(positions, (QStringList{"X", "Y", "Z"}));
    QCOMPARE(grid->cell(0, 0), QString());
    QCOMPARE(grid->cell(1, 1), QStringLiteral("5E-5"));
    QCOMPARE(grid->cell(2, 1), QStringLiteral("0.0005"));
    QCOMPARE(grid->cell(3, 1), QStringLiteral("-3"));
    // Slot 2 has X = 7 in the file but is not present, so its row shows the number 2 and a blank
    // cell instead of 7.
    QCOMPARE(grid->cell(0, 2), QStringLiteral("2"));
    QCOMPARE(grid->cell(1, 2), QString());
    QCOMPARE(grid->cell(1, 3), QStringLiteral("0.1"));

    // A double click switches to velocities, headers and values together.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0, 0)).center());
    const QStringList velocities{grid->cell(1, 0), grid->cell(2, 0), grid->cell(3, 0)};
    QCOMPARE(velocities, (QStringList{"u(x)", "u(y)", "u(z)"}));
    QCOMPARE(grid->cell(1, 1), QStringLiteral("1.2"));
    QCOMPARE(grid->cell(2, 1), QStringLiteral("1E15"));
    QCOMPARE(grid->cell(3, 1), QStringLiteral("123456789012345"));
    // item(0, 0) is counted without headers, unlike cell(), so it is the first value cell. Its
    // rectangle is in viewport coordinates, which is why the double click goes to the viewport and
    // not to the grid.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0, 0)).center());
    QCOMPARE(grid->cell(1, 0), QStringLiteral("X"));
    QCOMPARE(grid->cell(1, 1), QStringLiteral("5E-5"));

    // The locale's separator is used.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Setting the default locale does not alter text already in the cells, so the form has to be
    // exposed again before the new separator can be seen.
    Expose(*f.form);
    QCOMPARE(grid->cell(2, 1), QStringLiteral("0,0005"));

    // A slot that becomes absent keeps its number with three empty cells.
    f.state.Present[1] = 0;
    Expose(*f.form);
    QCOMPARE(grid->cell(0, 1), QStringLiteral("1"));
    // The joined text is empty only if all three cells are.
    QCOMPARE(grid->cell(1, 1) + grid->cell(2, 1) + grid->cell(3, 1), QString());
}

// Refused keys are dropped one by one and the rest of the typing goes on: "1a2e3E" loses only the
// a, and "4 +/5" loses the blank and the slash. The filter judges single characters, not the
// number they form, so a malformed text such as "-1,5.25" passes it and is left for the check on
// exit.
void TestMainFormFields::editDTKeyFilter_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("digits, separators and minus") << "-1,5.25" << "-1,5.25";
    QTest::newRow("letters but the exponent's") << "1a2e3E" << "12e3E";
    QTest::newRow("blank, plus, slash") << "4 +/5" << "4+5";
}

void TestMainFormFields::editDTKeyFilter() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    MainFormFixture f;
    TMainForm& form = f.show();
    form.activateWindow();
    Controls(form).EditDT->setFocus();
    // The field starts out as "0", which would otherwise stand in front of the typed text.
    Controls(form).EditDT->clear();
    QTest::keyClicks(Controls(form).EditDT, typed);
    QCOMPARE(Controls(form).EditDT->text(), kept);
    // Editing keys still work: Home, then Delete and Backspace at the end.
    QTest::keyClick(Controls(form).EditDT, Qt::Key_Home);
    QTest::keyClick(Controls(form).EditDT, Qt::Key_Delete);
    QTest::keyClick(Controls(form).EditDT, Qt::Key_End);
    QTest::keyClick(Controls(form).EditDT, Qt::Key_Backspace);
    // One character has gone from each end: "12e3E" becomes "2e3", and "4+5" becomes "+".
    QCOMPARE(Controls(form).EditDT->text(), kept.mid(1, kept.size() - 2));
}

// The rows come from a shared table that must supply the columns keys, result and clipboard
// fetched below.
void TestMainFormFields::editDTEditingKeys_data() { NumericFieldKeyRows(); }

// Through the window, as the numeric fields of the editor.
void TestMainFormFields::editDTEditingKeys() {
    QFETCH(QString, keys);
    QFETCH(QString, result);
    QFETCH(QString, clipboard);
    MainFormFixture f;
    TMainForm& form = f.show();
    form.activateWindow();
    // Keys are sent to the window, not to the field, and Qt passes them on to the focus widget.
    // That works reliably only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // A known clipboard text lets a row tell whether its keys replaced the clipboard or left it
    // alone.
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    Controls(form).EditDT->setFocus(Qt::TabFocusReason);
    QCOMPARE(Controls(form).EditDT->text(), QStringLiteral("0"));
    // Focus arriving by Tab selects the whole text of a line edit. end(false) drops that selection
    // and puts the cursor after the "0", so the rows start by adding to it and not by replacing
    // it.
    Controls(form).EditDT->end(false);
    TypeKeys(form.windowHandle(), keys);
    QCOMPARE(Controls(form).EditDT->text(), result);
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
    // The other fields take anything.
    Controls(form).EditA1->setFocus();
    QTest::keyClicks(Controls(form).EditA1, QStringLiteral("x"));
    // The x is kept after the initial "0", so the key filter belongs to EditDT and is not applied
    // to EditA1.
    QCOMPARE(Controls(form).EditA1->text(), QStringLiteral("0x"));
}

// Pasted text is read when the field is left, as typed text is.
void TestMainFormFields::editDTReadsPastedText() {
    MainFormFixture f;
    TMainForm& form = f.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The good number goes first and the bad text second, on the same form, so that the checks
    // after the loop can show that a refused text leaves the earlier value in place.
    for (const QString& pasted : {QStringLiteral("2.44929359829471E-16"), QStringLiteral("x1")}) {
        QApplication::clipboard()->setText(pasted);
        Controls(form).EditDT->setFocus(Qt::TabFocusReason);
        // Pasting gets round the filter on single keys: a typed x would be dropped, but here "x1"
        // arrives whole and is caught only when the field is left.
        TypeKeys(form.windowHandle(), QStringLiteral("^A^V"));
        LeaveTo(Controls(form).EditDT, Controls(form).EditA1);
    }
    // Dt still holds the first pasted number after "x1" was refused, and the wrong text stays in
    // the field for the user to correct.
    QCOMPARE(f.state.Dt, 2.44929359829471E-16L);
    QCOMPARE(f.dialogs.errors, QStringList{QStringLiteral("'x1' is not a valid floating point value")});
    QCOMPARE(Controls(form).EditDT->text(), QStringLiteral("x1"));
}

void TestMainFormFields::editDTExit_data() {
    QTest::addColumn<bool>("comma");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error"); // empty: the value is taken
    QTest::addColumn<double>("dt");
    // The model's Dt starts at 0, so 0.0 in the rows with an error means that nothing was stored.
    // The accepted values 0.5 and 1.5 are exact in binary, so passing them through a double column
    // loses nothing.
    QTest::newRow("point locale, 0.5") << false << "0.5" << "" << 0.5;
    QTest::newRow("point locale, 1,5") << false << "1,5" << "'1,5' is not a valid floating point value" << 0.0;
    QTest::newRow("comma locale, 1,5") << true << "1,5" << "" << 1.5;
    // In a comma locale the point is refused outright; it is not taken for a thousands separator,
    // which would turn "1.5" into 15.
    QTest::newRow("comma locale, 1.5") << true << "1.5" << "'1.5' is not a valid floating point value" << 0.0;
    QTest::newRow("two separators") << false << "1.2.3" << "'1.2.3' is not a valid floating point value" << 0.0;
    QTest::newRow("minus inside") << false << "1-2" << "'1-2' is not a valid floating point value" << 0.0;
    // An empty field is an error too and does not count as zero.
    QTest::newRow("empty") << false << "" << "'' is not a valid floating point value" << 0.0;
}

void TestMainFormFields::editDTExit() {
    QFETCH(bool, comma);
    QFETCH(QString, text);
    QFETCH(QString, error);
    QFETCH(double, dt);
    // The locale is set before the fixture exists, so the form is built under it as well as read
    // under it.
    if (comma) QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    MainFormFixture f;
    TMainForm& form = f.show();
    form.activateWindow();
    // setText() sends no key events, so the key filter has no part here and only the check on
    // leaving the field is tested.
    Controls(form).EditDT->setText(text);
    LeaveTo(Controls(form).EditDT, Controls(form).EditA1);
    QCOMPARE(f.dialogs.errors, error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(f.state.Dt, static_cast<Real>(dt));
    // The text stays as it was entered, whether taken or refused; an accepted value is not written
    // back in another form.
    QCOMPARE(Controls(form).EditDT->text(), text);
}

void TestMainFormFields::pageTabClickEndsEditing_data() {
    QTest::addColumn<int>("tab");
    QTest::newRow("Commentary tab") << 1;
    // A click on the tab already in front changes no page, so QTabBar sends no currentChanged
    // signal. The error can then come only from the focus leaving the field, which is what this
    // row proves.
    QTest::newRow("Listing tab, already in front") << 0;
}

// A click on a page tab takes the focus like a click on any control: leaving
// EditDT with a wrong time step is reported at once.
void TestMainFormFields::pageTabClickEndsEditing() {
    QFETCH(int, tab);
    MainFormFixture f;
    TMainForm& form = f.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Focus by mouse does not select the text, so End followed by a comma and 5 turns "0" into
    // "0,5" and does not replace it.
    Controls(form).EditDT->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), Controls(form).EditDT);
    QTest::keyClick(form.windowHandle(), Qt::Key_End);
    QTest::keyClick(form.windowHandle(), ',');
    QTest::keyClick(form.windowHandle(), '5');
    QCOMPARE(Controls(form).EditDT->text(), QStringLiteral("0,5"));
    // Typing alone reports nothing; the text is judged when the field is left.
    QVERIFY(f.dialogs.errors.isEmpty());

    QTabBar* tabs = Controls(form).PageControl->tabBar();
    const QPoint at = tabs->mapTo(&form, tabs->tabRect(tab).center());
    // The click goes to the window at a mapped position, so first make sure that the tab bar is
    // the widget lying there.
    QCOMPARE(form.childAt(at), tabs);
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();

    QCOMPARE(f.dialogs.errors, QStringList{QStringLiteral("'0,5' is not a valid floating point value")});
    QCOMPARE(Controls(form).PageControl->currentIndex(), tab);
    // Reporting the error must not pull the focus back into the field.
    QVERIFY(!Controls(form).EditDT->hasFocus());
    QCOMPARE(f.state.Dt, Real(0));
}

void TestMainFormFields::commentarySavePrompt() {
    MainFormFixture f;
    const QString structure = f.path(QStringLiteral("run.orbl"));
    f.startWith(structure); // missing: the easy square, current name kept
    TMainForm& form = f.show();
    form.activateWindow();
    Controls(form).PageControl->setCurrentWidget(Controls(form).TabSheet2);
    // The commentary's name has two dots. The expected names fit one pattern, the last four
    // characters replaced by ".txt": run.orbl gives "run." and then ".txt".
    const QString commentary = f.path(QStringLiteral("run..txt"));

    // Changed, left, answered No: nothing written, not asked again unchanged.
    Controls(form).Comment->setFocus();
    // The cursor is at the start of the box, so " one" lands in front of the default "No Comment",
    // as the saved bytes show further down.
    QTest::keyClicks(Controls(form).Comment, QStringLiteral(" one"));
    QVERIFY(form.commentChanged());
    // No answer is queued for this prompt, and the fixture then answers No.
    LeaveTo(Controls(form).Comment, Controls(form).EditA1);
    QCOMPARE(f.dialogs.confirmations, QStringList{QStringLiteral("The text was changed. Save now?")});
    QVERIFY(!QFile::exists(commentary));
    LeaveTo(Controls(form).Comment, Controls(form).EditA1);
    QCOMPARE(f.dialogs.confirmations.size(), 1);

    // Changed again, left, Yes: the structure in memory came from no file,
    // so it is saved under a name asked for, and the commentary beside it,
    // a new one in UTF-8 with CR LF.
    Controls(form).Comment->setFocus();
    QTest::keyClick(Controls(form).Comment, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(Controls(form).Comment, Qt::Key_Return);
    Controls(form).Comment->insertPlainText(QStringLiteral("\u00e9t\u00e9"));
    // Both answers are queued before the focus moves, because leaving the box asks first whether
    // to save and then, in the same step, under which name.
    f.dialogs.confirmAnswers.enqueue(true);
    const QString saved = f.path(QStringLiteral("square.orbl"));
    f.dialogs.saveNames.enqueue(saved);
    LeaveTo(Controls(form).Comment, Controls(form).EditA1);
    QCOMPARE(f.dialogs.confirmations.size(), 2);
    QCOMPARE(f.dialogs.saveRequests, 1);
    // The name from the start file is not used for the commentary, since no structure was loaded
    // from there.
    QVERIFY(!QFile::exists(commentary));
    QCOMPARE(QFileInfo(saved).size(), qint64(StructureRecordSize));
    QCOMPARE(f.readFile(f.path(QStringLiteral("square..txt"))), QByteArray(" oneNo Comment\r\n\xc3\xa9t\xc3\xa9"));
    QCOMPARE(Controls(form).FName->text(), saved);
    QVERIFY(f.dialogs.errors.isEmpty());
    // Enter in the commentary box made a new line; it did not start a run.
    QVERIFY(f.state.Stopped);
    QCOMPARE(f.state.StepCount, 0);
}

void TestMainFormFields::commentaryNotAskedOnWindowSwitch() {
    MainFormFixture f;
    TMainForm& form = f.show();
    form.activateWindow();
    Controls(form).Comment->setFocus();
    QTest::keyClicks(Controls(form).Comment, QStringLiteral("x"));
    // The event is made by hand with the reason Qt gives when another window becomes active, so
    // the test does not depend on a window manager.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(Controls(form).Comment, &away);
    QVERIFY(f.dialogs.confirmations.isEmpty());
    // The change is not forgotten, only the question put off: the box still counts as changed,
    // ready for a real move to another control.
    QVERIFY(form.commentChanged());
}

// A commentary that is loaded and saved again keeps every byte, the
// no-break space (0xA0) included, and reloading the same text is no change.
void TestMainFormFields::commentarySavedByteForByte() {
    MainFormFixture f;
    const QString file = f.writeStructure(QStringLiteral("kept.orbl"), [](StructureState& s) { s.Present[1] = 1; });
    const QString commentary = f.path(QStringLiteral("kept..txt"));
    // A lone 0xA0 is not valid UTF-8. Saving this text as UTF-8 would write C2 A0 in its place,
    // and toPlainText() would turn it into an ordinary blank; either would fail the comparison of
    // bytes.
    const QByteArray bytes("50\xa0km\r\n\xa0\xa0indented");
    f.writeFile(commentary, bytes);
    f.startWith(file);
    TMainForm& form = f.show();
    form.activateWindow();
    Controls(form).PageControl->setCurrentWidget(Controls(form).TabSheet2);
    QVERIFY(form.commentChanged()); // the load replaced "No Comment"

    f.dialogs.confirmAnswers.enqueue(true);
    LeaveTo(Controls(form).Comment, Controls(form).EditA1);
    QCOMPARE(f.dialogs.confirmations.size(), 1);
    QVERIFY(f.dialogs.errors.isEmpty());
    QCOMPARE(f.readFile(commentary), bytes);

    // Opening the same structure again loads the text the box already holds.
    f.dialogs.openNames.enqueue(file);
    Controls(form).Open1->trigger();
    QVERIFY(f.dialogs.errors.isEmpty());
    // The flag goes by the text and not by the act of loading: the first load replaced other text
    // and set it, this one brings the same text and leaves it clear.
    QVERIFY(!form.commentChanged());
    LeaveTo(Controls(form).Comment, Controls(form).EditA1);
    QCOMPARE(f.dialogs.confirmations.size(), 1);
}

void TestMainFormFields::openLoadsFileFieldsAndCommentary() {
    MainFormFixture f;
    TMainForm& form = f.show(); // figure mode: no start file
    const QString file = f.writeStructure(QStringLiteral("open.orbl"), [](StructureState& s) {
        s.Dt = 0.25L;
        s.A3 = 4;
        s.Present[2] = 1;
        s.X[2] = -1.5L;
    });
    // A single CR also counts as a line break and shows as a new line in the box.
    f.writeFile(f.path(QStringLiteral("open..txt")), "about\rit");
    // The step count and its label are given stale values so that the reset to 0 on opening can be
    // seen.
    f.state.StepCount = 9;
    Controls(form).LTime->setText(QStringLiteral("9"));
    f.dialogs.openNames.enqueue(file);
    Controls(form).Open1->trigger();
    QVERIFY(f.dialogs.errors.isEmpty());
    QVERIFY(!f.state.FigureMode);
    QVERIFY(Controls(form).Go->isEnabled());
    QCOMPARE(Controls(form).FName->text(), file);
    QCOMPARE(Controls(form).EditDT->text(), QStringLiteral("0.25"));
    QCOMPARE(Controls(form).EditA3->text(), QStringLiteral("4"));
    QCOMPARE(Controls(form).DaonsTable->cell(1, 2), QStringLiteral("-1.5"));
    QCOMPARE(Controls(form).Comment->toPlainText(), QStringLiteral("about\nit"));
    QCOMPARE(f.state.StepCount, 0);
    QCOMPARE(Controls(form).LTime->text(), QStringLiteral("0"));
    // Opening also records the file's name in the start file, in the local 8-bit encoding, so the
    // next start will find it.
    QCOMPARE(f.readFile(f.startFilePath()), file.toLocal8Bit());
    QCOMPARE(CountColour(Controls(form).Drawing->picture(), qRgb(255, 255, 0)), 4);

    // A missing file: reported, with the mode already switched; the name
    // stays that of the file the structure came from.
    Controls(form).Spiral1->trigger();
    const QString missing = f.path(QStringLiteral("gone.orbl"));
    f.dialogs.openNames.enqueue(missing);
    Controls(form).Open1->trigger();
    QCOMPARE(f.dialogs.errors, QStringList{QStringLiteral("File not found")});
    QVERIFY(f.state.FigureMode);
    QCOMPARE(Controls(form).FName->text(), file);
    QCOMPARE(f.readFile(f.startFilePath()), file.toLocal8Bit());
    // The failed open left the loaded structure in memory untouched, which is why keeping its name
    // in FName is right.
    QCOMPARE(f.state.X[2], -1.5L);
}

void TestMainFormFields::helpCommands() {
    MainFormFixture f;
    TMainForm& form = f.create();
    QList<QUrl> opened;
    // The opener is replaced by one that notes the address and reports success, so no viewer is
    // started on the desktop.
    form.setUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    // Not beside the program nor in the working folder: reported by name.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(f.dir.path()));
    Controls(form).RusHelp->trigger();
    QCOMPARE(f.dialogs.errors.size(), 1);
    QVERIFY(f.dialogs.errors[0].contains(QStringLiteral("HlpArtRu.hlp")));
    QVERIFY(opened.isEmpty());
    // In the working folder: shown with the desktop's viewer.
    f.writeFile(f.path(QStringLiteral("HlpArtPl.hlp")), "help");
    Controls(form).PolHelp->trigger();
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(f.path(QStringLiteral("HlpArtPl.hlp")))});
    // Still the one error from the Russian help; the Polish help was found and added none.
    QCOMPARE(f.dialogs.errors.size(), 1);
    // The working folder is shared by the whole process, so the old one is put back for the tests
    // that follow.
    QVERIFY(QDir::setCurrent(previous));
}

void TestMainFormFields::aboutBoxRunsModal() {
    MainFormFixture f;
    TMainForm& form = f.create();
    QDialog about;
    form.setAboutBox(&about);
    QDialog* shown = nullptr;
    // The queued function stands in for running the dialog: it receives the dialog, and its result
    // tells the form whether it ended with OK. No nested event loop blocks the test.
    f.dialogs.modalRuns.enqueue([&](QDialog& d) {
        shown = &d;
        return true;
    });
    Controls(form).About1->trigger();
    QCOMPARE(shown, &about);
    QVERIFY(f.dialogs.errors.isEmpty());

    // The program's own About box closes with OK from its button.
    TAboutBox box(&form);
    QCOMPARE(box.windowTitle(), QStringLiteral("About"));
    QCOMPARE(box.size(), QSize(363, 222));
    auto* product = box.findChild<QLabel*>(QStringLiteral("ProductName"));
    QVERIFY(product);
    QCOMPARE(product->text(), QStringLiteral("Orbelin"));
    // value(0) yields an empty string for an empty list, so a missing family fails the comparison
    // and does not crash. families() gives the font asked for, whether or not the system has it.
    QCOMPARE(product->font().families().value(0), QStringLiteral("MS Serif"));
    QCOMPARE(product->font().pixelSize(), 24);
    QCOMPARE(product->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(product->pos(), QPoint(123, 16));
    auto* ok = box.findChild<QPushButton*>(QStringLiteral("OKButton"));
    QVERIFY(ok && ok->isDefault());
    // open() returns at once, whereas exec() would wait in its own event loop and the click below
    // would never be sent.
    box.open();
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(box.result(), int(QDialog::Accepted));
    QVERIFY(!box.isVisible());
}

void TestMainFormFields::newRefreshesAfterOkAndShowsModelAfterCancel() {
    MainFormFixture f;
    TMainForm& form = f.show(); // figure mode, nothing loaded
    QDialog editor;
    form.setEditor(&editor);
    f.state.StepCount = 7;
    // The editor changes the state directly; Cancel shows the model's
    // fields and listing but leaves the mode, the count and the name.
    f.dialogs.modalRuns.enqueue([&](QDialog& d) {
        // Any dialog other than the editor set above is turned away without touching the state,
        // and the checks on the fields and the listing then fail.
        if (&d != &editor) return false;
        f.state.Present[3] = 1;
        f.state.X[3] = 2.5L;
        f.state.Dt = 0.5L;
        f.state.CurrentFileName = "edited.orbl";
        return false;
    });
    Controls(form).New1->trigger();
    QVERIFY(f.state.FigureMode);
    QVERIFY(!Controls(form).Go->isEnabled());
    // Cancel must not reset the count; the stale 7 set before the dialog shows that it did not.
    QCOMPARE(f.state.StepCount, 7);
    QCOMPARE(Controls(form).EditDT->text(), QStringLiteral("0.5"));
    QCOMPARE(Controls(form).DaonsTable->cell(1, 3), QStringLiteral("2.5"));
    // OK: structure mode, the editor's name, count reset, listing and fields.
    // As the editor's OK does when it has saved.
    f.dialogs.modalRuns.enqueue([&](QDialog&) {
        // The stamp's name is made equal to the current name, which marks the structure as one
        // that belongs to that file.
        f.state.CurrentFileStamp.name = f.state.CurrentFileName;
        return true;
    });
    Controls(form).New1->trigger();
    QVERIFY(!f.state.FigureMode);
    QVERIFY(Controls(form).Go->isEnabled());
    QCOMPARE(Controls(form).FName->text(), QStringLiteral("edited.orbl"));
    QCOMPARE(f.state.StepCount, 0);
    QCOMPARE(Controls(form).LTime->text(), QStringLiteral("0"));
    QCOMPARE(Controls(form).DaonsTable->cell(1, 3), QStringLiteral("2.5"));
    QCOMPARE(Controls(form).EditDT->text(), QStringLiteral("0.5"));
    QCOMPARE(f.dialogs.modalRequests, 2);
}

// QTEST_MAIN supplies a QApplication, needed for widgets. The moc file is included below because
// the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestMainFormFields)
#include "tst_main_form_fields.moc"
