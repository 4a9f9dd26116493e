/*
 * Lets the user choose which slice of a parameter sweep a map shows, and puts into words the run
 * under the map's cursor. setSweep takes in a folder's contents, refills the choosers and settles
 * two axes plus one value index for each parameter; ShowMap then hands these to the map and
 * refreshes both text lines. A change of axis goes through AxisChosen, which rebuilds the
 * fixed-value choosers before it draws. The flag building mutes the main choosers' slots while
 * code, not the user, changes them.
 */
#include "ui/sweep_window.h"

#include <algorithm>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/sweep_map.h"

SweepWindow::SweepWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("SweepWindow"));
    auto* layout = new QVBoxLayout(this);
    auto* choosers = new QHBoxLayout;
    auto chooser = [this, choosers](const QString& label, const char* name) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        auto* text = new QLabel(label, this);
        text->setBuddy(box);
        choosers->addWidget(text);
        choosers->addWidget(box);
        return box;
    };
    valueChooser = chooser(QStringLiteral("&Show:"), "SweepValue");
    acrossChooser = chooser(QStringLiteral("&Across:"), "SweepAcross");
    upChooser = chooser(QStringLiteral("&Up:"), "SweepUp");
    choosers->addStretch();
    layout->addLayout(choosers);
    fixedRow = new QWidget(this);
    fixedLayout = new QGridLayout(fixedRow);
    fixedLayout->setContentsMargins(0, 0, 0, 0);
    // The choosers keep to the left, four to a line.
    fixedLayout->setColumnStretch(8, 1);
    layout->addWidget(fixedRow);
    summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("SweepSummary"));
    summary->setTextFormat(Qt::PlainText);
    layout->addWidget(summary);
    mapView = new SweepMap(this);
    layout->addWidget(mapView, 1);
    // The status line wraps: a run's values, fault and figures are long.
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("SweepStatus"));
    status->setWordWrap(true);
    // A table's texts are shown as they are, never as markup.
    status->setTextFormat(Qt::PlainText);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status->setMinimumHeight(3 * status->fontMetrics().lineSpacing());
    layout->addWidget(status);

    // currentIndexChanged also fires when code clears, fills or sets a box, so ShowMap and
    // AxisChosen both return at once while building is set.
    connect(valueChooser, &QComboBox::currentIndexChanged, this, [this] { ShowMap(); });
    // Each chooser passes its own axis first and by reference, so that one function can serve both
    // directions.
    connect(acrossChooser, &QComboBox::currentIndexChanged, this,
            [this] { AxisChosen(acrossChooser, upChooser, across, up); });
    connect(upChooser, &QComboBox::currentIndexChanged, this, [this] { AxisChosen(upChooser, acrossChooser, up, across); });
    connect(mapView, &SweepMap::cursorMoved, this, [this] { status->setText(cellText()); });
    connect(mapView, &SweepMap::runAsked, this, &SweepWindow::runAsked);
}

void SweepWindow::setSweep(SweepFolderContents read) {
    // A sweep read again keeps its choices; another starts afresh.
    bool same = hasSweep && read.folder == contents.folder && read.grid.size() == contents.grid.size();
    // Only names and value counts are compared, not the values themselves. Equal counts are enough
    // to keep every old index in range.
    for (qsizetype p = 0; same && p < read.grid.size(); ++p)
        same = read.grid[p].name == contents.grid[p].name && read.grid[p].values.size() == contents.grid[p].values.size();
    // Taken before clear() empties the chooser. It is put back by its text, not its index, because
    // the new contents may offer another list.
    const QString value = valueChooser->currentText();
    contents = std::move(read);
    hasSweep = true;
    setWindowTitle(QStringLiteral("Sweep \u2013 %1").arg(QFileInfo(contents.folder).fileName()));
    // From here until the choosers are filled, across, up and fixed may not fit the new contents,
    // so nothing may be drawn from them.
    building = true;
    valueChooser->clear();
    valueChooser->addItems(SweepMap::Values(contents));
    if (same && valueChooser->findText(value) >= 0) valueChooser->setCurrentText(value);
    QStringList names;
    for (const SweepParameter& p : contents.grid) names << p.name;
    if (!same) {
        // The last parameter varies fastest: it goes across, the one before
        // it up, of those with more than one value.
        std::vector<int> several, single;
        // With 3, 1, 4 and 2 values, several becomes {0, 2, 3} and is reversed to {3, 2, 0}:
        // parameter 3 goes across, 2 goes up and 0 gets a chooser of its own.
        for (int p = 0; p < contents.grid.size(); ++p)
            (contents.grid[p].values.size() > 1 ? several : single).push_back(p);
        // With fewer than two varying parameters, the single-valued ones fill the empty places.
        // Counts of 1, 5 and 1 give {1, 0, 2}: parameter 1 across, 0 up.
        if (several.size() < 2) several.insert(several.end(), single.begin(), single.end());
        else std::reverse(several.begin(), several.end());
        across = several.size() > 0 ? several[0] : -1;
        up = several.size() > 1 ? several[1] : -1;
        fixed.assign(contents.grid.size(), 0);
    }
    acrossChooser->clear();
    upChooser->clear();
    acrossChooser->addItems(names);
    upChooser->addItems(names);
    // Filling an empty box selects its first item, so the index is set even when it is -1, which
    // leaves nothing selected.
    acrossChooser->setCurrentIndex(across);
    upChooser->setCurrentIndex(up);
    acrossChooser->setEnabled(names.size() > 1);
    upChooser->setEnabled(names.size() > 1);
    building = false;
    BuildChoosers();
    ShowMap();
}

// Takes the axis the user changed and the one that may have to give way. The axes are updated
// before BuildChoosers, which leaves out whichever parameters they name.
void SweepWindow::AxisChosen(QComboBox* chosen, QComboBox* other, int& axis, int& otherAxis) {
    if (building) return;
    // The map keeps showing the cursor's run: an axis that becomes fixed
    // takes that run's value.
    if (const long long n = mapView->cursorRun(); n >= 0) {
        // This replaces the whole of fixed, the axes' entries included, so whichever parameter
        // leaves an axis already has its index in place.
        const std::vector<long long> choices = contents.Choices(n);
        fixed.assign(choices.begin(), choices.end());
    }
    const int now = chosen->currentIndex();
    // One parameter cannot be both axes: the other takes this one's place.
    if (now == otherAxis) {
        // With across 2 and up 1, choosing 1 for across makes up 2 and across 1. The other box is
        // set under building, or its slot would come back in here with the axes half changed.
        otherAxis = axis;
        building = true;
        other->setCurrentIndex(otherAxis);
        building = false;
    }
    axis = now;
    BuildChoosers();
    ShowMap();
}

// Makes one box for each parameter that is neither an axis nor single-valued. Deleting a widget
// also takes it out of the layout, so the grid is filled again from its first cell.
void SweepWindow::BuildChoosers() {
    for (QComboBox* box : fixedChoosers) delete box;
    for (QLabel* label : fixedRow->findChildren<QLabel*>()) delete label;
    fixedChoosers.assign(contents.grid.size(), nullptr);
    int shown = 0;
    for (int p = 0; p < contents.grid.size(); ++p) {
        const SweepParameter& parameter = contents.grid[p];
        if (p == across || p == up || parameter.values.size() < 2) continue;
        auto* box = new QComboBox(fixedRow);
        box->setObjectName(QStringLiteral("SweepFixed_") + parameter.name);
        box->addItems(parameter.texts);
        // Set before the connection below is made, so building the row does not redraw the map
        // once for each box.
        box->setCurrentIndex(static_cast<int>(fixed[p]));
        auto* label = new QLabel(parameter.name + u'=', fixedRow);
        label->setBuddy(box);
        // Each pair takes two columns, four pairs to a row: the sixth box (shown = 5) puts its
        // label in row 1, column 2 and itself in column 3.
        fixedLayout->addWidget(label, shown / 4, 2 * (shown % 4));
        fixedLayout->addWidget(box, shown / 4, 2 * (shown % 4) + 1);
        connect(box, &QComboBox::currentIndexChanged, this, [this, p](int index) {
            if (index < 0) return;
            fixed[p] = index;
            ShowMap();
        });
        fixedChoosers[p] = box;
        ++shown;
    }
    fixedRow->setVisible(shown > 0);
}

void SweepWindow::ShowMap() {
    if (building || !hasSweep) return;
    // The map gets the address of the member, which setSweep overwrites in place, so every change
    // of contents has to be followed by a call of this method.
    mapView->Show(&contents, valueChooser->currentText(), across, up, fixed);
    QString said = QStringLiteral("%1 of %2 runs done, %3 steps each%4")
                       .arg(contents.rows.size())
                       .arg(contents.size)
                       .arg(contents.steps)
                       .arg(contents.indicators ? QString() : QStringLiteral(", without indicators"));
    if (contents.leftOut > 0)
        said += QStringLiteral("; %1 line(s) of sweep.csv left out: damaged, edited or not this sweep's")
                    .arg(contents.leftOut);
    summary->setText(said);
    status->setText(cellText());
}

QString SweepWindow::cellText() const {
    const long long n = mapView->cursorRun();
    if (!hasSweep || n < 0) return {};
    // The commas in the description become double spaces, the same gap that parts the other items
    // of the line.
    QString said = QStringLiteral("n=%1  ").arg(n) + contents.Describe(n).replace(QStringLiteral(", "), QStringLiteral("  "));
    const auto found = contents.rows.find(n);
    // rows holds only runs with a result, so a run can be in the grid and still be missing here.
    if (found == contents.rows.end()) return said + QStringLiteral("  not done yet");
    const SweepRow& row = found->second;
    if (contents.indicators) said += QStringLiteral("  outcome=") + Outcome(row);
    said += QStringLiteral("  steps=%1").arg(row.steps);
    if (!row.fault.isEmpty()) said += QStringLiteral("  fault=") + row.fault;
    if (contents.indicators)
        for (int i = 0; i < IndicatorCount; ++i)
            said += QStringLiteral("  %1=%2").arg(QLatin1String(IndicatorNames[i]),
                                                   row.texts[i].isEmpty() ? QStringLiteral("none") : row.texts[i]);
    return said;
}

// Besides a cursor move, the next ShowMap replaces this text with the cell's own.
void SweepWindow::showStatus(const QString& text) { status->setText(text); }

void SweepWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5) {
        emit reloadAsked();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
