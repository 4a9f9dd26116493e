#include "ui/main_form.h"


#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include "figures/figures.h"
#include "model/fast_step.h"
#include "storage/commentary_file.h"
#include "storage/number_format.h"
#include "storage/start_file.h"
#include "ui/drawing_widget.h"
#include "ui/locale_numbers.h"
#include "ui/numeric_key_filter.h"
#include "ui/string_grid.h"
#include "view/projection.h"

TMainForm::TMainForm(StructureState& state, ViewState& view, DialogProvider& dialogs, QWidget* parent)
    : QMainWindow(parent), state(state), view(view),
      // A dialog that closes uncovers the window: it is drawn afresh as
      // when the desktop exposes it, whether or not the desktop does.
      startupReports(dialogs), windowDialogs(startupReports, [this] { RequestFreshPaint(); }),
      dialogs(windowDialogs),
      stepEngine(&FastIntegrationStep),
      urlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    BuildLayout();
    BuildTimelineCommands();
    ShowIdleLook();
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

void TMainForm::ConnectHandlers() {
    // The model reads its switches from the state; keep them in step.
    auto keep = [this](QAbstractButton* box, bool ModelSwitches::*flag) {
        state.Switches.*flag = box->isChecked();
        connect(box, &QAbstractButton::toggled, this, [this, flag](bool on) { state.Switches.*flag = on; });
    };
    keep(Zivuzudu, &ModelSwitches::Zivuzudu);
    keep(CheckBox1, &ModelSwitches::pe_off);
    keep(CheckBox2, &ModelSwitches::pes1_off);
    keep(CheckBox3, &ModelSwitches::pes2_off);
    keep(CheckBox4, &ModelSwitches::power_pe);
    keep(Blockade, &ModelSwitches::blockade);

    // A click on a page tab takes the focus, so the control left behind (EditDT,
    // the commentary) gets its exit handler at that moment.
    PageControl->tabBar()->setFocusPolicy(Qt::StrongFocus);

    connect(Go, &QPushButton::clicked, this, &TMainForm::GoClick);
    connect(Comment, &QPlainTextEdit::textChanged, this, &TMainForm::CommentChange);
    connect(TrackBar, &QSlider::valueChanged, this, &TMainForm::TrackBarChange);
    connect(Timer, &QTimer::timeout, this, &TMainForm::TimerTimer);
    connect(Drawing, &DrawingWidget::mousePressed, this, &TMainForm::FormMouseDown);
    connect(Drawing, &DrawingWidget::mouseReleased, this, &TMainForm::FormMouseUp);

    const std::pair<QPushButton*, void (TMainForm::*)()> buttons[] = {
        {DaoTeta1, &TMainForm::DaoTeta1Click}, {DaoTeta, &TMainForm::DaoTetaClick},
        {DaoPsi1, &TMainForm::DaoPsi1Click},   {DaoPsi, &TMainForm::DaoPsiClick},
        {DaoPhi, &TMainForm::DaoPhiClick},     {DaoPhi1, &TMainForm::DaoPhi1Click},
        {DaoStop, &TMainForm::DaoStopClick},   {DaoForvard, &TMainForm::DaoForvardClick},
        {DaoBack, &TMainForm::DaoBackClick},
    };
    for (const auto& [b, handler] : buttons) connect(b, &QPushButton::clicked, this, handler);

    const std::pair<QAction*, void (TMainForm::*)()> actions[] = {
        {New1, &TMainForm::New1Click},
        {Open1, &TMainForm::Open1Click},
        {Save1, &TMainForm::Save1Click},
        {Saveas1, &TMainForm::Saveas1Click},
        {ExportPicture, &TMainForm::ExportPictureClick},
        {Exit1, &TMainForm::Exit1Click},
        {Daons1, &TMainForm::Daons1Click},
        {Spiral1, &TMainForm::Spiral1Click},
        {ShowSpin, &TMainForm::ShowSpinClick},
        {ShowNumbersOfPoints, &TMainForm::ShowNumbersOfPointsClick},
        {MoveToCenter, &TMainForm::MoveToCenterClick},
        {Left1, &TMainForm::Left1Click},
        {Right1, &TMainForm::Right1Click},
        {Up1, &TMainForm::Up1Click},
        {Down1, &TMainForm::Down1Click},
        {EngHelp, &TMainForm::EngHelpClick},
        {RusHelp, &TMainForm::RusHelpClick},
        {PolHelp, &TMainForm::PolHelpClick},
        {About1, &TMainForm::About1Click},
    };
    for (const auto& [a, handler] : actions) connect(a, &QAction::triggered, this, handler);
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
    ComputeCenter(view, outerWidth(), panTop());
    view.Scale = 120;
    view.TurnTeta = view.TurnPsi = view.TurnPhi = 0;
    BuildRotationMatrix(view, view.TurnTeta, view.TurnPsi, view.TurnPhi);
    Guard([this] {
        StartupOutcome outcome;
        try {
            outcome = StartupLoad(state);
        } catch (...) {
            // The start file named a structure that could not be read.
            if (!state.FigureMode) {
                Go->setEnabled(true);
                ShowFileName(state.CurrentFileName);
                Guard([this] { ShowCommentary(); });
            }
            throw;
        }
        switch (outcome) {
        case StartupOutcome::NoStartFile:
        case StartupOutcome::NoStructureName:
            BuildFigure(state);
            state.CurrentFileName = SpiralTitle;
            // What was written about the spiral before shows again, and is
            // what a save of the box replaces.
            ShowCommentary();
            break;
        case StartupOutcome::StructureUnreadable:
            Go->setEnabled(true);
            BuildFigure(state);
            FName->setText(QStringLiteral("The easy square"));
            // A commentary left beside a missing or unreadable file is
            // shown, so nothing is saved over it unseen.
            ShowCommentary();
            break;
        case StartupOutcome::StructureLoaded:
            Go->setEnabled(true);
            ShowFileName(state.CurrentFileName);
            ShowCommentary();
            break;
        }
    });
    // Also after a failed load: the listing and the fields show what the
    // model holds, not the layout's start texts.
    Guard([this] {
        FillListing();
        ShowParameterFields();
    });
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
    OfferLeftRuns();
    // Only now: opened while a report showed, its questions would come
    // over the report.
    if (openWhenShown.empty()) return;
    const std::string file = std::exchange(openWhenShown, std::string());
    // A run file opens into the timeline.
    if (file.ends_with(".orbr"))
        OpenRun(file);
    else
        OpenStructure(file);
}

int TMainForm::outerWidth() const { return frameGeometry().width(); }

int TMainForm::panTop() const { return Pan->y(); }

void TMainForm::ShowFileName(const std::string& name) {
    FName->setText(FileNameFromBytes(name));
    KeepUnsavedNote();
}

void TMainForm::ShowStepCount(std::int32_t count) {
    // The label grows with the count, so every digit shows.
    LTime->setText(QString::number(count));
    LTime->adjustSize();
}

void TMainForm::FillListing() {
    static const QString positions[] = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")};
    static const QString velocities[] = {QStringLiteral("u(x)"), QStringLiteral("u(y)"), QStringLiteral("u(z)")};
    const QString* headers = ListingShowsVelocity ? velocities : positions;
    for (int c = 1; c <= 3; ++c) DaonsTable->setCell(c, 0, headers[c - 1]);
    // The run loop refreshes the listing after every step: the separator is
    // looked up once, and the grid writes out only the numbers in view.
    const char separator = LocaleDecimalSeparator();
    for (int i = 1; i <= state.TaonCount; ++i) {
        DaonsTable->setCell(0, i, QString::number(i));
        const Real values[] = {ListingShowsVelocity ? state.Ux[i] : state.X[i],
                               ListingShowsVelocity ? state.Uy[i] : state.Y[i],
                               ListingShowsVelocity ? state.Uz[i] : state.Z[i]};
        for (int c = 1; c <= 3; ++c) {
            if (state.IsPresent(i))
                DaonsTable->setCellValue(c, i, values[c - 1], separator);
            else
                DaonsTable->setCell(c, i, QString());
        }
    }
}

void TMainForm::ShowParameterFields() {
    const std::pair<QLineEdit*, Real> fields[] = {
        {EditDT, state.Dt}, {EditA1, state.A1}, {EditB1, state.B1}, {EditA2, state.A2},
        {EditB2, state.B2}, {EditC2, state.C2}, {EditD2, state.D2}, {EditA3, state.A3},
        {EditB3, state.B3}, {EditC3, state.C3}, {EditD3, state.D3},
    };
    for (const auto& [edit, value] : fields) edit->setText(RealText(value));
    dtShown = EditDT->text();
}

void TMainForm::DaonsTableDblClick() {
    Guard([this] {
        ListingShowsVelocity = !ListingShowsVelocity;
        FillListing();
    });
}

void TMainForm::LTimeDblClick() { state.ShowTime = !state.ShowTime; }

bool TMainForm::EditDTKeyPress(const QKeyEvent& event) { return NumericFieldTakesKey(event); }

void TMainForm::EditDTExit() {
    // A text that is no number is reported; Dt and the text stay as they are.
    Guard([this] { TakeEditDT(); });
}

void TMainForm::TakeEditDT() {
    // The field shows Dt to 15 digits: only a text the user changed is read,
    // so a Dt with more digits is neither cut short nor made a change.
    if (EditDT->text() == dtShown) return;
    state.Dt = ReadReal(EditDT->text());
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
        if (watched == EditDT && !EditDTKeyPress(*static_cast<QKeyEvent*>(event))) return true;
        break;
    case QEvent::FocusOut: {
        // Leaving for another control of this window; not a switch of windows.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
        if (watched == EditDT) EditDTExit();
        if (watched == Comment) CommentExit();
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (watched == LTime) LTimeDblClick();
        if (watched == DaonsTable->viewport() || watched == DaonsTable->horizontalHeader()->viewport() ||
            watched == DaonsTable->verticalHeader()->viewport() || watched == gridCorner)
            DaonsTableDblClick();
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
        closeWhenStopped = true;
        GoClick();
        return;
    }
    // This is the close asked for: a Cancel below forgets it.
    closeWhenStopped = false;
    if (!MayClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TMainForm::RusHelpClick() { ShowHelp(QStringLiteral("HlpArtRu.hlp")); }

void TMainForm::PolHelpClick() { ShowHelp(QStringLiteral("HlpArtPl.hlp")); }
