#include <QtTest>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "model/checked.h"
#include "model/errors.h"
#include "model/fast_step.h"
#include "model/integration.h"
#include "model/state_images.h"
#include "fixtures/step.h"
#include "model_fixtures.h"

// A structure file carries raw 10-byte images, so it can hand the model any
// encoding at all. The x87 unit refuses signalling NaNs and the encodings it
// does not support (pseudo-NaN, pseudo-infinity, unnormal) with an invalid
// operation; a quiet NaN and a pseudo-denormal are accepted. Both engines
// must follow the unit, and end in the same state with the same message.

namespace {

const QString Invalid = "Invalid floating point operation";

// The Real whose image is the 64-bit significand (integer bit 63) and the
// 16-bit sign and biased exponent, built byte by byte as a file holds it.
Real Image(std::uint64_t significand, std::uint16_t signExponent) {
    unsigned char bytes[sizeof(Real)] = {};
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(significand >> (8 * i));
    bytes[8] = static_cast<unsigned char>(signExponent);
    bytes[9] = static_cast<unsigned char>(signExponent >> 8);
    Real r;
    std::memcpy(&r, bytes, sizeof r);
    return r;
}

bool SameImage(Real a, Real b) { return std::memcmp(&a, &b, RealImageSize) == 0; }

struct Encoding {
    const char* name;
    std::uint64_t significand;
    std::uint16_t signExponent;
    bool rejected;
};

const Encoding Encodings[] = {
    {"signalling NaN", 0x8000000000000001u, 0x7fff, true},
    {"negative signalling NaN", 0xa000000000000000u, 0xffff, true},
    {"pseudo-NaN", 0x4000000000000000u, 0x7fff, true},
    {"pseudo-infinity", 0x0000000000000000u, 0x7fff, true},
    {"negative pseudo-infinity", 0x0000000000000000u, 0xffff, true},
    {"unnormal", 0x4000000000000000u, 0x3fff, true},
    {"unnormal with zero significand", 0x0000000000000000u, 0x4000, true},
    {"quiet NaN", 0xc000000000000000u, 0x7fff, false},
    {"quiet NaN with payload", 0xc000000000001234u, 0xffff, false},
    {"pseudo-denormal", 0x8000000000000000u, 0x0000, false},
};

using Operation = Real (*)(Real);

// Four groups of particles, every interaction switched on, one step that
// completes without a fault: any fault comes from the planted image.
StructureState Scene() {
    StructureState s = ShellStructure();
    s.Dt = 0.01L;
    s.A1 = 1.5L;
    s.B1 = 0.7L;
    s.A2 = 0.8L;
    s.A3 = 1.3L;
    Place(s, 1, 0, 0, 0);
    Place(s, 2, 1.1L, 0.2L, 0);
    Place(s, 21, 0, 0.9L, 0.1L);
    Place(s, 41, -0.5L, 0.3L, 1);
    Place(s, 20, 0.4L, -0.8L, 0.3L); // held by Blockade, still a source
    Launch(s, 2, 0.1L, 0, -0.2L);
    return s;
}

// Where a structure file can hold the image.
enum class Where { PositionX, VelocityUy, Dt, StrengthA2, RangeC3, HeldPositionZ };

void Plant(StructureState& s, Where place, Real v) {
    switch (place) {
    case Where::PositionX: s.X[2] = s.NewX[2] = s.DisplayX[2] = v; break;
    case Where::VelocityUy: s.Uy[21] = s.NewUy[21] = v; break;
    case Where::Dt: s.Dt = v; break;
    case Where::StrengthA2: s.A2 = v; break;
    case Where::RangeC3: s.C3 = v; break;
    case Where::HeldPositionZ: s.Z[20] = s.NewZ[20] = s.DisplayZ[20] = v; break;
    }
}

bool SameState(const StructureState& a, const StructureState& b) { return FirstImageDifference(a, b).empty(); }


} // namespace

Q_DECLARE_METATYPE(Where)
Q_DECLARE_METATYPE(Operation)

class TestRejectedOperands : public QObject {
    Q_OBJECT
private slots:
    void operations_data();
    void operations();
    void bothEngines_data();
    void bothEngines();
};

// Every checked operation, each operand position.
void TestRejectedOperands::operations_data() {
    QTest::addColumn<Real>("value");
    QTest::addColumn<bool>("rejected");
    QTest::addColumn<Operation>("operation");
    const struct {
        const char* name;
        Operation op;
    } operations[] = {
        {"v + 1", [](Real v) { return checked::Add(v, 1); }},
        {"1 + v", [](Real v) { return checked::Add(1, v); }},
        {"v - 1", [](Real v) { return checked::Sub(v, 1); }},
        {"inf - v", [](Real v) { return checked::Sub(INFINITY, v); }},
        {"v * 2", [](Real v) { return checked::Mul(v, 2); }},
        {"NaN * v", [](Real v) { return checked::Mul(NAN, v); }},
        {"v / 3", [](Real v) { return checked::Div(v, 3); }},
        {"1 / v", [](Real v) { return checked::Div(1, v); }},
        {"ln v", [](Real v) { return checked::Ln(v); }},
        {"exp v", [](Real v) { return checked::Exp(v); }},
        {"sqrt v", [](Real v) { return checked::Sqrt(v); }},
        {"2 ^ v", [](Real v) { return checked::Power(2, v); }},
        {"CReal v * 3", [](Real v) { return (checked::CReal(v) * 3).v; }},
    };
    for (const Encoding& e : Encodings)
        for (const auto& o : operations)
            QTest::addRow("%s: %s", e.name, o.name)
                << Image(e.significand, e.signExponent) << e.rejected << o.op;
}

void TestRejectedOperands::operations() {
    QFETCH(Real, value);
    QFETCH(bool, rejected);
    QFETCH(Operation, operation);
    QString message;
    Real result = 0;
    try {
        result = operation(value);
    } catch (const ArithmeticFault& fault) {
        message = QString::fromLatin1(fault.what());
    }
    if (rejected) {
        QCOMPARE(message, Invalid);
    } else if (std::isnan(value)) {
        QCOMPARE(message, QString()); // a quiet NaN propagates
        QVERIFY(std::isnan(result));
    } else {
        // A pseudo-denormal is the unit's denormal of the same significand.
        const Real denormal = Image(0x8000000000000000u, 0x0001);
        Real expected = 0;
        QString expectedMessage;
        try {
            expected = operation(denormal);
        } catch (const ArithmeticFault& fault) {
            expectedMessage = QString::fromLatin1(fault.what());
        }
        QCOMPARE(message, expectedMessage);
        if (message.isEmpty())
            QVERIFY2(SameImage(result, expected) || (std::isnan(result) && std::isnan(expected)),
                     qPrintable(QString::asprintf("%La vs %La", result, expected)));
    }
}

void TestRejectedOperands::bothEngines_data() {
    QTest::addColumn<Where>("place");
    QTest::addColumn<Real>("value");
    QTest::addColumn<QString>("message");
    const struct {
        const char* name;
        Where place;
    } places[] = {
        {"x of a moving particle", Where::PositionX},
        {"velocity", Where::VelocityUy},
        {"Dt", Where::Dt},
        {"A2", Where::StrengthA2},
        {"C3", Where::RangeC3},
        {"z of a held particle", Where::HeldPositionZ},
    };
    for (const Encoding& e : Encodings)
        for (const auto& p : places) {
            QString message;
            if (e.rejected)
                message = Invalid;
            else if (p.place == Where::RangeC3 && !std::isnan(Image(e.significand, e.signExponent)))
                message = "Floating point overflow"; // 1.029 / C3 for a C3 of about 1E-4932
            QTest::addRow("%s in %s", e.name, p.name)
                << p.place << Image(e.significand, e.signExponent) << message;
        }
}

void TestRejectedOperands::bothEngines() {
    QFETCH(Where, place);
    QFETCH(Real, value);
    QFETCH(QString, message);
    StructureState start = Scene();
    {
        StructureState clean = start;
        QCOMPARE(RunStep(IntegrationStep, clean), QString());
    }
    Plant(start, place, value);

    StructureState reference = start, fast = start, fastAlone = start;
    QCOMPARE(RunStep(IntegrationStep, reference), message);
    QCOMPARE(RunStep(FastIntegrationStep, fast), message);
    QCOMPARE(RunStep(FastIntegrationStepOnOneThread, fastAlone), message);
    QVERIFY(SameState(reference, fast));
    QVERIFY(SameState(reference, fastAlone));
    if (!message.isEmpty()) {
        QVERIFY(SameState(reference, start)); // an abandoned step changes nothing
    } else if (std::isnan(value)) {
        QVERIFY(std::isnan(reference.X[2]) || std::isnan(reference.Uy[21]));
    }
}

QTEST_APPLESS_MAIN(TestRejectedOperands)
#include "tst_rejected_operands.moc"
