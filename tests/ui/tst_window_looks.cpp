// How the three windows look whatever the desktop: every control and caption
// is shown whole and clear of its neighbours, every text stands out from its
// background under a dark theme, and the About box opens in the middle of
// the screen.
#include <cmath>
#include <functional>
#include <memory>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QtTest>

#include "form_controls.h"
#include "main_form_fixture.h"
#include "ui/about_box.h"
#include "ui/edit_dlg.h"
#include "ui/program_resources.h"
#include "ui/shape_circle.h"
#include "ui/string_grid.h"

namespace {

// A desktop theme far from the windows' own design: dark colours and a
// large font.
QPalette DarkTheme() {
    QPalette dark;
    const QColor window(45, 45, 45), base(25, 25, 25), text(235, 235, 235);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::Button, window);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, window);
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::Light, QColor(70, 70, 70));
        dark.setColor(group, QPalette::Mid, QColor(35, 35, 35));
        dark.setColor(group, QPalette::Dark, QColor(20, 20, 20));
    }
    return dark;
}

double Luminance(const QColor& colour) {
    auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour a widget's surface shows: its own when it fills its background
// or the style fills it (fields, grids, buttons), else that of the nearest
// parent that fills its own.
QColor VisibleBackground(const QWidget* w) {
    if (qobject_cast<const QHeaderView*>(w)) return w->palette().color(QPalette::Button);
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractScrollArea*>(w))
        return w->palette().color(QPalette::Base);
    if (auto* b = qobject_cast<const QPushButton*>(w); b && !b->isFlat()) return w->palette().color(QPalette::Button);
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p->autoFillBackground() || p->isWindow()) return p->palette().color(p->backgroundRole());
    return w->palette().color(QPalette::Window);
}

QColor TextColour(const QWidget* w) {
    if (qobject_cast<const QHeaderView*>(w)) return w->palette().color(QPalette::ButtonText);
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractScrollArea*>(w))
        return w->palette().color(QPalette::Text);
    if (qobject_cast<const QPushButton*>(w)) return w->palette().color(QPalette::ButtonText);
    return w->palette().color(w->foregroundRole());
}

// The caption a control shows; empty for controls without one.
QString Caption(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    // The group captions in the form of edit boxes.
    static const QStringList groups{QStringLiteral("Edit1"), QStringLiteral("Edit2"), QStringLiteral("Edit3")};
    if (auto* edit = qobject_cast<const QLineEdit*>(w); edit && groups.contains(w->objectName())) return edit->text();
    return {};
}

QString WithoutMnemonic(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// The room a control needs for its caption (measured with its own font and
// the style's own indicator and margins) and the room it has.
struct Room {
    QSize needed, available;
};

Room CaptionRoom(const QWidget* w) {
    const QFontMetrics fm(w->font());
    const QStyle* style = w->style();
    const QString text = Caption(w);
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        const QSize size = fm.size(Qt::TextExpandTabs, text);
        const int margins = 2 * label->margin();
        return {size + QSize(margins + std::max(label->indent(), 0), margins), label->contentsRect().size()};
    }
    if (auto* box = qobject_cast<const QCheckBox*>(w)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = text;
        const QRect content = style->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        return {fm.size(Qt::TextShowMnemonic, text), content.intersected(box->rect()).size()};
    }
    if (auto* radio = qobject_cast<const QRadioButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = text;
        const QRect content = style->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
        return {fm.size(Qt::TextShowMnemonic, text), content.intersected(radio->rect()).size()};
    }
    if (auto* button = qobject_cast<const QPushButton*>(w)) {
        // The caption is centred in the button's contents, inside its frame.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        if (button->isFlat()) option.features |= QStyleOptionButton::Flat;
        if (button->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
        if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
        // Its letters, not the line's leading, must fit the height.
        QSize size(fm.horizontalAdvance(WithoutMnemonic(text)), fm.tightBoundingRect(WithoutMnemonic(text)).height());
        if (!button->icon().isNull()) size.rwidth() += button->iconSize().width() + 4;
        QRect content = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // Clear of the frame a raised button draws along its edges.
        if (!button->isFlat()) {
            const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
            content &= button->rect().adjusted(frame, frame, -frame, -frame);
        }
        return {size, content.intersected(button->rect()).size()};
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) {
        // Frame and the field's own text margins on either side.
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
        const QMargins margins = edit->textMargins();
        const int side = 2 * frame + 2 * 2 + margins.left() + margins.right();
        return {QSize(fm.horizontalAdvance(text) + side, fm.height()), edit->size()};
    }
    return {};
}

// Where a label's letters are, in its parent's coordinates.
QRect Ink(const QWidget* w) {
    const auto* label = qobject_cast<const QLabel*>(w);
    const QFontMetrics fm(w->font());
    const QRect contents = label->contentsRect().translated(label->pos());
    if (label->text().contains(QLatin1Char('\n')))
        return fm.boundingRect(contents, int(label->alignment()) | Qt::TextExpandTabs, label->text());
    // One line, on the baseline of a line centred in the label's height.
    const int baseline = contents.top() + (contents.height() - fm.height()) / 2 + fm.ascent();
    return fm.tightBoundingRect(label->text()).translated(contents.left() + std::max(label->indent(), 0), baseline);
}

// A control a user reads or works: fields, buttons, boxes, grids, the track
// bar, the lights, pictures and captions, but not the parts inside a grid or
// a tab bar.
bool IsControl(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p) || qobject_cast<const QTabBar*>(p)) return false;
    if (auto* label = qobject_cast<const QLabel*>(w)) return !label->pixmap().isNull() || !label->text().isEmpty();
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QSlider*>(w) ||
           qobject_cast<const ShapeCircle*>(w);
}

// The controls beside `w` in its parent, shown as it is shown. Zivuzudu lies
// inside Ruzezizive's rectangle, which covers it: the one overlap by design.
QList<const QWidget*> Neighbours(const QWidget* w) {
    QList<const QWidget*> found;
    for (const QWidget* other : w->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other == w || !other->isVisibleTo(w->window()) || !IsControl(other)) continue;
        const QStringList pair{w->objectName(), other->objectName()};
        if (pair.contains(QStringLiteral("Zivuzudu")) && pair.contains(QStringLiteral("Ruzezizive"))) continue;
        found << other;
    }
    return found;
}

bool Fits(const Room& room) {
    return room.needed.width() <= room.available.width() && room.needed.height() <= room.available.height();
}

} // namespace

class TestWindowLooks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void captionsFit_data();
    void captionsFit();
    void controlsShowWholeAndClear_data();
    void controlsShowWholeAndClear();
    void tabTitlesFit();
    void aboutBoxShowsVersion();
    void stepCountShowsEveryDigit_data();
    void stepCountShowsEveryDigit();
    void textStandsOutUnderDarkTheme_data();
    void textStandsOutUnderDarkTheme();
    void windowsKeepLightDesign();
    void aboutBoxOpensInScreenCentre();
    void cleanupTestCase();

private:
    QWidget* window(const QString& name) const;
    void addControlRows(const std::function<bool(const QWidget*)>& wanted);

    std::unique_ptr<MainFormFixture> fixture;
    std::unique_ptr<TEditDlg> editor;
    std::unique_ptr<TAboutBox> about;
};

void TestWindowLooks::initTestCase() {
    QApplication::setPalette(DarkTheme());
    QFont large(QStringLiteral("DejaVu Sans"));
    large.setPixelSize(15);
    QApplication::setFont(large);

    fixture = std::make_unique<MainFormFixture>();
    TMainForm& form = fixture->show();
    editor = std::make_unique<TEditDlg>(fixture->state, fixture->dialogs, &form);
    about = std::make_unique<TAboutBox>(&form);
    // The widest serial number the editor shows.
    editor->findChild<StringGrid*>(QStringLiteral("DaonsTable"))->selectRow(60);
    QCOMPARE(editor->findChild<QLabel*>(QStringLiteral("NumberOfTaon"))->text(), QStringLiteral("60"));
}

void TestWindowLooks::cleanupTestCase() {
    about.reset();
    editor.reset();
    fixture.reset();
    QApplication::setPalette(QPalette());
}

QWidget* TestWindowLooks::window(const QString& name) const {
    if (name == QLatin1String("main")) return fixture->form.get();
    if (name == QLatin1String("editor")) return editor.get();
    return about.get();
}

// One row for every captioned control of the three windows, as they are found.
// One row for every control of the three windows that `wanted` picks, as
// they are found; each row carries the control itself.
void TestWindowLooks::addControlRows(const std::function<bool(const QWidget*)>& wanted) {
    QTest::addColumn<quintptr>("control");
    for (const QString& name : {QStringLiteral("main"), QStringLiteral("editor"), QStringLiteral("about")}) {
        const QWidget* win = window(name);
        for (const QWidget* w : win->findChildren<QWidget*>()) {
            if (w->window() != win || w->isHidden() || !wanted(w)) continue;
            const QString id = !w->objectName().isEmpty()
                                   ? w->objectName()
                                   : w->parentWidget()->objectName() + QLatin1Char('/') +
                                         QString::fromLatin1(w->metaObject()->className());
            QTest::addRow("%s %s", qPrintable(name), qPrintable(id)) << reinterpret_cast<quintptr>(w);
        }
    }
}

void TestWindowLooks::captionsFit_data() {
    addControlRows([](const QWidget* w) {
        // Zivuzudu lies inside Ruzezizive's rectangle, which covers it.
        return !Caption(w).isEmpty() && w->objectName() != QLatin1String("Zivuzudu");
    });
}

void TestWindowLooks::captionsFit() {
    QFETCH(quintptr, control);
    const auto* w = reinterpret_cast<const QWidget*>(control);
    const Room room = CaptionRoom(w);
    QVERIFY2(!room.needed.isEmpty(), w->metaObject()->className());
    QVERIFY2(Fits(room), qPrintable(QStringLiteral("\"%1\" needs %2 x %3, has %4 x %5")
                                        .arg(Caption(w))
                                        .arg(room.needed.width())
                                        .arg(room.needed.height())
                                        .arg(room.available.width())
                                        .arg(room.available.height())));
    // A label's letters do not run into a control beside it.
    if (qobject_cast<const QLabel*>(w)) {
        const QRect ink = Ink(w);
        for (const QWidget* other : w->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other == w || other->isHidden() || other->isWindow()) continue;
            if (Caption(other).isEmpty() && !IsControl(other)) continue;
            // Two captions keep a gap between them, so they read as two; a
            // caption keeps a pixel clear of a field's frame.
            QRect taken = other->geometry();
            if (qobject_cast<const QLabel*>(other))
                taken = Ink(other).adjusted(-2, 0, 2, 0);
            else if (qobject_cast<const QLineEdit*>(other))
                taken.adjust(-1, 0, 1, 0);
            QVERIFY2(!ink.intersects(taken),
                     qPrintable(QStringLiteral("\"%1\" runs into %2").arg(Caption(w), other->objectName())));
        }
    }
}

void TestWindowLooks::controlsShowWholeAndClear_data() {
    addControlRows([](const QWidget* w) { return IsControl(w) && w->isVisibleTo(w->window()); });
}

// At the default size every control lies inside its parent, so none is cut
// at an edge, and overlaps none of the controls beside it.
void TestWindowLooks::controlsShowWholeAndClear() {
    QFETCH(quintptr, control);
    const auto* w = reinterpret_cast<const QWidget*>(control);
    const QRect parent = w->parentWidget()->rect();
    auto where = [](const QRect& r) {
        return QStringLiteral("%1, %2, %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    QVERIFY2(parent.contains(w->geometry()),
             qPrintable(QStringLiteral("at %1 in a parent of %2").arg(where(w->geometry()), where(parent))));
    for (const QWidget* other : Neighbours(w))
        QVERIFY2(!w->geometry().intersects(other->geometry()),
                 qPrintable(QStringLiteral("at %1 overlaps %2 at %3")
                                .arg(where(w->geometry()), other->objectName(), where(other->geometry()))));
}

// The page tabs have room around their titles and stand clear of the radio
// buttons beside them.
void TestWindowLooks::tabTitlesFit() {
    const QTabWidget* pages = Controls(*fixture->form).PageControl;
    const QTabBar* tabs = pages->findChild<QTabBar*>();
    QVERIFY(tabs);
    for (int i = 0; i < tabs->count(); ++i) {
        const QFontMetrics fm(tabs->font());
        const QRect tab = tabs->tabRect(i);
        // The title and at least 6 pixels either side.
        QVERIFY2(tab.width() >= fm.horizontalAdvance(tabs->tabText(i)) + 12,
                 qPrintable(QStringLiteral("\"%1\" in %2 pixels").arg(tabs->tabText(i)).arg(tab.width())));
        QVERIFY(tab.height() >= fm.height() + 4);
        QVERIFY(tab.right() < pages->width());
        const QRect inPan(tabs->mapTo(pages->parentWidget(), tab.topLeft()), tab.size());
        for (const QWidget* other : Neighbours(pages))
            QVERIFY2(!inPan.intersects(other->geometry()),
                     qPrintable(QStringLiteral("\"%1\" runs into %2").arg(tabs->tabText(i), other->objectName())));
    }
}

// The About box names the version --version prints.
void TestWindowLooks::aboutBoxShowsVersion() {
    const QLabel* version = about->findChild<QLabel*>(QStringLiteral("Version"));
    QVERIFY(version);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+$")).match(ProgramVersion()).hasMatch());
    QCOMPARE(version->text(), QStringLiteral("Version ") + ProgramVersion());
}

void TestWindowLooks::stepCountShowsEveryDigit_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("shown");
    QTest::newRow("largest count") << 2147483646 << "2147483647";
    QTest::newRow("count past the largest") << 2147483647 << "-2147483648";
    QTest::newRow("back to few digits") << 6 << "7";
}

// A run with the step count shown: one step from `from`, then the label
// holds the next count whole.
void TestWindowLooks::stepCountShowsEveryDigit() {
    QFETCH(int, from);
    QFETCH(QString, shown);
    TMainForm& form = *fixture->form;
    if (!fixture->state.ShowTime) QTest::mouseDClick(Controls(form).LTime, Qt::LeftButton);
    QVERIFY(fixture->state.ShowTime);
    if (fixture->state.FigureMode) {
        // Runs are for structures: the easy square.
        fixture->startWith(QString());
        Controls(form).Daons1->trigger();
    }
    form.setStepEngine([](StructureState& s) { s.Stopped = true; });
    fixture->state.StepCount = from;
    Controls(form).Go->click();
    QCOMPARE(Controls(form).LTime->text(), shown);
    const Room room = CaptionRoom(Controls(form).LTime);
    QVERIFY2(Fits(room), qPrintable(QStringLiteral("%1 of %2 pixels").arg(room.available.width()).arg(room.needed.width())));
    QCOMPARE(Controls(form).LTime->pos(), QPoint(40, 88));
    fixture->state.Stopped = true;
}

void TestWindowLooks::textStandsOutUnderDarkTheme_data() {
    addControlRows([](const QWidget* w) {
        return !Caption(w).isEmpty() || qobject_cast<const QLineEdit*>(w) ||
               qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QHeaderView*>(w);
    });
}

// Under a dark desktop theme every text keeps a clear contrast with what is
// behind it (4.5:1; 3:1 for large text).
void TestWindowLooks::textStandsOutUnderDarkTheme() {
    QFETCH(quintptr, control);
    const auto* w = reinterpret_cast<const QWidget*>(control);
    const QColor text = TextColour(w), background = VisibleBackground(w);
    QVERIFY(text.isValid() && background.isValid());
    const QFont font = w->font();
    const bool large = font.pixelSize() >= 24 || (font.bold() && font.pixelSize() >= 19);
    const double ratio = Contrast(text, background);
    // A disabled control's text is meant to recede, yet stays legible.
    const double needed = !w->isEnabled() || large ? 3.0 : 4.5;
    QVERIFY2(ratio >= needed, qPrintable(QStringLiteral("%1 on %2: %3")
                                                         .arg(text.name(), background.name())
                                                         .arg(ratio, 0, 'f', 2)));
}

// The windows are light whatever the desktop's theme.
void TestWindowLooks::windowsKeepLightDesign() {
    for (const QString& name : {QStringLiteral("main"), QStringLiteral("editor"), QStringLiteral("about")}) {
        const QWidget* w = window(name);
        QVERIFY2(Luminance(w->palette().color(QPalette::Window)) > 0.6, qPrintable(name));
        QVERIFY2(Luminance(w->palette().color(QPalette::Base)) > 0.8, qPrintable(name));
        QVERIFY2(Luminance(w->palette().color(QPalette::WindowText)) < 0.05, qPrintable(name));
        QVERIFY2(w->font().pixelSize() <= 13, qPrintable(name));
    }
    // A change of theme while the program runs leaves them as they are.
    const QColor before = fixture->form->palette().color(QPalette::Window);
    QPalette other = DarkTheme();
    other.setColor(QPalette::Window, QColor(10, 10, 60));
    QApplication::setPalette(other);
    QCOMPARE(fixture->form->palette().color(QPalette::Window), before);
    QCOMPARE(Controls(*fixture->form).EditA1->palette().color(QPalette::Text), QColor(Qt::black));
    QApplication::setPalette(DarkTheme());
}

// Opened from the main window's menu, the About box stands in the middle of
// the screen, wherever the main window is.
void TestWindowLooks::aboutBoxOpensInScreenCentre() {
    TMainForm& form = *fixture->form;
    form.move(form.screen()->availableGeometry().topLeft() + QPoint(5, 7));
    form.setAboutBox(about.get());
    QRect shown;
    fixture->dialogs.modalRuns.enqueue([&shown](QDialog& box) {
        box.show();
        if (!QTest::qWaitForWindowExposed(&box)) qWarning("About box not exposed");
        shown = box.frameGeometry();
        box.accept();
        return true;
    });
    Controls(form).About1->trigger();
    QCOMPARE(fixture->dialogs.modalRequests, 1);
    const QRect screen = form.screen()->availableGeometry();
    QVERIFY(!shown.isEmpty());
    QVERIFY2(std::abs(shown.center().x() - screen.center().x()) <= 1 &&
                 std::abs(shown.center().y() - screen.center().y()) <= 1,
             qPrintable(QStringLiteral("About box at %1,%2 on a screen centred at %3,%4")
                            .arg(shown.center().x())
                            .arg(shown.center().y())
                            .arg(screen.center().x())
                            .arg(screen.center().y())));
    QCOMPARE(about->size(), QSize(363, 222));
}

QTEST_MAIN(TestWindowLooks)
#include "tst_window_looks.moc"
