// The controls of the main window at their places, and its menu.
#include <algorithm>
#include <utility>

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/drawing_widget.h"
#include "ui/main_form.h"
#include "ui/program_resources.h"
#include "ui/shape_circle.h"
#include "ui/string_grid.h"
#include "ui/window_look.h"

namespace {

constexpr int ClientWidth = 695;
constexpr int ClientHeight = 377;
constexpr int PanHeight = 192;
constexpr int Panel1Width = 270;

const QColor Yellow(255, 255, 0);
const QColor Fuchsia(255, 0, 255);
const QColor Aqua(0, 255, 255);
const QColor Silver(192, 192, 192);
const QColor Blue(0, 0, 255);
const QColor Navy(0, 0, 128);

template <typename W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QFont PixelFont(const QFont& base, int pixels, bool bold = false) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QLabel* AddLabel(QWidget* parent, const char* name, int left, int top, const QString& caption) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    // A pixel smaller than the window's face: the captions between the fields
    // have no more room than that before the next field.
    label->setFont(PixelFont(parent->font(), 10));
    label->move(left, top);
    label->adjustSize();
    return label;
}

} // namespace

bool TMainForm::BuildLayout() {
    setWindowTitle(QStringLiteral("Orbelin"));
    setWindowIcon(ProgramIcon());
    // The layout is measured for a narrow 11-pixel sans serif face; the
    // window keeps it and its light colours whatever the desktop's theme.
    UseWindowLook(this);
    const QFont windowFont = font();
    // Point numbers are plain pixels in their particle's colour, as on a
    // bitmap font, not smoothed into the black behind them.
    picture.font = windowFont;
    picture.font.setStyleStrategy(QFont::NoAntialias);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("Client"));
    setCentralWidget(client);

    Drawing = new DrawingWidget(picture, client);
    Drawing->setObjectName(QStringLiteral("Drawing"));
    Bevel = Place(new QFrame(client), "Bevel", 0, 0, 4, 4);
    Bevel->hide();
    Blockade = Place(new QCheckBox(QStringLiteral("*  Blockade X, Y, Z in positions - 16, 17, 18, 19, 20, 40, 60  *"),
                                   client),
                     "Blockade", 0, 0, 305, 17);
    // A pixel smaller than the window's face, so the long caption fits the box.
    Blockade->setFont(PixelFont(windowFont, 10));
    Blockade->setChecked(true);
    Blockade->setAutoFillBackground(true); // the picture is not drawn under it

    Pan = Place(new QFrame(client), "Pan", 0, ClientHeight - PanHeight, ClientWidth, PanHeight);
    Pan->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Pan->setLineWidth(1);
    Pan->setAutoFillBackground(true);

    PageControl = Place(new QTabWidget(Pan), "PageControl", 2, 8, 420, 161);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl->addTab(TabSheet1, QStringLiteral("Listing"));
    PageControl->addTab(TabSheet2, QStringLiteral("Commentary"));
    PageControl->setCurrentIndex(0);
    // Room around the titles; the radio buttons stand to the right of the tabs.
    PageControl->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 8px; }"));

    // The listing and the commentary fill their pages, whatever width the
    // window gives the page control, so neither is cut at an edge.
    DaonsTable = Place(new StringGrid(4, 61, TabSheet1), "DaonsTable", 0, 0, 410, 123);
    DaonsTable->setDefaultColumnWidth(100);
    // X, Y and Z (or their velocities) share the listing's width: the whole
    // number shows where it fits, and the tooltip keeps it where it does not.
    DaonsTable->setBodyFillsWidth(true);
    DaonsTable->setDefaultRowHeight(18);

    Comment = Place(new QPlainTextEdit(QStringLiteral("No Comment"), TabSheet2), "Comment", 0, 0, 417, 123);
    Comment->setTabChangesFocus(true); // Tab leaves the box, as in every other field
    for (auto [page, content] : {std::pair<QWidget*, QWidget*>{TabSheet1, DaonsTable}, {TabSheet2, Comment}}) {
        auto* fill = new QVBoxLayout(page);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(content);
    }

    FName = Place(new QLineEdit(QStringLiteral("File Name"), Pan), "FName", 0, 169, 425, 21);
    SetFieldColours(FName, Silver, Blue);
    FName->setFont(PixelFont(font(), 11, true));

    // Zivuzudu lies inside Ruzezizive's rectangle, which covers it; both
    // stand clear of the tabs to their left.
    const QFont radioFont = PixelFont(font(), 15, true); // a line of it fits the 17-pixel height
    PageControl->tabBar()->ensurePolished();
    const int radioLeft = std::max(120, PageControl->x() + PageControl->tabBar()->sizeHint().width() + 8);
    Zivuzudu = Place(new QRadioButton(QStringLiteral("Zivuzudu"), Pan), "Zivuzudu", radioLeft + 8, 16, 41, 9);
    Ruzezizive = Place(new QRadioButton(QStringLiteral("Ruzezizive"), Pan), "Ruzezizive", radioLeft, 8, 121, 17);
    for (QRadioButton* radio : {Zivuzudu, Ruzezizive}) {
        radio->setFont(radioFont);
        SetCaptionColour(radio, Blue);
    }
    Ruzezizive->setChecked(true);
    Ruzezizive->setAutoFillBackground(true);
    Ruzezizive->raise();

    BuildPanel();
    BuildViewButtons();
    BuildMenu();

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(300);

    BuildTimelineCommands();
    BuildTimelineKeys();
    BuildTrailCommands();
    return true;
}

void TMainForm::BuildPanel() {
    Panel1 = Place(new QFrame(Pan), "Panel1", ClientWidth - 1 - Panel1Width, 1, Panel1Width, PanHeight - 2);

    auto field = [this](const char* name, int left, int top, const QColor& colour, const char* text) {
        auto* edit = Place(new QLineEdit(QString::fromLatin1(text), Panel1), name, left, top, 41, 21);
        SetFieldColours(edit, colour);
        return edit;
    };
    EditA1 = field("EditA1", 88, 0, Yellow, "1");
    EditB1 = field("EditB1", 88, 24, Yellow, "1");
    Edit1 = field("Edit1", 88, 56, Yellow, " 0-:-20");
    EditA2 = field("EditA2", 152, 0, Fuchsia, "1");
    EditB2 = field("EditB2", 152, 24, Fuchsia, "0.3");
    EditC2 = field("EditC2", 152, 48, Fuchsia, "0.671");
    EditD2 = field("EditD2", 152, 72, Fuchsia, "1.2");
    Edit2 = field("Edit2", 152, 96, Fuchsia, "21-:-40");
    EditA3 = field("EditA3", 224, 0, Aqua, "1");
    EditB3 = field("EditB3", 224, 24, Aqua, "0.3");
    EditC3 = field("EditC3", 224, 48, Aqua, "0.671");
    EditD3 = field("EditD3", 224, 72, Aqua, "1.2");
    Edit3 = field("Edit3", 224, 96, Aqua, "41-:-60");

    AddLabel(Panel1, "Label4", 72, 8, QStringLiteral("A1"));
    AddLabel(Panel1, "Label5", 72, 32, QStringLiteral("B1"));
    EndBefore(AddLabel(Panel1, "Label6", 48, 64, QStringLiteral("for PE,E")), Edit1);
    AddLabel(Panel1, "Label8", 136, 8, QStringLiteral("A2"));
    AddLabel(Panel1, "Label9", 136, 32, QStringLiteral("B2"));
    AddLabel(Panel1, "Label12", 136, 56, QStringLiteral("C2"));
    AddLabel(Panel1, "Label14", 136, 80, QStringLiteral("D2"));
    EndBefore(AddLabel(Panel1, "Label7", 104, 104, QStringLiteral("for PES1")), Edit2);
    AddLabel(Panel1, "Label3", 208, 8, QStringLiteral("A3"));
    AddLabel(Panel1, "Label10", 208, 32, QStringLiteral("B3"));
    AddLabel(Panel1, "Label11", 208, 56, QStringLiteral("C3"));
    AddLabel(Panel1, "Label13", 208, 80, QStringLiteral("D3"));
    // Between Edit2 and Edit3, as near to its own group's field as the others.
    EndBefore(AddLabel(Panel1, "Label2", 192, 104, QStringLiteral("PES2")), Edit3);
    // Only sixteen pixels up to EditDT: two pixels smaller still.
    QLabel* dt = AddLabel(Panel1, "DtLabel", 184, 124, QStringLiteral("dt ="));
    dt->setFont(PixelFont(font(), 9));
    dt->adjustSize();
    Label1 = AddLabel(Panel1, "Label1", 0, 88, QStringLiteral("Time:"));
    Label1->setFont(PixelFont(font(), 13, true));
    SetCaptionColour(Label1, Navy);
    Label1->adjustSize();
    LTime = AddLabel(Panel1, "LTime", 40, 88, QStringLiteral("0"));
    LTime->setFont(PixelFont(font(), 13, true));
    LTime->setMinimumWidth(40);
    LTime->adjustSize();

    // Wide enough for their captions, up to the labels and fields to their
    // right; 16 pixels high, as far apart as they stand.
    CheckBox1 = Place(new QCheckBox(QStringLiteral("PE, E-out"), Panel1), "CheckBox1", 0, 0, 72, 16);
    CheckBox2 = Place(new QCheckBox(QStringLiteral("PES1-out"), Panel1), "CheckBox2", 0, 16, 72, 16);
    CheckBox3 = Place(new QCheckBox(QStringLiteral("PES2-out"), Panel1), "CheckBox3", 0, 32, 72, 16);
    CheckBox4 = Place(new QCheckBox(QStringLiteral("\"v\"-PE or E"), Panel1), "CheckBox4", 0, 48, 80, 16);

    EditDT = Place(new QLineEdit(QStringLiteral("0"), Panel1), "EditDT", 200, 120, 65, 21);
    ShowList = Place(new QCheckBox(QStringLiteral("Show Listing"), Panel1), "ShowList", 168, 144, 89, 17);
    ShowList->setChecked(true);

    Go = Place(new QPushButton(QStringLiteral("Go"), Panel1), "Go", 88, 160, 73, 25);
    Go->setEnabled(false);
    ShapeLime = Place(new ShapeCircle(QColor(0, 255, 0), Panel1), "ShapeLime", 94, 136, 19, 22);
    ShapeRed = Place(new ShapeCircle(QColor(128, 0, 0), Panel1), "ShapeRed", 134, 136, 19, 22);

    TrackBar = Place(new QSlider(Qt::Horizontal, Panel1), "TrackBar", 161, 161, 104, 24); // clear of Go
    TrackBar->setRange(0, 10);
    TrackBar->setValue(5);
    TrackBar->setPageStep(2);
    TrackBar->setTickPosition(QSlider::TicksBelow);
    TrackBar->setTickInterval(1);
    TrackBar->setToolTip(QStringLiteral("Amplitude"));
}

void TMainForm::BuildViewButtons() {
    auto button = [this](const char* name, int left, int top, int width, const QString& caption, int pixels) {
        auto* b = Place(new QPushButton(caption, Panel1), name, left, top, width, 22);
        b->setFlat(true);
        b->setFocusPolicy(Qt::NoFocus); // pressing one leaves the focus where it is
        b->setFont(PixelFont(font(), pixels));
        return b;
    };
    // The arrows of the symbol-font captions: 0xEC, 0xF1, 0xF6 above, 0xEF and
    // 0xF0 beside, 0xED, 0xF2, 0xF7 below.
    // The wide buttons start at the panel's edge, so none is cut.
    DaoBack = button("DaoBack", 0, 115, 33, QStringLiteral("\u2197"), 19);
    DaoTeta = button("DaoTeta", 36, 115, 23, QStringLiteral("\u21E7"), 19);
    DaoPsi = button("DaoPsi", 60, 115, 23, QStringLiteral("\u2B00"), 19);
    DaoPhi = button("DaoPhi", 12, 139, 23, QStringLiteral("\u21E6"), 16);
    DaoStop = button("DaoStop", 36, 139, 23, QString(), 19);
    DaoPhi1 = button("DaoPhi1", 60, 139, 23, QStringLiteral("\u21E8"), 16);
    DaoForvard = button("DaoForvard", 0, 163, 33, QStringLiteral("\u2199"), 19);
    DaoTeta1 = button("DaoTeta1", 36, 163, 23, QStringLiteral("\u21E9"), 19);
    DaoPsi1 = button("DaoPsi1", 60, 163, 23, QStringLiteral("\u2B03"), 19);
}

void TMainForm::BuildMenu() {
    auto item = [this](QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        if (!shortcut.isEmpty()) {
            action->setShortcut(shortcut);
            menuShortcuts << shortcut;
        }
        return action;
    };
    auto menu = [this](const char* name, const QString& caption) {
        QMenu* m = menuBar()->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };

    FileMenu = menu("File1", QStringLiteral("File"));
    New1 = item(FileMenu, "New1", QStringLiteral("New"), QKeySequence(Qt::Key_F2));
    Open1 = item(FileMenu, "Open1", QStringLiteral("Open"), QKeySequence(Qt::Key_F3));
    Save1 = item(FileMenu, "Save1", QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
    Saveas1 = item(FileMenu, "Saveas1", QStringLiteral("Save As ..."), QKeySequence());
    ExportPicture = item(FileMenu, "ExportPicture", QString::fromUtf8("Export Picture\u2026"),
                         QKeySequence(Qt::CTRL | Qt::Key_E));
    FileMenu->addSeparator()->setObjectName(QStringLiteral("N1"));
    Exit1 = item(FileMenu, "Exit1", QStringLiteral("Exit"), QKeySequence(Qt::ALT | Qt::Key_X));

    ViewMenu = menu("View1", QStringLiteral("View"));
    Images = ViewMenu->addMenu(QStringLiteral("Show Images"));
    Images->setObjectName(QStringLiteral("Images"));
    Daons1 = item(Images, "Daons1", QStringLiteral("Taons"), QKeySequence(Qt::Key_F5));
    Spiral1 = item(Images, "Spiral1", QStringLiteral("Spiral"), QKeySequence());
    ShowSpin = item(ViewMenu, "ShowSpin", QStringLiteral("ShowSpin"), QKeySequence(Qt::Key_F6));
    ShowSpin->setCheckable(true);
    ShowNumbersOfPoints =
        item(ViewMenu, "ShowNumbersOfPoints", QStringLiteral("Show Numbers of Points"), QKeySequence(Qt::Key_F7));
    ShowNumbersOfPoints->setCheckable(true);
    MoveToCenter = item(ViewMenu, "MoveToCenter", QStringLiteral("Move to center"), QKeySequence(Qt::Key_F8));

    // The Manager menu stays hidden; its items are reached by their shortcuts,
    // which the window itself also carries so they work without the menu.
    Manager = menu("Manager", QStringLiteral("Manager"));
    Left1 = item(Manager, "Left1", QStringLiteral("Left"), QKeySequence(Qt::CTRL | Qt::Key_Left));
    Right1 = item(Manager, "Right1", QStringLiteral("Right"), QKeySequence(Qt::CTRL | Qt::Key_Right));
    Up1 = item(Manager, "Up1", QStringLiteral("Up"), QKeySequence(Qt::CTRL | Qt::Key_Up));
    Down1 = item(Manager, "Down1", QStringLiteral("Down"), QKeySequence(Qt::CTRL | Qt::Key_Down));
    Manager->menuAction()->setVisible(false);
    addActions({Left1, Right1, Up1, Down1});

    HelpMenu = menu("Help1", QStringLiteral("Help"));
    EngHelp = item(HelpMenu, "EngHelp", QStringLiteral("English Help"), QKeySequence(Qt::Key_F1));
    RusHelp = item(HelpMenu, "RusHelp", QStringLiteral("Russian Help"), QKeySequence(Qt::CTRL | Qt::Key_F1));
    PolHelp = item(HelpMenu, "PolHelp", QStringLiteral("Poland Help"), QKeySequence(Qt::SHIFT | Qt::Key_F1));
    About1 = item(HelpMenu, "About1", QStringLiteral("About"), QKeySequence());
}

void TMainForm::BuildTimelineCommands() {
    Timeline1 = new QAction(QStringLiteral("Timeline"), this);
    Timeline1->setObjectName(QStringLiteral("Timeline1"));
    Timeline1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    menuShortcuts << Timeline1->shortcut();
    ViewMenu->addAction(Timeline1);

    OpenRun1 = new QAction(QString::fromUtf8("Open Run\u2026"), this);
    OpenRun1->setObjectName(QStringLiteral("OpenRun1"));
    FileMenu->insertAction(Save1, OpenRun1);
    OpenSweep1 = new QAction(QString::fromUtf8("Open Sweep\u2026"), this);
    OpenSweep1->setObjectName(QStringLiteral("OpenSweep1"));
    FileMenu->insertAction(Save1, OpenSweep1);

    EditMenu = new QMenu(QStringLiteral("Edit"), this);
    EditMenu->setObjectName(QStringLiteral("Edit1"));
    menuBar()->insertMenu(ViewMenu->menuAction(), EditMenu);
    Undo1 = EditMenu->addAction(QStringLiteral("Undo"));
    Undo1->setObjectName(QStringLiteral("Undo1"));
    Undo1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    menuShortcuts << Undo1->shortcut();
    Undo1->setEnabled(false);

    // Go's place while a past step is shown, in the window's font: on two
    // lines, up over the run lights, which have nothing to say then.
    ContinueHere = new QPushButton(QStringLiteral("Continue\nfrom here"), Go->parentWidget());
    ContinueHere->setObjectName(QStringLiteral("ContinueHere"));
    const int top = std::min(ShapeLime->y(), ShapeRed->y());
    ContinueHere->setGeometry(QRect(QPoint(Go->x(), top), Go->geometry().bottomRight()));
    ContinueHere->hide();
}

void TMainForm::BuildTrailCommands() {
    // Before the Timeline: the trails belong to the picture.
    Trails1 = new QAction(QStringLiteral("Trails"), this);
    Trails1->setObjectName(QStringLiteral("Trails1"));
    Trails1->setCheckable(true);
    ViewMenu->insertAction(Timeline1, Trails1);
    TrailLength = new QMenu(QStringLiteral("Trail Length"), this);
    TrailLength->setObjectName(QStringLiteral("TrailLength"));
    ViewMenu->insertMenu(Timeline1, TrailLength);
    auto* lengths = new QActionGroup(this);
    for (int steps : {10, 20, 50, 100, 200, 500}) {
        QAction* a = TrailLength->addAction(QStringLiteral("%1 steps").arg(steps));
        a->setObjectName(QStringLiteral("TrailLength%1").arg(steps));
        a->setCheckable(true);
        a->setData(steps);
        lengths->addAction(a);
        TrailLengths << a;
    }
}

void TMainForm::BuildTimelineKeys() {
    // Alt with the timeline's own keys: the view takes the arrows with Ctrl,
    // the fields and the listing take them bare.
    const struct {
        const char* name;
        const char* text;
        Qt::Key key;
    } moves[] = {
        {"TimelineFirst1", "First Step", Qt::Key_Home},    {"TimelinePrevious1", "Previous Step", Qt::Key_Left},
        {"TimelineNext1", "Next Step", Qt::Key_Right},     {"TimelineLast1", "Last Step", Qt::Key_End},
        {"TimelinePageBack1", "Page Back", Qt::Key_PageDown}, {"TimelinePageForward1", "Page Forward", Qt::Key_PageUp},
    };
    for (const auto& move : moves) {
        auto* action = new QAction(QString::fromLatin1(move.text), this);
        action->setObjectName(QString::fromLatin1(move.name));
        action->setShortcut(QKeySequence(Qt::ALT | move.key));
        menuShortcuts << action->shortcut();
        addAction(action);
        TimelineMoves << action;
    }
}
