#pragma once
#include <array>
#include <utility>

#include <QDialog>

#include "model/global.h"

class DialogProvider;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class StringGrid;

// The particle editor: lists the 60 slots, edits one particle, the time step
// and the ten constants, saves the structure and measures distances. It works
// on the shared state directly; Cancel undoes nothing.
class TEditDlg : public QDialog {
    Q_OBJECT
public:
    TEditDlg(StructureState& state, DialogProvider& dialogs, QWidget* parent = nullptr);

    // Reloads every field from the state: file name, selected particle,
    // parameters, grid. Runs each time New shows the dialog.
    void FormPaint();
    // The selection leaves `previousRow`: that row's particle is shown first.
    void DaonsTableSelectCell(int previousRow);
    // The selection arrived: show its particle and refill the grid.
    void DaonsTableClick();
    // Switches the grid between positions and velocities.
    void DaonsTableDblClick();
    // Writes the fields into the slot shown in NumberOfTaon.
    void SubmitClick();
    // Saves under a chosen name, makes it current and closes with Accepted.
    // A field that is no number, a cancelled name or a failed save keeps the
    // editor open, its fields as typed and the model as it was.
    void OKBtnClick();
    // Saves a copy under a chosen name; the current name stays.
    void SaveasClick();
    void Calculate1Click() { CalculateClick(0); }
    void Calculate2Click() { CalculateClick(1); }
    void Calculate3Click() { CalculateClick(2); }
    void Calculate4Click() { CalculateClick(3); }
    void Reset1Click() { ResetClick(0); }
    void Reset2Click() { ResetClick(1); }
    void Reset3Click() { ResetClick(2); }
    void Reset4Click() { ResetClick(3); }

    void FillEditorGrid();
    // Shows the particle of the grid's current row in the fields.
    void ShowSelectedParticle();
    // Converts EditDT, EditA1 .. EditD3 in order, storing each value at once.
    // Throws ConversionError at the first field that is no number.
    void ReadEditorParameters();

    bool EditorShowsVelocity() const { return showsVelocity; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Calculator {
        QLineEdit* part1 = nullptr;
        QLineEdit* part2 = nullptr;
        QLineEdit* result = nullptr;
        QPushButton* calculate = nullptr;
        QPushButton* reset = nullptr;
    };

    void BuildLayout();
    void BuildCalculators();
    void ConnectHandlers();
    void ShowParticle(int row);
    void CalculateClick(int k);
    void ResetClick(int k);
    void SaveStructure(const std::string& fileName);

    // Dt, A1 .. D3 in the order the fields are read.
    static constexpr std::size_t ParameterCount = 11;
    using ParameterValues = std::array<Real, ParameterCount>;
    std::array<std::pair<QLineEdit*, Real StructureState::*>, ParameterCount> ParameterFields() const;
    // The fields' values; throws ConversionError at the first field that is
    // no number, after giving it the focus.
    ParameterValues ReadTypedParameters();
    ParameterValues StoredParameters() const;
    void StoreParameters(const ParameterValues& values);
    void FollowEdits(bool display);

    StructureState& state;
    DialogProvider& dialogs;
    bool showsVelocity = false; // EditorShowsVelocity
    std::array<QObject*, 9> numericFields{}; // the fields with NumericKeyFilter

    StringGrid* DaonsTable = nullptr;
    QLineEdit* EditDT = nullptr;
    QLineEdit *EditA1 = nullptr, *EditB1 = nullptr;
    QLineEdit *EditA2 = nullptr, *EditB2 = nullptr, *EditC2 = nullptr, *EditD2 = nullptr;
    QLineEdit *EditA3 = nullptr, *EditB3 = nullptr, *EditC3 = nullptr, *EditD3 = nullptr;
    QLineEdit *EditX = nullptr, *EditY = nullptr, *EditZ = nullptr;
    QLineEdit *EditV = nullptr, *EditU = nullptr, *EditW = nullptr;
    QLineEdit* EditFileName = nullptr;
    QLabel* NumberOfTaon = nullptr;
    QCheckBox* DaoTrue = nullptr;
    QPushButton *Submit = nullptr, *Saveas = nullptr, *OKBtn = nullptr, *CancelBtn = nullptr;
    std::array<Calculator, 4> calculators;
};
