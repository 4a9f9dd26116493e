#pragma once
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QExposeEvent>
#include <QFocusEvent>
#include <QWindow>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "model/global.h"
#include "storage/structure_file.h"
#include "ui/drawing_widget.h"
#include "ui/main_form.h"
#include "view/view_state.h"
#include "scripted_dialogs.h"

// One main window on its own state, with its start file in a temporary folder.
struct MainFormFixture {
    QTemporaryDir dir;
    StructureState state;
    ViewState view;
    ScriptedDialogs dialogs;
    std::unique_ptr<TMainForm> form;

    MainFormFixture() {
        qputenv("ORBELIN_START_FILE", startFilePath().toLocal8Bit());
        // The spiral's commentary is looked for here, not in the user's own;
        // the window's run history goes here, not into the user's cache.
        qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("data"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(path(QStringLiteral("cache"))));
        // What the program remembers for the user (View > Trails) starts
        // afresh here, whatever the user running the tests chose.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path(QStringLiteral("config")));
    }
    ~MainFormFixture() {
        qunsetenv("ORBELIN_START_FILE");
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CACHE_HOME");
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    QString startFilePath() const { return path(QStringLiteral("Start.orbs")); }

    void writeFile(const QString& name, const QByteArray& bytes) const {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    QByteArray readFile(const QString& name) const {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // A structure file made by the program's own record writer from a state
    // that `fill` sets up.
    QString writeStructure(const QString& name, const std::function<void(StructureState&)>& fill) const {
        StructureState s;
        fill(s);
        FillStructureRecord(s);
        const QString file = path(name);
        WriteStructureFile(s, file.toStdString());
        return file;
    }

    // The start file naming `structure` (a name only, the file need not exist).
    void startWith(const QString& structure) const { writeFile(startFilePath(), structure.toLocal8Bit()); }

    TMainForm& create() {
        form = std::make_unique<TMainForm>(state, view, dialogs);
        return *form;
    }

    // Shows the window and lets its first fresh drawing happen.
    TMainForm& show() {
        if (!form) create();
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get())) qWarning("window not exposed");
        settle();
        return *form;
    }

    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
};

// The window is uncovered, as when a window in front of it closes: it draws
// itself afresh (and, for a structure, its listing).
inline void Expose(QWidget& form) {
    QExposeEvent expose(QRegion(QRect(QPoint(), form.windowHandle()->size())));
    QCoreApplication::sendEvent(form.windowHandle(), &expose);
    MainFormFixture::settle();
}

// The keyboard focus leaves `control` for another control of its window, as
// a click elsewhere in the window does.
inline void FocusLeaves(QWidget* control) {
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(control, &out);
    QCoreApplication::processEvents();
}

// The easy square's corner offset in pixels at the start zoom: 0.212 * 120 / 2.
constexpr int EasySquareOffset = 13;

// Whether the 2x2 marker at (x, y) has the colour `rgb` and its surroundings
// to the left and above are not that colour.
inline bool MarkerAt(const QImage& image, int x, int y, QRgb rgb) {
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
            if (image.pixel(x + dx, y + dy) != rgb) return false;
    return image.pixel(x - 1, y) != rgb && image.pixel(x, y - 1) != rgb;
}

inline int CountColour(const QImage& image, QRgb rgb) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == rgb) ++n;
    return n;
}
