#pragma once
// The "Timeline" tool window: a slider over the steps of the window's run,
// the step shown and its time, playback and "Continue from here". It only
// chooses steps; the main window shows them.

#include <QElapsedTimer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

class TimelineWindow : public QWidget {
    Q_OBJECT
public:
    // Playback as fast as the main window draws: every step, no pause.
    static constexpr int FastestRate = 100000;

    explicit TimelineWindow(QWidget* parent);

    // The steps the run holds, first to last (the present).
    void setRange(long long first, long long last);
    // Shows `step` as the chosen one, without asking for it.
    void setPosition(long long step);
    void setTimeText(const QString& text);
    // A line under the slider, hidden when empty: why earlier steps are not kept.
    void setNotice(const QString& text);
    // While a run goes, nothing can be chosen; the slider follows the present.
    void setRunning(bool running);

    long long position() const;
    long long first() const;
    long long last() const;
    bool playing() const;

    // Asks for `step`, kept within the range.
    void Choose(long long step);
    void PlayPause();

    QSlider* Slider = nullptr;
    QLabel* StepLabel = nullptr;
    QLabel* TimeLabel = nullptr;
    QLabel* Notice = nullptr;
    QPushButton *First = nullptr, *Previous = nullptr, *Play = nullptr, *Next = nullptr, *Last = nullptr;
    QSpinBox* Rate = nullptr; // steps per second
    QCheckBox* Loop = nullptr;
    QPushButton* ContinueHere = nullptr;

signals:
    // The user chose a step to look at.
    void stepChosen(long long step);
    // "Continue from here".
    void continueAsked();
    // The window was closed.
    void hidden();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Tick();
    void ShowPlaying();
    void ShowStepText();
    void Pause();

    QTimer* playTimer = nullptr;
    QElapsedTimer sinceTick;
    double owed = 0; // steps of playback due but not yet shown
    bool running = false;
};
