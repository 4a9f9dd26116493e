/*
 * The constructor builds the spin boxes, bounds them by the run's steps and fills them from the
 * initial choice. The step, stride and rate boxes then call ShowLength on every change; it reads
 * the fields back through choice(), works out the frame count and lets OK be pressed only when
 * there is a frame. The caller gets the result from the same choice().
 */
#include "ui/movie_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

// The largest frame the dialog offers, a side: 8K.
constexpr int LargestSide = 7680;

QSpinBox* Field(QWidget* parent, const char* name, long long low, long long high, long long value) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // QSpinBox holds an int, so a larger step number is held at the int limit instead of wrapping
    // to a wrong one.
    const auto fit = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    // The range goes in before the value: a new box allows only 0 to 99 and would cut a larger
    // value down. A value outside the range ends at the nearer bound.
    box->setRange(fit(low), fit(high));
    box->setValue(fit(value));
    box->setAlignment(Qt::AlignRight);
    return box;
}

} // namespace

MovieDialog::MovieDialog(QWidget* parent, long long first, long long last, const MovieChoice& initial)
    : QDialog(parent) {
    setObjectName(QStringLiteral("MovieDialog"));
    setWindowTitle(QStringLiteral("Export Movie"));
    MovieFrom = Field(this, "MovieFrom", first, last, initial.from);
    MovieTo = Field(this, "MovieTo", first, last, initial.to);
    // A run of one step has last - first = 0; the max keeps the range at 1 to 1, so the stride is
    // never 0 and ShowLength can divide by it.
    MovieEvery = Field(this, "MovieEvery", 1, std::max(last - first, 1LL), initial.every);
    MovieFps = Field(this, "MovieFps", 1, 120, initial.fps);
    MovieWidth = Field(this, "MovieWidth", 2, LargestSide, initial.size.width());
    MovieHeight = Field(this, "MovieHeight", 2, LargestSide, initial.size.height());
    MovieLength = new QLabel(this);
    MovieLength->setObjectName(QStringLiteral("MovieLength"));

    auto* steps = new QHBoxLayout;
    steps->addWidget(MovieFrom);
    steps->addWidget(new QLabel(QStringLiteral("to"), this));
    steps->addWidget(MovieTo);
    auto* size = new QHBoxLayout;
    size->addWidget(MovieWidth);
    size->addWidget(new QLabel(QStringLiteral("\u00D7"), this));
    size->addWidget(MovieHeight);
    size->addWidget(new QLabel(QStringLiteral("pixels"), this));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Steps"), steps);
    form->addRow(QStringLiteral("&Every"), MovieEvery);
    form->addRow(QStringLiteral("&Frames per second"), MovieFps);
    form->addRow(QStringLiteral("Si&ze"), size);
    form->addRow(QString(), MovieLength);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    MovieEvery->setSuffix(QStringLiteral(" steps"));
    // Connected only after the fields have their values and the label and buttons exist, since
    // ShowLength uses them all; hence the one direct call below. Width and height are left out
    // because the length does not depend on them.
    for (QSpinBox* box : {MovieFrom, MovieTo, MovieEvery, MovieFps})
        connect(box, &QSpinBox::valueChanged, this, &MovieDialog::ShowLength);
    ShowLength();
}

MovieChoice MovieDialog::choice() const {
    MovieChoice c;
    c.from = MovieFrom->value();
    c.to = MovieTo->value();
    c.every = MovieEvery->value();
    c.fps = MovieFps->value();
    c.size = QSize(MovieWidth->value(), MovieHeight->value());
    return c;
}

void MovieDialog::ShowLength() {
    const MovieChoice c = choice();
    // Steps 0 to 10 at every 3 give 10 / 3 + 1 = 4 frames (0, 3, 6, 9), which at 25 a second reads
    // "4 frames, 0.2 s".
    const long long frames = c.to < c.from ? 0 : (c.to - c.from) / c.every + 1;
    MovieLength->setText(frames == 0 ? QStringLiteral("No frame: the last step comes before the first.")
                                     : QStringLiteral("%1 frames, %2 s")
                                           .arg(frames)
                                           .arg(static_cast<double>(frames) / c.fps, 0, 'f', 1));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(frames > 0);
}
