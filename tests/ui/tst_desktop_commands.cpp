// What the main window offers a desktop user besides its own commands:
// picture export (Ctrl+E), the built-in manual (F1), copying from the
// listings (Ctrl+C) with tooltips for long numbers, the window icons, and a
// structure file opened as the command line opens it.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBrowser>
#include <QToolTip>
#include <QtTest>

#include "form_controls.h"
#include "fixtures/usual_constants.h"
#include "main_form_fixture.h"
#include "storage/commentary_file.h"
#include "storage/number_format.h"
#include "ui/about_box.h"
#include "ui/edit_dlg.h"
#include "ui/help_window.h"
#include "ui/string_grid.h"

// Drives the main window, the editor, the manual and the About box with simulated keys and clicks,
// then checks what reached the disk, the clipboard, the controls and the screen. A test that needs
// a structure writes one with Sample, names it as the start file before the window is built,
// queues the answers for the scripted dialogs and only then sends the key, because the dialogs
// take their answers while the key is being handled. Results are read back from the fixture's
// state, its recorded dialogs and the form's controls. The clipboard, the tooltip and the working
// folder belong to the whole process, so the tests that use them clear or restore them.
class TestDesktopCommands : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds the tests by these slots and runs them in this order. A slot ending in _data
    // is not a test itself: it fills the table of rows for the slot of the same name, which then
    // runs once per row.
    void fileDialogsStartBesideTheCurrentFile_data();
    void fileDialogsStartBesideTheCurrentFile();
    void exportSavesThePictureShown_data();
    void exportSavesThePictureShown();
    void failedExportLeavesNoFile_data();
    void failedExportLeavesNoFile();
    void exportItemFollowsSaveAsWithItsOwnShortcut();
    void copiesSelectedRowsAsListed_data();
    void copiesSelectedRowsAsListed();
    void editorGridCopiesToo();
    void listingStaysReadOnly();
    void listingShowsWholeNumbersWhereTheyFit();
    void manualOpensWithF1AndClosesWithEsc();
    void manualLinksLeadToTheirSections();
    void windowsShowTheProgramIcon();
    void fileFromCommandLineOpensAsOpenDoes_data();
    void fileFromCommandLineOpensAsOpenDoes();
    void unreadableFileFromCommandLineIsReported();
};

namespace {

// Three particles of each group, with numbers of every written form: short,
// long (15 digits) and exponent notation.
void Sample(StructureState& s) {
    // Has to come first: B1 and the slots below are set over whatever the usual constants leave.
    UsualConstants(s);
    s.B1 = 1;
    // i % 20 gives the place within a group (1 to 3) and i / 20 the group (0 to 2), so no two
    // particles coincide. Slot 22 gets X = 2 * 0.2 - 0.4 = 0, Y = 0.3 - 0.3 = 0 and Z = 0.2 + 0.1
    // = 0.3.
    for (int i : {1, 2, 3, 21, 22, 23, 41, 42, 43}) {
        s.Present[i] = 1;
        s.X[i] = (i % 20) * 0.2L - 0.4L;
        s.Y[i] = (i / 20) * 0.3L - 0.3L;
        s.Z[i] = (i / 20) * 0.2L + 0.1L;
    }
    // Slots 1 and 2 replace the values from the loop, so these lines must stay after it; slot 3
    // keeps X = 3 * 0.2 - 0.4 = 0.2. The copy tests read just these two rows, which is why the odd
    // number forms sit here.
    s.X[1] = 1.5L, s.Y[1] = -0.25L, s.Z[1] = 1e-5L;
    s.X[2] = 1 / 3.0L, s.Y[2] = 2, s.Z[2] = -7;
    s.Ux[1] = 0.125L, s.Uy[1] = -3, s.Uz[1] = 2.5e-9L;
    s.Ux[2] = 10, s.Uy[2] = 2 / 3.0L, s.Uz[2] = 0;
}

// Expected texts come from the program's own formatter with a fixed decimal point, so the tests
// check that a number arrives whole and in the right cell, not how it is rounded.
QString Listed(Real value) { return QString::fromStdString(FormatReal(value, '.')); }

// Clicks the body cell (column, row) of a grid, both counted from 1.
void ClickCell(StringGrid* grid, int column, int row, Qt::KeyboardModifiers modifiers = {}) {
    // item() takes row before column and counts from 0, while this helper and the grid's cell()
    // take the column first; in cell(), row 0 is the heading.
    QTableWidgetItem* cell = grid->item(row - 1, column - 1);
    // The cell must be in view before its rectangle is taken, or the click could land outside the
    // viewport. visualItemRect answers in viewport coordinates, so the click goes to the viewport
    // and not to the grid.
    grid->scrollToItem(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, grid->visualItemRect(cell).center());
}

// Selects rows 1 and 2, columns 1 to 3, by mouse and copies with Ctrl+C on
// the window that holds the grid (or on the focused control, for a dialog
// shown from within a key's handler, whose window gets no keys until that
// handler returns).
QString CopyFirstTwoRows(StringGrid* grid, bool throughWindow = true) {
    // An emptied clipboard makes a copy that did nothing return an empty string instead of text
    // left by an earlier test.
    QApplication::clipboard()->clear();
    grid->window()->activateWindow();
    // Only a warning, since QVERIFY ends with a plain return and cannot be used in a function that
    // returns a value. The caller's comparison of the text then reports the failure.
    if (!QTest::qWaitForWindowActive(grid->window())) qWarning("window not active");
    ClickCell(grid, 1, 1);
    // The Shift click extends the selection from the cell clicked before, giving a block of two
    // rows by three columns.
    ClickCell(grid, 3, 2, Qt::ShiftModifier);
    if (throughWindow)
        QTest::keyClick(grid->window()->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    else
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    return QApplication::clipboard()->text();
}

// Builds the text a copy should give: tabs between cells, a newline between rows and none after
// the last. For velocities the second row holds the texts of 10, 2/3 and 0.
QString ExpectedRows(const StructureState& s, bool velocity) {
    QStringList lines;
    for (int i : {1, 2}) {
        const Real a = velocity ? s.Ux[i] : s.X[i];
        const Real b = velocity ? s.Uy[i] : s.Y[i];
        const Real c = velocity ? s.Uz[i] : s.Z[i];
        lines << QStringList{Listed(a), Listed(b), Listed(c)}.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

// QImage counts two images of different formats as unequal even when they look the same, so both
// sides of a comparison pass through here. RGB32 also drops the alpha channel.
QImage Rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

} // namespace

// The typed name is what the dialog returns and the saved name is the file expected: ".png" is
// added to "picture" but not a second time to "shot.png".
void TestDesktopCommands::exportSavesThePictureShown_data() {
    QTest::addColumn<bool>("figure");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("structure, name without extension") << false << "picture" << "picture.png";
    QTest::newRow("structure, name with extension") << false << "shot.png" << "shot.png";
    QTest::newRow("spiral figure") << true << "spiral" << "spiral.png";
}

void TestDesktopCommands::exportSavesThePictureShown() {
    QFETCH(bool, figure);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    MainFormFixture f;
    // The form reads the start file while it is being constructed, so the file has to be named
    // before show() creates the form.
    f.startWith(f.writeStructure(QStringLiteral("sample.orbl"), Sample));
    TMainForm& form = f.show();
    if (figure) {
        Controls(form).Spiral1->trigger();
        MainFormFixture::settle();
    }
    // Queued before the key, because the dialog opens and is answered inside keyClick.
    f.dialogs.pictureNames << f.path(typed);
    QTest::keyClick(form.windowHandle(), Qt::Key_E, Qt::ControlModifier);
    // Checked before the file is read, so that a failed export is reported with the program's own
    // message and not just as a missing image.
    QVERIFY2(f.dialogs.errors.isEmpty(), qPrintable(f.dialogs.errors.join('\n')));

    const QImage written(f.path(saved));
    QVERIFY2(!written.isNull(), qPrintable(f.path(saved)));
    // The canvas sets the size for the comparison with the screen below: the grabbed widget is cut
    // to the canvas rectangle, since the widget may be larger than its picture.
    const QImage canvas = Rgb(Controls(form).Drawing->picture());
    QCOMPARE(Rgb(written), canvas);
    // The same pixels as the drawing widget puts on the screen.
    QCOMPARE(Rgb(Controls(form).Drawing->grab().toImage()).copy(canvas.rect()), canvas);
    // Not just a black area: the structure's or the figure's colours are in it.
    QVERIFY(CountColour(canvas, qRgb(0, 0, 0)) < canvas.width() * canvas.height());
    // Three particles of four pixels each make 12. The count would fall short if one were missing,
    // cut off at the edge or covered by another. The spiral has no such particles to count.
    if (!figure) QCOMPARE(CountColour(canvas, qRgb(255, 0, 255)), 3 * 4);
}

// Two targets that cannot be written: one whose parent folder does not exist, and one whose name
// the test first gives to a folder.
void TestDesktopCommands::failedExportLeavesNoFile_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("targetIsFolder");
    QTest::newRow("folder missing") << "missing/picture.png" << false;
    QTest::newRow("name taken by a folder") << "taken.png" << true;
}

void TestDesktopCommands::failedExportLeavesNoFile() {
    QFETCH(QString, target);
    QFETCH(bool, targetIsFolder);
    MainFormFixture f;
    TMainForm& form = f.show();
    if (targetIsFolder) QVERIFY(QDir(f.dir.path()).mkdir(target));
    // Taken after mkdir, so the folder made by the test itself belongs to the expected listing.
    // Hidden entries are included because a temporary file may have a name that starts with a dot.
    const QStringList before = QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    f.dialogs.pictureNames << f.path(target);
    QTest::keyClick(form.windowHandle(), Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(f.dialogs.errors.size(), 1);
    // The message has to name the full path, so the user can tell which file was not written.
    QVERIFY2(f.dialogs.errors.first().contains(f.path(target)), qPrintable(f.dialogs.errors.first()));
    // Nothing written, no temporary file left beside the target.
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    // The folder in the way must still be a folder, neither replaced nor, as the next check shows,
    // filled with a leftover file.
    QCOMPARE(QFileInfo(f.path(target)).isDir(), targetIsFolder);
    if (targetIsFolder) QVERIFY(QDir(f.path(target)).isEmpty());
    QVERIFY(form.isVisible());
}

void TestDesktopCommands::exportItemFollowsSaveAsWithItsOwnShortcut() {
    MainFormFixture f;
    // The menu can be inspected without showing the window; show() follows further down, where a
    // key has to be sent.
    TMainForm& form = f.create();
    QStringList captions;
    // Separators are written as "-" so that their place in the menu is compared too.
    for (QAction* a : Controls(form).FileMenu->actions()) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The captions are compared character by character: "Save As ..." ends in a space and three
    // dots, the others in the single ellipsis character.
    QCOMPARE(captions, (QStringList{"New", "Open", QString::fromUtf8("Open Run\u2026"), QString::fromUtf8("Open Sweep\u2026"),
                                    "Save", "Save As ...",
                                    QString::fromUtf8("Export Picture\u2026"), "-", "Exit"}));
    QCOMPARE(Controls(form).ExportPicture->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    // No two commands of the window share a shortcut.
    QList<QKeySequence> seen;
    for (QAction* a : form.findChildren<QAction*>()) {
        // Actions without a shortcut would all equal each other and be taken for duplicates.
        if (a->shortcut().isEmpty()) continue;
        QVERIFY2(!seen.contains(a->shortcut()), qPrintable(a->shortcut().toString()));
        seen << a->shortcut();
    }
    // Cancelling the dialog writes nothing and reports nothing.
    f.show();
    // No picture name was queued, so the scripted dialog behaves as if it had been cancelled.
    QTest::keyClick(form.windowHandle(), Qt::Key_E, Qt::ControlModifier);
    QVERIFY(f.dialogs.errors.isEmpty());
    QCOMPARE(QDir(f.dir.path()).entryList(QStringList{"*.png"}, QDir::Files), QStringList());
}

void TestDesktopCommands::copiesSelectedRowsAsListed_data() {
    QTest::addColumn<bool>("velocity");
    QTest::newRow("positions") << false;
    QTest::newRow("velocities") << true;
}

void TestDesktopCommands::copiesSelectedRowsAsListed() {
    QFETCH(bool, velocity);
    MainFormFixture f;
    f.startWith(f.writeStructure(QStringLiteral("sample.orbl"), Sample));
    TMainForm& form = f.show();
    if (velocity) {
        // A double click on the listing switches it from positions to velocities. Row index 5 is
        // slot 6, which the sample leaves empty, so the switch must work on a blank row as well.
        QTest::mouseDClick(Controls(form).DaonsTable->viewport(), Qt::LeftButton, {},
                           Controls(form).DaonsTable->visualItemRect(Controls(form).DaonsTable->item(5, 0)).center());
        // The heading proves the switch took place; without this check a failure would look like a
        // copying error.
        QCOMPARE(Controls(form).DaonsTable->cell(1, 0), QStringLiteral("u(x)"));
    }
    // The expected values are made afresh by Sample and not taken from the form's state, so a
    // number damaged on its way through the file would show as well.
    StructureState expected;
    Sample(expected);
    QCOMPARE(CopyFirstTwoRows(Controls(form).DaonsTable), ExpectedRows(expected, velocity));
}

void TestDesktopCommands::editorGridCopiesToo() {
    MainFormFixture f;
    f.startWith(f.writeStructure(QStringLiteral("sample.orbl"), Sample));
    TMainForm& form = f.show();
    // Declared after the fixture, so it is destroyed first and takes itself off its parent form
    // before that form goes.
    TEditDlg editor(f.state, f.dialogs, &form);
    form.setEditor(&editor);
    QString copied;
    bool focused = false;
    // This function runs in place of the modal loop, while F2 is still being handled. It only
    // records what it sees in local variables, and the checks wait until keyClick has returned.
    f.dialogs.modalRuns << [&](QDialog& dialog) {
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog)) qWarning("editor not exposed");
        StringGrid* grid = dialog.findChild<StringGrid*>(QStringLiteral("DaonsTable"));
        // False sends Ctrl+C straight to the focused control, because the dialog's window gets no
        // keys at this moment.
        copied = CopyFirstTwoRows(grid, false);
        focused = QApplication::focusWidget() == grid;
        return false;
    };
    QTest::keyClick(form.windowHandle(), Qt::Key_F2);
    // Shows that the function above ran exactly once; had F2 opened nothing, the copied text would
    // merely be empty.
    QCOMPARE(f.dialogs.modalRequests, 1);
    StructureState expected;
    Sample(expected);
    // Comes before the text comparison, so that keys sent to the wrong control are reported as
    // such.
    QVERIFY(focused);
    QCOMPARE(copied, ExpectedRows(expected, false));
}

void TestDesktopCommands::listingStaysReadOnly() {
    MainFormFixture f;
    f.startWith(f.writeStructure(QStringLiteral("sample.orbl"), Sample));
    TMainForm& form = f.show();
    StringGrid* grid = Controls(form).DaonsTable;
    const QString before = grid->cell(1, 1);
    ClickCell(grid, 1, 1);
    // These are the usual ways to begin editing or to clear a cell in a table: the edit key, a
    // digit typed over the content, and the two deleting keys.
    for (const int key : {int(Qt::Key_F2), int(Qt::Key_7), int(Qt::Key_Delete), int(Qt::Key_Backspace)})
        QTest::keyClick(grid, Qt::Key(key));
    QTest::keyClicks(grid, "42");
    // No cell editor opened.
    QVERIFY(!grid->isPersistentEditorOpen(grid->item(0, 0)));
    QCOMPARE(grid->cell(1, 1), before);
    // A table's default cell editor is a line edit created inside it, so finding none confirms
    // that no edit is under way in any cell.
    QVERIFY(grid->findChildren<QLineEdit*>().isEmpty());
}

// At the default size X, Y and Z share the listing's width beside the row
// numbers: a number of 15 digits shows whole; a longer one loses digits, and
// its tooltip keeps it whole.
void TestDesktopCommands::listingShowsWholeNumbersWhereTheyFit() {
    MainFormFixture f;
    f.startWith(f.writeStructure(QStringLiteral("sample.orbl"), Sample));
    TMainForm& form = f.show();
    StringGrid* grid = Controls(form).DaonsTable;
    // The row numbers are not one of these columns, so X, Y and Z must fill the viewport exactly,
    // with neither a gap nor a part to scroll to.
    QCOMPARE(grid->columnWidth(0) + grid->columnWidth(1) + grid->columnWidth(2), grid->viewport()->width());
    // A width that does not divide by three leaves a remainder of a pixel or two: 400 pixels could
    // split into 133, 133 and 134.
    QVERIFY(qAbs(grid->columnWidth(0) - grid->columnWidth(2)) <= 1);

    const QString third = Listed(1 / 3.0L); // X of slot 2
    QCOMPARE(grid->cell(1, 2), third);
    QCOMPARE(grid->shownText(1, 2), third);
    // An empty tooltip is the sign that the text was not shortened.
    QCOMPARE(grid->cellToolTip(1, 2), QString());

    // The sign, 15 digits and a three-digit exponent make this text too long for the column. The
    // value goes directly into the state, so the window must be repainted before the listing shows
    // it.
    f.state.X[3] = -1.23456789012345E-300L;
    Expose(form);
    const QString longText = Listed(f.state.X[3]);
    QCOMPARE(grid->cell(1, 3), longText);
    QVERIFY(grid->shownText(1, 3) != longText);
    QCOMPARE(grid->cellToolTip(1, 3), longText);
    QCOMPARE(grid->cellToolTip(2, 2), QString()); // "2" fits
    QCOMPARE(grid->cellToolTip(1, 4), QString()); // empty slot

    // The mouse resting on the cell shows the tooltip.
    const QPoint at = grid->visualItemRect(grid->item(2, 0)).center();
    // The event is sent by hand to avoid waiting for the hover delay. It carries the position
    // twice: within the viewport to find the cell, and on the screen to place the tooltip.
    QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), longText);
    QToolTip::hideText();
}

void TestDesktopCommands::manualOpensWithF1AndClosesWithEsc() {
    MainFormFixture f;
    TMainForm& form = f.show();
    QTest::keyClick(form.windowHandle(), Qt::Key_F1);
    // Found as a child of the form, although it is a window of its own. The pointer is used again
    // after Esc, so closing must hide the window and not delete it.
    auto* help = form.findChild<HelpWindow*>();
    QVERIFY(help);
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QVERIFY(help->isWindow());
    QCOMPARE(help->windowTitle(), QStringLiteral("Orbelin Manual"));
    const QString text = help->browser()->toPlainText();
    for (const char* part : {"Orbelin Manual", "Blockade", "Export Picture", "orbelin-replay", "Start.orbs", "Ctrl+E"})
        QVERIFY2(text.contains(QLatin1String(part)), part);
    // The screenshots are found beside the page.
    for (const char* image : {"main-window.png", "editor.png"}) {
        // The resource may come back as raw file bytes or as an image already decoded; either is
        // accepted as long as it yields a picture.
        const QVariant loaded = help->browser()->loadResource(QTextDocument::ImageResource, QUrl(QLatin1String(image)));
        QVERIFY2(!QImage::fromData(loaded.toByteArray()).isNull() || !loaded.value<QImage>().isNull(), image);
    }
    // No message: the manual is in the program, not in a file to be found.
    QVERIFY(f.dialogs.errors.isEmpty());

    QTest::keyClick(help->windowHandle(), Qt::Key_Escape);
    QTRY_VERIFY(!help->isVisible());
    // F1 again brings the same window back.
    form.activateWindow();
    // The manual had the focus until now, so the form must be active again before it is sent F1.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(form.windowHandle(), Qt::Key_F1);
    QTRY_VERIFY(help->isVisible());
    // The second F1 must show the existing window again and not create another.
    QCOMPARE(form.findChildren<HelpWindow*>().size(), 1);
}

void TestDesktopCommands::manualLinksLeadToTheirSections() {
    HelpWindow help;
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    QTextBrowser* browser = help.browser();

    // Every link within the page has its target.
    QFile page(QStringLiteral(":/manual/manual.html"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    QStringList targets, anchors;
    // Matches come in page order, so the first target is that of the first link, which the Tab
    // step below relies on.
    for (const auto& m : QRegularExpression(QStringLiteral("href=\"#([^\"]+)\"")).globalMatch(html)) targets << m.captured(1);
    for (const auto& m : QRegularExpression(QStringLiteral("name=\"([^\"]+)\"")).globalMatch(html)) anchors << m.captured(1);
    // Without a minimum, a pattern that matched nothing would leave the loop below empty and the
    // test would pass without checking a link.
    QVERIFY(targets.size() >= 10);
    for (const QString& t : targets) QVERIFY2(anchors.contains(t), qPrintable(t));

    // A user following the contents: Tab to the first link, Enter.
    browser->setFocus();
    // The page must start at its top, or the last check, which only asks for a scroll position
    // above 0, would prove nothing.
    QCOMPARE(browser->verticalScrollBar()->value(), 0);
    QTest::keyClick(browser, Qt::Key_Tab);
    QTest::keyClick(browser, Qt::Key_Return);
    QTRY_COMPARE(browser->source().fragment(), targets.first());
    // Further links move further down the page.
    browser->setSource(QUrl(QStringLiteral("#replay")));
    QTRY_VERIFY(browser->verticalScrollBar()->value() > 0);
}

void TestDesktopCommands::windowsShowTheProgramIcon() {
    MainFormFixture f;
    TMainForm& form = f.create();
    // A widget without an icon of its own takes its parent's. With no parent, the editor and the
    // About box cannot borrow the main window's icon.
    TEditDlg editor(f.state, f.dialogs, nullptr);
    TAboutBox about(nullptr);
    // Both sides are converted to the same format for the comparison; this one keeps the alpha
    // channel, so transparent parts must match too.
    const QImage drawn = QImage(QStringLiteral(":/icons/32.png")).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!drawn.isNull());
    for (QWidget* w : std::initializer_list<QWidget*>{&form, &editor, &about}) {
        const QIcon icon = w->windowIcon();
        for (int size : {16, 32, 48, 64, 128, 256})
            QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(w->objectName()));
        QCOMPARE(icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32), drawn);
    }
    // The About box's two pictures are the icon too.
    for (const char* name : {"ProgramIcon", "ProgramIcon2"}) {
        const auto* label = about.findChild<QLabel*>(QLatin1String(name));
        QVERIFY(label);
        QCOMPARE(label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32), drawn);
    }
}

void TestDesktopCommands::fileFromCommandLineOpensAsOpenDoes_data() {
    QTest::addColumn<bool>("throughDialog");
    QTest::newRow("File > Open") << true;
    QTest::newRow("named on the command line") << false;
}

// Both routes, File > Open and OpenStructure called with a path, have to pass the same checks,
// which keeps them from drifting apart.
void TestDesktopCommands::fileFromCommandLineOpensAsOpenDoes() {
    QFETCH(bool, throughDialog);
    MainFormFixture f;
    TMainForm& form = f.show();
    // Written after the window is up and not named in the start file, so only the tested route can
    // load it.
    const QString file = f.writeStructure(QStringLiteral("sample.orbl"), Sample);
    f.writeFile(QString::fromStdString(CommentaryFileName(file.toStdString())), "nine particles");
    // A count other than 0, so that the reset made by opening a file can be seen.
    f.state.StepCount = 12;
    if (throughDialog) {
        f.dialogs.openNames << file;
        QTest::keyClick(form.windowHandle(), Qt::Key_F3);
    } else {
        form.OpenStructure(file);
    }
    MainFormFixture::settle();
    QVERIFY(f.dialogs.errors.isEmpty());
    QCOMPARE(f.readFile(f.startFilePath()), file.toLocal8Bit());
    QCOMPARE(Controls(form).FName->text(), file);
    QCOMPARE(Controls(form).Comment->toPlainText(), QStringLiteral("nine particles"));
    QCOMPARE(f.state.StepCount, 0);
    // With no start file the window begins with the spiral, so opening has to leave figure mode
    // and enable Go.
    QVERIFY(!f.state.FigureMode);
    QVERIFY(Controls(form).Go->isEnabled());
    QCOMPARE(Controls(form).DaonsTable->cell(1, 1), Listed(1.5L));
    QCOMPARE(CountColour(Controls(form).Drawing->picture(), qRgb(0, 255, 255)), 3 * 4);
}

void TestDesktopCommands::unreadableFileFromCommandLineIsReported() {
    MainFormFixture f;
    TMainForm& form = f.show();
    form.OpenStructure(f.path(QStringLiteral("missing.orbl")));
    QCOMPARE(f.dialogs.errors.size(), 1);
    // The window goes on working: Open through the menu still opens a file.
    const QString file = f.writeStructure(QStringLiteral("sample.orbl"), Sample);
    f.dialogs.openNames << file;
    QTest::keyClick(form.windowHandle(), Qt::Key_F3);
    // Still the one error from the missing file: the second attempt must succeed without adding
    // another.
    QCOMPARE(f.dialogs.errors.size(), 1);
    QCOMPARE(Controls(form).FName->text(), file);
}

// Every file dialog starts beside the current structure file, suggesting its
// name (a picture: the structure's name with ".png"), or in the home folder
// when no file is current; never in the working folder.
void TestDesktopCommands::fileDialogsStartBesideTheCurrentFile_data() {
    QTest::addColumn<QString>("start"); // "loaded", "missing folder", "figure"
    QTest::newRow("structure loaded") << "loaded";
    QTest::newRow("start file names a file in a folder that is gone") << "missing folder";
    QTest::newRow("the spiral, no file") << "figure";
}

void TestDesktopCommands::fileDialogsStartBesideTheCurrentFile() {
    QFETCH(QString, start);
    MainFormFixture f;
    // The structure gets a subfolder of its own, so that its folder and the working folder set
    // below differ.
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("work")));
    const QString file = f.path(QStringLiteral("work/run.orbl"));
    if (start == "loaded") f.writeStructure(QStringLiteral("work/run.orbl"), [](StructureState& s) { s.Present[1] = 1; });
    // The folder "gone" is not created, so the start file names a path whose folder does not
    // exist.
    if (start == "missing folder") f.startWith(f.path(QStringLiteral("gone/run.orbl")));
    if (start == "loaded") f.startWith(file);
    // The working folder is somewhere else.
    const QString workingBefore = QDir::currentPath();
    // Neither the structure's folder nor the home folder, so a dialog that started in the working
    // folder would give a different path.
    QVERIFY(QDir::setCurrent(f.dir.path()));
    TMainForm& form = f.show();
    TEditDlg editor(f.state, f.dialogs, &form);
    form.setEditor(&editor);

    // No names are queued, so each dialog is cancelled and only the place where it started is
    // recorded.
    Controls(form).Open1->trigger();
    Controls(form).ExportPicture->trigger();
    Controls(form).Saveas1->trigger();
    // Queued before New is triggered, since it runs while the editor is open; it presses the
    // editor's own Save As button to record a fourth start.
    f.dialogs.modalRuns.enqueue([&](QDialog&) {
        editor.findChild<QPushButton*>(QStringLiteral("Saveas"))->click();
        return false;
    });
    Controls(form).New1->trigger();
    // The working folder is shared by the whole process, so it is put back before the comparison,
    // which may end the test.
    QVERIFY(QDir::setCurrent(workingBefore));

    const QString home = QDir::homePath();
    // In the order of the triggers: Open, Export Picture, Save As, the editor's Save As. When the
    // folder is gone, only the name survives: "gone/run.orbl" becomes "run.orbl" or "run.png" in
    // the home folder. In figure mode the list has three entries, as the refused Save As opens no
    // dialog.
    QStringList expected;
    if (start == "loaded")
        expected = {file, f.path(QStringLiteral("work/run.png")), file, file};
    else if (start == "missing folder")
        expected = {home + "/run.orbl", home + "/run.png", home + "/run.orbl", home + "/run.orbl"};
    else // Save As is refused in figure mode.
        expected = {home, home + "/ZivazuVeiral.png", home};
    QCOMPARE(f.dialogs.dialogStarts, expected);
}

QTEST_MAIN(TestDesktopCommands)
#include "tst_desktop_commands.moc"
