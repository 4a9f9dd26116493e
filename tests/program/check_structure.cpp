// Checks values held by a structure file, for the program tests: each
// NAME=VALUE argument names dt or a constant (A1 .. D3) and the number the
// file must hold there exactly. Prints every value that differs.
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "model/global.h"
#include "storage/number_format.h"
#include "storage/structure_file.h"

namespace {

// The field of `s` that `name` stands for, or null.
Real* Field(StructureState& s, const std::string& name) {
    const std::pair<const char*, Real*> fields[] = {
        {"dt", &s.Dt}, {"A1", &s.A1}, {"B1", &s.B1}, {"A2", &s.A2}, {"B2", &s.B2}, {"C2", &s.C2},
        {"D2", &s.D2}, {"A3", &s.A3}, {"B3", &s.B3}, {"C3", &s.C3}, {"D3", &s.D3}};
    for (const auto& [fieldName, field] : fields)
        if (name == fieldName) return field;
    return nullptr;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: check_structure file.orbl NAME=VALUE...\n");
        return 2;
    }
    StructureState s;
    try {
        if (!ReadStructureFile(s, argv[1])) {
            std::fprintf(stderr, "%s cannot be opened\n", argv[1]);
            return 1;
        }
        LoadStructureRecord(s);
        int differing = 0;
        for (int k = 2; k < argc; ++k) {
            const std::string argument = argv[k];
            const std::size_t equals = argument.find('=');
            Real* field = equals == std::string::npos ? nullptr : Field(s, argument.substr(0, equals));
            if (!field) {
                std::fprintf(stderr, "not NAME=VALUE: %s\n", argv[k]);
                return 2;
            }
            const Real expected = ParseReal(argument.substr(equals + 1), '.');
            if (*field != expected) {
                std::printf("%s is %s, not %s\n", argument.substr(0, equals).c_str(),
                            FormatReal(*field, '.').c_str(), FormatReal(expected, '.').c_str());
                ++differing;
            }
        }
        return differing == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
