// The editor's controls at their fixed places in the 763 x 449 client area.
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <tuple>

#include "ui/edit_dlg.h"
#include "ui/interaction_curves.h"
#include "ui/mnemonic_click.h"
#include "ui/program_resources.h"
#include "ui/string_grid.h"
#include "ui/window_look.h"

namespace {

const QColor Yellow(255, 255, 0);
const QColor Fuchsia(255, 0, 255);
const QColor Aqua(0, 255, 255);

QLineEdit* MakeEdit(QWidget* parent, const QString& name, QRect place, const QString& text = QString()) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setGeometry(place);
    return edit;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, QPoint at) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(at);
    label->adjustSize();
    return label;
}

// A coloured field gets its text colour with its background.
void Paint(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    if (role == QPalette::Base)
        SetFieldColours(widget, colour);
    else
        SetCaptionColour(widget, colour);
}

void MakeBold(QWidget* widget, int pixelSize = 0) {
    QFont font = widget->font();
    font.setBold(true);
    if (pixelSize > 0) font.setPixelSize(pixelSize);
    widget->setFont(font);
}

// The green check mark beside "Yes".
QIcon CheckMark() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 160, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
    return QIcon(pixmap);
}

} // namespace

void TEditDlg::BuildLayout() {
    setObjectName(QStringLiteral("EditDlg"));
    setWindowTitle(QStringLiteral(" Editing of gravon's or taon's values"));
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The layout is measured for a narrow 11-pixel sans serif face; the
    // dialog keeps it and its light colours whatever the desktop's theme.
    UseWindowLook(this);
    setFixedSize(763, 449);

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    // Whole inside the dialog, up to the fields beside it.
    image->setGeometry(0, 8, 209, 385);
    image->setPixmap(QPixmap::fromImage(InteractionCurves::Render(image->size())));

    QLabel* dt = MakeLabel(this, "Label15", QStringLiteral("dt="), {216, 5});
    EditDT = MakeEdit(this, "EditDT", {232, 0, 57, 21}, QStringLiteral("0,01"));
    EndBefore(dt, EditDT);

    // The constant fields in the colours of their groups, a few pixels apart
    // and clear of the grid to their right.
    const int rows[4] = {40, 80, 120, 160};
    const char* names[3][4] = {{"EditA1", "EditB1", nullptr, nullptr},
                               {"EditA2", "EditB2", "EditC2", "EditD2"},
                               {"EditA3", "EditB3", "EditC3", "EditD3"}};
    const char* captions[4] = {"A", "B", "C", "D"};
    const int columns[3] = {216, 288, 360};
    const QColor colours[3] = {Yellow, Fuchsia, Aqua};
    QLineEdit* constants[3][4] = {};
    for (int g = 0; g < 3; ++g)
        for (int k = 0; k < 4 && names[g][k]; ++k) {
            QLineEdit* edit = MakeEdit(this, names[g][k], {columns[g], rows[k], 69, 21});
            Paint(edit, QPalette::Base, colours[g]);
            constants[g][k] = edit;
            const QString caption = QString::fromLatin1(captions[k]) + QString::number(g + 1);
            MakeLabel(this, "Label" + caption, caption,
                      {columns[g] + 2, rows[k] - 14});
        }
    EditA1 = constants[0][0];
    EditB1 = constants[0][1];
    EditA2 = constants[1][0];
    EditB2 = constants[1][1];
    EditC2 = constants[1][2];
    EditD2 = constants[1][3];
    EditA3 = constants[2][0];
    EditB3 = constants[2][1];
    EditC3 = constants[2][2];
    EditD3 = constants[2][3];

    // Group boxes: edit-shaped labels, never read.
    Paint(MakeEdit(this, "Edit1", {216, 120, 57, 21}, QStringLiteral("  0  -:- 20")), QPalette::Base, Yellow);
    Paint(MakeEdit(this, "Edit2", {288, 184, 49, 21}, QStringLiteral("21 -:- 40")), QPalette::Base, Fuchsia);
    Paint(MakeEdit(this, "Edit3", {376, 184, 49, 21}, QStringLiteral("41 -:- 60")), QPalette::Base, Aqua);
    MakeLabel(this, "Label19", QStringLiteral("for PE"), {216, 144});
    MakeLabel(this, "Label20", QStringLiteral("for PES1"), {288, 207});
    MakeLabel(this, "Label23", QStringLiteral("for PES2"), {376, 207});

    MakeLabel(this, "Label12", QStringLiteral("Gravon or Taon"), {312, 0});
    // At the window's top edge, not above it: no part of "60" is cut.
    NumberOfTaon = MakeLabel(this, "NumberOfTaon", QStringLiteral("1"), {408, 0});
    MakeBold(NumberOfTaon, 16);
    NumberOfTaon->resize(22, 20);

    MakeLabel(this, "Label16", QStringLiteral("Coordinats"), {216, 208});
    EditX = MakeEdit(this, "EditX", {280, 224, 137, 21});
    EditY = MakeEdit(this, "EditY", {280, 248, 137, 21});
    EditZ = MakeEdit(this, "EditZ", {280, 272, 137, 21});
    MakeLabel(this, "Label1", QStringLiteral("X="), {262, 227});
    MakeLabel(this, "Label2", QStringLiteral("Y="), {262, 251});
    MakeLabel(this, "Label3", QStringLiteral("Z="), {262, 275});

    MakeLabel(this, "Label17", QStringLiteral("VeloCity"), {216, 288});
    EditV = MakeEdit(this, "EditV", {280, 304, 137, 21});
    EditU = MakeEdit(this, "EditU", {280, 328, 137, 21});
    EditW = MakeEdit(this, "EditW", {280, 352, 137, 21});
    MakeLabel(this, "Label4", QStringLiteral("u(x)="), {248, 307});
    MakeLabel(this, "Label5", QStringLiteral("u(y)="), {248, 331});
    MakeLabel(this, "Label6", QStringLiteral("u(z)="), {248, 355});

    DaoTrue = new QCheckBox(QStringLiteral("There is Gravon or Taon"), this);
    DaoTrue->setObjectName(QStringLiteral("DaoTrue"));
    DaoTrue->setGeometry(248, 376, 169, 17);

    Submit = new QPushButton(CheckMark(), QStringLiteral("&Yes"), this);
    Submit->setObjectName(QStringLiteral("Submit"));
    Submit->setGeometry(248, 395, 81, 24); // clear of EditFileName below
    // Alt+Y takes the fields as they are when it is pressed.
    ClickOnMnemonicAtOnce(Submit);
    Saveas = new QPushButton(QStringLiteral("Save As"), this);
    Saveas->setObjectName(QStringLiteral("Saveas"));
    Saveas->setGeometry(336, 395, 83, 24);

    DaonsTable = new StringGrid(4, 61, this);
    DaonsTable->setObjectName(QStringLiteral("DaonsTable"));
    DaonsTable->setGeometry(430, 2, 333, 235);
    DaonsTable->setDefaultColumnWidth(77);
    DaonsTable->setDefaultRowHeight(18);
    DaonsTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DaonsTable->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    MakeLabel(this, "Label13", QStringLiteral("FileName"), {16, 400});
    EditFileName = MakeEdit(this, "EditFileName", {8, 419, 593, 24});
    MakeBold(EditFileName);
    SetFieldColours(EditFileName, Qt::white, QColor(0, 0, 255));

    // OK comes first among the default buttons, so Enter in a field or the
    // grid means OK; a focused button takes Enter itself.
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(607, 418, 75, 26);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(687, 418, 75, 26);

    BuildCalculators();
}

void TEditDlg::BuildCalculators() {
    struct Place {
        const char *caption, *resultLabel;
        int left, captionTop, editTop, buttonTop;
    };
    const Place places[4] = {{"Label26", "Label34", 432, 264, 280, 304},
                             {"Label27", "Label31", 432, 344, 360, 384},
                             {"Label28", "Label32", 600, 264, 280, 304},
                             {"Label29", "Label33", 600, 344, 359, 387}};
    for (int k = 0; k < 4; ++k) {
        const Place& at = places[k];
        const QString n = QString::number(k + 1);
        // A pixel smaller than the dialog's face: a caption and the next one
        // on its line stand 120 pixels apart.
        for (QLabel* label : {MakeLabel(this, at.caption, QStringLiteral("Calculation of distance %1").arg(k + 1),
                                        {at.left, at.captionTop}),
                              MakeLabel(this, at.resultLabel, QStringLiteral("Result %1").arg(k + 1),
                                        {at.left + 120, at.captionTop})}) {
            label->setFont(WindowFont(10));
            label->adjustSize();
        }
        Calculator& c = calculators[k];
        // Side by side without sharing a pixel column.
        c.part1 = MakeEdit(this, "EditCal" + n + "Part1", {at.left, at.editTop, 24, 21}, QStringLiteral("0"));
        c.part2 = MakeEdit(this, "EditCal" + n + "Part2", {at.left + 24, at.editTop, 25, 21}, QStringLiteral("0"));
        c.result = MakeEdit(this, "EditResult" + n, {at.left + 56, at.editTop, 105, 21}, QStringLiteral("0"));
        c.calculate = new QPushButton(QStringLiteral("Calculate %1").arg(k + 1), this);
        c.calculate->setObjectName("Calculate" + n);
        c.calculate->setGeometry(at.left, at.buttonTop, 57, 25);
        c.calculate->setFont(WindowFont(10)); // clear of the button's frame
        c.reset = new QPushButton(QStringLiteral("Reset %1").arg(k + 1), this);
        c.reset->setObjectName("Reset" + n);
        c.reset->setGeometry(at.left + 57, at.buttonTop, 104, 25);
    }
    // One pixel smaller than the rest so the spaced-out heading fits its width.
    QLabel* heading = MakeLabel(this, "Label30",
                                QStringLiteral("S e r i a l   n u m b e r   o f   g r a v o n s   o r   t a o n s"),
                                {432, 248});
    MakeBold(heading, 10);
    heading->adjustSize();
    for (auto [name, count, left] : {std::tuple{"Label35", 32, 432}, std::tuple{"Label37", 33, 600}}) {
        // Below the buttons above them, not over their last pixel row.
        QLabel* stars = MakeLabel(this, name, QString(count, QLatin1Char('*')), {left, 329});
        MakeBold(stars);
        Paint(stars, QPalette::WindowText, QColor(0, 0, 255));
        stars->adjustSize();
    }
}
