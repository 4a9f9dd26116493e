// The built-in manual against the windows it describes: every item of its
// menu table is in the main window's menus with the shortcut the table gives,
// every menu item of the window is in the table, and every other key the
// manual names is one a control of the program takes.
#include <functional>
#include <map>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QtTest>

#include "form_controls.h"
#include "main_form_fixture.h"
#include "ui/edit_dlg.h"
#include "ui/program_resources.h"
#include "ui/string_grid.h"
#include "ui/timeline_window.h"

namespace {

QString ManualHtml() {
    QFile file(QLatin1Char(':') + ManualUrl().path());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString PlainText(const QString& html) { return QTextDocumentFragment::fromHtml(html).toPlainText().simplified(); }

// One line of the manual's menu table: the menu ("(hidden)" for the one that
// is not shown), the item's path through submenus, and its shortcut.
struct MenuEntry {
    QString menu;
    QStringList path;
    QString shortcut;
};

QList<MenuEntry> ManualMenuTable() {
    const QString html = ManualHtml();
    const qsizetype start = html.indexOf(QStringLiteral("<a name=\"menus\">"));
    const QString table = html.mid(start, html.indexOf(QStringLiteral("</table>"), start) - start);
    static const QRegularExpression row(QStringLiteral("<tr>(.*?)</tr>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cell(QStringLiteral("<td>(.*?)</td>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QList<MenuEntry> entries;
    QString menu;
    for (const QRegularExpressionMatch& r : row.globalMatch(table)) {
        QStringList cells;
        for (const QRegularExpressionMatch& c : cell.globalMatch(r.captured(1))) cells << PlainText(c.captured(1));
        if (cells.size() < 3) continue; // the heading
        if (!cells[0].isEmpty()) menu = cells[0];
        // "Left, Right, Up, Down" with their shortcuts in the same order.
        const QStringList items = cells[1].split(QStringLiteral(", "));
        const QStringList keys = cells[2].split(QStringLiteral(", "));
        for (qsizetype i = 0; i < items.size(); ++i)
            entries.append({menu, items[i].split(QStringLiteral(" \u203A ")), keys.value(i)});
    }
    return entries;
}

QString MenuName(const QMenu* menu) {
    return menu->menuAction()->isVisible() ? menu->title() : QStringLiteral("(hidden)");
}

// Every command of the window's menus, as the manual's table would name it.
void CollectItems(const QMenu* menu, const QString& top, const QStringList& path, QList<MenuEntry>& found) {
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        if (action->menu()) {
            CollectItems(action->menu(), top, path + QStringList{action->text()}, found);
            continue;
        }
        found.append({top, path + QStringList{action->text()}, action->shortcut().toString()});
    }
}

QList<MenuEntry> WindowMenuItems(const TMainForm& form) {
    QList<MenuEntry> found;
    for (const QAction* top : form.menuBar()->actions())
        if (top->menu()) CollectItems(top->menu(), MenuName(top->menu()), {}, found);
    return found;
}

} // namespace

class TestManual : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        fixture.show();
        manualItems = ManualMenuTable();
        windowItems = WindowMenuItems(*fixture.form);
        QVERIFY(manualItems.size() >= 10); // the table was found
    }

    void manualItemsAreInTheWindow_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("shortcut");
        for (const MenuEntry& e : ManualMenuTable())
            QTest::addRow("%s %s", qPrintable(e.menu), qPrintable(e.path.join(QLatin1Char('/'))))
                << e.menu << e.path << e.shortcut;
    }
    void manualItemsAreInTheWindow() {
        QFETCH(QString, menu);
        QFETCH(QStringList, path);
        QFETCH(QString, shortcut);
        const auto it = std::find_if(windowItems.cbegin(), windowItems.cend(), [&](const MenuEntry& e) {
            return e.menu == menu && e.path == path;
        });
        QVERIFY2(it != windowItems.cend(), "no such menu item in the window");
        QCOMPARE(QKeySequence(it->shortcut), QKeySequence(shortcut));
    }

    void windowItemsAreInTheManual() {
        for (const MenuEntry& item : windowItems) {
            const bool named = std::any_of(manualItems.cbegin(), manualItems.cend(), [&](const MenuEntry& e) {
                return e.menu == item.menu && e.path == item.path;
            });
            QVERIFY2(named, qPrintable(item.menu + QLatin1Char(' ') + item.path.join(QStringLiteral(" > "))));
        }
    }

    // Keys the manual names anywhere: a menu shortcut, or a key one of the
    // controls takes, each shown taking it.
    void everyKeyNamedIsTaken() {
        TEditDlg editor(fixture.state, fixture.dialogs, fixture.form.get());
        auto button = [&editor](const char* name) { return editor.findChild<QPushButton*>(QLatin1String(name)); };
        const std::map<QString, std::function<bool()>> controlKeys{
            {QStringLiteral("Ctrl+C"), [this] { return listingCopies(); }},
            {QStringLiteral("Alt+Y"),
             [&] { return QKeySequence::mnemonic(button("Submit")->text()) == QKeySequence(QStringLiteral("Alt+Y")); }},
            {QStringLiteral("Alt+C"),
             [this] {
                 Controls(*fixture.form).Timeline1->trigger();
                 const TimelineWindow* timeline = Controls(*fixture.form).timeline();
                 return timeline && QKeySequence::mnemonic(timeline->ContinueHere->text()) ==
                                        QKeySequence(QStringLiteral("Alt+C"));
             }},
            // The timeline's own keys, and the main window's keys for it.
            {QStringLiteral("Ctrl+G"),
             [this] {
                 Controls(*fixture.form).Timeline1->trigger();
                 TimelineWindow* timeline = Controls(*fixture.form).timeline();
                 QTest::keyClick(timeline, Qt::Key_G, Qt::ControlModifier);
                 return timeline->focusWidget() == timeline->StepField;
             }},
            {QStringLiteral("Ctrl+W"),
             [this] {
                 Controls(*fixture.form).Timeline1->trigger();
                 TimelineWindow* timeline = Controls(*fixture.form).timeline();
                 QTest::keyClick(timeline, Qt::Key_W, Qt::ControlModifier);
                 return !timeline->isVisible();
             }},
            {QStringLiteral("Alt+Left"), [this] { return windowTakes(QStringLiteral("Alt+Left")); }},
            {QStringLiteral("Alt+Right"), [this] { return windowTakes(QStringLiteral("Alt+Right")); }},
            // Enter means OK in the editor and Go in the main window; Esc
            // cancels the editor and stops a run.
            {QStringLiteral("Enter"), [&] { return button("OKBtn")->isDefault(); }},
            {QStringLiteral("Esc"),
             [&editor] {
                 editor.show();
                 QTest::keyClick(&editor, Qt::Key_Escape);
                 return !editor.isVisible() && editor.result() == QDialog::Rejected;
             }},
        };
        static const QRegularExpression key(
            QStringLiteral("\\b(?:(?:Ctrl|Alt|Shift)\\+)+(?:F[0-9]+|Left|Right|Up|Down|[A-Z])\\b|\\bF[0-9]{1,2}\\b|"
                           "\\bEsc\\b|\\bEnter\\b"));
        QSet<QString> named;
        for (const QRegularExpressionMatch& m : key.globalMatch(PlainText(ManualHtml()))) named << m.captured(0);
        QVERIFY(named.contains(QStringLiteral("F1")));
        for (const QString& name : named) {
            const bool shortcut = std::any_of(windowItems.cbegin(), windowItems.cend(), [&](const MenuEntry& e) {
                return QKeySequence(e.shortcut) == QKeySequence(name);
            });
            if (shortcut) continue;
            const auto control = controlKeys.find(name);
            QVERIFY2(control != controlKeys.end(), qPrintable(name + QStringLiteral(" is taken by nothing")));
            QVERIFY2(control->second(), qPrintable(name));
        }
    }

    // The manual's way to the taon mode: Zivuzudu lies under Ruzezizive, to
    // its lower left, so after a click on Ruzezizive the Left or Down arrow
    // selects Zivuzudu, and Right or Up selects Ruzezizive again.
    void taonModeIsReachedByKeyboard_data() {
        QTest::addColumn<int>("there");
        QTest::addColumn<int>("back");
        QTest::newRow("Left, Right") << int(Qt::Key_Left) << int(Qt::Key_Right);
        QTest::newRow("Down, Up") << int(Qt::Key_Down) << int(Qt::Key_Up);
        QTest::newRow("Left, Up") << int(Qt::Key_Left) << int(Qt::Key_Up);
    }
    void taonModeIsReachedByKeyboard() {
        QFETCH(int, there);
        QFETCH(int, back);
        TMainForm& form = *fixture.form;
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        Controls(form).Ruzezizive->setChecked(true);
        QTest::mouseClick(Controls(form).Ruzezizive, Qt::LeftButton, {}, QPoint(Controls(form).Ruzezizive->width() - 10, 4));
        QVERIFY(Controls(form).Ruzezizive->isChecked());
        QVERIFY(Controls(form).Ruzezizive->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(there));
        QVERIFY(Controls(form).Zivuzudu->isChecked());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(back));
        QVERIFY(Controls(form).Ruzezizive->isChecked());
    }

private:
    // Whether the main window has a command of shortcut `key`.
    bool windowTakes(const QString& key) const {
        const QList<QAction*> actions = fixture.form->actions();
        return std::any_of(actions.cbegin(), actions.cend(),
                           [&](const QAction* a) { return a->shortcut() == QKeySequence(key); });
    }
    // Ctrl+C on the listing with a cell selected puts its text on the clipboard.
    bool listingCopies() {
        StringGrid* grid = Controls(*fixture.form).DaonsTable;
        grid->setCell(1, 1, QStringLiteral("4.5"));
        QApplication::clipboard()->clear();
        grid->setCurrentCell(0, 0);
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        return QApplication::clipboard()->text() == QLatin1String("4.5");
    }

    MainFormFixture fixture;
    QList<MenuEntry> manualItems, windowItems;
};

QTEST_MAIN(TestManual)
#include "tst_manual.moc"
