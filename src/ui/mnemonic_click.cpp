/*
 * An event filter turns the shortcut event of a button's mnemonic into an immediate click() and
 * consumes it, so the button's own delayed handling never runs.
 */
#include "ui/mnemonic_click.h"

#include <QAbstractButton>
#include <QEvent>

namespace {

class ClickAtOnce : public QObject {
public:
    explicit ClickAtOnce(QAbstractButton* button) : QObject(button), button(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A disabled button gets no shortcut events; click() checks it again.
        if (watched == button && event->type() == QEvent::Shortcut) {
            button->click();
            return true;
        }
        return false;
    }

private:
    QAbstractButton* button;
};

} // namespace

// The button is the filter's parent, so the filter is deleted with it.
void ClickOnMnemonicAtOnce(QAbstractButton* button) { button->installEventFilter(new ClickAtOnce(button)); }
