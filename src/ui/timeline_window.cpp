/*
 * Steps through a run's kept history by slider, strip, buttons, keys, typed number or timed
 * playback. The slider holds the position and range, and the others read them from it. The user's
 * moves and playback go through Choose, or straight to the slider, whose valueChanged emits
 * stepChosen; setRange and setPosition block that signal, so updates from outside are not echoed
 * back. While a run is going, playback is stopped and moves are refused. Keys are claimed in event
 * and carried out in keyPressEvent, except those that eventFilter takes from the two fields.
 */
#include "ui/timeline_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/mnemonic_click.h"
#include "ui/timeline_strip.h"

namespace {

// Steps per second; the top value plays every step as fast as it is drawn.
class RateBox : public QSpinBox {
public:
    explicit RateBox(QWidget* parent) : QSpinBox(parent) {}

protected:
    // The top of the range is shown in words because PlayPause and Tick treat it as a mode, not as
    // a number of steps.
    QString textFromValue(int value) const override {
        return value == TimelineWindow::FastestRate ? QStringLiteral("as drawn") : QString::number(value);
    }
    int valueFromText(const QString& text) const override {
        return text.trimmed() == QStringLiteral("as drawn") ? TimelineWindow::FastestRate
                                                             : QSpinBox::valueFromText(text);
    }
    QValidator::State validate(QString& text, int& pos) const override {
        // Letters that begin the words, such as "as d", and an empty field count as unfinished, so
        // they can be typed at all: QSpinBox alone would refuse letters.
        if (QStringLiteral("as drawn").startsWith(text.trimmed())) return QValidator::Intermediate;
        return QSpinBox::validate(text, pos);
    }
};

// The most pictures a second playback asks for; faster rates skip steps.
constexpr int MaxPicturesPerSecond = 60;

} // namespace

TimelineWindow::TimelineWindow(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName(QStringLiteral("Timeline"));
    setWindowTitle(QStringLiteral("Timeline"));
    // The window itself must be able to hold the focus: the fields hand it back here, and
    // keyPressEvent relies on getting the keys.
    setFocusPolicy(Qt::StrongFocus);

    Slider = new QSlider(Qt::Horizontal, this);
    Slider->setObjectName(QStringLiteral("TimelineSlider"));
    Slider->setMinimumWidth(360);
    Strip = new TimelineStrip(this);
    auto curve = [this](const char* name, const QString& text, const QString& tip, TimelineStrip::Curve c) {
        auto* box = new QCheckBox(text, this);
        box->setObjectName(QString::fromLatin1(name));
        box->setToolTip(tip);
        // Checked before the connection below, so the strip is not told; this matches the strip's
        // own start with every curve on.
        box->setChecked(true);
        QPalette colours = box->palette();
        colours.setColor(QPalette::WindowText, TimelineStrip::colour(c));
        box->setPalette(colours);
        connect(box, &QCheckBox::toggled, this, [this, c](bool on) { Strip->setShown(c, on); });
        return box;
    };
    ShowSpread = curve("TimelineShowSpread", QStringLiteral("Spread"),
                       QStringLiteral("The largest distance of a particle from the centroid"), TimelineStrip::Spread);
    ShowClosest = curve("TimelineShowClosest", QStringLiteral("Closest approach"),
                        QStringLiteral("The smallest distance between two particles"), TimelineStrip::Closest);
    ShowEnergy = curve("TimelineShowEnergy", QStringLiteral("Kinetic energy"),
                       QStringLiteral("The kinetic energy of the moving particles"), TimelineStrip::Energy);
    StepField = new QLineEdit(this);
    StepField->setObjectName(QStringLiteral("TimelineStepField"));
    // Ten digits at most always fit a long long. An empty field is allowed, and ChooseTyped treats
    // it as no choice.
    StepField->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), StepField));
    StepField->setAlignment(Qt::AlignRight);
    StepField->setMaximumWidth(StepField->fontMetrics().horizontalAdvance(QStringLiteral("00000000000")) + 12);
    StepField->setToolTip(QStringLiteral("Type a step and press Enter to show it (Ctrl+G)"));
    StepField->installEventFilter(this);
    StepLabel = new QLabel(this);
    StepLabel->setObjectName(QStringLiteral("TimelineStep"));
    TimeLabel = new QLabel(this);
    TimeLabel->setObjectName(QStringLiteral("TimelineTime"));
    Notice = new QLabel(this);
    Notice->setObjectName(QStringLiteral("TimelineNotice"));
    Notice->setWordWrap(true);
    Notice->hide();

    auto button = [this](const char* name, const QString& text, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        return b;
    };
    First = button("TimelineFirst", QStringLiteral("|\u25C0"), QStringLiteral("First step (Home)"));
    Previous = button("TimelinePrevious", QStringLiteral("\u25C0"), QStringLiteral("Previous step (Left)"));
    Play = button("TimelinePlay", QString(), QStringLiteral("Play or pause (Space)"));
    Next = button("TimelineNext", QStringLiteral("\u25B6"), QStringLiteral("Next step (Right)"));
    Last = button("TimelineLast", QStringLiteral("\u25B6|"), QStringLiteral("Last step: the present (End)"));
    ContinueHere = button("TimelineContinue", QStringLiteral("&Continue from here"),
                          QStringLiteral("Make the step shown the present (Alt+C)"));
    Rate = new RateBox(this);
    Rate->setObjectName(QStringLiteral("TimelineRate"));
    Rate->setRange(1, FastestRate);
    // Set before valueChanged is connected, so it does not count as the user's choice and
    // FollowRunLength may still replace it.
    Rate->setValue(30);
    Rate->setSuffix(QString());
    Rate->setToolTip(QStringLiteral("Playback rate, steps per second"));
    Loop = new QCheckBox(QStringLiteral("Loop"), this);
    Loop->setObjectName(QStringLiteral("TimelineLoop"));

    // The window's keys work wherever a click left the focus; only the
    // rate and the step are typed into.
    for (QWidget* w : std::initializer_list<QWidget*>{Slider, First, Previous, Play, Next, Last, ContinueHere, Loop,
                                                      ShowSpread, ShowClosest, ShowEnergy})
        w->setFocusPolicy(Qt::NoFocus);
    Rate->setFocusPolicy(Qt::ClickFocus);
    StepField->setFocusPolicy(Qt::ClickFocus);
    Rate->installEventFilter(this);
    // Go clicked or Ctrl+S typed right after Alt+C finds the present.
    ClickOnMnemonicAtOnce(ContinueHere);

    auto* labels = new QHBoxLayout;
    labels->addWidget(new QLabel(QStringLiteral("Step"), this));
    labels->addWidget(StepField);
    labels->addWidget(StepLabel);
    labels->addSpacing(12);
    labels->addWidget(ShowSpread);
    labels->addWidget(ShowClosest);
    labels->addWidget(ShowEnergy);
    labels->addStretch();
    labels->addWidget(TimeLabel);
    auto* controls = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{First, Previous, Play, Next, Last}) controls->addWidget(w);
    controls->addSpacing(12);
    controls->addWidget(new QLabel(QStringLiteral("Steps/s"), this));
    controls->addWidget(Rate);
    controls->addWidget(Loop);
    controls->addStretch();
    controls->addWidget(ContinueHere);
    auto* menus = new QMenuBar(this);
    menus->setObjectName(QStringLiteral("TimelineMenuBar"));
    QMenu* timelineMenu = menus->addMenu(QStringLiteral("Timeline"));
    timelineMenu->setObjectName(QStringLiteral("TimelineMenu"));
    ExportMovie = timelineMenu->addAction(QString::fromUtf8("Export Movie\u2026"));
    ExportMovie->setObjectName(QStringLiteral("ExportMovie"));
    // As Export Picture in the main window; the window's keys take it
    // (keyPressEvent), the main window's shortcut does not.
    ExportMovie->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(ExportMovie, &QAction::triggered, this, [this] {
        // Playback stops first, so the step does not move on while the request is dealt with.
        Pause();
        emit exportMovieAsked();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menus);
    layout->addWidget(Slider);
    layout->addWidget(Strip);
    layout->addLayout(labels);
    layout->addWidget(Notice);
    layout->addLayout(controls);

    playTimer = new QTimer(this);
    connect(playTimer, &QTimer::timeout, this, &TimelineWindow::Tick);
    // The only place that emits stepChosen. A drag of the handle comes straight here, other moves
    // by way of Choose.
    connect(Slider, &QSlider::valueChanged, this, [this](int value) {
        ShowStepText();
        emit stepChosen(value);
    });
    connect(Strip, &TimelineStrip::stepChosen, this, &TimelineWindow::Choose);
    connect(Rate, &QSpinBox::valueChanged, this, [this] {
        // settingRate tells FollowRunLength's own change from one by the user. Once rateChosen is
        // set, the rate no longer follows the run's length.
        if (!settingRate) rateChosen = true;
    });
    connect(First, &QPushButton::clicked, this, [this] { Choose(first()); });
    connect(Previous, &QPushButton::clicked, this, [this] { Choose(position() - 1); });
    connect(Play, &QPushButton::clicked, this, &TimelineWindow::PlayPause);
    connect(Next, &QPushButton::clicked, this, [this] { Choose(position() + 1); });
    connect(Last, &QPushButton::clicked, this, [this] { Choose(last()); });
    connect(ContinueHere, &QPushButton::clicked, this, [this] {
        Pause();
        emit continueAsked();
    });
    // These come last because ShowPlaying asks playTimer whether it is active, and setRange
    // reaches the slider, strip, rate box and step field.
    ShowPlaying();
    setRange(0, 0);
}

long long TimelineWindow::position() const { return Slider->value(); }
long long TimelineWindow::first() const { return Slider->minimum(); }
long long TimelineWindow::last() const { return Slider->maximum(); }
bool TimelineWindow::playing() const { return playTimer->isActive(); }

void TimelineWindow::setRange(long long first, long long last) {
    // A shrinking range can push the slider's value along with it. That must not look like a step
    // the user chose; ShowStepText below still shows the new value.
    const QSignalBlocker quiet(Slider);
    Slider->setRange(static_cast<int>(first), static_cast<int>(std::max(first, last)));
    // pageStride reads the slider's limits, so it can only be asked once the new range is set.
    Slider->setPageStep(static_cast<int>(pageStride()));
    // The parameters hide the methods of the same name; this-> takes the limits as the slider
    // holds them, with last no lower than first.
    Strip->setRange(this->first(), this->last());
    FollowRunLength();
    ShowStepText();
}

long long TimelineWindow::pageStride() const {
    // Divides rounding up, so PagesPerRun pages cover the whole run: were it 10, a length of 95
    // would give (95 + 9) / 10 = 10. The floor of 1 keeps a page move from standing still in a
    // short run.
    return std::max((last() - first() + PagesPerRun - 1) / PagesPerRun, 1LL);
}

// Picks a rate that plays the whole run in about PlaySeconds: were that 20, a run of 600 steps
// would get 30 steps per second.
void TimelineWindow::FollowRunLength() {
    // A rate being typed is the user's too.
    if (rateChosen || Rate->hasFocus()) return;
    const long long rate = std::llround(static_cast<double>(last() - first()) / PlaySeconds);
    settingRate = true;
    // Held one below FastestRate, since that value would switch a long run to playing every step
    // as drawn. The floor of 1 covers an empty run.
    Rate->setValue(static_cast<int>(std::clamp(rate, 1LL, static_cast<long long>(FastestRate) - 1)));
    settingRate = false;
}

void TimelineWindow::setGlance(const std::vector<GlancePoint>& points) { Strip->setPoints(points); }

void TimelineWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LineUpStrip();
}

void TimelineWindow::LineUpStrip() {
    // The strip's steps lie under the centre of the slider's handle.
    QStyleOptionSlider option;
    option.initFrom(Slider);
    option.orientation = Qt::Horizontal;
    const int handle = Slider->style()->pixelMetric(QStyle::PM_SliderLength, &option, Slider);
    // The margin is measured from the strip's own left edge, so the difference of the two x values
    // is added to half the handle. A slider at 12, a strip at 10 and a handle of 20 give 12.
    Strip->setMargin(Slider->x() - Strip->x() + handle / 2);
}

// For moves that come from outside: the field, the strip and the slider follow, but no stepChosen
// goes out. The slider keeps a step beyond its range at the nearer end.
void TimelineWindow::setPosition(long long step) {
    const QSignalBlocker quiet(Slider);
    Slider->setValue(static_cast<int>(step));
    ShowStepText();
}

void TimelineWindow::setTimeText(const QString& text) { TimeLabel->setText(text); }

void TimelineWindow::setNotice(const QString& text) {
    Notice->setText(text);
    Notice->setVisible(!text.isEmpty());
}

// Locks the window while a run is going. The rate, Loop and the curve boxes stay usable, as they
// do not change the step shown. Choose and PlayPause test the flag themselves, because keys reach
// them without passing a disabled button.
void TimelineWindow::setRunning(bool on) {
    running = on;
    if (on) Pause();
    for (QWidget* w :
         std::initializer_list<QWidget*>{Slider, Strip, StepField, First, Previous, Play, Next, Last, ContinueHere})
        w->setEnabled(!on);
    // A movie is made of a run that has stopped.
    ExportMovie->setEnabled(!on);
}

void TimelineWindow::ShowStepText() {
    StepLabel->setText(QStringLiteral("of %1").arg(last()));
    // A step being typed stays until Enter or Esc.
    if (!(StepField->hasFocus() && StepField->isModified())) {
        StepField->setText(QString::number(position()));
        StepField->setModified(false);
    }
    Strip->setPosition(position());
}

void TimelineWindow::ChooseTyped() {
    bool ok = false;
    const long long typed = StepField->text().toLongLong(&ok);
    // Cleared before Choose: the field still has the focus, and ShowStepText would otherwise take
    // the text for one still being typed. With steps 100 to 500, a typed 900 then turns into 500
    // in the field.
    StepField->setModified(false);
    // Choose keeps it to the steps the run keeps: the nearest of them.
    if (ok) Choose(typed);
    LeaveStepField();
}

// Ends typing, for Enter and Esc alike. With the mark cleared, ShowStepText writes the current
// step over whatever was left in the field.
void TimelineWindow::LeaveStepField() {
    StepField->setModified(false);
    ShowStepText();
    setFocus(Qt::OtherFocusReason);
}

// Returning true keeps the key from going on to the window, where Enter would emit goAsked. Other
// keys reach the field as usual.
bool TimelineWindow::eventFilter(QObject* watched, QEvent* event) {
    // Enter in a field takes what was typed there, not Go; Esc drops it.
    // Either gives the keys back to the window.
    if ((watched == StepField || watched == Rate) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == StepField && enter) {
            ChooseTyped();
            return true;
        }
        if (watched == StepField && key == Qt::Key_Escape) {
            LeaveStepField();
            return true;
        }
        if (watched == Rate && enter) {
            // Turns the typed text into the value at once. If the value changes, valueChanged
            // marks the rate as the user's, and later ranges leave it alone.
            Rate->interpretText();
            setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Moves may point past either end here, as Choose brings them back into range.
void TimelineWindow::Go(Move move) {
    switch (move) {
    case FirstStep: Choose(first()); break;
    case PreviousStep: Choose(position() - 1); break;
    case NextStep: Choose(position() + 1); break;
    case LastStep: Choose(last()); break;
    case PageBack: Choose(position() - pageStride()); break;
    case PageForward: Choose(position() + pageStride()); break;
    }
}

// Playback is not stopped: the next Tick simply goes on from the step chosen here.
void TimelineWindow::Choose(long long step) {
    if (running) return;
    // Emits stepChosen through valueChanged, but only if the value differs. Choosing the step
    // already shown asks for nothing.
    Slider->setValue(static_cast<int>(std::clamp(step, first(), last())));
    // The field shows the step chosen even when the slider stays.
    ShowStepText();
}

void TimelineWindow::ShowPlaying() {
    Play->setText(playing() ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

// Stopping an idle timer does nothing, so callers need not ask first whether playback is on.
void TimelineWindow::Pause() {
    playTimer->stop();
    ShowPlaying();
}

void TimelineWindow::PlayPause() {
    if (playing() || running) {
        Pause();
        return;
    }
    // Played to the end already: a new playback starts at the first step.
    if (position() >= last()) Choose(first());
    // Clears the fraction left from an earlier playback and starts the clock anew, so that the
    // time spent paused is not played.
    owed = 0;
    sinceTick.start();
    const int rate = Rate->value();
    // A rate of 25 ticks every 40 ms; 200 ticks every 1000 / 60 = 16 ms and takes several steps at
    // a time. An interval of 0 fires as soon as the event loop has handled its waiting events. A
    // rate changed during playback alters the stride at once, but the interval only at the next
    // start.
    playTimer->start(rate == FastestRate ? 0 : 1000 / std::min(rate, MaxPicturesPerSecond));
    ShowPlaying();
}

// Advances playback by as many steps as have come due. At FastestRate the clock is not asked, and
// each tick moves one step.
void TimelineWindow::Tick() {
    long long stride = 1;
    if (Rate->value() != FastestRate) {
        // Steps follow the clock, so a picture that takes long to draw
        // makes playback skip steps rather than slow down.
        owed += sinceTick.restart() * Rate->value() / 1000.0;
        stride = static_cast<long long>(std::floor(owed));
        // Nothing is lost by leaving here, as the time that has passed is already counted in owed.
        if (stride < 1) return;
        owed -= static_cast<double>(stride);
    }
    long long next = position() + stride;
    // A stride can jump past the end. Without Loop the last step is still shown before playback
    // stops; with it playback goes back to the first step and the overshoot is dropped.
    if (next > last()) {
        if (!Loop->isChecked()) {
            Choose(last());
            Pause();
            return;
        }
        next = first();
    }
    Choose(next);
}

bool TimelineWindow::event(QEvent* event) {
    // The window's keys are its own, not the main window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys on the number pad carry a modifier of their own; without it they count as the plain
        // ones.
        const auto mods = key->modifiers() & ~Qt::KeypadModifier;
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            if (mods == Qt::NoModifier || mods == Qt::ControlModifier || mods == Qt::AltModifier) {
                event->accept();
                return true;
            }
            break;
        case Qt::Key_G:
        case Qt::Key_W:
        case Qt::Key_E: // the main window's is Export Picture
            if (mods == Qt::ControlModifier) {
                event->accept();
                return true;
            }
            break;
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Alt with them as in the main window.
            if (mods == Qt::AltModifier) {
                event->accept();
                return true;
            }
            // Without Alt, these four keys are claimed under the same condition as Space and
            // Enter: no modifier at all.
            [[fallthrough]];
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (mods == Qt::NoModifier) {
                event->accept();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

// A key that is not used here, alone or with its modifier, ends in the QWidget call at the bottom,
// which lets it pass on to others.
void TimelineWindow::keyPressEvent(QKeyEvent* event) {
    auto mods = event->modifiers() & ~Qt::KeypadModifier;
    // The main window's Alt keys for the timeline work here as well.
    static constexpr int altMoves[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp,
                                       Qt::Key_PageDown};
    // Dropping Alt makes these six keys act as if pressed alone: Alt+Left goes one step back. Alt
    // with another key is left to QWidget below.
    if (mods == Qt::AltModifier && std::find(std::begin(altMoves), std::end(altMoves), event->key()) != std::end(altMoves))
        mods = Qt::NoModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    if (mods != Qt::NoModifier && !ctrl) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
        if (ctrl) break;
        PlayPause();
        return;
    case Qt::Key_Left:
        // Ctrl turns a single step into a page, the same stride that Page Up and Page Down use.
        Go(ctrl ? PageBack : PreviousStep);
        return;
    case Qt::Key_Right:
        Go(ctrl ? PageForward : NextStep);
        return;
    case Qt::Key_PageUp:
        if (ctrl) break;
        // Page Up leads to later steps, just as it raises the value of a slider.
        Go(PageForward);
        return;
    case Qt::Key_PageDown:
        if (ctrl) break;
        Go(PageBack);
        return;
    case Qt::Key_Home:
        if (ctrl) break;
        Go(FirstStep);
        return;
    case Qt::Key_End:
        if (ctrl) break;
        Go(LastStep);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (ctrl) break;
        // Playback stops before the signal, so the step shown no longer changes under whoever
        // answers it.
        Pause();
        emit goAsked();
        return;
    case Qt::Key_W:
        if (!ctrl) break;
        close();
        return;
    case Qt::Key_E:
        if (!ctrl) break;
        // Triggering a disabled action does nothing, so during a run this key has no effect, just
        // like the menu entry.
        ExportMovie->trigger();
        return;
    case Qt::Key_G:
        if (!ctrl) break;
        StepField->setFocus(Qt::ShortcutFocusReason);
        // With the old number selected, the first digit typed replaces it.
        StepField->selectAll();
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

// A hidden window must not go on playing: each tick would still emit stepChosen. Playback has
// therefore already stopped when hidden goes out.
void TimelineWindow::hideEvent(QHideEvent* event) {
    Pause();
    QWidget::hideEvent(event);
    emit hidden();
}
