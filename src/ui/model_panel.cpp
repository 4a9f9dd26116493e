#include "ui/model_panel.h"

#include <utility>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "storage/number_format.h"
#include "ui/guarded.h"
#include "ui/locale_numbers.h"
#include "ui/numeric_key_filter.h"
#include "ui/string_grid.h"

ModelPanel::ModelPanel(StructureState& state, const Widgets& widgets, DialogProvider& dialogs, QWidget& window)
    : state(state), w(widgets), dialogs(dialogs), window(window) {
    // The model reads its switches from the state; keep them in step.
    auto keep = [this](QAbstractButton* box, bool ModelSwitches::*flag) {
        this->state.Switches.*flag = box->isChecked();
        QObject::connect(box, &QAbstractButton::toggled, &this->window,
                         [this, flag](bool on) { this->state.Switches.*flag = on; });
    };
    keep(w.Zivuzudu, &ModelSwitches::Zivuzudu);
    keep(w.CheckBox1, &ModelSwitches::pe_off);
    keep(w.CheckBox2, &ModelSwitches::pes1_off);
    keep(w.CheckBox3, &ModelSwitches::pes2_off);
    keep(w.CheckBox4, &ModelSwitches::power_pe);
    keep(w.Blockade, &ModelSwitches::blockade);
}

void ModelPanel::FillListing() {
    static const QString positions[] = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")};
    static const QString velocities[] = {QStringLiteral("u(x)"), QStringLiteral("u(y)"), QStringLiteral("u(z)")};
    const QString* headers = ListingShowsVelocity ? velocities : positions;
    StringGrid* grid = w.DaonsTable;
    for (int c = 1; c <= 3; ++c) grid->setCell(c, 0, headers[c - 1]);
    // The run loop refreshes the listing after every step: the separator is
    // looked up once, and the grid writes out only the numbers in view.
    const char separator = LocaleDecimalSeparator();
    for (int i = 1; i <= state.TaonCount; ++i) {
        grid->setCell(0, i, QString::number(i));
        const Real values[] = {ListingShowsVelocity ? state.Ux[i] : state.X[i],
                               ListingShowsVelocity ? state.Uy[i] : state.Y[i],
                               ListingShowsVelocity ? state.Uz[i] : state.Z[i]};
        for (int c = 1; c <= 3; ++c) {
            if (state.IsPresent(i))
                grid->setCellValue(c, i, values[c - 1], separator);
            else
                grid->setCell(c, i, QString());
        }
    }
}

bool ModelPanel::ListingFollowsRun() const { return w.ShowList->isChecked(); }

void ModelPanel::ShowParameterFields() {
    const std::pair<QLineEdit*, Real> fields[] = {
        {w.EditDT, state.Dt}, {w.EditA1, state.A1}, {w.EditB1, state.B1}, {w.EditA2, state.A2},
        {w.EditB2, state.B2}, {w.EditC2, state.C2}, {w.EditD2, state.D2}, {w.EditA3, state.A3},
        {w.EditB3, state.B3}, {w.EditC3, state.C3}, {w.EditD3, state.D3},
    };
    for (const auto& [edit, value] : fields) edit->setText(RealText(value));
    dtShown = w.EditDT->text();
}

void ModelPanel::ShowSwitches() {
    // The boxes keep the model's switches in step as they toggle.
    const ModelSwitches sw = state.Switches;
    (sw.Zivuzudu ? w.Zivuzudu : w.Ruzezizive)->setChecked(true);
    w.CheckBox1->setChecked(sw.pe_off);
    w.CheckBox2->setChecked(sw.pes1_off);
    w.CheckBox3->setChecked(sw.pes2_off);
    w.CheckBox4->setChecked(sw.power_pe);
    w.Blockade->setChecked(sw.blockade);
}

void ModelPanel::SetReadOnly(bool readOnly) {
    for (QLineEdit* field : {w.EditDT, w.EditA1, w.EditB1, w.EditA2, w.EditB2, w.EditC2, w.EditD2, w.EditA3, w.EditB3,
                             w.EditC3, w.EditD3})
        field->setReadOnly(readOnly);
    for (QAbstractButton* box : std::initializer_list<QAbstractButton*>{
             w.CheckBox1, w.CheckBox2, w.CheckBox3, w.CheckBox4, w.Blockade, w.Zivuzudu, w.Ruzezizive})
        box->setEnabled(!readOnly);
}

void ModelPanel::ShowStepCount(std::int32_t count) { SetStepCountText(QString::number(count)); }

QString ModelPanel::StepCountText() const { return w.LTime->text(); }

void ModelPanel::SetStepCountText(const QString& text) {
    // The label grows with the count, so every digit shows.
    w.LTime->setText(text);
    w.LTime->adjustSize();
}

void ModelPanel::DaonsTableDblClick() {
    RunGuarded(dialogs, &window, [this] {
        ListingShowsVelocity = !ListingShowsVelocity;
        FillListing();
    });
}

void ModelPanel::LTimeDblClick() { state.ShowTime = !state.ShowTime; }

bool ModelPanel::EditDTKeyPress(const QKeyEvent& event) { return NumericFieldTakesKey(event); }

void ModelPanel::EditDTExit() {
    // A text that is no number is reported; Dt and the text stay as they are.
    RunGuarded(dialogs, &window, [this] { TakeEditDT(); });
}

void ModelPanel::TakeEditDT() {
    // The field shows Dt to 15 digits: only a text the user changed is read,
    // so a Dt with more digits is neither cut short nor made a change.
    if (w.EditDT->text() == dtShown) return;
    state.Dt = ReadReal(w.EditDT->text());
}
