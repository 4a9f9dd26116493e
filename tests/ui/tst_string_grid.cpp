// The grid's cells, fixed heading row and column, and number cells that are
// written out only when read.
#include <QtTest>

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
};

QTEST_MAIN(TestStringGrid)
#include "tst_string_grid.moc"
