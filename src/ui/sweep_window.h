#pragma once
// The Sweep window: the map of a sweep's out folder, with choosers for what
// it shows, a cell cursor, and a status line that names the cell's run, its
// values and what it measured. It only chooses runs; the main window runs
// them (see SweepControl).

#include <vector>

#include <QWidget>

#include "ui/sweep_folder.h"

class QComboBox;
class QGridLayout;
class QLabel;
class SweepMap;

class SweepWindow : public QWidget {
    Q_OBJECT
public:
    explicit SweepWindow(QWidget* parent);

    // Shows `contents`; a sweep read again keeps what the map showed.
    void setSweep(SweepFolderContents contents);
    const SweepFolderContents& sweep() const { return contents; }
    SweepMap& map() const { return *mapView; }
    // Said in the status line until the cursor moves.
    void showStatus(const QString& text);
    // What the status line says of the cursor's cell.
    QString cellText() const;

signals:
    // Enter or a double click on a cell.
    void runAsked(long long n);
    // F5: the folder read again, for a sweep still being written.
    void reloadAsked();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildChoosers();
    void ShowMap();
    void AxisChosen(QComboBox* chosen, QComboBox* other, int& axis, int& otherAxis);

    SweepFolderContents contents;
    bool hasSweep = false;
    QComboBox* valueChooser = nullptr;
    QComboBox* acrossChooser = nullptr;
    QComboBox* upChooser = nullptr;
    QWidget* fixedRow = nullptr;
    QGridLayout* fixedLayout = nullptr;
    std::vector<QComboBox*> fixedChoosers; // by grid place; null for the axes and single values
    QLabel* summary = nullptr;
    SweepMap* mapView = nullptr;
    QLabel* status = nullptr;
    int across = -1, up = -1;        // the axes' grid places
    std::vector<long long> fixed;    // the value chosen of each parameter
    bool building = false;
};
