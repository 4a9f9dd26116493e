#include "ui/distance_calculator.h"

#include "model/checked.h"
#include "ui/locale_numbers.h"
#include "ui/string_grid.h"

namespace {

struct GridPoint {
    Real x, y, z;
};

// Serial number first, then the three cells of its row, so a bad number is
// reported before any cell of the row is read.
GridPoint ReadRow(const StringGrid& grid, const QString& serial) {
    const int row = ReadInteger(serial);
    const Real x = ReadReal(grid.cell(1, row));
    const Real y = ReadReal(grid.cell(2, row));
    const Real z = ReadReal(grid.cell(3, row));
    return {x, y, z};
}

} // namespace

Real GridDistance(const StringGrid& grid, const QString& first, const QString& second) {
    using checked::CReal;
    const GridPoint p = ReadRow(grid, first);
    const GridPoint q = ReadRow(grid, second);
    const CReal dx = CReal(q.x) - CReal(p.x);
    const CReal dy = CReal(q.y) - CReal(p.y);
    const CReal dz = CReal(q.z) - CReal(p.z);
    const CReal sum = dx * dx + dy * dy + dz * dz;
    return checked::Sqrt(sum.v);
}
