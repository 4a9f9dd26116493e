#pragma once

class QAbstractButton;

// Makes the button's mnemonic (Alt and its underlined letter) click it when
// the keys are pressed. Qt's own mnemonic shows the press for 100 ms and
// clicks only then, so what the user types or clicks right after the keys
// meets a window that has not yet acted on them: a field takes the next
// characters before its value is read, a click lands on a control that the
// click was to replace.
void ClickOnMnemonicAtOnce(QAbstractButton* button);
