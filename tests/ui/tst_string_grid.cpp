// The grid's cells, fixed heading row and column, and number cells that are
// written out only when read.
#include <QtTest>

#include "ui/number_elision.h"
#include "ui/string_grid.h"

class TestStringGrid : public QObject {
    Q_OBJECT
private slots:
    void headingsAndBodyAreAddressedByColumnAndRow() {
        StringGrid grid(4, 61);
        grid.setCell(0, 0, QStringLiteral("Taons"));
        grid.setCell(1, 0, QStringLiteral("X"));
        grid.setCell(0, 60, QStringLiteral("60"));
        grid.setCell(3, 60, QStringLiteral("z"));
        QCOMPARE(grid.cell(0, 0), QStringLiteral("Taons"));
        QCOMPARE(grid.cell(1, 0), QStringLiteral("X"));
        QCOMPARE(grid.cell(0, 60), QStringLiteral("60"));
        QCOMPARE(grid.cell(3, 60), QStringLiteral("z"));
        // Outside the grid reads as empty and writes nothing.
        grid.setCell(4, 1, QStringLiteral("lost"));
        QCOMPARE(grid.cell(4, 1), QString());
        QCOMPARE(grid.cell(1, 61), QString());
        QCOMPARE(grid.cell(-1, 1), QString());
    }

    void numberCellsReadAsTheirTextAndGiveWayToText() {
        StringGrid grid(4, 3);
        grid.setCellValue(1, 1, 1.5L, ',');
        QCOMPARE(grid.cell(1, 1), QStringLiteral("1,5"));
        grid.setCellValue(1, 1, 5e-5L, '.');
        QCOMPARE(grid.cell(1, 1), QStringLiteral("5E-5"));
        grid.setCell(1, 1, QString());
        QCOMPARE(grid.cell(1, 1), QString());
        // The same number again after a text shows the number again.
        grid.setCellValue(1, 1, 5e-5L, '.');
        QCOMPARE(grid.cell(1, 1), QStringLiteral("5E-5"));
        // A text equal to what the cell held before its number still replaces it.
        grid.setCell(2, 1, QStringLiteral("7"));
        grid.setCellValue(2, 1, 8, '.');
        grid.setCell(2, 1, QStringLiteral("7"));
        QCOMPARE(grid.cell(2, 1), QStringLiteral("7"));
    }

    // A number too wide keeps its sign, integer part and exponent; digits
    // go from the end of the mantissa. The room given is exactly that of the
    // expected text, so one digit more would not fit.
    void longNumbersKeepTheirSize_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString e = QString(QChar(0x2026));
        QTest::newRow("tiny") << "1.22464679914735E-16" << "1.2246" + e + "E-16";
        QTest::newRow("negative, mantissa gone") << "-1.22464679914735E-16" << "-1" + e + "E-16";
        QTest::newRow("large") << "6.02214076E23" << "6.02" + e + "E23";
        QTest::newRow("plain") << "-123.456789012345" << "-123.45" + e;
        QTest::newRow("no bare separator") << "123456.78" << "123456" + e;
        QTest::newRow("comma separator") << "1,55E-5" << "1" + e + "E-5";
        QTest::newRow("fits") << "3.14" << "3.14";
    }
    void longNumbersKeepTheirSize() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        const QFontMetrics metrics{QFont()};
        QCOMPARE(ElideNumber(text, metrics, metrics.horizontalAdvance(shown)), shown);
    }

    // In the listings' columns (the main window's 100 pixels, the editor's
    // 77) a long number shows its sign and exponent, and its tooltip the
    // whole number.
    void gridCellsShowSignAndExponent_data() {
        QTest::addColumn<int>("columnWidth");
        QTest::newRow("main window") << 100;
        QTest::newRow("editor") << 77;
    }
    void gridCellsShowSignAndExponent() {
        QFETCH(int, columnWidth);
        StringGrid grid(4, 3);
        grid.setDefaultColumnWidth(columnWidth);
        grid.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        grid.setCellValue(1, 1, -1.2246467991473532e-16L, '.');
        grid.setCellValue(2, 1, 0.5L, '.');
        const QString whole = grid.cell(1, 1);
        QCOMPARE(whole, QStringLiteral("-1.22464679914735E-16"));
        const QString shown = grid.shownText(1, 1);
        QVERIFY2(shown.startsWith(QStringLiteral("-1.")) && shown.endsWith(QString(QChar(0x2026)) + "E-16"),
                 qPrintable(shown));
        QCOMPARE(grid.cellToolTip(1, 1), whole);
        QCOMPARE(grid.shownText(2, 1), QStringLiteral("0.5"));
        QCOMPARE(grid.cellToolTip(2, 1), QString());
    }
};

QTEST_MAIN(TestStringGrid)
#include "tst_string_grid.moc"
