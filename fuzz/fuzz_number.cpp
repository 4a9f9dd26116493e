// Bytes -> ParseReal with either decimal separator. Every value it accepts is
// formatted and read back; from then on the text and the 10-byte image must
// stay the same however often they are formatted and read again, and the text
// written must always be readable.
#include <cstdint>
#include <cstring>
#include <string>

#include "model/errors.h"
#include "scratch.h"
#include "storage/number_format.h"

namespace {

bool SameImage(Real a, Real b) { return std::memcmp(&a, &b, RealImageSize) == 0; }

Real ParseOrFinding(const std::string& text, char separator) {
    try {
        return ParseReal(text, separator);
    } catch (const ConversionError& e) {
        Finding("the program cannot read its own \"" + text + "\": " + e.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ++ReachedChecks();
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char separator : {'.', ','}) {
        Real value;
        try {
            value = ParseReal(text, separator);
        } catch (const ConversionError&) {
            continue;
        }
        const std::string written = FormatReal(value, separator);
        const Real reread = ParseOrFinding(written, separator);
        const std::string rewritten = FormatReal(reread, separator);
        if (rewritten != written) Finding("\"" + written + "\" is read back as \"" + rewritten + "\"");
        const Real again = ParseOrFinding(rewritten, separator);
        if (!SameImage(again, reread)) Finding("\"" + written + "\" does not read back to one image");
        const char other = separator == '.' ? ',' : '.';
        if (written.find(other) != std::string::npos)
            Finding("\"" + written + "\" holds the other separator");
    }
    return 0;
}
