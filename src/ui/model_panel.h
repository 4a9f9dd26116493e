#pragma once
#include <cstdint>

#include <QString>

#include "model/global.h"

class DialogProvider;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;
class StringGrid;

// The bottom panel's view of the model: the listing, the constants and dt,
// the model's switches and the step count. It shows what the state holds and
// takes what is typed into dt back into it.
class ModelPanel {
public:
    // The panel's controls, made and laid out by the window.
    struct Widgets {
        StringGrid* DaonsTable = nullptr;
        QLineEdit *EditDT = nullptr, *EditA1 = nullptr, *EditB1 = nullptr;
        QLineEdit *EditA2 = nullptr, *EditB2 = nullptr, *EditC2 = nullptr, *EditD2 = nullptr;
        QLineEdit *EditA3 = nullptr, *EditB3 = nullptr, *EditC3 = nullptr, *EditD3 = nullptr;
        QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr, *CheckBox4 = nullptr;
        QCheckBox* Blockade = nullptr;
        QRadioButton *Zivuzudu = nullptr, *Ruzezizive = nullptr;
        QCheckBox* ShowList = nullptr;
        QLabel* LTime = nullptr;
    };

    // Keeps the model's switches in step with their boxes from now on.
    ModelPanel(StructureState& state, const Widgets& widgets, DialogProvider& dialogs, QWidget& window);

    void FillListing();
    // The listing follows a run's steps while Show Listing is checked.
    bool ListingFollowsRun() const;
    StringGrid& Listing() const { return *w.DaonsTable; }
    void ShowParameterFields();
    // The switches' boxes as the model's switches are.
    void ShowSwitches();
    // While a step of the past is shown, its constants and switches are only looked at.
    void SetReadOnly(bool readOnly);
    void ShowStepCount(std::int32_t count);
    QString StepCountText() const;
    void SetStepCountText(const QString& text);

    void DaonsTableDblClick();
    void LTimeDblClick();
    // Whether EditDT takes a key typed into it.
    static bool EditDTKeyPress(const QKeyEvent& event);
    void EditDTExit();
    // Dt := EditDT's text, as leaving the field does; throws the conversion
    // error, Dt unchanged. Every command that reads or writes Dt calls it
    // first, so what is typed there counts whether or not it was left.
    void TakeEditDT();

private:
    StructureState& state;
    Widgets w;
    DialogProvider& dialogs;
    QWidget& window;
    QString dtShown; // EditDT's text as ShowParameterFields wrote it
    bool ListingShowsVelocity = false; // the listing shows u(x), u(y), u(z)
};
