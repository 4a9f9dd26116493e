/*
 * Prepares a start file, with or without the structure and commentary it leads to, brings up the
 * main window and checks what state it comes up in. The start file decides the outcome: none or an
 * empty one leads to figure mode, a named structure to structure mode, even if that structure is
 * missing or cannot be read. After a failed load the tests go on to save, to make sure that
 * neither the damaged file nor the commentary beside it is overwritten. The remaining tests cover
 * menu shortcuts, control positions and the view's centre, which follow from the window's size.
 * Files have to be in place before create() or show(), except where a later command reads them.
 */
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTextCursor>
#include <QtTest>

#include <sys/stat.h>

#include "form_controls.h"
#include "main_form_fixture.h"
#include "unprivileged.h"
#include "ui/shape_circle.h"
#include "ui/string_grid.h"

// Start-up in its outcomes, the window's layout and its centre.
class TestMainFormStartup : public QObject {
    Q_OBJECT
private slots:
    void startupOutcomes_data();
    void startupOutcomes();
    void startupReadErrorStillOpensIdle();
    void commentaryOfFailedLoadShownNotOverwritten_data();
    void commentaryOfFailedLoadShownNotOverwritten();
    void saveAfterFailedLoadAsksForName_data();
    void saveAfterFailedLoadAsksForName();
    void missingStartFileIsCreatedEmpty();
    void layoutAtStart();
    void menuShortcuts_data();
    void menuShortcuts();
    void centreFollowsOuterWidth();
    void resizeMovesPanelsAndCentre();
};

enum class StartCase { NoStartFile, EmptyStartFile, SpiralCommentary, MissingStructure, ReadableStructure };
// The declaration lets the enum travel through QVariant, which is how QFETCH hands a column's
// value to the test. It has to stand at global scope, before the type is first used as a column.
Q_DECLARE_METATYPE(StartCase)

void TestMainFormStartup::startupOutcomes_data() {
    QTest::addColumn<StartCase>("start");
    QTest::addColumn<bool>("figureMode");
    QTest::addColumn<QString>("fname");     // "<file>" for the structure file's name
    QTest::addColumn<QString>("current");   // same placeholder
    QTest::addColumn<QString>("editB1");
    QTest::addColumn<QString>("editDT");
    QTest::addColumn<QString>("listedX1");
    QTest::addColumn<QString>("comment");

    // In figure mode the model has a name of its own, while the label FName keeps its initial text
    // "File Name". That is why the two are separate columns.
    QTest::newRow("no start file") << StartCase::NoStartFile << true << "File Name" << "ZivazuVeiral" << "0"
                                   << "0" << "" << "No Comment";
    QTest::newRow("empty start file") << StartCase::EmptyStartFile << true << "File Name" << "ZivazuVeiral"
                                      << "0" << "0" << "" << "No Comment";
    // The spiral's commentary, kept in the data folder, shows again.
    QTest::newRow("spiral with a commentary") << StartCase::SpiralCommentary << true << "File Name" << "ZivazuVeiral"
                                              << "0" << "0" << "" << "about\nthe spiral";
    // A missing structure is no error: the easy square is shown in its place, with its own B1 and
    // first X, and the model keeps the missing file's name, so that a later save can create it.
    QTest::newRow("structure missing") << StartCase::MissingStructure << false << "The easy square" << "<file>"
                                       << "2.718" << "0" << "0.212" << "No Comment";
    QTest::newRow("structure readable") << StartCase::ReadableStructure << false << "<file>" << "<file>"
                                        << "-7.5" << "0.125" << "1.5" << "first line\nsecond";
}

void TestMainFormStartup::startupOutcomes() {
    QFETCH(StartCase, start);
    QFETCH(bool, figureMode);
    QFETCH(QString, fname);
    QFETCH(QString, current);
    QFETCH(QString, editB1);
    QFETCH(QString, editDT);
    QFETCH(QString, listedX1);
    QFETCH(QString, comment);

    MainFormFixture f;
    QString structure = f.path(QStringLiteral("run.orbl"));
    switch (start) {
    case StartCase::NoStartFile:
        break;
    case StartCase::EmptyStartFile:
        // An empty name leaves a start file that exists but names nothing, as opposed to the case
        // above, where there is no such file.
        f.startWith(QString());
        break;
    case StartCase::SpiralCommentary:
        f.startWith(QString());
        QVERIFY(QDir().mkpath(f.path(QStringLiteral("data/orbelin"))));
        // The name is "ZivazuVeiral" with its last four characters replaced by ".txt". The same
        // pattern turns run.orbl into run..txt in the case of the readable structure.
        f.writeFile(f.path(QStringLiteral("data/orbelin/ZivazuVe.txt")), "about\r\nthe spiral");
        break;
    case StartCase::MissingStructure:
        f.startWith(structure);
        break;
    case StartCase::ReadableStructure:
        f.writeStructure(QStringLiteral("run.orbl"), [](StructureState& s) {
            s.Dt = 0.125L;
            s.B1 = -7.5L;
            s.Present[1] = 1;
            s.X[1] = 1.5L;
        });
        f.writeFile(f.path(QStringLiteral("run..txt")), "first line\r\nsecond");
        f.startWith(structure);
        break;
    }
    // The file's path is known only once the fixture exists, so the rows carry a placeholder that
    // is filled in here.
    fname.replace(QStringLiteral("<file>"), structure);
    current.replace(QStringLiteral("<file>"), structure);

    TMainForm& form = f.create();
    QCOMPARE(f.state.FigureMode, figureMode);
    // Go is available exactly when a structure, and not the figure, is in front.
    QCOMPARE(Controls(form).Go->isEnabled(), !figureMode);
    QCOMPARE(Controls(form).FName->text(), fname);
    QCOMPARE(QString::fromStdString(f.state.CurrentFileName), current);
    QCOMPARE(Controls(form).EditB1->text(), editB1);
    QCOMPARE(Controls(form).EditDT->text(), editDT);
    QCOMPARE(Controls(form).DaonsTable->cell(1, 1), listedX1);
    // Row 60 has its number in each outcome, also when few or no slots are present.
    QCOMPARE(Controls(form).DaonsTable->cell(0, 60), QStringLiteral("60"));
    QCOMPARE(Controls(form).Comment->toPlainText(), comment);
    QVERIFY(f.state.Stopped);
    QCOMPARE(f.state.StepCount, 0);
    QCOMPARE(Controls(form).LTime->text(), QStringLiteral("0"));
    QVERIFY(f.dialogs.errors.isEmpty());
    // Loading a different commentary counts as a change of the box.
    QCOMPARE(form.commentChanged(), comment != QStringLiteral("No Comment"));
    if (figureMode) {
        // Slots are counted from 1 up to and including MaxSlots. None may be present in figure
        // mode, although the spiral fills the display coordinates.
        for (int i = 1; i <= MaxSlots; ++i) QVERIFY(!f.state.IsPresent(i));
        QVERIFY(f.state.DisplayX[2] != 0); // the spiral is built
    }
}

void TestMainFormStartup::startupReadErrorStillOpensIdle() {
    MainFormFixture f;
    const QString shortFile = f.path(QStringLiteral("short.orbl"));
    // A hundred bytes are less than one structure record, so the file opens but reading it runs
    // past its end.
    f.writeFile(shortFile, QByteArray(100, '\0'));
    f.startWith(shortFile);

    TMainForm& form = f.show();
    QCOMPARE(f.dialogs.errors, QStringList{QStringLiteral("Read beyond end of file")});
    // The failed read still leaves the window in structure mode with the file's name shown; it
    // does not fall back to the figure.
    QVERIFY(Controls(form).Go->isEnabled());
    QCOMPARE(Controls(form).FName->text(), shortFile);
    QVERIFY(f.state.Stopped);
    // These steps are checked because a start-up broken off by the read error could leave them
    // unset.
    QCOMPARE(f.view.AngleStep, 0.01L);
    QCOMPARE(f.view.ZoomStep, Real(3));
    QCOMPARE(f.view.PanStep, Real(5));
    QVERIFY(form.isVisible());
    // The listing and the fields show what the model holds: nothing loaded.
    QCOMPARE(Controls(form).DaonsTable->cell(1, 0), QStringLiteral("X"));
    QCOMPARE(Controls(form).DaonsTable->cell(0, 60), QStringLiteral("60"));
    // Nothing of the partly read record may show: the cell is blank and the fields below are all
    // "0".
    QCOMPARE(Controls(form).DaonsTable->cell(1, 1), QString());
    for (const QLineEdit* field : {Controls(form).EditDT, Controls(form).EditA1, Controls(form).EditB1, Controls(form).EditB2, Controls(form).EditC2, Controls(form).EditD2,
                                   Controls(form).EditB3, Controls(form).EditC3, Controls(form).EditD3})
        QCOMPARE(field->text(), QStringLiteral("0"));
}

// After a failed load, at start-up or by "Taons", the commentary beside the
// file is shown, and typed text is saved only beside a structure that is in
// memory: the user is asked for a name, as Save does.
void TestMainFormStartup::commentaryOfFailedLoadShownNotOverwritten_data() {
    QTest::addColumn<bool>("shortFile"); // else the structure file is missing
    QTest::addColumn<bool>("byTaons");
    QTest::newRow("missing file, start-up") << false << false;
    QTest::newRow("short file, start-up") << true << false;
    QTest::newRow("missing file, Taons") << false << true;
    QTest::newRow("short file, Taons") << true << true;
}

void TestMainFormStartup::commentaryOfFailedLoadShownNotOverwritten() {
    QFETCH(bool, shortFile);
    QFETCH(bool, byTaons);
    MainFormFixture f;
    const QString named = f.path(QStringLiteral("run.orbl"));
    const QString commentary = f.path(QStringLiteral("run..txt"));
    if (shortFile) f.writeFile(named, QByteArray(100, '\0'));
    f.writeFile(commentary, "written earlier");
    // For start-up the name must be in the start file before the form is made. For "Taons" the
    // form first comes up without one, and the command then reads the name written in the
    // meantime.
    if (!byTaons) f.startWith(named);
    TMainForm& form = f.show();
    if (byTaons) {
        f.startWith(named);
        Controls(form).Daons1->trigger();
    }
    // Only the short file is reported. A missing one is passed over in silence, at start-up and by
    // the command alike.
    QCOMPARE(f.dialogs.errors.size(), shortFile ? 1 : 0);
    QCOMPARE(Controls(form).Comment->toPlainText(), QStringLiteral("written earlier"));

    // Loading leaves the cursor elsewhere than at the end, where the new text has to go for the
    // expected "written earlier, typed".
    Controls(form).Comment->moveCursor(QTextCursor::End);
    Controls(form).Comment->insertPlainText(QStringLiteral(", typed"));
    const QString saved = f.path(QStringLiteral("saved.orbl"));
    // Leaving the box asks whether to save and then for a name, so both answers must be waiting
    // beforehand.
    f.dialogs.confirmAnswers.enqueue(true);
    f.dialogs.saveNames.enqueue(saved);
    FocusLeaves(Controls(form).Comment);

    QCOMPARE(f.dialogs.saveRequests, 1);
    QCOMPARE(f.readFile(commentary), QByteArray("written earlier"));
    // readFile() gives "<missing>" for a file that is not there, so this also shows that saving
    // did not create the structure under its old name.
    QCOMPARE(f.readFile(named), shortFile ? QByteArray(100, '\0') : QByteArray("<missing>"));
    QCOMPARE(QFileInfo(saved).size(), qint64(StructureRecordSize));
    QCOMPARE(f.readFile(f.path(QStringLiteral("saved..txt"))), QByteArray("written earlier, typed"));
    QCOMPARE(Controls(form).FName->text(), saved);

    // The structure is in memory now: the next save goes beside it at once.
    Controls(form).Comment->insertPlainText(QStringLiteral("!"));
    f.dialogs.confirmAnswers.enqueue(true);
    FocusLeaves(Controls(form).Comment);
    // The save was confirmed but no second name was asked for, so the count stays at 1.
    QCOMPARE(f.dialogs.saveRequests, 1);
    QCOMPARE(f.readFile(f.path(QStringLiteral("saved..txt"))), QByteArray("written earlier, typed!"));
}

enum class LoadFault { ShortFile, Unreadable, NulInName, Missing };
// Needed for the "fault" column, as for StartCase above.
Q_DECLARE_METATYPE(LoadFault)

void TestMainFormStartup::saveAfterFailedLoadAsksForName_data() {
    QTest::addColumn<LoadFault>("fault");
    QTest::addColumn<bool>("asks");
    // The file is one byte short of a full record, whose size is thus 3784 bytes.
    QTest::newRow("3783 bytes") << LoadFault::ShortFile << true;
    QTest::newRow("no read permission") << LoadFault::Unreadable << true;
    QTest::newRow("NUL byte in the start file's name") << LoadFault::NulInName << true;
    // Nothing there to lose: Save makes the file.
    QTest::newRow("missing file") << LoadFault::Missing << false;
}

// A file that failed to load at start-up still holds more than the memory
// does: Ctrl+S asks for a name as Save As does, and once saved under it, Save
// goes there without asking.
void TestMainFormStartup::saveAfterFailedLoadAsksForName() {
    QFETCH(LoadFault, fault);
    QFETCH(bool, asks);
    // Root may read a file whatever its permissions, so the fault would not occur. The change of
    // user comes before the fixture so that the files are made by the user who then fails to read
    // them.
    if (fault == LoadFault::Unreadable) RUN_AS_NOBODY_WHEN_ROOT();
    MainFormFixture f;
    const QString named = f.path(QStringLiteral("run.orbl"));
    // One repeated byte fills the file, so that any part overwritten by a save would show when the
    // contents are compared.
    QByteArray nearlyComplete(StructureRecordSize - 1, '\x5a');
    if (fault != LoadFault::Missing) f.writeFile(named, nearlyComplete);
    // Mode 0200 lets the owner write but not read. A save without asking would therefore succeed
    // and destroy the contents, which is the case to be ruled out.
    if (fault == LoadFault::Unreadable) QCOMPARE(::chmod(QFile::encodeName(named).constData(), 0200), 0);
    // The length 2 is given because the bytes begin with NUL; taken as an ordinary C string they
    // would be empty and the name would stay intact.
    f.writeFile(f.startFilePath(), QFile::encodeName(named) + (fault == LoadFault::NulInName ? QByteArray("\0x", 2)
                                                                                               : QByteArray()));
    TMainForm& form = f.show();
    // Of the faults only the short file brings an error message at start-up, and saving must add
    // none.
    QCOMPARE(f.dialogs.errors.size(), fault == LoadFault::ShortFile ? 1 : 0);
    const QString saved = f.path(QStringLiteral("saved.orbl"));
    // The name is queued in every row, also for the missing file, where it must remain unused.
    f.dialogs.saveNames.enqueue(saved);

    form.activateWindow();
    // The shortcut is sent through the window, as a real key press would be, and Qt acts on it
    // only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(form.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    f.settle();

    QCOMPARE(f.dialogs.saveRequests, asks ? 1 : 0);
    QCOMPARE(f.dialogs.errors.size(), fault == LoadFault::ShortFile ? 1 : 0);
    // Reading is allowed again, or the comparison of the contents below could not open the file.
    if (fault == LoadFault::Unreadable) QCOMPARE(::chmod(QFile::encodeName(named).constData(), 0600), 0);
    // Where a name was asked for, the old file keeps its 3783 bytes. Where the file was missing,
    // Save has created it as a full record of 3784.
    QCOMPARE(QFileInfo(named).size(), qint64(asks ? StructureRecordSize - 1 : StructureRecordSize));
    if (asks) QCOMPARE(f.readFile(named), nearlyComplete);
    if (!asks) return;
    QCOMPARE(QFileInfo(saved).size(), qint64(StructureRecordSize));
    QCOMPARE(Controls(form).FName->text(), saved);
    // The start file now names the new file, so the next start will load the good copy and not the
    // damaged one.
    QCOMPARE(f.readFile(f.startFilePath()), QFile::encodeName(saved));

    // Saved under the new name, the structure belongs there.
    QFile::remove(saved);
    // With the saved file removed, its return at full size proves that this Save wrote there and
    // did not merely skip an unchanged structure.
    QTest::keyClick(form.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    f.settle();
    QCOMPARE(f.dialogs.saveRequests, 1);
    QCOMPARE(QFileInfo(saved).size(), qint64(StructureRecordSize));
}

void TestMainFormStartup::missingStartFileIsCreatedEmpty() {
    MainFormFixture f;
    f.create();
    // An absent file would read as "<missing>", so empty contents mean that the start file was
    // really created.
    QCOMPARE(f.readFile(f.startFilePath()), QByteArray());
    // The next start-up finds it empty and behaves the same way.
    MainFormFixture again;
    // The second fixture has files of its own, so the contents left by the first start are carried
    // over to it.
    again.writeFile(again.startFilePath(), f.readFile(f.startFilePath()));
    again.create();
    QVERIFY(again.state.FigureMode);
    QVERIFY(again.dialogs.errors.isEmpty());
}

void TestMainFormStartup::layoutAtStart() {
    MainFormFixture f;
    TMainForm& form = f.show();
    // The sizes add up: the drawing takes the top 185 pixels and the panel below it 192, together
    // 377. Panel1 ends at 424 + 270 = 694, one pixel inside the width of 695.
    QCOMPARE(form.centralWidget()->size(), QSize(695, 377));
    QCOMPARE(Controls(form).Pan->geometry(), QRect(0, 185, 695, 192));
    QCOMPARE(Controls(form).Panel1->geometry(), QRect(424, 1, 270, 190));
    QCOMPARE(Controls(form).Drawing->geometry(), QRect(0, 0, 695, 185));
    QCOMPARE(Controls(form).Drawing->picture().size(), QSize(695, 185));
    QCOMPARE(Controls(form).EditDT->geometry(), QRect(200, 120, 65, 21));
    QCOMPARE(Controls(form).Go->geometry(), QRect(88, 160, 73, 25));
    QCOMPARE(Controls(form).Go->text(), QStringLiteral("Go"));
    QCOMPARE(Controls(form).ShapeLime->brushColor(), QColor(0, 255, 0));
    QCOMPARE(Controls(form).ShapeRed->brushColor(), QColor(128, 0, 0));
    QVERIFY(Controls(form).Blockade->isChecked());
    QVERIFY(Controls(form).Ruzezizive->isChecked());
    QVERIFY(Controls(form).ShowList->isChecked());
    QCOMPARE(Controls(form).TrackBar->value(), 5);
    QCOMPARE(Controls(form).PageControl->currentWidget(), Controls(form).TabSheet1);
    QCOMPARE(Controls(form).EditA2->palette().color(QPalette::Base), QColor(255, 0, 255));
    QCOMPARE(Controls(form).EditD3->palette().color(QPalette::Base), QColor(0, 255, 255));
    QCOMPARE(Controls(form).EditB1->palette().color(QPalette::Base), QColor(255, 255, 0));
    QVERIFY(!Controls(form).Manager->menuAction()->isVisible());
    // The model's switches start as the controls show them.
    QVERIFY(f.state.Switches.blockade);
    QVERIFY(!f.state.Switches.Zivuzudu);
    // Ticking a box must reach the model at once, without any further command.
    Controls(form).CheckBox2->setChecked(true);
    Controls(form).Zivuzudu->setChecked(true);
    QVERIFY(f.state.Switches.pes1_off);
    QVERIFY(f.state.Switches.Zivuzudu);
    // Resizing has laid out the listing from the panel's left edge 424.
    QCOMPARE(Controls(form).FName->width(), 422);
    // The row numbers' column; X, Y and Z share the rest.
    QCOMPARE(Controls(form).DaonsTable->verticalHeader()->width(), (424 - 35) / 6);
}

void TestMainFormStartup::menuShortcuts_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::newRow("New") << "New1" << QKeySequence(Qt::Key_F2);
    QTest::newRow("Open") << "Open1" << QKeySequence(Qt::Key_F3);
    QTest::newRow("Save") << "Save1" << QKeySequence(Qt::CTRL | Qt::Key_S);
    QTest::newRow("Exit") << "Exit1" << QKeySequence(Qt::ALT | Qt::Key_X);
    // The menu's "Taons" is the action named Daons1; the lookup goes by the object name, not by
    // the text shown.
    QTest::newRow("Taons") << "Daons1" << QKeySequence(Qt::Key_F5);
    QTest::newRow("ShowSpin") << "ShowSpin" << QKeySequence(Qt::Key_F6);
    QTest::newRow("Numbers") << "ShowNumbersOfPoints" << QKeySequence(Qt::Key_F7);
    QTest::newRow("Centre") << "MoveToCenter" << QKeySequence(Qt::Key_F8);
    QTest::newRow("Left") << "Left1" << QKeySequence(Qt::CTRL | Qt::Key_Left);
    QTest::newRow("Down") << "Down1" << QKeySequence(Qt::CTRL | Qt::Key_Down);
    QTest::newRow("Russian Help") << "RusHelp" << QKeySequence(Qt::CTRL | Qt::Key_F1);
    QTest::newRow("Poland Help") << "PolHelp" << QKeySequence(Qt::SHIFT | Qt::Key_F1);
}

void TestMainFormStartup::menuShortcuts() {
    QFETCH(QString, action);
    QFETCH(QKeySequence, shortcut);
    MainFormFixture f;
    TMainForm& form = f.create();
    auto* item = form.findChild<QAction*>(action);
    // QVERIFY returns from the test when the action is not found, so the null pointer is not used
    // below.
    QVERIFY(item);
    QCOMPARE(item->shortcut(), shortcut);
}

// Rounds like the window does: halves to the even neighbour.
static int HalfEven(int twice) { return (twice / 2) + ((twice % 4 == 3) ? 1 : 0); }

void TestMainFormStartup::centreFollowsOuterWidth() {
    MainFormFixture f;
    TMainForm& form = f.show();
    // The centre follows the outer width, and the frame's width depends on the platform. Taking it
    // off the size asked for gives the same outer width everywhere.
    const int frame = form.frameGeometry().width() - form.width();
    // An outer width of 703 gives 352 (351.5 to even), a panel top of 185 gives 92.
    form.resize(703 - frame, form.height());
    f.settle();
    // If the window system did not grant the width, stop here; the centres below hold for 703 and
    // 705 only.
    QCOMPARE(form.frameGeometry().width(), 703);
    Expose(form);
    QCOMPARE(f.view.CenterX, 352);
    QCOMPARE(f.view.CenterY, 92);
    form.resize(705 - frame, form.height());
    f.settle();
    // Only the pair tells the roundings apart: halves rounded up would give 352 and 353, halves
    // cut off 351 and 352, and rounding to even gives 352 both times.
    QCOMPARE(f.view.CenterX, 352); // 352.5 goes to the even 352 as well
}

void TestMainFormStartup::resizeMovesPanelsAndCentre() {
    MainFormFixture f;
    // A named but missing structure brings up the easy square, whose marker is looked for at the
    // end.
    f.startWith(f.path(QStringLiteral("missing.orbl")));
    TMainForm& form = f.show();
    const int frame = form.frameGeometry().width() - form.width();
    form.resize(form.width() + 100, form.height() + 60);
    f.settle();
    // The lower panel keeps its height of 192 and moves down by the 60 added pixels, from 185 to
    // 245; the drawing above takes the extra height.
    QCOMPARE(Controls(form).Pan->geometry(), QRect(0, 245, 795, 192));
    QCOMPARE(Controls(form).Panel1->x(), 524);
    // The widths derive from the panel's new left edge 524: the name gets 524 - 2 and the pages
    // 524 - 5.
    QCOMPARE(Controls(form).FName->width(), 522);
    QCOMPARE(Controls(form).PageControl->width(), 519);
    // The listing and the commentary fill their pages, not a pixel beyond.
    QVERIFY(Controls(form).TabSheet1->width() >= 519 - 8);
    QCOMPARE(Controls(form).DaonsTable->geometry(), Controls(form).TabSheet1->rect());
    // The commentary's page is brought to the front before it is measured, since Qt may put off
    // laying out a hidden page until it is shown.
    Controls(form).PageControl->setCurrentIndex(1);
    f.settle();
    QCOMPARE(Controls(form).Comment->geometry(), Controls(form).TabSheet2->rect());
    Controls(form).PageControl->setCurrentIndex(0);
    QCOMPARE(Controls(form).DaonsTable->verticalHeader()->width(), (524 - 35) / 6);
    // The three columns must add up to the viewport exactly, so pixels left over by dividing its
    // width cannot remain as a gap or call for a scroll bar.
    QCOMPARE(Controls(form).DaonsTable->columnWidth(0) + Controls(form).DaonsTable->columnWidth(1) + Controls(form).DaonsTable->columnWidth(2),
             Controls(form).DaonsTable->viewport()->width());
    // With no frame, 795 halves to 397.5 and goes to the even 398: 795 / 2 is 397, and 795 % 4 is
    // 3, which adds one. The height 245 gives 122.5 and so 122.
    QCOMPARE(f.view.CenterX, HalfEven(795 + frame));
    QCOMPARE(f.view.CenterY, 122);
    // The picture follows: the easy square sits around the new centre.
    const QImage& image = Controls(form).Drawing->picture();
    QCOMPARE(image.size(), QSize(795, 245));
    QVERIFY(MarkerAt(image, f.view.CenterX + EasySquareOffset, 122 + EasySquareOffset, qRgb(255, 255, 0)));
}

QTEST_MAIN(TestMainFormStartup)
#include "tst_main_form_startup.moc"
