/*
 * Builds a fixed-size modal dialog from hand-placed widgets: a sunken panel with the texts and
 * icons, and an OK button below it that accepts the dialog. Each widget has a Qt parent, which
 * deletes it along with the dialog. The constructor does all the layout; showEvent only positions
 * the finished window.
 */
#include "ui/about_box.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "ui/window_look.h"

#include "ui/program_resources.h"

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setWindowIcon(ProgramIcon());
    setFixedSize(363, 222);
    setModal(true);
    UseWindowLook(this);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(8, 8, 345, 169);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(2);

    auto* product = new QLabel(QStringLiteral("Orbelin"), panel);
    product->setObjectName(QStringLiteral("ProductName"));
    // The product name's own face where it is installed, a serif one otherwise.
    QFont serif;
    serif.setFamilies({QStringLiteral("MS Serif"), QStringLiteral("Serif")});
    serif.setStyleHint(QFont::Serif);
    serif.setPixelSize(24);
    product->setFont(serif);
    SetCaptionColour(product, QColor(255, 0, 0));
    product->move(123, 16);
    // Measures the text in the font set above, so it must follow setFont; the version label is
    // placed from the resulting height.
    product->adjustSize();

    // The version --version prints, so a user can tell which one runs.
    auto* version = new QLabel(QStringLiteral("Version %1").arg(ProgramVersion()), panel);
    version->setObjectName(QStringLiteral("Version"));
    // bottom() is the label's last pixel row, so + 2 leaves one empty row between the two texts.
    version->move(product->x(), product->geometry().bottom() + 2);
    version->adjustSize();

    const QPixmap icon = ProgramIcon().pixmap(32, 32);
    // The right icon ends at 296 + 32 = 328 of the panel's 345 pixels, nearly mirroring the left
    // margin of 16.
    for (const auto& [name, left] : {std::pair{"ProgramIcon", 16}, std::pair{"ProgramIcon2", 296}}) {
        auto* picture = new QLabel(panel);
        picture->setObjectName(QString::fromLatin1(name));
        picture->setGeometry(left, 16, 32, 32);
        picture->setPixmap(icon);
    }

    auto* credits = new QLabel(QStringLiteral("Taons and gravons in three groups,\n"
                                              "integrated in 80-bit extended precision.\n\n"
                                              "Structures are saved as .orbl files\n"
                                              "with a commentary beside each."),
                               panel);
    credits->setObjectName(QStringLiteral("Comments"));
    credits->setGeometry(16, 64, 313, 96);
    credits->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setGeometry(135, 188, 75, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // In the middle of the screen, not over the main window.
    if (!event->spontaneous()) CentreOnScreen(this);
}
