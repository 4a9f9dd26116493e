#include "ui/edit_dlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "model/errors.h"
#include "storage/file_stamp.h"
#include "storage/start_file.h"
#include "storage/structure_file.h"
#include "ui/dialog_provider.h"
#include "ui/distance_calculator.h"
#include "ui/file_dialog_start.h"
#include "ui/window_look.h"
#include "ui/guarded.h"
#include "ui/locale_numbers.h"
#include "ui/numeric_key_filter.h"
#include "ui/string_grid.h"

TEditDlg::TEditDlg(StructureState& state, DialogProvider& dialogs, QWidget* parent)
    : QDialog(parent), state(state), dialogs(dialogs) {
    BuildLayout();
    DaonsTable->selectRow(1);
    ConnectHandlers();
}

void TEditDlg::ConnectHandlers() {
    numericFields = {EditA1, EditB1, EditDT, EditX, EditY, EditZ, EditV, EditU, EditW};
    for (QObject* edit : numericFields) edit->installEventFilter(this);

    // Every move of the grid's current cell, by mouse or keyboard: the row left
    // is shown first, then the row arrived at. A click on the current cell
    // reloads it too.
    connect(DaonsTable, &QTableWidget::currentCellChanged, this,
            [this](int, int, int previousRow, int) {
                DaonsTableSelectCell(previousRow + 1);
                DaonsTableClick();
            });
    connect(DaonsTable, &QTableWidget::cellClicked, this, [this] { DaonsTableClick(); });
    connect(DaonsTable, &QTableWidget::cellDoubleClicked, this, [this] { DaonsTableDblClick(); });
    connect(DaonsTable->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [this] { DaonsTableDblClick(); });
    connect(DaonsTable->verticalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [this] { DaonsTableDblClick(); });
    connect(DaonsTable, &StringGrid::cornerDoubleClicked, this, [this] { DaonsTableDblClick(); });

    connect(Submit, &QPushButton::clicked, this, &TEditDlg::SubmitClick);
    connect(Saveas, &QPushButton::clicked, this, &TEditDlg::SaveasClick);
    connect(OKBtn, &QPushButton::clicked, this, &TEditDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    for (int k = 0; k < 4; ++k) {
        connect(calculators[k].calculate, &QPushButton::clicked, this, [this, k] { CalculateClick(k); });
        connect(calculators[k].reset, &QPushButton::clicked, this, [this, k] { ResetClick(k); });
    }
}

void TEditDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only New's showing reloads the fields: what the user typed stays through
    // exposes, repaints and dialogs closing over the editor.
    if (!event->spontaneous()) {
        CentreOnScreen(this);
        FormPaint();
    }
}

void TEditDlg::done(int result) {
    // However the editor closes, a run must not undo what the listing shows.
    // A figure on screen keeps its points: they are the display arrays.
    FollowEdits(!state.FigureMode);
    QDialog::done(result);
}

bool TEditDlg::eventFilter(QObject* watched, QEvent* event) {
    // The window sees every key before its control does: only the keys meant
    // for a numeric field are filtered.
    const bool numericField =
        std::find(numericFields.begin(), numericFields.end(), watched) != numericFields.end();
    if (event->type() == QEvent::KeyPress && numericField)
        return !NumericFieldTakesKey(*static_cast<const QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

void TEditDlg::FormPaint() {
    RunGuarded(dialogs, this, [&] {
        EditFileName->setText(FileNameFromBytes(state.CurrentFileName));
        ShowSelectedParticle();
        const std::pair<QLineEdit*, Real> fields[] = {
            {EditDT, state.Dt}, {EditA1, state.A1}, {EditB1, state.B1}, {EditA2, state.A2},
            {EditB2, state.B2}, {EditC2, state.C2}, {EditD2, state.D2}, {EditA3, state.A3},
            {EditB3, state.B3}, {EditC3, state.C3}, {EditD3, state.D3}};
        for (const auto& [edit, value] : fields) edit->setText(RealText(value));
        FillEditorGrid();
    });
}

void TEditDlg::FillEditorGrid() {
    const char* positions[3] = {"X", "Y", "Z"};
    const char* velocities[3] = {"u(x)", "u(y)", "u(z)"};
    if (showsVelocity)
        DaonsTable->setCell(0, 0, QStringLiteral("Velo"));
    else
        DaonsTable->setCell(0, 0, state.Switches.Zivuzudu ? QStringLiteral("Taons") : QStringLiteral("Gravons"));
    for (int c = 1; c <= 3; ++c)
        DaonsTable->setCell(c, 0, QString::fromLatin1(showsVelocity ? velocities[c - 1] : positions[c - 1]));
    for (int i = 1; i <= state.TaonCount; ++i) {
        DaonsTable->setCell(0, i, QString::number(i));
        const Real values[3] = {showsVelocity ? state.Ux[i] : state.X[i], showsVelocity ? state.Uy[i] : state.Y[i],
                                showsVelocity ? state.Uz[i] : state.Z[i]};
        for (int c = 1; c <= 3; ++c)
            DaonsTable->setCell(c, i, state.IsPresent(i) ? RealText(values[c - 1]) : QString());
    }
}

void TEditDlg::ShowSelectedParticle() { ShowParticle(DaonsTable->selectedRow()); }

// An absent slot shows the values it keeps.
void TEditDlg::ShowParticle(int r) {
    NumberOfTaon->setText(QString::number(r));
    EditX->setText(RealText(state.X[r]));
    EditY->setText(RealText(state.Y[r]));
    EditZ->setText(RealText(state.Z[r]));
    EditV->setText(RealText(state.Ux[r]));
    EditU->setText(RealText(state.Uy[r]));
    EditW->setText(RealText(state.Uz[r]));
    DaoTrue->setChecked(state.IsPresent(r));
}

void TEditDlg::ReadEditorParameters() {
    state.Dt = ReadReal(EditDT->text());
    state.A1 = ReadReal(EditA1->text());
    state.B1 = ReadReal(EditB1->text());
    state.A2 = ReadReal(EditA2->text());
    state.B2 = ReadReal(EditB2->text());
    state.C2 = ReadReal(EditC2->text());
    state.D2 = ReadReal(EditD2->text());
    state.A3 = ReadReal(EditA3->text());
    state.B3 = ReadReal(EditB3->text());
    state.C3 = ReadReal(EditC3->text());
    state.D3 = ReadReal(EditD3->text());
}

void TEditDlg::DaonsTableSelectCell(int previousRow) {
    RunGuarded(dialogs, this, [&] {
        if (previousRow >= 1 && previousRow <= state.TaonCount) ShowParticle(previousRow);
    });
}

void TEditDlg::DaonsTableClick() {
    RunGuarded(dialogs, this, [&] {
        ShowSelectedParticle();
        FillEditorGrid();
    });
}

void TEditDlg::DaonsTableDblClick() {
    RunGuarded(dialogs, this, [&] {
        showsVelocity = !showsVelocity;
        FillEditorGrid();
    });
}

void TEditDlg::SubmitClick() {
    RunGuarded(dialogs, this, [&] {
        const int n = ReadInteger(NumberOfTaon->text());
        if (n < 1 || n > state.TaonCount) throw OrbelinError("Range check error");
        // Each value is stored as soon as it converts: a bad field leaves the
        // ones before it written.
        state.X[n] = ReadReal(EditX->text());
        state.Y[n] = ReadReal(EditY->text());
        state.Z[n] = ReadReal(EditZ->text());
        state.Ux[n] = ReadReal(EditV->text());
        state.Uy[n] = ReadReal(EditU->text());
        state.Uz[n] = ReadReal(EditW->text());
        state.Present[n] = DaoTrue->isChecked() ? 1 : 0;
        FillEditorGrid();
    });
}

void TEditDlg::SaveStructure(const std::string& fileName) {
    FillStructureRecord(state);
    WriteStructureFile(state, fileName);
}

// The integrator's copy, and the view's when `display` is set, take the
// edited present slots.
void TEditDlg::FollowEdits(bool display) {
    for (int i = 1; i <= state.TaonCount; ++i) {
        if (!state.IsPresent(i)) continue;
        state.NewX[i] = state.X[i];
        state.NewY[i] = state.Y[i];
        state.NewZ[i] = state.Z[i];
        if (display) {
            state.DisplayX[i] = state.X[i];
            state.DisplayY[i] = state.Y[i];
            state.DisplayZ[i] = state.Z[i];
        }
        state.NewUx[i] = state.Ux[i];
        state.NewUy[i] = state.Uy[i];
        state.NewUz[i] = state.Uz[i];
    }
}

void TEditDlg::OKBtnClick() {
    bool saved = false;
    RunGuarded(dialogs, this, [&] {
        // Every field is read before a name is asked for; the model takes
        // the values only once the file holds them, so an OK that fails
        // leaves the editor open with the model and the fields as they were.
        const ParameterValues typed = ReadTypedParameters();
        const QString name = dialogs.saveFileName(this, StructureDialogStart(state.CurrentFileName));
        if (name.isEmpty()) return;
        const std::string fileName = FileNameBytes(name);
        const ParameterValues previous = StoredParameters();
        StoreParameters(typed);
        try {
            SaveStructure(fileName);
        } catch (...) {
            StoreParameters(previous);
            throw;
        }
        state.CurrentFileName = fileName;
        state.CurrentFileStamp = StampOf(fileName);
        FollowEdits(true);
        // The structure is saved and current: a start file that cannot be
        // written is reported, and the editor closes all the same.
        saved = true;
        WriteStartFile(state);
    });
    if (saved) accept();
}

std::array<std::pair<QLineEdit*, Real StructureState::*>, TEditDlg::ParameterCount> TEditDlg::ParameterFields() const {
    return {{{EditDT, &StructureState::Dt}, {EditA1, &StructureState::A1}, {EditB1, &StructureState::B1},
             {EditA2, &StructureState::A2}, {EditB2, &StructureState::B2}, {EditC2, &StructureState::C2},
             {EditD2, &StructureState::D2}, {EditA3, &StructureState::A3}, {EditB3, &StructureState::B3},
             {EditC3, &StructureState::C3}, {EditD3, &StructureState::D3}}};
}

TEditDlg::ParameterValues TEditDlg::ReadTypedParameters() {
    ParameterValues values{};
    std::size_t k = 0;
    for (const auto& [edit, member] : ParameterFields()) {
        try {
            values[k++] = ReadReal(edit->text());
        } catch (...) {
            // The user mends the field at fault and presses Enter again.
            edit->setFocus(Qt::OtherFocusReason);
            edit->selectAll();
            throw;
        }
    }
    return values;
}

TEditDlg::ParameterValues TEditDlg::StoredParameters() const {
    ParameterValues values{};
    std::size_t k = 0;
    for (const auto& [edit, member] : ParameterFields()) values[k++] = state.*member;
    return values;
}

void TEditDlg::StoreParameters(const ParameterValues& values) {
    std::size_t k = 0;
    for (const auto& [edit, member] : ParameterFields()) state.*member = values[k++];
}

void TEditDlg::SaveasClick() {
    RunGuarded(dialogs, this, [&] {
        const QString name = dialogs.saveFileName(this, StructureDialogStart(state.CurrentFileName));
        if (name.isEmpty()) return;
        EditFileName->setText(name);
        ReadEditorParameters();
        SaveStructure(FileNameBytes(name));
    });
}

void TEditDlg::CalculateClick(int k) {
    RunGuarded(dialogs, this, [&] {
        const Calculator& c = calculators[static_cast<std::size_t>(k)];
        const Real distance = GridDistance(*DaonsTable, c.part1->text(), c.part2->text());
        c.result->setText(RealText(distance));
    });
}

void TEditDlg::ResetClick(int k) {
    RunGuarded(dialogs, this, [&] {
        const Calculator& c = calculators[static_cast<std::size_t>(k)];
        c.part1->setText(QStringLiteral("0"));
        c.part2->setText(QStringLiteral("0"));
        c.result->setText(QStringLiteral("0"));
    });
}
