#include "ui/main_form.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSessionManager>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include "ui/drawing_widget.h"
#include "ui/locale_numbers.h"
#include "ui/string_grid.h"

TMainForm::TMainForm(StructureState& state, ViewState& view, DialogProvider& dialogs, QWidget* parent)
    : QMainWindow(parent), state(state), view(view),
      // A dialog that closes uncovers the window: it is drawn afresh as
      // when the desktop exposes it, whether or not the desktop does.
      startupReports(dialogs), windowDialogs(startupReports, [this] { RequestFreshPaint(); }),
      dialogs(windowDialogs), urlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    run.ShowIdleLook();
    // The client area is 695 x 377 below the menu bar.
    resize(695, 377 + menuBar()->sizeHint().height());
    layout()->activate();
    FormResize();
    ConnectHandlers();
    WatchChildren();
    WatchSessionEnd();
    startupReports.Hold();
    FormCreate();
    startupReports.StopHolding();
    Timer->start();
}

TMainForm::~TMainForm() = default;

ModelPanel::Widgets TMainForm::PanelWidgets() const {
    ModelPanel::Widgets w;
    w.DaonsTable = DaonsTable;
    w.EditDT = EditDT, w.EditA1 = EditA1, w.EditB1 = EditB1;
    w.EditA2 = EditA2, w.EditB2 = EditB2, w.EditC2 = EditC2, w.EditD2 = EditD2;
    w.EditA3 = EditA3, w.EditB3 = EditB3, w.EditC3 = EditC3, w.EditD3 = EditD3;
    w.CheckBox1 = CheckBox1, w.CheckBox2 = CheckBox2, w.CheckBox3 = CheckBox3, w.CheckBox4 = CheckBox4;
    w.Blockade = Blockade;
    w.Zivuzudu = Zivuzudu, w.Ruzezizive = Ruzezizive;
    w.ShowList = ShowList;
    w.LTime = LTime;
    return w;
}

ViewControl::Widgets TMainForm::ViewWidgets() const {
    return {Drawing, ShowSpin, ShowNumbersOfPoints, Trails1, TrailLengths};
}

DocumentControl::Widgets TMainForm::DocumentWidgets() const { return {FName, Comment}; }

DocumentControl::Followers TMainForm::DocumentFollowers() {
    DocumentControl::Followers followers;
    followers.structureReplaced = [this] { run.ForgetRun(); };
    followers.changed = [this] { run.KeepUnsavedNote(); };
    followers.runnable = [this](bool runnable) { run.AllowRuns(runnable); };
    return followers;
}

RunControl::Widgets TMainForm::RunWidgets() const {
    RunControl::Widgets w;
    w.Go = Go, w.ContinueHere = ContinueHere;
    w.ShapeLime = ShapeLime, w.ShapeRed = ShapeRed;
    w.Images = Images, w.Daons1 = Daons1, w.Spiral1 = Spiral1;
    w.New1 = New1, w.Open1 = Open1, w.OpenRun1 = OpenRun1;
    w.Undo1 = Undo1;
    return w;
}

void TMainForm::ConnectHandlers() {
    // A click on a page tab takes the focus, so the control left behind (EditDT,
    // the commentary) gets its exit handler at that moment.
    PageControl->tabBar()->setFocusPolicy(Qt::StrongFocus);

    connect(Go, &QPushButton::clicked, this, [this] { run.GoClick(); });
    connect(ContinueHere, &QPushButton::clicked, this, [this] { run.ContinueFromHereClick(); });
    connect(Comment, &QPlainTextEdit::textChanged, this, [this] { document.CommentChange(); });
    connect(TrackBar, &QSlider::valueChanged, this, [this](int position) { viewControl.TrackBarChange(position); });
    connect(Timer, &QTimer::timeout, this, [this] { viewControl.TimerTimer(); });
    connect(Drawing, &DrawingWidget::mousePressed, this,
            [this](Qt::MouseButton button, int x, int y) { viewControl.FormMouseDown(button, x, y); });
    connect(Drawing, &DrawingWidget::mouseReleased, this,
            [this](Qt::MouseButton button, int x, int y) { viewControl.FormMouseUp(button, x, y); });

    const std::pair<QPushButton*, void (ViewControl::*)()> buttons[] = {
        {DaoTeta1, &ViewControl::DaoTeta1Click}, {DaoTeta, &ViewControl::DaoTetaClick},
        {DaoPsi1, &ViewControl::DaoPsi1Click},   {DaoPsi, &ViewControl::DaoPsiClick},
        {DaoPhi, &ViewControl::DaoPhiClick},     {DaoPhi1, &ViewControl::DaoPhi1Click},
        {DaoStop, &ViewControl::DaoStopClick},   {DaoForvard, &ViewControl::DaoForvardClick},
        {DaoBack, &ViewControl::DaoBackClick},
    };
    for (const auto& [b, handler] : buttons)
        connect(b, &QPushButton::clicked, this, [this, handler = handler] { (viewControl.*handler)(); });

    const std::pair<QAction*, std::function<void()>> actions[] = {
        {New1, [this] { document.New1Click(); }},
        {Open1, [this] { document.Open1Click(); }},
        {OpenRun1, [this] { run.OpenRunClick(); }},
        {OpenSweep1, [this] { sweeps.OpenSweepClick(); }},
        {Save1, [this] { Save1Click(); }},
        {Saveas1, [this] { Saveas1Click(); }},
        {ExportPicture, [this] { document.ExportPictureClick(); }},
        {Exit1, [this] { close(); }},
        {Undo1, [this] { run.UndoClick(); }},
        {Daons1, [this] { document.Daons1Click(); }},
        {Spiral1, [this] { document.Spiral1Click(); }},
        {ShowSpin, [this] { viewControl.ShowSpinClick(); }},
        {ShowNumbersOfPoints, [this] { viewControl.ShowNumbersOfPointsClick(); }},
        {MoveToCenter, [this] { viewControl.MoveToCenterClick(); }},
        {Timeline1, [this] { run.TimelineClick(); }},
        {Trails1,
         [this] {
             viewControl.TrailsClick();
             run.TrailsChanged();
         }},
        {Left1, [this] { viewControl.Left1Click(); }},
        {Right1, [this] { viewControl.Right1Click(); }},
        {Up1, [this] { viewControl.Up1Click(); }},
        {Down1, [this] { viewControl.Down1Click(); }},
        {EngHelp, [this] { EngHelpClick(); }},
        {RusHelp, [this] { RusHelpClick(); }},
        {PolHelp, [this] { PolHelpClick(); }},
        {About1, [this] { About1Click(); }},
    };
    for (const auto& [a, handler] : actions) connect(a, &QAction::triggered, this, handler);
    for (QAction* length : TrailLengths)
        connect(length, &QAction::triggered, this, [this] {
            viewControl.TrailLengthClick();
            run.TrailsChanged();
        });
    for (int move = 0; move < TimelineMoves.size(); ++move)
        connect(TimelineMoves[move], &QAction::triggered, this, [this, move] { run.TimelineKey(move); });
}

// Double clicks on the grid and on LTime, leaving EditDT and the commentary,
// EditDT's key filter, and menu shortcuts that take precedence over editing keys.
void TMainForm::WatchChildren() {
    centralWidget()->installEventFilter(this);
    for (QWidget* child : centralWidget()->findChildren<QWidget*>()) child->installEventFilter(this);
    for (QWidget* part : {DaonsTable->viewport(), DaonsTable->horizontalHeader()->viewport(),
                          DaonsTable->verticalHeader()->viewport()})
        part->installEventFilter(this);
    gridCorner = DaonsTable->findChild<QLabel*>();
}

void TMainForm::FormCreate() {
    viewControl.Start(outerWidth(), panTop());
    document.Start();
    // Whatever the start-up load did, the window opens idle with its start steps.
    view.PanStep = 5;
    view.ZoomStep = 3;
    view.AngleStep = 0.01L;
    state.Stopped = true;
}

void TMainForm::FinishStartup() {
    startupReports.Release(this);
    // A run a window left when it ended without closing comes first: the
    // file named next asks about it as about any unsaved structure.
    run.OfferLeftRuns();
    // Only now: opened while a report showed, its questions would come
    // over the report.
    if (openWhenShown.empty()) return;
    const std::string file = std::exchange(openWhenShown, std::string());
    // A run file opens into the timeline, a sweep's folder beside the window.
    if (QFileInfo(FileNameFromBytes(file)).isDir())
        sweeps.OpenSweep(FileNameFromBytes(file));
    else if (file.ends_with(".orbr"))
        run.OpenRun(file);
    else
        document.OpenStructure(file);
}

int TMainForm::outerWidth() const { return frameGeometry().width(); }

int TMainForm::panTop() const { return Pan->y(); }

void TMainForm::Save1Click() {
    if (run.AwayFromPresent())
        run.SayWhySaveWaits();
    else
        document.Save1Click();
}

void TMainForm::Saveas1Click() {
    if (run.AwayFromPresent())
        run.SaveShownStepAs();
    else
        document.Saveas1Click();
}

void TMainForm::FormPaint() {
    Guard([this] {
        viewControl.Fit(centralWidget()->width(), panTop(), outerWidth());
        if (state.FigureMode) {
            viewControl.DrawFigure();
        } else {
            document.NameFollowsStartFile();
            viewControl.DrawStructure();
            panel.FillListing();
        }
    });
    viewControl.PictureChanged();
}

void TMainForm::FormResize() {
    const QSize client = centralWidget()->size();
    constexpr int PanHeight = 192;
    Pan->setGeometry(0, client.height() - PanHeight, client.width(), PanHeight);
    Panel1->move(Pan->width() - 1 - Panel1->width(), Panel1->y());
    Drawing->setGeometry(0, 0, client.width(), std::max(panTop(), 0));
    Drawing->lower();

    const int L = Panel1->x();
    FName->resize(std::max(L - 2, 0), FName->height());
    // The listing and the commentary fill their pages (their layouts).
    PageControl->resize(std::max(L - 5, 0), PageControl->height());
    DaonsTable->setDefaultColumnWidth(std::max((L - 35) / 6, 0));

    viewControl.Resize(centralWidget()->width(), panTop(), outerWidth());
}

bool TMainForm::IsMenuShortcut(const QKeyEvent& event) const {
    const QKeySequence pressed(event.keyCombination());
    for (const QKeySequence& shortcut : menuShortcuts)
        if (shortcut == pressed) return true;
    return false;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == centralWidget()) {
            FormResize();
            RequestFreshPaint();
        }
        break;
    case QEvent::Expose:
        if (watched == windowHandle() && windowHandle()->isExposed()) RequestFreshPaint();
        break;
    case QEvent::ShortcutOverride:
        // Menu shortcuts win over the editing keys of the focused control.
        if (IsMenuShortcut(*static_cast<QKeyEvent*>(event))) return true;
        break;
    case QEvent::KeyPress:
        if (watched == EditDT && !ModelPanel::EditDTKeyPress(*static_cast<QKeyEvent*>(event))) return true;
        break;
    case QEvent::FocusOut: {
        // Leaving for another control of this window; not a switch of windows.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
        if (watched == EditDT) panel.EditDTExit();
        if (watched == Comment) document.CommentExit();
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (watched == LTime) panel.LTimeDblClick();
        if (watched == DaonsTable->viewport() || watched == DaonsTable->horizontalHeader()->viewport() ||
            watched == DaonsTable->verticalHeader()->viewport() || watched == gridCorner)
            panel.DaonsTableDblClick();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
    // Go is the default button while idle (Enter) and the cancel button while
    // running (Esc); keys that no control took arrive here.
    const int key = event->key();
    const bool enter = (key == Qt::Key_Return || key == Qt::Key_Enter) &&
                       (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool escape = key == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
    if ((enter && state.Stopped) || (escape && !state.Stopped)) {
        if (Go->isEnabled()) Go->click();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!watchingWindow && windowHandle()) {
        windowHandle()->installEventFilter(this);
        watchingWindow = true;
    }
    if (!startupFinishing) {
        startupFinishing = true;
        // Once the window is on the screen.
        QTimer::singleShot(0, this, [this] { FinishStartup(); });
    }
    RequestFreshPaint();
}

void TMainForm::RequestFreshPaint() {
    // Several requests before the next event round make one fresh drawing.
    if (freshPaintPending) return;
    freshPaintPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            freshPaintPending = false;
            if (isVisible()) FormPaint();
        },
        Qt::QueuedConnection);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!state.Stopped) {
        // The run loop is still on the stack: stop it and close once it has ended.
        event->ignore();
        run.CloseWhenStopped(true);
        run.GoClick();
        return;
    }
    // This is the close asked for: a Cancel below forgets it.
    run.CloseWhenStopped(false);
    if (!MayClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool TMainForm::MayClose() {
    // What is unsaved is the present's, not a step looked back at.
    run.ReturnToPresent();
    return document.MayLeave();
}

void TMainForm::WatchSessionEnd() {
#ifndef QT_NO_SESSIONMANAGER
    // A session that ends closes no window: the question is asked here, and
    // Cancel keeps the session going where the session manager allows it.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
            bool unsaved = true;
            Guard([this, &unsaved] { unsaved = document.StructureUnsaved() || document.CommentaryUnsaved(); });
            if (!unsaved || !manager.allowsInteraction()) return;
            const bool mayEnd = MayClose();
            manager.release();
            if (!mayEnd) manager.cancel();
        });
#endif
}
