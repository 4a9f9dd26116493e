// The Sweep window as a user meets it: a sweep's out folder, made by the
// Python package, opened from the menu or the command line shows its runs
// as the package's map does; the arrow keys walk its cells and the status
// line names each run; Enter runs a cell again in the main window, ending in
// the very bytes the sweep kept; folders that are damaged or hostile are
// reported, never taken.
#include <sys/stat.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "main_form_fixture.h"
#include "storage/structure_file.h"
#include "ui/sweep_map.h"
#include "ui/sweep_window.h"
#include "ui/timeline_window.h"
#include "ui/unsaved_questions.h"

namespace {

// A 4 x 3 sweep of the ring example over C2 (0, 0.56, 0.64, 0.737, up) and
// A2 (0.4, 12, 24, across), 300 steps with indicators; and a 2 x 2 one
// without indicators whose run 3 has its end state but not yet its row,
// which later.csv holds; and a 2 x 2 x 2 one over C2, A2 and the
// interactions switched off (none, or PES1), 30 steps.
const QString Fixtures = QStringLiteral(SWEEP_FIXTURES);

struct SweepFixture : MainFormFixture {
    // A copy of the fixture `name` in the temporary folder.
    QString copy(const QString& name) {
        const QString to = path(name);
        QDir().mkpath(to);
        const QDir from(Fixtures + u'/' + name);
        for (const QString& file : from.entryList(QDir::Files)) QFile::copy(from.filePath(file), to + u'/' + file);
        return to;
    }
    // Opens the folder through File > Open Sweep...
    SweepWindow* open(const QString& folder) {
        if (!form) show();
        dialogs.sweepNames.enqueue(folder);
        form->findChild<QAction*>(QStringLiteral("OpenSweep1"))->trigger();
        settle();
        return form->findChild<SweepWindow*>(QStringLiteral("SweepWindow"));
    }
    static SweepMap* map(SweepWindow* w) { return w->findChild<SweepMap*>(QStringLiteral("SweepMap")); }
    static QString status(SweepWindow* w) {
        return w->findChild<QLabel*>(QStringLiteral("SweepStatus"))->text();
    }
    // The cursor on the cell of run n, by the arrow keys from the first cell.
    static void walkTo(SweepWindow* w, int across, int up) {
        SweepMap* m = map(w);
        for (int k = 0; k < 6; ++k) QTest::keyClick(m, Qt::Key_Left), QTest::keyClick(m, Qt::Key_Down);
        for (int k = 0; k < across; ++k) QTest::keyClick(m, Qt::Key_Right);
        for (int k = 0; k < up; ++k) QTest::keyClick(m, Qt::Key_Up);
    }
    StructureRecordBytes memory() const {
        StructureState copy = state;
        FillStructureRecord(copy);
        return copy.StructureRecord;
    }
};

// The share of a cell's pixels that have the colour `rgb`.
double Share(SweepMap* m, int across, int up, QRgb rgb) {
    const QImage image = m->grab().toImage();
    const QRect cell = m->cellRect(across, up).adjusted(4, 4, -4, -4);
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) n += (image.pixel(x, y) & 0xffffff) == (rgb & 0xffffff);
    return n / static_cast<double>(cell.width() * cell.height());
}

QByteArray Bytes(const StructureRecordBytes& r) { return QByteArray(reinterpret_cast<const char*>(r.data()), r.size()); }

} // namespace

class TestSweepWindow : public QObject {
    Q_OBJECT
private slots:
    void opensAsTheMapDrawsIt_data();
    void opensAsTheMapDrawsIt();
    void arrowKeysMoveTheCursor_data();
    void arrowKeysMoveTheCursor();
    void enterRunsTheCellAgain_data();
    void enterRunsTheCellAgain();
    void moreParametersAreChosenAndTheirSwitchesRun();
    void anEndOtherThanTheSweepsIsTold();
    void unsavedWorkIsAskedAboutFirst();
    void sweepWithoutIndicatorsShowsFaultsAndSteps();
    void damagedFoldersAreReported_data();
    void damagedFoldersAreReported();
};

void TestSweepWindow::opensAsTheMapDrawsIt_data() {
    QTest::addColumn<bool>("commandLine");
    QTest::newRow("File > Open Sweep") << false;
    QTest::newRow("orbelin FOLDER") << true;
}

void TestSweepWindow::opensAsTheMapDrawsIt() {
    QFETCH(bool, commandLine);
    SweepFixture f;
    const QString folder = f.copy(QStringLiteral("ring"));
    SweepWindow* w = nullptr;
    if (commandLine) {
        f.create().OpenWhenShown(folder.toStdString());
        f.show();
        QTRY_VERIFY(w = f.form->findChild<SweepWindow*>(QStringLiteral("SweepWindow")));
    } else {
        w = f.open(folder);
    }
    QVERIFY(w);
    QVERIFY(f.dialogs.errors.isEmpty());
    QTRY_VERIFY(w->isVisible());
    SweepMap* m = SweepFixture::map(w);
    QCOMPARE(m->columns(), 3); // A2
    QCOMPARE(m->lines(), 4);   // C2
    QCOMPARE(m->title(), QStringLiteral("outcome over A2 and C2 after 300 steps, t = 1.8"));
    // Each run in the colour plot_map gives its outcome: C2 = 0 faults,
    // 0.64 with A2 = 0.4 is regular, A2 = 24 escapes, 0.737 with 0.4 is
    // chaotic, 0.56 with 12 comes apart.
    QVERIFY(Share(m, 0, 0, 0x303030) > 0.5);  // fault
    QVERIFY(Share(m, 0, 2, 0x4575b4) > 0.5);  // regular
    QVERIFY(Share(m, 2, 2, 0xffffff) > 0.5);  // escaped, white and hatched
    QVERIFY(Share(m, 2, 2, 0x303030) > 0.02);
    QVERIFY(Share(m, 0, 3, 0xd73027) > 0.5);  // chaotic
    QVERIFY(Share(m, 1, 1, 0xc2a5cf) > 0.5);  // expanding
    QVERIFY(Share(m, 1, 1, 0x40004b) > 0.02);

    // MEGNO on its scale: the regular run's 0.061 in the fourth of 256 colours, deep blue.
    w->findChild<QComboBox*>(QStringLiteral("SweepValue"))->setCurrentText(QStringLiteral("megno"));
    QVERIFY(Share(m, 0, 2, 0x333d99) > 0.5);
    QVERIFY(Share(m, 0, 0, 0x303030) > 0.5); // a fault stays a fault
}

void TestSweepWindow::arrowKeysMoveTheCursor_data() {
    QTest::addColumn<int>("across");
    QTest::addColumn<int>("up");
    QTest::addColumn<QString>("said");
    QTest::newRow("first cell") << 0 << 0 << QStringLiteral("n=0  C2=0  A2=0.4  outcome=fault  steps=0  fault=Floating point division by zero");
    QTest::newRow("right") << 1 << 0 << QStringLiteral("n=1  C2=0  A2=12  outcome=fault");
    QTest::newRow("up twice") << 0 << 2 << QStringLiteral("n=6  C2=0.64  A2=0.4  outcome=regular  steps=300  r_max=1.25652103441436020694");
    QTest::newRow("top right") << 2 << 3 << QStringLiteral("n=11  C2=0.737  A2=24  outcome=expanding");
    QTest::newRow("beyond the edge") << 5 << 7 << QStringLiteral("n=11  C2=0.737");
}

void TestSweepWindow::arrowKeysMoveTheCursor() {
    QFETCH(int, across);
    QFETCH(int, up);
    QFETCH(QString, said);
    SweepFixture f;
    SweepWindow* w = f.open(f.copy(QStringLiteral("ring")));
    QVERIFY(w);
    SweepFixture::walkTo(w, across, up);
    QVERIFY2(SweepFixture::status(w).startsWith(said), qPrintable(SweepFixture::status(w)));
    // A click moves it too.
    SweepMap* m = SweepFixture::map(w);
    QTest::mouseClick(m, Qt::LeftButton, {}, m->cellRect(1, 1).center());
    QVERIFY(SweepFixture::status(w).startsWith(QStringLiteral("n=4  C2=0.56  A2=12  outcome=expanding")));
}

void TestSweepWindow::enterRunsTheCellAgain_data() {
    QTest::addColumn<int>("across");
    QTest::addColumn<int>("up");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("steps");
    QTest::newRow("regular") << 0 << 2 << 6 << 300;
    QTest::newRow("escaped") << 2 << 2 << 8 << 300;
    QTest::newRow("fault at the first step") << 1 << 0 << 1 << 0;
}

void TestSweepWindow::enterRunsTheCellAgain() {
    QFETCH(int, across);
    QFETCH(int, up);
    QFETCH(int, n);
    QFETCH(int, steps);
    SweepFixture f;
    const QString folder = f.copy(QStringLiteral("ring"));
    SweepWindow* w = f.open(folder);
    QVERIFY(w);
    SweepFixture::walkTo(w, across, up);
    QTest::keyClick(SweepFixture::map(w), Qt::Key_Return);
    QTRY_VERIFY(f.state.Stopped);
    QVERIFY2(f.dialogs.errors.isEmpty(), qPrintable(f.dialogs.errors.join(u'\n')));
    QVERIFY(f.dialogs.informations.isEmpty());
    QVERIFY2(SweepFixture::status(w).contains(QStringLiteral("byte for byte")), qPrintable(SweepFixture::status(w)));
    // The main window holds the end state the sweep kept, byte for byte.
    const QString kept = folder + QStringLiteral("/%1.orbl").arg(n);
    QCOMPARE(Bytes(f.memory()), f.readFile(kept));
    QCOMPARE(f.state.StepCount, steps);
    QCOMPARE(f.form->findChild<QLineEdit*>(QStringLiteral("FName"))->text(),
             QStringLiteral("ring run %1, step %2").arg(n).arg(steps));
    // Every step is in the timeline.
    f.form->findChild<QAction*>(QStringLiteral("Timeline1"))->trigger();
    auto* timeline = f.form->findChild<TimelineWindow*>();
    QVERIFY(timeline);
    QCOMPARE(timeline->first(), 0);
    QCOMPARE(timeline->last(), steps);
    // An ordinary structure with no file: Save asks for a name.
    QVERIFY(f.form->StructureUnsaved());
    const QString saved = f.path(QStringLiteral("cell.orbl"));
    f.dialogs.saveNames.enqueue(saved);
    f.form->activateWindow();
    f.form->findChild<QAction*>(QStringLiteral("Save1"))->trigger();
    QCOMPARE(f.dialogs.saveRequests, 1);
    QCOMPARE(f.readFile(saved), f.readFile(kept));
}

void TestSweepWindow::moreParametersAreChosenAndTheirSwitchesRun() {
    SweepFixture f;
    const QString folder = f.copy(QStringLiteral("options"));
    SweepWindow* w = f.open(folder);
    QVERIFY(w);
    // The last two that vary are the axes; C2 has a chooser of its own.
    QCOMPARE(w->findChild<QComboBox*>(QStringLiteral("SweepAcross"))->currentText(), QStringLiteral("off"));
    QCOMPARE(w->findChild<QComboBox*>(QStringLiteral("SweepUp"))->currentText(), QStringLiteral("A2"));
    auto* c2 = w->findChild<QComboBox*>(QStringLiteral("SweepFixed_C2"));
    QVERIFY(c2);
    QVERIFY(!w->findChild<QComboBox*>(QStringLiteral("SweepFixed_off")));
    SweepFixture::walkTo(w, 1, 1);
    QVERIFY(SweepFixture::status(w).startsWith(QStringLiteral("n=3  C2=0.62  A2=6  off=pes1  outcome=regular")));
    c2->setCurrentIndex(1);
    QVERIFY(SweepFixture::status(w).startsWith(QStringLiteral("n=7  C2=0.64  A2=6  off=pes1")));
    QVERIFY(SweepFixture::map(w)->title().endsWith(QStringLiteral("(C2=0.64)")));
    // The run takes the sweep's kind and the cell's switches.
    QTest::keyClick(SweepFixture::map(w), Qt::Key_Return);
    QTRY_VERIFY(f.state.Stopped);
    QVERIFY(f.state.Switches.Zivuzudu && f.state.Switches.pes1_off && !f.state.Switches.pe_off);
    QCOMPARE(Bytes(f.memory()), f.readFile(folder + QStringLiteral("/7.orbl")));
    // C2 across: now the switches have the chooser, and the run keeps the cursor.
    w->findChild<QComboBox*>(QStringLiteral("SweepAcross"))->setCurrentText(QStringLiteral("C2"));
    QVERIFY(w->findChild<QComboBox*>(QStringLiteral("SweepFixed_off")));
    QVERIFY(!w->findChild<QComboBox*>(QStringLiteral("SweepFixed_C2")));
    QVERIFY(SweepFixture::status(w).startsWith(QStringLiteral("n=7  ")));
}

void TestSweepWindow::anEndOtherThanTheSweepsIsTold() {
    SweepFixture f;
    const QString folder = f.copy(QStringLiteral("ring"));
    // The end state kept beside the table no longer is the run's.
    QByteArray kept = f.readFile(folder + QStringLiteral("/6.orbl"));
    kept[200] = static_cast<char>(kept[200] ^ 1);
    QFile::remove(folder + QStringLiteral("/6.orbl"));
    f.writeFile(folder + QStringLiteral("/6.orbl"), kept);
    SweepWindow* w = f.open(folder);
    QVERIFY(w);
    SweepFixture::walkTo(w, 0, 2);
    QTest::keyClick(SweepFixture::map(w), Qt::Key_Return);
    QTRY_VERIFY(f.state.Stopped);
    QCOMPARE(f.dialogs.informations.size(), 1);
    QVERIFY2(f.dialogs.informations[0].startsWith(QStringLiteral("Run 6 (C2=0.64, A2=0.4) did not end as the sweep's did: "
                                                                 "its end state is not the bytes of 6.orbl")),
             qPrintable(f.dialogs.informations[0]));
    QCOMPARE(SweepFixture::status(w), f.dialogs.informations[0]);
}

void TestSweepWindow::unsavedWorkIsAskedAboutFirst() {
    SweepFixture f;
    const QString folder = f.copy(QStringLiteral("ring"));
    SweepWindow* w = f.open(folder);
    QVERIFY(w);
    SweepFixture::walkTo(w, 0, 2);
    QTest::keyClick(SweepFixture::map(w), Qt::Key_Return);
    QTRY_VERIFY(f.state.Stopped);
    const StructureRecordBytes first = f.memory();
    // The run's end is unsaved: another cell asks first, and Cancel keeps it.
    SweepFixture::walkTo(w, 0, 3);
    f.dialogs.askAnswers.enqueue(DialogProvider::Answer::Cancel);
    QTest::keyClick(SweepFixture::map(w), Qt::Key_Return);
    QCOMPARE(f.dialogs.questions, QStringList{StructureChangedQuestion});
    QVERIFY(f.memory() == first);
    QCOMPARE(f.state.StepCount, 300);
    // No: the cell runs, double-clicked this time.
    f.dialogs.askAnswers.enqueue(DialogProvider::Answer::No);
    SweepMap* m = SweepFixture::map(w);
    QTest::mouseDClick(m, Qt::LeftButton, {}, m->cellRect(0, 3).center());
    QTRY_VERIFY(f.state.Stopped);
    QCOMPARE(Bytes(f.memory()), f.readFile(folder + QStringLiteral("/9.orbl")));
}

void TestSweepWindow::sweepWithoutIndicatorsShowsFaultsAndSteps() {
    SweepFixture f;
    const QString folder = f.copy(QStringLiteral("plain"));
    // A row that names no run of the grid, with a digest that cannot match.
    QFile table(folder + QStringLiteral("/sweep.csv"));
    QVERIFY(table.open(QIODevice::Append));
    table.write("99,0.0,0.4,50,,a023b47546e34f233c9d9c745ff1695e,a596f95b1032b9595c72094dbbcc89c8\n");
    table.close();
    SweepWindow* w = f.open(folder);
    QVERIFY(w);
    QVERIFY(f.dialogs.errors.isEmpty());
    auto* value = w->findChild<QComboBox*>(QStringLiteral("SweepValue"));
    QCOMPARE(value->count(), 2);
    QCOMPARE(value->itemText(0), QStringLiteral("faults"));
    QCOMPARE(value->itemText(1), QStringLiteral("steps"));
    const QString summary = w->findChild<QLabel*>(QStringLiteral("SweepSummary"))->text();
    QVERIFY2(summary.contains(QStringLiteral("3 of 4 runs done")) && summary.contains(QStringLiteral("1 line(s) of sweep.csv left out")),
             qPrintable(summary));
    SweepMap* m = SweepFixture::map(w);
    QVERIFY(Share(m, 0, 0, 0x303030) > 0.5); // fault
    QVERIFY(Share(m, 0, 1, 0xabd9e9) > 0.5); // finished
    QVERIFY(Share(m, 1, 1, 0xffffff) > 0.9); // not done: empty
    // The steps on a scale: the faulted runs' 0 at its dark end.
    value->setCurrentText(QStringLiteral("steps"));
    QVERIFY(Share(m, 0, 0, 0x440154) > 0.5);
    QVERIFY(Share(m, 0, 1, 0xfde725) > 0.5);
    SweepFixture::walkTo(w, 1, 1);
    QVERIFY(SweepFixture::status(w).startsWith(QStringLiteral("n=3  C2=0.64  A2=12  not done yet")));
    QTest::keyClick(m, Qt::Key_Return);
    QVERIFY(SweepFixture::status(w).contains(QStringLiteral("not done")));
    QCOMPARE(f.state.StepCount, 0);
    // Its row comes: F5 reads the folder again, and the run is there.
    QVERIFY(table.open(QIODevice::Append));
    table.write(f.readFile(folder + QStringLiteral("/later.csv")));
    table.close();
    QTest::keyClick(m, Qt::Key_F5);
    QVERIFY(w->findChild<QLabel*>(QStringLiteral("SweepSummary"))->text().startsWith(QStringLiteral("4 of 4 runs done")));
    QVERIFY(SweepFixture::status(w).startsWith(QStringLiteral("n=3  C2=0.64  A2=12  steps=50")));
    QVERIFY(Share(m, 1, 1, 0xfde725) > 0.5);
    QCOMPARE(value->currentText(), QStringLiteral("steps"));
    // A faulted run again ends in the same fault and bytes.
    SweepFixture::walkTo(w, 0, 0);
    QVERIFY(SweepFixture::status(w).startsWith(QStringLiteral("n=0  C2=0  A2=0.4  steps=0  fault=Floating point")));
    QTest::keyClick(m, Qt::Key_Return);
    QTRY_VERIFY(f.state.Stopped);
    QVERIFY2(SweepFixture::status(w).contains(QStringLiteral("byte for byte")), qPrintable(SweepFixture::status(w)));
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestSweepWindow::damagedFoldersAreReported_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("said");
    QTest::newRow("no such folder") << "gone" << "no such folder";
    QTest::newRow("no sweep.json") << "rm sweep.json" << "it has no sweep.json";
    QTest::newRow("json cut short") << "json {\"steps\": 3" << "sweep.json is not JSON";
    QTest::newRow("json not an object") << "json [1, 2]" << "sweep.json does not describe a sweep";
    QTest::newRow("steps a text") << "set \"steps\": 300|\"steps\": \"300\"" << "does not describe a sweep";
    QTest::newRow("huge size") << "set \"size\": 12|\"size\": 1e400" << "sweep.json";
    QTest::newRow("huge steps") << "set \"steps\": 300|\"steps\": 123456789012345678901234567890" << "does not describe a sweep";
    QTest::newRow("size not the grid's") << "set \"size\": 12|\"size\": 13" << "its size is not the number of its grid's combinations";
    QTest::newRow("a value of a wrong type") << "set \"0.56\"|0.56" << "C2's value 0.56 is no finite number's text";
    QTest::newRow("an unknown option") << "set \"kind\": \"taon\"|\"kind\": \"quark\"" << "the option kind is not one a sweep takes";
    QTest::newRow("no base") << "rm base.orbl" << "it has no base.orbl";
    QTest::newRow("another base") << "base" << "base.orbl is not the structure the sweep started from";
    QTest::newRow("table is no table") << "csv garbage\n" << "sweep.csv is not a sweep's table";
    QTest::newRow("table links elsewhere") << "link sweep.csv" << "sweep.csv is a symbolic link";
    QTest::newRow("description links elsewhere") << "link sweep.json" << "sweep.json is a symbolic link";
    QTest::newRow("table is a pipe") << "fifo sweep.csv" << "sweep.csv is not a regular file";
}

void TestSweepWindow::damagedFoldersAreReported() {
    QFETCH(QString, damage);
    QFETCH(QString, said);
    SweepFixture f;
    QString folder = f.copy(QStringLiteral("ring"));
    const QString command = damage.section(u' ', 0, 0);
    const QString argument = damage.section(u' ', 1);
    auto file = [&](const QString& name) { return folder + u'/' + name; };
    if (command == QLatin1String("gone")) {
        folder += QStringLiteral("-gone");
    } else if (command == QLatin1String("rm")) {
        QVERIFY(QFile::remove(file(argument)));
    } else if (command == QLatin1String("json") || command == QLatin1String("csv")) {
        const QString name = command == QLatin1String("json") ? QStringLiteral("sweep.json") : QStringLiteral("sweep.csv");
        QFile::remove(file(name));
        f.writeFile(file(name), argument.toUtf8());
    } else if (command == QLatin1String("set")) {
        QByteArray text = f.readFile(file(QStringLiteral("sweep.json")));
        text.replace(argument.section(u'|', 0, 0).toUtf8(),
                     argument.section(u'|', 1).toUtf8());
        QVERIFY(text.contains(argument.section(u'|', 1).toUtf8()));
        QFile::remove(file(QStringLiteral("sweep.json")));
        f.writeFile(file(QStringLiteral("sweep.json")), text);
    } else if (command == QLatin1String("base")) {
        QByteArray base = f.readFile(file(QStringLiteral("base.orbl")));
        base[100] = static_cast<char>(base[100] ^ 1);
        QFile::remove(file(QStringLiteral("base.orbl")));
        f.writeFile(file(QStringLiteral("base.orbl")), base);
    } else if (command == QLatin1String("link")) {
        QFile::remove(file(argument));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file(argument)));
    } else if (command == QLatin1String("fifo")) {
        QFile::remove(file(argument));
        QCOMPARE(::mkfifo(QFile::encodeName(file(argument)).constData(), 0600), 0);
    }
    SweepWindow* w = f.open(folder);
    QCOMPARE(f.dialogs.errors.size(), 1);
    QVERIFY2(f.dialogs.errors[0].contains(QStringLiteral("is no sweep's out folder that can be opened")) &&
                 f.dialogs.errors[0].contains(said),
             qPrintable(f.dialogs.errors[0]));
    QVERIFY(!w || !w->isVisible());
}

QTEST_MAIN(TestSweepWindow)
#include "tst_sweep_window.moc"
