// Saves one file the way the program does, as whichever user runs it: the
// shared-folder tests start it through setpriv as another user.
//
//   save_as_user structure|commentary FILE TEXT
//
// "structure" replaces FILE with TEXT; "commentary" saves TEXT as the
// commentary of structure file FILE. Prints the error text and exits 1 when
// the save fails.
#include <cstdio>
#include <string>

#include "model/errors.h"
#include "storage/commentary_file.h"
#include "storage/structure_file.h"

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: save_as_user structure|commentary FILE TEXT\n");
        return 2;
    }
    const std::string kind = argv[1], file = argv[2], text = argv[3];
    try {
        if (kind == "structure") {
            StructureState s;
            s.StructureRecord.fill(0);
            std::copy(text.begin(), text.end(), s.StructureRecord.begin());
            WriteStructureFile(s, file);
        } else if (kind == "commentary") {
            SaveCommentary(file, text);
        } else {
            std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
            return 2;
        }
    } catch (const IoError& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    return 0;
}
