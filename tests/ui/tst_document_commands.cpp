#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <optional>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_size_limit.h"
#include "form_controls.h"
#include "main_form_fixture.h"
#include "unprivileged.h"
#include "ui/edit_dlg.h"
#include "ui/locale_numbers.h"
#include "ui/string_grid.h"

// The File menu (New, Open, Save, Save As) and the Show Images commands
// ("Spiral", "Taons"), driven through the main window with scripted dialogs.
class TestDocumentCommands : public QObject {
    Q_OBJECT
private slots:
    void openFailureKeepsNamesOfStructureInMemory_data();
    void openFailureKeepsNamesOfStructureInMemory();
    void openLoadsStructure_data();
    void openLoadsStructure();
    void openNameNotInLocaleEncoding_data();
    void openNameNotInLocaleEncoding();
    void openDuringRunRestartsCount();
    void saveCommandsRefusedInFigureMode_data();
    void saveCommandsRefusedInFigureMode();
    void saveWritesCurrentFileOnly();
    void saveAsNewNameIsOpenedAtNextStart();
    void failedSaveKeepsFiles_data();
    void failedSaveKeepsFiles();
    void exitAsksThenClosesWithoutSaving();
    void newCancelShowsModel();
    void newOk_data();
    void newOk();
    void taonsCommand_data();
    void taonsCommand();
    void taonsFailedLoadMakesSaveAsk();
    void saveRespectsLinks_data();
    void saveRespectsLinks();
    void roundTripKeepsEveryByte_data();
    void roundTripKeepsEveryByte();
};

namespace {

constexpr int PresentOffset = 3720;

// The structure the window starts with.
void FirstStructure(StructureState& s) {
    s.Dt = 0.01L;
    s.A1 = 2, s.B1 = 3, s.A2 = 4, s.B2 = 5, s.C2 = 6, s.D2 = 7, s.A3 = 8, s.B3 = 9, s.C3 = 10, s.D3 = 11;
    s.Present[1] = s.Present[2] = s.Present[7] = 1;
    s.X[1] = 1.5L, s.Y[1] = -2, s.Z[1] = 0.25L, s.Ux[1] = 0.125L;
    s.X[2] = -1, s.Uy[2] = 3;
    s.X[7] = 0.5L, s.Z[7] = 4;
    s.X[9] = 9; // absent: kept, never listed
}

// The structure that Open brings in.
void OtherStructure(StructureState& s) {
    s.Dt = 0.1L;
    s.A1 = -1, s.B1 = 0.3L, s.A2 = 0.7L, s.D3 = 12;
    s.Present[3] = s.Present[40] = 1;
    s.X[3] = 0.1L, s.Y[3] = -0.2L, s.Uz[3] = 1e-7L;
    s.X[40] = 33;
    s.X[1] = 77; // absent
}

QByteArray Bytes(const Real& value) { return QByteArray(reinterpret_cast<const char*>(&value), RealImageSize); }

// Everything a structure consists of, as raw images: the record's fields and
// the working and display copies.
QByteArray Snapshot(const StructureState& s) {
    StructureState copy = s;
    copy.StructureRecord.fill(0);
    FillStructureRecord(copy);
    QByteArray bytes(reinterpret_cast<const char*>(copy.StructureRecord.data()), StructureRecordSize);
    for (auto array : {&StructureState::NewX, &StructureState::NewY, &StructureState::NewZ, &StructureState::NewUx,
                       &StructureState::NewUy, &StructureState::NewUz, &StructureState::DisplayX,
                       &StructureState::DisplayY, &StructureState::DisplayZ})
        for (int i = 1; i <= MaxSlots; ++i) bytes += Bytes((s.*array)[i]);
    return bytes;
}

// The state that loading `file` gives on its own.
StructureState LoadedFrom(const QString& file) {
    StructureState s;
    if (!ReadStructureFile(s, FileNameBytes(file))) qFatal("cannot read %s", qPrintable(file));
    LoadStructureRecord(s);
    return s;
}

// What the window shows besides the picture and FName: listing, parameter
// fields, commentary and step count.
QStringList WindowTexts(const TMainForm& form) {
    QStringList texts;
    for (int row = 0; row <= MaxSlots; ++row)
        for (int column = 0; column <= 3; ++column) texts << Controls(form).DaonsTable->cell(column, row);
    for (const QLineEdit* edit : {Controls(form).EditDT, Controls(form).EditA1, Controls(form).EditB1, Controls(form).EditA2, Controls(form).EditB2, Controls(form).EditC2,
                                  Controls(form).EditD2, Controls(form).EditA3, Controls(form).EditB3, Controls(form).EditC3, Controls(form).EditD3})
        texts << edit->text();
    texts << Controls(form).Comment->toPlainText() << Controls(form).LTime->text();
    return texts;
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString Name(const std::string& bytes) { return FileNameFromBytes(bytes); }

// A step engine that moves particle 1 and lets a test act at a chosen step.
struct Probe {
    static inline int steps = 0;
    static inline std::function<void(int)> atStep;
    static void Step(StructureState& s) {
        ++steps;
        if (atStep) atStep(steps);
        s.X[1] = s.X[1] + 1;
        s.NewX[1] = s.DisplayX[1] = s.X[1];
        s.Uy[2] = s.Uy[2] + 1;
    }
    static void Use(TMainForm& form) {
        steps = 0;
        atStep = nullptr;
        form.setStepEngine(&Step);
    }
};

// Ctrl+S as the user presses it, through the window.
void PressSave(TMainForm& form) {
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(form.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    MainFormFixture::settle();
}

void QueueGoPress(TMainForm& form) { QMetaObject::invokeMethod(Controls(form).Go, "click", Qt::QueuedConnection); }

// A window started on "first.orbl", which has a commentary file; "other.orbl"
// lies beside it with a commentary of its own.
struct Documents : MainFormFixture {
    QString first, other;
    Documents() {
        first = writeStructure(QStringLiteral("first.orbl"), FirstStructure);
        other = writeStructure(QStringLiteral("other.orbl"), OtherStructure);
        writeFile(path(QStringLiteral("first..txt")), "first notes");
        writeFile(path(QStringLiteral("other..txt")), "other\r\nnotes");
        startWith(first);
        create();
    }
    TMainForm& window() { return *form; }
    // Whether the start file still names the first structure.
    bool startFileNamesFirst() const { return readFile(startFilePath()) == QFile::encodeName(first); }
};


} // namespace

enum class OpenFault { Missing, Short, UnderRegularFile, LinkLoop, Folder, Unreadable, StartFileUnwritable };
Q_DECLARE_METATYPE(OpenFault)

void TestDocumentCommands::openFailureKeepsNamesOfStructureInMemory_data() {
    QTest::addColumn<OpenFault>("fault");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing file") << OpenFault::Missing << "File not found";
    QTest::newRow("3783 bytes") << OpenFault::Short << "Read beyond end of file";
    QTest::newRow("folder part is a file") << OpenFault::UnderRegularFile << "I/O error 20";
    QTest::newRow("link loop") << OpenFault::LinkLoop << "I/O error 40";
    QTest::newRow("a folder") << OpenFault::Folder << "File access denied";
    QTest::newRow("no read permission") << OpenFault::Unreadable << "File access denied";
    QTest::newRow("start file not writable") << OpenFault::StartFileUnwritable << "File access denied";
}

// A failed Open reports the system's reason and leaves the structure, the
// window and every name as they were: the chosen file was not loaded, so Save
// must not go there.
void TestDocumentCommands::openFailureKeepsNamesOfStructureInMemory() {
    QFETCH(OpenFault, fault);
    QFETCH(QString, error);
    if (fault == OpenFault::Unreadable) RUN_AS_NOBODY_WHEN_ROOT();
    Documents f;
    TMainForm& form = f.window();
    Controls(form).Spiral1->trigger();
    f.state.StepCount = 4;
    Controls(form).LTime->setText(QStringLiteral("4"));

    QString chosen = f.path(QStringLiteral("chosen.orbl"));
    switch (fault) {
    case OpenFault::Missing: break;
    case OpenFault::Short:
        f.writeFile(chosen, f.readFile(f.other).left(StructureRecordSize - 1));
        f.writeFile(f.path(QStringLiteral("chosen..txt")), "not loaded");
        break;
    case OpenFault::UnderRegularFile: chosen = f.first + QStringLiteral("/inside.orbl"); break;
    case OpenFault::LinkLoop: QCOMPARE(::symlink("chosen.orbl", FileNameBytes(chosen).c_str()), 0); break;
    case OpenFault::Folder: QVERIFY(QDir().mkdir(chosen)); break;
    case OpenFault::Unreadable:
        QVERIFY(QFile::copy(f.other, chosen));
        QCOMPARE(::chmod(FileNameBytes(chosen).c_str(), 0), 0);
        break;
    case OpenFault::StartFileUnwritable:
        chosen = f.other;
        QVERIFY(QFile::remove(f.startFilePath()));
        QVERIFY(QDir().mkdir(f.startFilePath()));
        break;
    }
    const QByteArray stateBefore = Snapshot(f.state);
    const QStringList textsBefore = WindowTexts(form);
    const QImage pictureBefore = Controls(form).Drawing->picture();

    const QByteArray chosenBefore = f.readFile(chosen);
    f.dialogs.openNames.enqueue(chosen);
    Controls(form).Open1->trigger();

    QCOMPARE(f.dialogs.errors, QStringList{error});
    // The spiral stays on screen and Go stays disabled.
    QVERIFY(f.state.FigureMode);
    QVERIFY(!Controls(form).Go->isEnabled());
    QCOMPARE(Controls(form).Drawing->picture(), pictureBefore);
    QCOMPARE(Controls(form).FName->text(), f.first);
    QCOMPARE(Name(f.state.CurrentFileName), f.first);
    QCOMPARE(Name(f.state.StartFileContent), f.first);
    QCOMPARE(Snapshot(f.state), stateBefore);
    QCOMPARE(WindowTexts(form), textsBefore); // listing, fields, commentary, "4"
    QCOMPARE(f.state.StepCount, 4);
    if (fault == OpenFault::StartFileUnwritable)
        QVERIFY(QFileInfo(f.startFilePath()).isDir());
    else
        QVERIFY(f.startFileNamesFirst());

    // Back to the structure: Save, with the window repainted in between, goes
    // to the file that the structure in memory came from.
    Controls(form).Daons1->trigger();
    f.state.X[1] = 42;
    f.show();
    PressSave(form);
    QCOMPARE(f.dialogs.errors, QStringList{error});
    QCOMPARE(f.dialogs.saveRequests, 0);
    QCOMPARE(Controls(form).FName->text(), f.first);
    QCOMPARE(f.readFile(chosen), chosenBefore);
    QCOMPARE(LoadedFrom(f.first).X[1], 42.0L);
}

void TestDocumentCommands::openLoadsStructure_data() {
    QTest::addColumn<bool>("hasCommentary");
    QTest::newRow("with commentary") << true;
    QTest::newRow("without commentary") << false;
}

void TestDocumentCommands::openLoadsStructure() {
    QFETCH(bool, hasCommentary);
    Documents f;
    TMainForm& form = f.window();
    if (!hasCommentary) QVERIFY(QFile::remove(f.path(QStringLiteral("other..txt"))));
    Controls(form).Spiral1->trigger();
    f.state.StepCount = 6;
    Controls(form).LTime->setText(QStringLiteral("6"));
    // The spiral's commentary replaced the box's text; leaving the box
    // without saving it leaves nothing to ask about.
    f.dialogs.confirmAnswers.enqueue(false);
    FocusLeaves(Controls(form).Comment);
    f.dialogs.confirmations.clear();

    f.dialogs.openNames.enqueue(f.other);
    Controls(form).Open1->trigger();

    QVERIFY(f.dialogs.errors.isEmpty());
    QVERIFY(!f.state.FigureMode);
    QVERIFY(Controls(form).Go->isEnabled());
    QCOMPARE(Snapshot(f.state), Snapshot(LoadedFrom(f.other)));
    QCOMPARE(f.state.X[40], 33.0L);
    QCOMPARE(f.state.NewX[3], 0.1L);
    QCOMPARE(f.state.DisplayY[3], -0.2L);
    QCOMPARE(f.state.NewUz[3], 1e-7L);
    QCOMPARE(f.state.StepCount, 0);
    QCOMPARE(Controls(form).LTime->text(), QStringLiteral("0"));
    QCOMPARE(Controls(form).FName->text(), f.other);
    QCOMPARE(Name(f.state.StartFileContent), f.other);
    QCOMPARE(f.readFile(f.startFilePath()), QFile::encodeName(f.other));
    // Listing and fields show the loaded structure.
    QCOMPARE(Controls(form).DaonsTable->cell(1, 1), QString()); // absent now
    QCOMPARE(Controls(form).DaonsTable->cell(2, 3), QStringLiteral("-0.2"));
    QCOMPARE(Controls(form).DaonsTable->cell(1, 40), QStringLiteral("33"));
    QCOMPARE(Controls(form).EditDT->text(), QStringLiteral("0.1"));
    QCOMPARE(Controls(form).EditB1->text(), QStringLiteral("0.3"));
    QCOMPARE(Controls(form).EditD3->text(), QStringLiteral("12"));
    // The new file's commentary, or "No Comment", replaces the box's text,
    // and that counts as a change.
    QCOMPARE(Controls(form).Comment->toPlainText(), hasCommentary ? QStringLiteral("other\nnotes") : QStringLiteral("No Comment"));
    QVERIFY(form.commentChanged());
    QCOMPARE(f.dialogs.confirmations, QStringList());
}

void TestDocumentCommands::openNameNotInLocaleEncoding_data() {
    QTest::addColumn<bool>("lookAlike");
    QTest::addColumn<QStringList>("errors");
    QTest::newRow("one file shows so") << false << QStringList();
    // Which of them was meant cannot be told.
    QTest::newRow("two files show alike") << true << QStringList{"File not found"};
}

// An old Latin-1 name shows in the file dialog with a replacement character;
// picking it still opens that very file, and the start file gets its bytes.
void TestDocumentCommands::openNameNotInLocaleEncoding() {
    QFETCH(bool, lookAlike);
    QFETCH(QStringList, errors);
    Documents f;
    TMainForm& form = f.window();
    const QByteArray folder = QFile::encodeName(f.path(QString())) + '/';
    const QByteArray latin1 = folder + "caf\xe9.orbl";
    QCOMPARE(::link(QFile::encodeName(f.other).constData(), latin1.constData()), 0);
    if (lookAlike) QCOMPARE(::link(latin1.constData(), (folder + "caf\xe8.orbl").constData()), 0);
    const QString shown = QFile::decodeName(latin1);
    QVERIFY(shown.contains(QChar::ReplacementCharacter));
    const QByteArray startBefore = f.readFile(f.startFilePath());

    f.dialogs.openNames.enqueue(shown);
    Controls(form).Open1->trigger();

    QCOMPARE(f.dialogs.errors, errors);
    if (lookAlike) {
        QCOMPARE(f.readFile(f.startFilePath()), startBefore);
        return;
    }
    QCOMPARE(Snapshot(f.state), Snapshot(LoadedFrom(f.other)));
    QCOMPARE(QByteArray::fromStdString(f.state.CurrentFileName), latin1);
    QCOMPARE(f.readFile(f.startFilePath()), latin1);
    QCOMPARE(Controls(form).FName->text(), shown);
}

// Open between two steps replaces what the following steps advance; the run
// then carries on with its own count.
void TestDocumentCommands::openDuringRunRestartsCount() {
    Documents f;
    TMainForm& form = f.window();
    Probe::Use(form);
    std::int32_t countSeenAfterOpen = -1;
    QString labelAfterOpen;
    Real xSeenAfterOpen = 0;
    f.dialogs.openNames.enqueue(f.other);
    // The run changed the structure: Open asks first; No goes on.
    f.dialogs.askAnswers.enqueue(DialogProvider::Answer::No);
    Probe::atStep = [&](int step) {
        if (step == 3) QTimer::singleShot(0, Controls(form).Open1, &QAction::trigger);
        if (step == 4) {
            countSeenAfterOpen = f.state.StepCount;
            labelAfterOpen = Controls(form).LTime->text();
            xSeenAfterOpen = f.state.X[1];
        }
        if (step == 5) QueueGoPress(form);
    };
    Controls(form).Go->click();

    QVERIFY(f.dialogs.errors.isEmpty());
    QCOMPARE(f.dialogs.questions, QStringList{QStringLiteral("The structure was changed. Save it?")});
    QCOMPARE(f.dialogs.openRequests, 1);
    QCOMPARE(countSeenAfterOpen, 0);
    QCOMPARE(labelAfterOpen, QStringLiteral("0"));
    QCOMPARE(xSeenAfterOpen, 77.0L); // the opened file's value, not the run's
    QCOMPARE(f.state.StepCount, 5);
    QCOMPARE(f.state.X[1], 79.0L);
    QCOMPARE(f.state.Dt, 0.1L);
    QVERIFY(f.state.Stopped);
    QCOMPARE(Controls(form).FName->text(), f.other);
}

void TestDocumentCommands::saveCommandsRefusedInFigureMode_data() {
    QTest::addColumn<bool>("throughSpiral");
    QTest::newRow("figure mode at start-up") << false; // no start file: the spiral
    QTest::newRow("figure mode through Spiral") << true;
}

// A figure is never saved: Save and Save As ask for no name and write
// nothing, not even over the file the window names. Back in structure mode,
// Save As writes again.
void TestDocumentCommands::saveCommandsRefusedInFigureMode() {
    QFETCH(bool, throughSpiral);
    MainFormFixture f;
    const QString first = f.writeStructure(QStringLiteral("first.orbl"), FirstStructure);
    if (throughSpiral) f.startWith(first);
    TMainForm& form = f.show();
    if (throughSpiral) {
        f.state.X[1] = 42; // a save would show
        Controls(form).Spiral1->trigger();
    } else {
        f.state.CurrentFileName = FileNameBytes(first);
    }
    QVERIFY(f.state.FigureMode);
    const QByteArray firstBefore = f.readFile(first);
    const QByteArray startBefore = f.readFile(f.startFilePath());
    const QStringList entriesBefore = Entries(f.dir.path());
    const QString target = f.path(QStringLiteral("new.orbl"));
    f.dialogs.saveNames.enqueue(target);

    Controls(form).Save1->trigger();
    Controls(form).Saveas1->trigger();

    QCOMPARE(f.dialogs.saveRequests, 0);
    QCOMPARE(f.dialogs.saveNames.size(), 1);
    QVERIFY(f.dialogs.errors.isEmpty());
    QCOMPARE(f.readFile(first), firstBefore);
    QCOMPARE(f.readFile(f.startFilePath()), startBefore);
    QCOMPARE(Entries(f.dir.path()), entriesBefore);
    QCOMPARE(Name(f.state.CurrentFileName), first);

    Controls(form).Daons1->trigger();
    QVERIFY(!f.state.FigureMode);
    Controls(form).Saveas1->trigger();
    QCOMPARE(QFileInfo(target).size(), qint64(StructureRecordSize));
    QCOMPARE(f.readFile(f.startFilePath()), QFile::encodeName(target));
    QCOMPARE(Controls(form).FName->text(), target);
}

void TestDocumentCommands::saveWritesCurrentFileOnly() {
    Documents f;
    TMainForm& form = f.window();
    struct stat startBefore {};
    QCOMPARE(::stat(FileNameBytes(f.startFilePath()).c_str(), &startBefore), 0);
    f.state.X[1] = 42;
    f.state.Present[9] = 1;
    Controls(form).EditDT->setText(QStringLiteral("0.5")); // typed, the field not left
    Controls(form).Comment->setPlainText(QStringLiteral("typed, not saved"));

    Controls(form).Save1->trigger();

    QVERIFY(f.dialogs.errors.isEmpty());
    QCOMPARE(f.dialogs.saveRequests, 0);
    QCOMPARE(Name(f.state.CurrentFileName), f.first);
    QCOMPARE(QFileInfo(f.first).size(), qint64(StructureRecordSize));
    const StructureState saved = LoadedFrom(f.first);
    QCOMPARE(saved.X[1], 42.0L);
    QVERIFY(saved.IsPresent(9));
    QCOMPARE(saved.Dt, 0.5L);
    QCOMPARE(saved.X[7], 0.5L);
    // Neither the start file nor the commentary is written.
    struct stat startAfter {};
    QCOMPARE(::stat(FileNameBytes(f.startFilePath()).c_str(), &startAfter), 0);
    QCOMPARE(startAfter.st_ino, startBefore.st_ino);
    QVERIFY(f.startFileNamesFirst());
    QCOMPARE(f.readFile(f.path(QStringLiteral("first..txt"))), QByteArray("first notes"));
}

void TestDocumentCommands::saveAsNewNameIsOpenedAtNextStart() {
    Documents f;
    TMainForm& form = f.window();
    f.state.X[1] = 42;
    const QString second = f.path(QStringLiteral("second.orbl"));
    f.dialogs.saveNames.enqueue(second);

    Controls(form).Saveas1->trigger();

    QVERIFY(f.dialogs.errors.isEmpty());
    QCOMPARE(Controls(form).FName->text(), second);
    QCOMPARE(Name(f.state.CurrentFileName), second);
    QCOMPARE(Name(f.state.StartFileContent), second);
    QCOMPARE(f.readFile(f.startFilePath()), QFile::encodeName(second));
    QCOMPARE(LoadedFrom(second).X[1], 42.0L);
    QCOMPARE(LoadedFrom(f.first).X[1], 1.5L);
    QVERIFY(!QFile::exists(f.path(QStringLiteral("second..txt")))); // commentary stays behind

    // The next start opens the new file.
    StructureState nextState;
    ViewState nextView;
    ScriptedDialogs nextDialogs;
    TMainForm next(nextState, nextView, nextDialogs);
    QVERIFY(nextDialogs.errors.isEmpty());
    QVERIFY(!nextState.FigureMode);
    QCOMPARE(Controls(next).FName->text(), second);
    QCOMPARE(nextState.X[1], 42.0L);
}

enum class SaveFault { SaveWriteFails, SaveAsUnderRegularFile, SaveAsWriteFails };
Q_DECLARE_METATYPE(SaveFault)

void TestDocumentCommands::failedSaveKeepsFiles_data() {
    QTest::addColumn<SaveFault>("fault");
    QTest::addColumn<QString>("error");
    QTest::newRow("Save, write fails midway") << SaveFault::SaveWriteFails << "I/O error 27";
    QTest::newRow("Save As, folder part is a file") << SaveFault::SaveAsUnderRegularFile << "I/O error 20";
    QTest::newRow("Save As over a file, write fails midway") << SaveFault::SaveAsWriteFails << "I/O error 27";
}

// A save that fails leaves every file as it was: the one it meant to replace,
// the start file, and no temporary file behind.
void TestDocumentCommands::failedSaveKeepsFiles() {
    QFETCH(SaveFault, fault);
    QFETCH(QString, error);
    Documents f;
    TMainForm& form = f.window();
    f.state.X[1] = 42;
    const QByteArray firstBefore = f.readFile(f.first);
    const QByteArray otherBefore = f.readFile(f.other);
    const QStringList entriesBefore = Entries(f.dir.path());
    const QString target = fault == SaveFault::SaveWriteFails         ? f.first
                           : fault == SaveFault::SaveAsUnderRegularFile ? f.first + QStringLiteral("/new.orbl")
                                                                        : f.other;
    {
        std::optional<FileSizeLimit> limit;
        if (fault != SaveFault::SaveAsUnderRegularFile) {
            limit.emplace(1000);
            QVERIFY(limit->active);
        }
        if (fault == SaveFault::SaveWriteFails) {
            Controls(form).Save1->trigger();
        } else {
            f.dialogs.saveNames.enqueue(target);
            Controls(form).Saveas1->trigger();
        }
    }
    QCOMPARE(f.dialogs.errors, QStringList{error});
    QCOMPARE(f.readFile(f.first), firstBefore);
    QCOMPARE(f.readFile(f.other), otherBefore);
    QCOMPARE(Entries(f.dir.path()), entriesBefore);
    QVERIFY(f.startFileNamesFirst());
    QCOMPARE(Name(f.state.StartFileContent), f.first);
    // Save As has made the new name current before it wrote.
    QCOMPARE(Name(f.state.CurrentFileName), target);
    QCOMPARE(Controls(form).FName->text(), fault == SaveFault::SaveWriteFails ? f.first : target);
    QCOMPARE(f.state.X[1], 42.0L);
}

void TestDocumentCommands::exitAsksThenClosesWithoutSaving() {
    Documents f;
    TMainForm& form = f.show();
    f.state.X[1] = 42;
    const QByteArray firstBefore = f.readFile(f.first);
    // The changed structure is offered for saving: Cancel keeps the window,
    // No closes it and saves nothing.
    f.dialogs.askAnswers << DialogProvider::Answer::Cancel << DialogProvider::Answer::No;
    Controls(form).Exit1->trigger();
    QVERIFY(form.isVisible());
    Controls(form).Exit1->trigger();
    QVERIFY(!form.isVisible());
    QCOMPARE(f.dialogs.questions,
             QStringList(2, QStringLiteral("The structure was changed. Save it?")));
    QCOMPARE(f.readFile(f.first), firstBefore);
    QVERIFY(f.startFileNamesFirst());
}

void TestDocumentCommands::newCancelShowsModel() {
    Documents f;
    TMainForm& form = f.window();
    TEditDlg editor(f.state, f.dialogs, &form);
    form.setEditor(&editor);
    Controls(form).Spiral1->trigger();
    f.state.StepCount = 5;
    Controls(form).LTime->setText(QStringLiteral("5"));
    const QStringList textsBefore = WindowTexts(form);
    const QByteArray firstBefore = f.readFile(f.first);
    const Real spiralPoint = f.state.DisplayX[1];

    f.dialogs.modalRuns.enqueue([&](QDialog& dialog) {
        if (&dialog != &editor) return false;
        editor.FormPaint(); // particle 1 selected
        editor.findChild<QLineEdit*>(QStringLiteral("EditX"))->setText(QStringLiteral("7.5"));
        editor.findChild<QLineEdit*>(QStringLiteral("EditDT"))->setText(QStringLiteral("0.5"));
        editor.findChild<QPushButton*>(QStringLiteral("Submit"))->click();
        editor.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
        return editor.result() == QDialog::Accepted;
    });
    Controls(form).New1->trigger();

    QCOMPARE(f.dialogs.modalRequests, 1);
    QVERIFY(f.dialogs.errors.isEmpty());
    // The submitted particle is in the state and its working copy; the
    // spiral on screen keeps its points.
    QCOMPARE(f.state.X[1], 7.5L);
    QCOMPARE(f.state.NewX[1], 7.5L);
    QCOMPARE(f.state.DisplayX[1], spiralPoint);
    QCOMPARE(f.state.Dt, 0.01L);
    // Figure mode and the count stay; the listing and the fields show what
    // the model now holds: the submitted particle, the dt not taken over.
    QVERIFY(f.state.FigureMode);
    QVERIFY(!Controls(form).Go->isEnabled());
    QCOMPARE(f.state.StepCount, 5);
    QStringList textsAfter = textsBefore;
    textsAfter[4 * 1 + 1] = QStringLiteral("7.5");
    QCOMPARE(WindowTexts(form), textsAfter);
    QCOMPARE(Controls(form).FName->text(), f.first);
    QCOMPARE(f.readFile(f.first), firstBefore);
}

void TestDocumentCommands::newOk_data() {
    QTest::addColumn<bool>("saveNamed");
    QTest::newRow("editor's file dialog cancelled") << false;
    QTest::newRow("saved under a new name") << true;
}

// OK that saved refreshes the window in structure mode under the new name;
// an OK whose name was not chosen leaves the editor open, and closing it
// then shows the model as Cancel does.
void TestDocumentCommands::newOk() {
    QFETCH(bool, saveNamed);
    Documents f;
    TMainForm& form = f.window();
    TEditDlg editor(f.state, f.dialogs, &form);
    form.setEditor(&editor);
    Controls(form).Spiral1->trigger();
    f.state.StepCount = 5;
    Controls(form).LTime->setText(QStringLiteral("5"));
    Controls(form).EditA1->setText(QStringLiteral("typed"));
    const QStringList entriesBefore = Entries(f.dir.path());
    const QString saved = f.path(QStringLiteral("edited.orbl"));
    if (saveNamed) f.dialogs.saveNames.enqueue(saved);

    f.dialogs.modalRuns.enqueue([&](QDialog& dialog) {
        if (&dialog != &editor) return false;
        editor.FormPaint();
        editor.findChild<QLineEdit*>(QStringLiteral("EditX"))->setText(QStringLiteral("7.5"));
        editor.findChild<QPushButton*>(QStringLiteral("Submit"))->click();
        editor.findChild<QLineEdit*>(QStringLiteral("EditA1"))->setText(QStringLiteral("3.25"));
        editor.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        return editor.result() == QDialog::Accepted;
    });
    Controls(form).New1->trigger();

    QVERIFY(f.dialogs.errors.isEmpty());
    QCOMPARE(f.dialogs.saveRequests, 1);
    // Nothing was saved: the spiral and the count stay; the listing and the
    // fields show the model, which took the submitted particle but not A1.
    QCOMPARE(f.state.FigureMode, !saveNamed);
    QCOMPARE(Controls(form).Go->isEnabled(), saveNamed);
    QCOMPARE(f.state.StepCount, saveNamed ? 0 : 5);
    QCOMPARE(Controls(form).LTime->text(), saveNamed ? QStringLiteral("0") : QStringLiteral("5"));
    QCOMPARE(Controls(form).DaonsTable->cell(1, 1), QStringLiteral("7.5"));
    QCOMPARE(f.state.A1 == 3.25L, saveNamed);
    QCOMPARE(Controls(form).EditA1->text(), RealText(f.state.A1));
    QCOMPARE(Controls(form).FName->text(), saveNamed ? saved : f.first);
    if (saveNamed) {
        QCOMPARE(Controls(form).EditDT->text(), QStringLiteral("0.01"));
        QCOMPARE(f.readFile(f.startFilePath()), QFile::encodeName(saved));
        QCOMPARE(LoadedFrom(saved).X[1], 7.5L);
    } else {
        QCOMPARE(Entries(f.dir.path()), entriesBefore);
        QVERIFY(f.startFileNamesFirst());
    }
}

enum class StartFile { Missing, Empty, NamesMissingFile, NamesValidFile };
Q_DECLARE_METATYPE(StartFile)

void TestDocumentCommands::taonsCommand_data() {
    QTest::addColumn<StartFile>("start");
    QTest::newRow("start file missing") << StartFile::Missing;
    QTest::newRow("start file empty") << StartFile::Empty;
    QTest::newRow("names a missing file") << StartFile::NamesMissingFile;
    QTest::newRow("names a valid file") << StartFile::NamesValidFile;
}

// "Taons" after a run and "Spiral": back in structure mode on every path;
// the parameter fields, the count and the commentary are never touched.
void TestDocumentCommands::taonsCommand() {
    QFETCH(StartFile, start);
    Documents f;
    TMainForm& form = f.show();
    Probe::Use(form);
    Probe::atStep = [&](int step) {
        if (step == 3) QueueGoPress(form);
    };
    Controls(form).Go->click();
    QCOMPARE(f.state.StepCount, 3);
    Controls(form).LTime->setText(QStringLiteral("3"));
    Controls(form).EditDT->setText(QStringLiteral("0.5"));
    FocusLeaves(Controls(form).EditDT);
    f.state.Present[9] = 1;
    Expose(form);
    Controls(form).Comment->setPlainText(QStringLiteral("typed"));
    Controls(form).Spiral1->trigger();
    QVERIFY(!Controls(form).Go->isEnabled());

    const QString missing = f.path(QStringLiteral("gone.orbl"));
    switch (start) {
    case StartFile::Missing: QVERIFY(QFile::remove(f.startFilePath())); break;
    case StartFile::Empty: f.startWith(QString()); break;
    case StartFile::NamesMissingFile: f.startWith(missing); break;
    case StartFile::NamesValidFile: break;
    }
    const QByteArray stateBefore = Snapshot(f.state);
    const QStringList textsBefore = WindowTexts(form);
    const QImage pictureBefore = Controls(form).Drawing->picture();
    const QString nameBefore = Controls(form).FName->text();

    f.dialogs.askAnswers.enqueue(DialogProvider::Answer::No);
    Controls(form).Daons1->trigger();

    QVERIFY(f.dialogs.errors.isEmpty());
    QVERIFY(!f.state.FigureMode);
    QVERIFY(Controls(form).Go->isEnabled());
    QCOMPARE(f.state.StepCount, 3);
    // The typed commentary was offered for saving first (and declined).
    QCOMPARE(f.dialogs.questions, QStringList{QStringLiteral("The text was changed. Save now?")});
    // Fields and LTime, the last items of WindowTexts with the commentary, stay.
    QStringList texts = WindowTexts(form);
    QStringList before = textsBefore;
    const QString commentary = texts.takeAt(texts.size() - 2);
    before.removeAt(before.size() - 2);
    QCOMPARE(texts.mid(4 * (MaxSlots + 1)), before.mid(4 * (MaxSlots + 1)));
    // The box shows the commentary of the file named, or "No Comment".
    QCOMPARE(commentary, start == StartFile::Missing          ? QStringLiteral("typed")
                         : start == StartFile::NamesValidFile ? QStringLiteral("first notes")
                                                              : QStringLiteral("No Comment"));
    const bool listingKept = start == StartFile::Missing || start == StartFile::NamesMissingFile;
    QCOMPARE(texts == before, listingKept);
    QCOMPARE(Controls(form).Drawing->picture() == pictureBefore, listingKept);
    QCOMPARE(f.dialogs.informations,
             start == StartFile::Missing ? QStringList{QStringLiteral("The start File not found.")} : QStringList());

    switch (start) {
    case StartFile::Missing:
        QCOMPARE(Snapshot(f.state), stateBefore);
        QCOMPARE(Controls(form).FName->text(), nameBefore);
        break;
    case StartFile::Empty:
    case StartFile::NamesMissingFile:
        // The easy square over the first four slots; the rest and Dt stay.
        QCOMPARE(f.state.X[1], 0.212L);
        QCOMPARE(f.state.Z[4], -0.212L);
        QCOMPARE(f.state.Uy[2], 0.0L);
        QCOMPARE(f.state.B1, 2.718L);
        QCOMPARE(f.state.X[7], 0.5L);
        QVERIFY(f.state.IsPresent(9));
        QCOMPARE(f.state.Dt, 0.5L);
        QCOMPARE(Controls(form).FName->text(),
                 start == StartFile::Empty ? QStringLiteral("This is a stabil structur of taons") : missing);
        QCOMPARE(Name(f.state.CurrentFileName), Controls(form).FName->text());
        break;
    case StartFile::NamesValidFile:
        // The file's record comes back over what the run and the edits did.
        QCOMPARE(Snapshot(f.state), Snapshot(LoadedFrom(f.first)));
        QCOMPARE(Controls(form).DaonsTable->cell(1, 1), QStringLiteral("1.5"));
        QCOMPARE(Controls(form).EditDT->text(), QStringLiteral("0.5"));
        QCOMPARE(Controls(form).FName->text(), f.first);
        break;
    }
}

// "Taons" on a start file that names a file too short to load: the file is
// not overwritten by Save with the structure that stayed in memory.
void TestDocumentCommands::taonsFailedLoadMakesSaveAsk() {
    Documents f;
    TMainForm& form = f.show();
    const QString shortFile = f.path(QStringLiteral("short.orbl"));
    const QByteArray nearlyComplete = f.readFile(f.other).left(StructureRecordSize - 1);
    f.writeFile(shortFile, nearlyComplete);
    f.startWith(shortFile);
    const QByteArray firstBefore = f.readFile(f.first);
    Controls(form).Spiral1->trigger();
    Controls(form).Daons1->trigger();
    QCOMPARE(f.dialogs.errors, QStringList{QStringLiteral("Read beyond end of file")});

    PressSave(form); // the file dialog is cancelled

    QCOMPARE(f.dialogs.saveRequests, 1);
    QCOMPARE(f.readFile(shortFile), nearlyComplete);
    QCOMPARE(f.readFile(f.first), firstBefore);
    QCOMPARE(f.dialogs.errors.size(), 1);
}

void TestDocumentCommands::saveRespectsLinks_data() {
    QTest::addColumn<bool>("planted");
    QTest::newRow("another user's link in a sticky shared folder") << true;
    QTest::newRow("file with a second hard link") << false;
}

// Save As onto a link someone else planted in a /tmp-like folder writes
// nothing; Ctrl+S on a file with another hard link updates both names.
void TestDocumentCommands::saveRespectsLinks() {
    QFETCH(bool, planted);
    if (planted && ::geteuid() != 0) QSKIP("only root can give a link to another user");
    Documents f;
    TMainForm& form = f.show();
    f.state.X[1] = 42;
    if (planted) {
        const QString drop = f.path(QStringLiteral("drop"));
        QVERIFY(QDir().mkdir(drop));
        QCOMPARE(::chmod(FileNameBytes(drop).c_str(), 01777), 0);
        const QString link = drop + QStringLiteral("/run.orbl");
        QCOMPARE(::symlink(FileNameBytes(f.other).c_str(), FileNameBytes(link).c_str()), 0);
        QCOMPARE(::lchown(FileNameBytes(link).c_str(), 4242, 4242), 0);
        const QByteArray otherBefore = f.readFile(f.other);
        f.dialogs.saveNames.enqueue(link);
        Controls(form).Saveas1->trigger();
        QCOMPARE(f.dialogs.errors, QStringList{QStringLiteral("File access denied")});
        QCOMPARE(f.readFile(f.other), otherBefore);
        QVERIFY(f.startFileNamesFirst());
        QCOMPARE(Entries(drop), QStringList{QStringLiteral("run.orbl")});
        return;
    }
    const QString second = f.path(QStringLiteral("second name.orbl"));
    QCOMPARE(::link(FileNameBytes(f.first).c_str(), FileNameBytes(second).c_str()), 0);
    struct stat before {};
    QCOMPARE(::stat(FileNameBytes(f.first).c_str(), &before), 0);
    PressSave(form);
    QVERIFY(f.dialogs.errors.isEmpty());
    QCOMPARE(LoadedFrom(f.first).X[1], 42.0L);
    QCOMPARE(f.readFile(second), f.readFile(f.first));
    struct stat after {};
    QCOMPARE(::stat(FileNameBytes(f.first).c_str(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_nlink, nlink_t(2));
}

void TestDocumentCommands::roundTripKeepsEveryByte_data() {
    QTest::addColumn<int>("extraBytes");
    QTest::newRow("one record") << 0;
    QTest::newRow("longer file") << 101;
}

// Open and Save through the program give back the file's record byte for
// byte: presence bytes other than 0 and 1, reserved bytes, values of absent
// slots, a negative zero and a subnormal. A longer file is cut to one record.
void TestDocumentCommands::roundTripKeepsEveryByte() {
    QFETCH(int, extraBytes);
    Documents f;
    TMainForm& form = f.window();
    QByteArray record = f.readFile(f.writeStructure(QStringLiteral("odd.orbl"), [](StructureState& s) {
        s.Dt = 0.1L;
        s.A2 = -0.0L;
        s.X[1] = 1.0L / 3, s.Y[1] = 1e-4940L, s.Uz[2] = -2.5L;
        s.X[5] = 4, s.Y[60] = 0.7L;
    }));
    QCOMPARE(record.size(), StructureRecordSize);
    record[PresentOffset + 0] = 2;
    record[PresentOffset + 1] = char(255);
    record[PresentOffset + 59] = 1;
    for (int offset : {10, 15, 116, 119, 3780, 3783}) record[offset] = char(0xA5 + offset % 7);
    const QString odd = f.path(QStringLiteral("odd.orbl"));
    f.writeFile(odd, record + QByteArray(extraBytes, 'x'));

    f.dialogs.openNames.enqueue(odd);
    Controls(form).Open1->trigger();
    QVERIFY(f.dialogs.errors.isEmpty());
    QCOMPARE(f.state.Present[1], std::uint8_t(2));
    QCOMPARE(f.state.Present[2], std::uint8_t(255));
    QCOMPARE(Controls(form).DaonsTable->cell(2, 60), QStringLiteral("0.7"));
    QCOMPARE(Controls(form).DaonsTable->cell(1, 5), QString()); // absent
    Controls(form).Save1->trigger();

    QVERIFY(f.dialogs.errors.isEmpty());
    QCOMPARE(f.readFile(odd), record);
}

QTEST_MAIN(TestDocumentCommands)
#include "tst_document_commands.moc"
