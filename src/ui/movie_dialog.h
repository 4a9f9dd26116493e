#pragma once
// The choices of a movie of the window's run: which steps, how many frames a
// second, how big.

#include <QDialog>
#include <QSize>

class QDialogButtonBox;
class QLabel;
class QSpinBox;

struct MovieChoice {
    long long from = 0, to = 0; // the first and the last step that may be shown
    long long every = 1;        // every this-many-th step from `from`
    int fps = 25;               // frames per second
    QSize size;                 // of each frame, in pixels
};

class MovieDialog : public QDialog {
    Q_OBJECT
public:
    // Choices within the run's steps `first` to `last`, starting as `initial`.
    MovieDialog(QWidget* parent, long long first, long long last, const MovieChoice& initial);
    MovieChoice choice() const;

    // Their object names are the same.
    QSpinBox *MovieFrom = nullptr, *MovieTo = nullptr, *MovieEvery = nullptr, *MovieFps = nullptr;
    QSpinBox *MovieWidth = nullptr, *MovieHeight = nullptr;
    QLabel* MovieLength = nullptr; // frames and seconds the choices make

private:
    // Says how long the movie is; OK waits for a movie of at least a frame.
    void ShowLength();

    QDialogButtonBox* buttons = nullptr;
};
