#include "ui/timeline_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/mnemonic_click.h"

namespace {

// Steps per second; the top value plays every step as fast as it is drawn.
class RateBox : public QSpinBox {
public:
    explicit RateBox(QWidget* parent) : QSpinBox(parent) {}

protected:
    QString textFromValue(int value) const override {
        return value == TimelineWindow::FastestRate ? QStringLiteral("as drawn") : QString::number(value);
    }
    int valueFromText(const QString& text) const override {
        return text.trimmed() == QStringLiteral("as drawn") ? TimelineWindow::FastestRate
                                                             : QSpinBox::valueFromText(text);
    }
    QValidator::State validate(QString& text, int& pos) const override {
        if (QStringLiteral("as drawn").startsWith(text.trimmed())) return QValidator::Intermediate;
        return QSpinBox::validate(text, pos);
    }
};

// The most pictures a second playback asks for; faster rates skip steps.
constexpr int MaxPicturesPerSecond = 60;
constexpr long long BigStride = 100;

} // namespace

TimelineWindow::TimelineWindow(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName(QStringLiteral("Timeline"));
    setWindowTitle(QStringLiteral("Timeline"));
    setFocusPolicy(Qt::StrongFocus);

    Slider = new QSlider(Qt::Horizontal, this);
    Slider->setObjectName(QStringLiteral("TimelineSlider"));
    Slider->setMinimumWidth(360);
    Slider->setPageStep(static_cast<int>(BigStride));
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
    Rate->setValue(30);
    Rate->setSuffix(QString());
    Rate->setToolTip(QStringLiteral("Playback rate, steps per second"));
    Loop = new QCheckBox(QStringLiteral("Loop"), this);
    Loop->setObjectName(QStringLiteral("TimelineLoop"));

    // The window's keys work wherever a click left the focus; only the
    // rate is typed into.
    for (QWidget* w : std::initializer_list<QWidget*>{Slider, First, Previous, Play, Next, Last, ContinueHere, Loop})
        w->setFocusPolicy(Qt::NoFocus);
    Rate->setFocusPolicy(Qt::ClickFocus);
    // Go clicked or Ctrl+S typed right after Alt+C finds the present.
    ClickOnMnemonicAtOnce(ContinueHere);

    auto* labels = new QHBoxLayout;
    labels->addWidget(StepLabel);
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
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Slider);
    layout->addLayout(labels);
    layout->addWidget(Notice);
    layout->addLayout(controls);

    playTimer = new QTimer(this);
    connect(playTimer, &QTimer::timeout, this, &TimelineWindow::Tick);
    connect(Slider, &QSlider::valueChanged, this, [this](int value) {
        ShowStepText();
        emit stepChosen(value);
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
    ShowPlaying();
    setRange(0, 0);
}

long long TimelineWindow::position() const { return Slider->value(); }
long long TimelineWindow::first() const { return Slider->minimum(); }
long long TimelineWindow::last() const { return Slider->maximum(); }
bool TimelineWindow::playing() const { return playTimer->isActive(); }

void TimelineWindow::setRange(long long first, long long last) {
    const QSignalBlocker quiet(Slider);
    Slider->setRange(static_cast<int>(first), static_cast<int>(std::max(first, last)));
    ShowStepText();
}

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

void TimelineWindow::setRunning(bool on) {
    running = on;
    if (on) Pause();
    for (QWidget* w : std::initializer_list<QWidget*>{Slider, First, Previous, Play, Next, Last, ContinueHere})
        w->setEnabled(!on);
}

void TimelineWindow::ShowStepText() {
    StepLabel->setText(QStringLiteral("Step %1 of %2").arg(position()).arg(last()));
}

void TimelineWindow::Choose(long long step) {
    if (running) return;
    Slider->setValue(static_cast<int>(std::clamp(step, first(), last())));
}

void TimelineWindow::ShowPlaying() {
    Play->setText(playing() ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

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
    owed = 0;
    sinceTick.start();
    const int rate = Rate->value();
    playTimer->start(rate == FastestRate ? 0 : 1000 / std::min(rate, MaxPicturesPerSecond));
    ShowPlaying();
}

void TimelineWindow::Tick() {
    long long stride = 1;
    if (Rate->value() != FastestRate) {
        // Steps follow the clock, so a picture that takes long to draw
        // makes playback skip steps rather than slow down.
        owed += sinceTick.restart() * Rate->value() / 1000.0;
        stride = static_cast<long long>(std::floor(owed));
        if (stride < 1) return;
        owed -= static_cast<double>(stride);
    }
    long long next = position() + stride;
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
        const auto mods = key->modifiers() & ~Qt::KeypadModifier;
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            if (mods == Qt::NoModifier || mods == Qt::ControlModifier) {
                event->accept();
                return true;
            }
            break;
        case Qt::Key_Space:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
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

void TimelineWindow::keyPressEvent(QKeyEvent* event) {
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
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
        Choose(position() - (ctrl ? BigStride : 1));
        return;
    case Qt::Key_Right:
        Choose(position() + (ctrl ? BigStride : 1));
        return;
    case Qt::Key_PageUp:
        if (ctrl) break;
        Choose(position() + BigStride);
        return;
    case Qt::Key_PageDown:
        if (ctrl) break;
        Choose(position() - BigStride);
        return;
    case Qt::Key_Home:
        if (ctrl) break;
        Choose(first());
        return;
    case Qt::Key_End:
        if (ctrl) break;
        Choose(last());
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void TimelineWindow::hideEvent(QHideEvent* event) {
    Pause();
    QWidget::hideEvent(event);
    emit hidden();
}
