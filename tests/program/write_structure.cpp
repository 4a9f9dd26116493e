// Writes a structure file for the program tests: three particles of each
// group on a ring, all at rest, far enough apart that
// their markers do not touch at the start zoom.
#include <cmath>
#include <cstdio>
#include <exception>

#include "fixtures/usual_constants.h"
#include "model/global.h"
#include "storage/structure_file.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_structure out.orbl\n");
        return 2;
    }
    StructureState s;
    UsualConstants(s);
    s.B1 = 1;
    const int slots[] = {1, 2, 3, 21, 22, 23, 41, 42, 43};
    for (int n = 0; n < 9; ++n) {
        const int i = slots[n];
        const long double angle = n * 2 * 3.14159265358979L / 9;
        s.Present[i] = 1;
        s.X[i] = 0.9L * std::cos(angle);
        // Tilted between the y and z axes, so the ring is open whichever of
        // them the start view looks along.
        s.Y[i] = 0.64L * std::sin(angle);
        s.Z[i] = 0.64L * std::sin(angle);
    }
    try {
        FillStructureRecord(s);
        WriteStructureFile(s, argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
