// Commentary text and its file: bytes, names, and the round trip through the
// main window (type, leave the box, confirm, start again).
#include <unistd.h>

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextDocument>
#include <QWindow>
#include <QtTest>

#include "ui/commentary_text.h"
#include "ui/locale_numbers.h"
#include "ui/string_grid.h"
#include "form_controls.h"
#include "main_form_fixture.h"

namespace {

// The box's text as it holds it (toPlainText() would turn no-break spaces
// into plain ones).
QString BoxText(const QPlainTextEdit& box) {
    QString text = box.document()->toRawText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
    return text;
}

// Types plain ASCII `text` through `window`, one key at a time.
void TypeInto(QWindow* window, const char* text) {
    for (; *text != '\0'; ++text) QTest::keyClick(window, *text);
}

// A mouse click on `target` through its window.
void ClickOn(QWidget* target) {
    QWidget* top = target->window();
    const QPoint at = target->mapTo(top, target->rect().center());
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
}

// Shows the window with the commentary page in front and the focus in the box.
TMainForm& ShowInCommentary(MainFormFixture& f) {
    TMainForm& form = f.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) qWarning("window not active");
    Controls(form).PageControl->setCurrentWidget(Controls(form).TabSheet2);
    ClickOn(Controls(form).Comment);
    return form;
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

class TestCommentaryText : public QObject {
    Q_OBJECT
private slots:
    // Bytes written for a text in the encoding its file was read in; the
    // bytes always read back as the same text.
    void textSurvivesItsFile_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("latin1File");
        QTest::addColumn<QByteArray>("bytes");
        const QString cafe = QStringLiteral("caf\u00e9 \u00b1 1");
        const QString cyrillic = QStringLiteral("\u0421\u0442\u0440\u0443\u043a\u0442\u0443\u0440\u0430");
        QTest::newRow("plain, new") << QStringLiteral("No Comment\nline 2") << false << QByteArray("No Comment\nline 2");
        QTest::newRow("Latin-1 letters, UTF-8 file") << cafe << false << cafe.toUtf8();
        QTest::newRow("Latin-1 letters, Latin-1 file") << cafe << true << QByteArray("caf\xe9 \xb1 1");
        QTest::newRow("Cyrillic, UTF-8 file") << cyrillic << false << cyrillic.toUtf8();
        QTest::newRow("Cyrillic typed into a Latin-1 file") << cyrillic << true << cyrillic.toUtf8();
        QTest::newRow("mixed, Latin-1 file") << QStringLiteral("\u00e9 \u0436") << true << QByteArray("\xc3\xa9 \xd0\xb6");
        // Their Latin-1 bytes would form UTF-8 for another text.
        QTest::newRow("A-tilde, copyright, Latin-1 file") << QStringLiteral("\u00c3\u00a9") << true
                                                          << QByteArray("\xc3\x83\xc2\xa9");
    }
    void textSurvivesItsFile() {
        QFETCH(QString, text);
        QFETCH(bool, latin1File);
        QFETCH(QByteArray, bytes);
        const std::string written =
            ToCommentaryBytes(text, latin1File ? CommentaryEncoding::Latin1 : CommentaryEncoding::Utf8);
        QCOMPARE(QByteArray::fromStdString(written), bytes);
        QCOMPARE(FromCommentaryBytes(written).text, text);
    }

    // A file that is no valid UTF-8 reads as Latin-1; valid UTF-8, plain
    // ASCII included, as UTF-8.
    void encodingOfAFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("latin1");
        QTest::newRow("Latin-1") << QByteArray("\xe9t\xe9") << QStringLiteral("\u00e9t\u00e9") << true;
        QTest::newRow("single byte FF") << QByteArray("\xff") << QStringLiteral("\u00ff") << true;
        QTest::newRow("UTF-8") << QByteArray("\xc3\xa9t\xc3\xa9") << QStringLiteral("\u00e9t\u00e9") << false;
        QTest::newRow("ASCII") << QByteArray("plain") << QStringLiteral("plain") << false;
    }
    void encodingOfAFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(bool, latin1);
        const CommentaryText read = FromCommentaryBytes(bytes.toStdString());
        QCOMPARE(read.text, text);
        QCOMPARE(read.encoding == CommentaryEncoding::Latin1, latin1);
    }

    // Through the window: a commentary file keeps its encoding when typed
    // into and saved, until a character does not fit it; a new one is UTF-8.
    void savedCommentaryKeepsItsEncoding_data() {
        QTest::addColumn<QByteArray>("file"); // "<none>": no commentary file
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("Latin-1 file, Latin-1 letter typed")
            << QByteArray("caf\xe9") << QStringLiteral("\u00e8") << QByteArray("caf\xe9\xe8");
        QTest::newRow("Latin-1 file, Cyrillic typed")
            << QByteArray("caf\xe9") << QStringLiteral("\u0436") << QByteArray("caf\xc3\xa9\xd0\xb6");
        QTest::newRow("UTF-8 file, Latin-1 letter typed")
            << QByteArray("caf\xc3\xa9") << QStringLiteral("\u00e8") << QByteArray("caf\xc3\xa9\xc3\xa8");
        QTest::newRow("ASCII file, Latin-1 letter typed")
            << QByteArray("cafe") << QStringLiteral("\u00e8") << QByteArray("cafe\xc3\xa8");
        QTest::newRow("new commentary") << QByteArray("<none>") << QStringLiteral("\u00e8")
                                        << QByteArray("No Comment\xc3\xa8");
    }
    void savedCommentaryKeepsItsEncoding() {
        QFETCH(QByteArray, file);
        QFETCH(QString, typed);
        QFETCH(QByteArray, saved);
        MainFormFixture f;
        const QString structure = f.writeStructure(QStringLiteral("run.orbl"), [](StructureState& s) { s.Present[1] = 1; });
        if (file != "<none>") f.writeFile(f.path(QStringLiteral("run..txt")), file);
        f.startWith(structure);
        TMainForm& form = ShowInCommentary(f);
        QTest::keyClick(form.windowHandle(), Qt::Key_End, Qt::ControlModifier);
        Controls(form).Comment->insertPlainText(typed);
        f.dialogs.confirmAnswers.enqueue(true);
        ClickOn(Controls(form).EditA1);
        QCOMPARE(f.dialogs.errors, QStringList());
        QCOMPARE(f.readFile(f.path(QStringLiteral("run..txt"))), saved);
    }

    // Whatever is typed, left, saved and loaded again at the next start is
    // the same text.
    void savedTextReadsBackUnchanged_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain ASCII") << QStringLiteral("Stable for 200 steps\nthen apart");
        QTest::newRow("A-tilde, copyright") << QStringLiteral("\u00c3\u00a9");
        QTest::newRow("a, A-circumflex, degree, b") << QStringLiteral("a\u00c2\u00b0b");
        QTest::newRow("Latin-1 letters") << QStringLiteral("caf\u00e9 na\u00efve \u00b1 1");
        QTest::newRow("Cyrillic") << QStringLiteral("\u0421\u0442\u0440\u0443\u043a\u0442\u0443\u0440\u0430 \u0442\u0430\u043e\u043d\u043e\u0432");
        QTest::newRow("no-break spaces") << QStringLiteral("50\u00a0km\n\u00a0\u00a0indented");
        QTest::newRow("no-break space after A-tilde") << QStringLiteral("\u00c3\u00a0x");
    }
    void savedTextReadsBackUnchanged() {
        QFETCH(QString, text);
        MainFormFixture f;
        const QString structure = f.writeStructure(QStringLiteral("run.orbl"), [](StructureState& s) { s.Present[1] = 1; });
        f.startWith(structure);
        TMainForm& form = ShowInCommentary(f);
        QCOMPARE(QApplication::focusWidget(), Controls(form).Comment);
        Controls(form).Comment->selectAll();
        Controls(form).Comment->insertPlainText(text);
        QCOMPARE(BoxText(*Controls(form).Comment), text);
        f.dialogs.confirmAnswers.enqueue(true);
        ClickOn(Controls(form).EditA1);
        QCOMPARE(f.dialogs.confirmations, QStringList{QStringLiteral("The text was changed. Save now?")});
        QCOMPARE(f.dialogs.errors, QStringList());
        QVERIFY(QFile::exists(f.path(QStringLiteral("run..txt"))));

        StructureState state;
        ViewState view;
        ScriptedDialogs dialogs;
        TMainForm again(state, view, dialogs);
        QCOMPARE(dialogs.errors, QStringList());
        QCOMPARE(BoxText(*Controls(again).Comment), text);
    }

    // A structure whose commentary name is the structure file itself (its
    // name ends in ".txt", or the commentary name links to it) has no
    // commentary: none is loaded, and saving one is refused with a report.
    void structureIsNeverItsOwnCommentary_data() {
        QTest::addColumn<QString>("structure");
        QTest::addColumn<QString>("link"); // "", "symbolic" or "hard": run..txt linked to the structure
        QTest::newRow("saved as notes.txt") << "notes.txt" << "";
        QTest::newRow("commentary name a symbolic link") << "run.orbl" << "symbolic";
        QTest::newRow("commentary name a hard link") << "run.orbl" << "hard";
    }
    void structureIsNeverItsOwnCommentary() {
        QFETCH(QString, structure);
        QFETCH(QString, link);
        MainFormFixture f;
        const QString file = f.writeStructure(structure, [](StructureState& s) {
            s.Present[1] = 1;
            s.X[1] = 1.5L;
            s.Dt = 0.125L;
        });
        const QString commentaryName = f.path(QStringLiteral("run..txt"));
        if (link == "symbolic") QVERIFY(QFile::link(file, commentaryName));
        if (link == "hard") QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(commentaryName).constData()), 0);
        const QByteArray bytes = f.readFile(file);
        QCOMPARE(bytes.size(), qsizetype(StructureRecordSize));
        f.startWith(file);
        const QStringList entries = Entries(f.dir.path());

        TMainForm& form = ShowInCommentary(f);
        QCOMPARE(f.dialogs.errors, QStringList());
        QCOMPARE(BoxText(*Controls(form).Comment), QStringLiteral("No Comment"));
        QVERIFY(!form.commentChanged());
        QCOMPARE(Controls(form).DaonsTable->cell(1, 1), QStringLiteral("1.5"));

        TypeInto(form.windowHandle(), "abc");
        QVERIFY(form.commentChanged());
        f.dialogs.confirmAnswers.enqueue(true);
        ClickOn(Controls(form).EditA1);
        QCOMPARE(f.dialogs.confirmations.size(), 1);
        QCOMPARE(f.dialogs.errors.size(), 1);
        QVERIFY2(f.dialogs.errors[0].contains(QStringLiteral("not saved")), qPrintable(f.dialogs.errors[0]));
        QCOMPARE(f.readFile(file), bytes);
        QCOMPARE(Entries(f.dir.path()), entries);

        // The structure is still there at the next start.
        StructureState state;
        ViewState view;
        ScriptedDialogs dialogs;
        TMainForm again(state, view, dialogs);
        QCOMPARE(dialogs.errors, QStringList());
        QCOMPARE(state.Dt, 0.125L);
        QCOMPARE(state.X[1], 1.5L);
    }

    // The commentary's name comes from the structure file's own name only:
    // it never lands beside the structure's folder.
    void commentaryBesideItsStructure_data() {
        QTest::addColumn<QString>("structure");
        QTest::addColumn<QString>("commentary");
        QTest::newRow("no extension, in a sub-folder") << "sub/abc" << "sub/abc.txt";
        QTest::newRow("short name in a sub-folder") << "sub/ab" << "sub/ab.txt";
        QTest::newRow("default extension") << "sub/run.orbl" << "sub/run..txt";
        QTest::newRow("three-letter extension") << "sub/run.dat" << "sub/run.txt";
    }
    void commentaryBesideItsStructure() {
        QFETCH(QString, structure);
        QFETCH(QString, commentary);
        MainFormFixture f;
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("sub")));
        f.writeFile(f.path(QStringLiteral("sub.txt")), "unrelated");
        const QString file = f.writeStructure(structure, [](StructureState& s) { s.Present[1] = 1; });
        f.startWith(file);

        TMainForm& form = ShowInCommentary(f);
        QCOMPARE(BoxText(*Controls(form).Comment), QStringLiteral("No Comment"));
        QTest::keyClick(form.windowHandle(), Qt::Key_End, Qt::ControlModifier);
        TypeInto(form.windowHandle(), " here");
        f.dialogs.confirmAnswers.enqueue(true);
        ClickOn(Controls(form).EditA1);
        QCOMPARE(f.dialogs.errors, QStringList());
        QCOMPARE(f.readFile(f.path(commentary)), QByteArray("No Comment here"));
        QCOMPARE(f.readFile(f.path(QStringLiteral("sub.txt"))), QByteArray("unrelated"));
        QCOMPARE(f.readFile(file).size(), qsizetype(StructureRecordSize));
    }
};

QTEST_MAIN(TestCommentaryText)
#include "tst_commentary_text.moc"
