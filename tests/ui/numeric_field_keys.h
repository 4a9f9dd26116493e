#pragma once
// Keys typed through a window into a numeric field (the editor's filtered
// fields, the main window's EditDT), as the tests of both windows use them.
#include <QString>
#include <QTest>
#include <QWindow>

// Types `keys` into `window` one key at a time; "^X" stands for Ctrl+X.
inline void TypeKeys(QWindow* window, const QString& keys) {
    for (qsizetype k = 0; k < keys.size(); ++k) {
        if (keys[k] == u'^' && k + 1 < keys.size()) {
            QTest::keyClick(window, Qt::Key(Qt::Key_A + (keys[++k].unicode() - u'A')), Qt::ControlModifier);
            continue;
        }
        QTest::keyClick(window, keys[k].toLatin1());
    }
}

// The rows of a numeric field's key test: the field holds "0" with the
// cursor at its end and the clipboard holds "clip" before `keys` are typed;
// `result` is the field's text and `clipboard` the clipboard's afterwards.
inline void NumericFieldKeyRows() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("digits, separators, minus") << "-1,5.2" << "0-1,5.2" << "clip";
    QTest::newRow("exponent form as the program writes it") << "^A2.44929359829471E-16"
                                                          << "2.44929359829471E-16" << "clip";
    QTest::newRow("lower-case e and plus") << "^A+1e+5" << "+1e+5" << "clip";
    QTest::newRow("letters, blanks, other signs stay refused") << "ab 7;*/_x" << "07" << "clip";
    QTest::newRow("select all, type over") << "5^A7" << "7" << "clip";
    QTest::newRow("copy") << "5^A^C" << "05" << "05";
    QTest::newRow("cut") << "5^A^X" << "" << "05";
    QTest::newRow("paste takes any text") << "^A^V" << "clip" << "clip";
    QTest::newRow("undo") << "^A7^Z" << "0" << "clip";
}
