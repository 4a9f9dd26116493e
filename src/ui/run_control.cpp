// Run control: the Go button, the run lights and what a run locks.
#include "ui/run_control.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QStyle>

#include "ui/shape_circle.h"

void RunControl::AllowRuns(bool allowed) { w.Go->setEnabled(allowed); }

void RunControl::ShowIdleLook() {
    w.Go->setIcon(window.style()->standardIcon(QStyle::SP_DialogOkButton));
    w.Go->setText(QStringLiteral("Go"));
    w.Go->setDefault(true);
    w.ShapeRed->setBrushColor(QColor(128, 0, 0));
    w.ShapeLime->setBrushColor(QColor(0, 255, 0));
}

void RunControl::ShowRunningLook() {
    w.Go->setIcon(window.style()->standardIcon(QStyle::SP_DialogCancelButton));
    w.Go->setText(QStringLiteral("Stop"));
    w.Go->setDefault(false);
    w.ShapeRed->setBrushColor(QColor(255, 0, 0));
    w.ShapeLime->setBrushColor(QColor(0, 128, 0));
}

void RunControl::EnableShowImages(bool enabled) {
    w.Images->setEnabled(enabled);
    // Its commands' shortcuts follow the submenu.
    w.Daons1->setEnabled(enabled);
    w.Spiral1->setEnabled(enabled);
}
