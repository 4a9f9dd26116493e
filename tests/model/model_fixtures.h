#pragma once
#include <QtTest>

#include <cmath>

#include "fixtures/crowd.h"
#include "fixtures/usual_constants.h"
#include "model/global.h"

// A structure with no particle present and every range constant placing its
// shell at a usual distance, so that the radial terms are all defined.
inline StructureState ShellStructure() {
    StructureState s;
    UsualRanges(s);
    return s;
}

// True when `actual` rounds to `expected` at three significant digits; an
// expected 0 stands for a value too small to matter.
inline bool RoundsTo(Real actual, Real expected) {
    if (expected == 0) return std::fabs(actual) < 1e-300L;
    const Real unit = std::pow(10.0L, std::floor(std::log10(std::fabs(expected))) - 2);
    return std::fabs(actual - expected) <= 0.5L * unit * (1 + 1e-9L);
}

#define VERIFY_ROUNDS_TO(actual, expected)                                                    \
    do {                                                                                      \
        const Real a_ = (actual), e_ = (expected);                                            \
        QVERIFY2(RoundsTo(a_, e_), qPrintable(QString::asprintf("%.10Lg, expected about %Lg", \
                                                                a_, e_)));                    \
    } while (0)
