// Commentary text and the bytes of its file.
#include <QtTest>

#include "ui/locale_numbers.h"

class TestCommentaryText : public QObject {
    Q_OBJECT
private slots:
    void textSurvivesItsFile_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << QStringLiteral("No Comment\nline 2") << QByteArray("No Comment\nline 2");
        QTest::newRow("Latin-1, one byte each")
            << QStringLiteral("caf\u00e9 \u00b1 1") << QByteArray("caf\xe9 \xb1 1");
        QTest::newRow("Cyrillic kept whole") << QStringLiteral("\u0421\u0442\u0440\u0443\u043a\u0442\u0443\u0440\u0430")
                                             << QStringLiteral("\u0421\u0442\u0440\u0443\u043a\u0442\u0443\u0440\u0430").toUtf8();
        QTest::newRow("mixed") << QStringLiteral("\u00e9 \u0436") << QByteArray("\xc3\xa9 \xd0\xb6");
    }
    void textSurvivesItsFile() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const std::string written = ToCommentaryBytes(text);
        QCOMPARE(QByteArray::fromStdString(written), bytes);
        QCOMPARE(FromCommentaryBytes(written), text);
    }

    // A single-byte file that is no valid UTF-8 reads as Latin-1.
    void singleByteFilesReadAsLatin1() {
        QCOMPARE(FromCommentaryBytes("\xe9t\xe9"), QStringLiteral("\u00e9t\u00e9"));
        QCOMPARE(FromCommentaryBytes("\xff"), QStringLiteral("\u00ff"));
    }
};

QTEST_MAIN(TestCommentaryText)
#include "tst_commentary_text.moc"
