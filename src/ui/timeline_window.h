#pragma once
// The "Timeline" tool window: a slider over the steps of the window's run,
// the strip of how the run went, the step shown (a field to type one into)
// and its time, playback and "Continue from here". It only chooses steps;
// the main window shows them.

#include <vector>

#include <QElapsedTimer>
#include <QWidget>

#include "run/run_glance.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;
class TimelineStrip;

class TimelineWindow : public QWidget {
    Q_OBJECT
public:
    // Playback as fast as the main window draws: every step, no pause.
    static constexpr int FastestRate = 10000000;
    // Until a rate is chosen, playback takes about this long for the whole run.
    static constexpr int PlaySeconds = 20;
    // Page Up and Page Down cross the run in about this many presses.
    static constexpr long long PagesPerRun = 50;

    // The moves of the window's keys, also offered by the main window.
    enum Move { FirstStep, PreviousStep, NextStep, LastStep, PageBack, PageForward };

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
    void Go(Move move);
    void PlayPause();
    void Pause();
    // Steps a page moves: a fiftieth of the run, at least one.
    long long pageStride() const;
    // The run's kept steps at a glance, for the strip.
    void setGlance(const std::vector<GlancePoint>& points);

    QSlider* Slider = nullptr;
    QLabel* StepLabel = nullptr;
    QLabel* TimeLabel = nullptr;
    QLabel* Notice = nullptr;
    QPushButton *First = nullptr, *Previous = nullptr, *Play = nullptr, *Next = nullptr, *Last = nullptr;
    QSpinBox* Rate = nullptr; // steps per second
    QCheckBox* Loop = nullptr;
    QPushButton* ContinueHere = nullptr;
    QLineEdit* StepField = nullptr; // the step shown; Enter there shows the step typed
    TimelineStrip* Strip = nullptr;
    QCheckBox *ShowSpread = nullptr, *ShowClosest = nullptr, *ShowEnergy = nullptr; // the strip's curves
    QAction* ExportMovie = nullptr; // Timeline > Export Movie...

signals:
    // The user chose a step to look at.
    void stepChosen(long long step);
    // "Continue from here".
    void continueAsked();
    // Enter, as in the main window: Go.
    void goAsked();
    // The window was closed.
    void hidden();
    // Timeline > Export Movie...
    void exportMovieAsked();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Tick();
    void ShowPlaying();
    void ShowStepText();
    // Goes to the step typed in the step field, or the nearest kept one.
    void ChooseTyped();
    // Leaves the step field for the window's keys.
    void LeaveStepField();
    // The rate that plays the run in PlaySeconds, until the user sets one.
    void FollowRunLength();
    void LineUpStrip();

    QTimer* playTimer = nullptr;
    bool rateChosen = false;  // the user set the rate: it stays
    bool settingRate = false; // the window sets it, not the user
    QElapsedTimer sinceTick;
    double owed = 0; // steps of playback due but not yet shown
    bool running = false;
};
