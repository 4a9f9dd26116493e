/*
 * Runs rows of data, digest size and key through Blake2bHex and Blake2b and compares both with one
 * expected hex string. The data function fills the table, then Qt Test calls sameAsHashlib once
 * per row; no state passes between rows. An unkeyed digest takes the same path as a keyed one,
 * with an empty key.
 */
#include <QtTest>

#include <string>

#include "storage/blake2b.h"

// Sweep folders bind their rows with BLAKE2b digests that Python's hashlib
// made; a digest that differs in one bit would leave every row out. The
// expected digests are hashlib's (the "abc" one is RFC 7693's own example),
// around the 128-byte block edge, keyed and unkeyed.
class Blake2bTest : public QObject {
    Q_OBJECT
private slots:
    // The size column counts bytes of digest, so the hex text is twice as long: 16 bytes give 32
    // digits.
    void sameAsHashlib_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("hex");
        QTest::addRow("empty") << QByteArray() << 64 << QByteArray()
            << QByteArray("786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419"
                          "d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce");
        QTest::addRow("abc") << QByteArray("abc") << 64 << QByteArray()
            << QByteArray("ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
                          "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
        QTest::addRow("keyed, short") << QByteArray("abc") << 16 << QByteArray("key")
            << QByteArray("2cf02ae16ac225ee731f9d359d8a1c38");
        QTest::addRow("a block less one") << QByteArray(127, 'a') << 32 << QByteArray()
            << QByteArray("59e2f1aba240f20aa591016f5ef429990bc9c2131dcd0d30f0ffd75ed18f317d");
        // An input of exactly 128 bytes has to be compressed as the final block, not as a full
        // block followed by an empty one.
        QTest::addRow("one block") << QByteArray(128, 'a') << 32 << QByteArray()
            << QByteArray("ae2aa48507885c4c950fb809b2076f959cde9f8ea6da260d9a3587df33dac450");
        // BLAKE2b pads the key to a block of its own ahead of the data, so this row hashes 128 +
        // 129 = 257 bytes, three blocks.
        QTest::addRow("a block and one, longest key") << QByteArray(129, 'a') << 16
            << QByteArray(64, 'k') << QByteArray("051e89d887307d0130e17e9cda57ba58");
        // The digest size enters the hash's starting state, so a one-byte digest is not the first
        // byte of a longer one.
        QTest::addRow("one byte of many blocks") << QByteArray(1000, 'x') << 1 << QByteArray()
            << QByteArray("57");
    }
    void sameAsHashlib() {
        QFETCH(QByteArray, data);
        QFETCH(int, size);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, hex);
        const std::string got = Blake2bHex(std::string_view(data.constData(), data.size()),
                                           static_cast<std::size_t>(size),
                                           std::string_view(key.constData(), key.size()));
        QCOMPARE(QByteArray::fromStdString(got), hex);
        // The raw digest may hold zero bytes; the string carries its length, so they survive until
        // toHex, which writes lower-case digits like the table's.
        QCOMPARE(QByteArray::fromStdString(Blake2b(std::string_view(data.constData(), data.size()),
                                                   static_cast<std::size_t>(size),
                                                   std::string_view(key.constData(), key.size())))
                     .toHex(),
                 hex);
    }
};

QTEST_APPLESS_MAIN(Blake2bTest)
#include "tst_blake2b.moc"
