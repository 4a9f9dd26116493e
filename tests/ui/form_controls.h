/*
 * Gives tests typed pointers to the controls of a main window, looked up by object name. Building
 * a FormControls runs the whole set of lookups at once, narrowing from the form to Pan and then to
 * Panel1, so a renamed or misplaced control stops the test before it does anything. The Timeline
 * window is the exception: timeline() searches for it on each call, because it may not have been
 * opened yet. The entries of TimelineMoves are told apart by position: first, previous, next,
 * last, page back, page forward.
 */
#pragma once
#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include "ui/drawing_widget.h"
#include "ui/shape_circle.h"
#include "ui/string_grid.h"
#include "ui/timeline_window.h"

// The main window's controls as a user finds them: by the object names the
// window gives them, never through the window's members. A name that is
// missing or taken twice under `within` ends the test at once, naming it.
template <typename T>
T* FindControl(const QObject& within, const char* name) {
    // The search covers all descendants of `within` but not `within` itself. It matches by name
    // and by type, where a subclass also counts: asking for QWidget accepts any widget of that
    // name, while a QLabel does not answer a request for a QLineEdit. Zero or several matches
    // reach qFatal, which aborts the whole test program, so callers need no null check.
    const QList<T*> found = within.findChildren<T*>(QString::fromLatin1(name));
    if (found.size() != 1)
        qFatal("the window has %d controls named %s of the type asked for", int(found.size()), name);
    return found.front();
}

struct FormControls {
    // Members are initialised in the order of their declaration, not of this list. Pan must
    // therefore stay declared before the controls searched in it, and Panel1 before its own, or
    // the lookups would go through an unset pointer. Inside the initialisers `form` means the
    // parameter, so it does not matter that the member of that name is bound last.
    explicit FormControls(const QWidget& form)
        : Drawing(FindControl<DrawingWidget>(form, "Drawing")),
          Bevel(FindControl<QFrame>(form, "Bevel")),
          Blockade(FindControl<QCheckBox>(form, "Blockade")),
          Pan(FindControl<QFrame>(form, "Pan")),
          PageControl(FindControl<QTabWidget>(*Pan, "PageControl")),
          TabSheet1(FindControl<QWidget>(*Pan, "TabSheet1")),
          TabSheet2(FindControl<QWidget>(*Pan, "TabSheet2")),
          DaonsTable(FindControl<StringGrid>(*Pan, "DaonsTable")),
          Comment(FindControl<QPlainTextEdit>(*Pan, "Comment")),
          FName(FindControl<QLineEdit>(*Pan, "FName")),
          Ruzezizive(FindControl<QRadioButton>(*Pan, "Ruzezizive")),
          Zivuzudu(FindControl<QRadioButton>(*Pan, "Zivuzudu")),
          Panel1(FindControl<QFrame>(*Pan, "Panel1")),
          EditA1(FindControl<QLineEdit>(*Panel1, "EditA1")),
          EditB1(FindControl<QLineEdit>(*Panel1, "EditB1")),
          Edit1(FindControl<QLineEdit>(*Panel1, "Edit1")),
          EditA2(FindControl<QLineEdit>(*Panel1, "EditA2")),
          EditB2(FindControl<QLineEdit>(*Panel1, "EditB2")),
          EditC2(FindControl<QLineEdit>(*Panel1, "EditC2")),
          EditD2(FindControl<QLineEdit>(*Panel1, "EditD2")),
          Edit2(FindControl<QLineEdit>(*Panel1, "Edit2")),
          EditA3(FindControl<QLineEdit>(*Panel1, "EditA3")),
          EditB3(FindControl<QLineEdit>(*Panel1, "EditB3")),
          EditC3(FindControl<QLineEdit>(*Panel1, "EditC3")),
          EditD3(FindControl<QLineEdit>(*Panel1, "EditD3")),
          Edit3(FindControl<QLineEdit>(*Panel1, "Edit3")),
          EditDT(FindControl<QLineEdit>(*Panel1, "EditDT")),
          CheckBox1(FindControl<QCheckBox>(*Panel1, "CheckBox1")),
          CheckBox2(FindControl<QCheckBox>(*Panel1, "CheckBox2")),
          CheckBox3(FindControl<QCheckBox>(*Panel1, "CheckBox3")),
          CheckBox4(FindControl<QCheckBox>(*Panel1, "CheckBox4")),
          ShowList(FindControl<QCheckBox>(*Panel1, "ShowList")),
          Go(FindControl<QPushButton>(*Panel1, "Go")),
          ContinueHere(FindControl<QPushButton>(*Panel1, "ContinueHere")),
          ShapeLime(FindControl<ShapeCircle>(*Panel1, "ShapeLime")),
          ShapeRed(FindControl<ShapeCircle>(*Panel1, "ShapeRed")),
          TrackBar(FindControl<QSlider>(*Panel1, "TrackBar")),
          Label1(FindControl<QLabel>(*Panel1, "Label1")),
          LTime(FindControl<QLabel>(*Panel1, "LTime")),
          DaoBack(FindControl<QPushButton>(*Panel1, "DaoBack")),
          DaoTeta(FindControl<QPushButton>(*Panel1, "DaoTeta")),
          DaoPsi(FindControl<QPushButton>(*Panel1, "DaoPsi")),
          DaoPhi(FindControl<QPushButton>(*Panel1, "DaoPhi")),
          DaoStop(FindControl<QPushButton>(*Panel1, "DaoStop")),
          DaoPhi1(FindControl<QPushButton>(*Panel1, "DaoPhi1")),
          DaoForvard(FindControl<QPushButton>(*Panel1, "DaoForvard")),
          DaoTeta1(FindControl<QPushButton>(*Panel1, "DaoTeta1")),
          DaoPsi1(FindControl<QPushButton>(*Panel1, "DaoPsi1")),
          Timer(FindControl<QTimer>(form, "Timer")),
          FileMenu(FindControl<QMenu>(form, "File1")),
          EditMenu(FindControl<QMenu>(form, "Edit1")),
          ViewMenu(FindControl<QMenu>(form, "View1")),
          Images(FindControl<QMenu>(form, "Images")),
          Manager(FindControl<QMenu>(form, "Manager")),
          HelpMenu(FindControl<QMenu>(form, "Help1")),
          New1(FindControl<QAction>(form, "New1")),
          Open1(FindControl<QAction>(form, "Open1")),
          OpenRun1(FindControl<QAction>(form, "OpenRun1")),
          Save1(FindControl<QAction>(form, "Save1")),
          Saveas1(FindControl<QAction>(form, "Saveas1")),
          ExportPicture(FindControl<QAction>(form, "ExportPicture")),
          Exit1(FindControl<QAction>(form, "Exit1")),
          Undo1(FindControl<QAction>(form, "Undo1")),
          Daons1(FindControl<QAction>(form, "Daons1")),
          Spiral1(FindControl<QAction>(form, "Spiral1")),
          ShowSpin(FindControl<QAction>(form, "ShowSpin")),
          ShowNumbersOfPoints(FindControl<QAction>(form, "ShowNumbersOfPoints")),
          MoveToCenter(FindControl<QAction>(form, "MoveToCenter")),
          Timeline1(FindControl<QAction>(form, "Timeline1")),
          Left1(FindControl<QAction>(form, "Left1")),
          Right1(FindControl<QAction>(form, "Right1")),
          Up1(FindControl<QAction>(form, "Up1")),
          Down1(FindControl<QAction>(form, "Down1")),
          EngHelp(FindControl<QAction>(form, "EngHelp")),
          RusHelp(FindControl<QAction>(form, "RusHelp")),
          PolHelp(FindControl<QAction>(form, "PolHelp")),
          About1(FindControl<QAction>(form, "About1")),
          TimelineMoves{FindControl<QAction>(form, "TimelineFirst1"), FindControl<QAction>(form, "TimelinePrevious1"),
                        FindControl<QAction>(form, "TimelineNext1"), FindControl<QAction>(form, "TimelineLast1"),
                        FindControl<QAction>(form, "TimelinePageBack1"),
                        FindControl<QAction>(form, "TimelinePageForward1")},
          form(form) {}

    // The Timeline window, once it has been opened (nullptr before).
    TimelineWindow* timeline() const { return form.findChild<TimelineWindow*>(QStringLiteral("Timeline")); }
    // Whether the window shows a step of the past: "Continue from here" is in Go's place.
    bool showsPast() const { return !ContinueHere->isHidden(); }

    // The pointers are borrowed: the window's object tree owns the controls, and none may be used
    // after the window is destroyed.
    DrawingWidget* Drawing;
    QFrame* Bevel;
    QCheckBox* Blockade;
    // Root of the second level of lookups. A control with the right name but outside Pan is not
    // found, and one outside Pan does not count as a duplicate.
    QFrame* Pan;
    QTabWidget* PageControl;
    QWidget *TabSheet1, *TabSheet2;
    StringGrid* DaonsTable;
    QPlainTextEdit* Comment;
    QLineEdit* FName;
    QRadioButton *Ruzezizive, *Zivuzudu;
    // Root of the third level, itself found inside Pan.
    QFrame* Panel1;
    QLineEdit *EditA1, *EditB1, *Edit1;
    QLineEdit *EditA2, *EditB2, *EditC2, *EditD2, *Edit2;
    QLineEdit *EditA3, *EditB3, *EditC3, *EditD3, *Edit3;
    QLineEdit* EditDT;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4;
    QCheckBox* ShowList;
    // showsPast() tests ContinueHere with isHidden(), which reflects whether the button itself was
    // hidden. isVisible() would also be false whenever the window is not on screen, so the answer
    // would be wrong before the first show.
    QPushButton *Go, *ContinueHere;
    ShapeCircle *ShapeLime, *ShapeRed;
    QSlider* TrackBar;
    QLabel *Label1, *LTime;
    QPushButton *DaoBack, *DaoTeta, *DaoPsi, *DaoPhi, *DaoStop, *DaoPhi1, *DaoForvard, *DaoTeta1, *DaoPsi1;
    // A QTimer is not a widget, which is why FindControl() takes and searches plain QObjects.
    QTimer* Timer;
    // Several members are named differently from the object looked up: FileMenu is File1, EditMenu
    // is Edit1, ViewMenu is View1 and HelpMenu is Help1.
    QMenu *FileMenu, *EditMenu, *ViewMenu, *Images, *Manager, *HelpMenu;
    QAction *New1, *Open1, *OpenRun1, *Save1, *Saveas1, *ExportPicture, *Exit1, *Undo1;
    QAction *Daons1, *Spiral1, *ShowSpin, *ShowNumbersOfPoints, *MoveToCenter, *Timeline1;
    QAction *Left1, *Right1, *Up1, *Down1;
    QAction *EngHelp, *RusHelp, *PolHelp, *About1;
    // Alt+Home, Alt+Left, Alt+Right, Alt+End, Alt+Page Down, Alt+Page Up.
    QList<QAction*> TimelineMoves;

private:
    // Kept for timeline(). As a reference it must not outlive the window, and it makes a
    // FormControls copyable but not assignable.
    const QWidget& form;
};

// The controls of `form`, found afresh.
inline FormControls Controls(const QWidget& form) { return FormControls(form); }
