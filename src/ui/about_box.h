#pragma once
#include <QDialog>

// The About box: the program's name, two icons and a few credit lines, closed
// by its OK button.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};
