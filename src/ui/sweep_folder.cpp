// A sweep's out folder, read for the Sweep window: the description, the base
// structure and the rows, each checked the way the Python package checks
// them, so that the window shows the cells its maps show.
#include "ui/sweep_folder.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringDecoder>

#include "storage/blake2b.h"
#include "storage/file_reading.h"
#include "storage/io_error.h"
#include "storage/number_format.h"
#include "storage/structure_file.h"

// The order is that of the Indicator values: ReadTable stores column k of this list at index k of
// measured and texts, and Outcome reads them by enumerator, so a name moved here would put its
// numbers under another indicator.
const std::array<const char*, IndicatorCount> IndicatorNames = {
    "r_max", "d_min", "escape_step", "escape_radius", "kinetic_energy_start", "kinetic_energy_end", "megno",
    "lyapunov"};

namespace {

const QString Description = QStringLiteral("sweep.json");
const QString Table = QStringLiteral("sweep.csv");
const QString Base = QStringLiteral("base.orbl");

// SetUpSweepRun pairs these by position with its list of state fields, so the two must keep one
// order.
constexpr const char* ConstantNames[] = {"A1", "B1", "A2", "B2", "C2", "D2", "A3", "B3", "C3", "D3"};
// A name added here also needs a branch in ApplyOption, which otherwise refuses each of its
// values.
constexpr const char* OptionNames[] = {"kind", "off", "power_pe", "blockade", "engine", "threads"};
// Whole numbers of JSON are doubles here: beyond this they are no longer whole.
constexpr double LargestWhole = 9007199254740992.0; // 2^53

// It never returns, so the code after a failed test can rely on what was tested, such as an
// optional holding a value.
[[noreturn]] void Fail(const QString& folder, const QString& why) {
    throw SweepFolderError(
        QStringLiteral("'%1' is no sweep's out folder that can be opened: %2").arg(folder, why).toStdString());
}

bool IsConstant(const QString& name) {
    for (const char* c : ConstantNames)
        if (name == QLatin1String(c)) return true;
    return false;
}

// Only the names in the grid pass through here. The sweep's fixed options are checked by
// ApplyOption alone, so dt or a constant is refused among them.
bool IsParameter(const QString& name) {
    if (name == QLatin1String("dt") || IsConstant(name)) return true;
    for (const char* o : OptionNames)
        if (name == QLatin1String(o)) return true;
    return false;
}

std::optional<long long> WholeNumber(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // The bound is tested before the cast, which therefore cannot overflow, and its negated form
    // turns a NaN away too. 3.0 gives 3, 2.5 gives nothing.
    if (!(std::fabs(d) <= LargestWhole) || d != std::floor(d)) return std::nullopt;
    return static_cast<long long>(d);
}

// The switch `name` as the Python package's Simulation takes it; false when
// `value` is none it takes.
bool ApplyOption(const QString& name, const QJsonValue& value, ModelSwitches& sw) {
    if (name == QLatin1String("kind")) {
        // toString gives an empty string for a value of another type, so a number or a null ends
        // in the refusal below.
        if (value.toString() == QLatin1String("taon")) sw.Zivuzudu = true;
        else if (value.toString() == QLatin1String("gravon")) sw.Zivuzudu = false;
        else return false;
    } else if (name == QLatin1String("off")) {
        if (!value.isArray()) return false;
        // The list replaces what was set before instead of adding to it: a run's own ["pe"] after
        // the sweep's ["pes1"] leaves only pe_off set.
        sw.pe_off = sw.pes1_off = sw.pes2_off = false;
        for (const QJsonValue& item : value.toArray()) {
            const QString off = item.toString();
            if (off == QLatin1String("pe")) sw.pe_off = true;
            else if (off == QLatin1String("pes1")) sw.pes1_off = true;
            else if (off == QLatin1String("pes2")) sw.pes2_off = true;
            else return false;
        }
    } else if (name == QLatin1String("power_pe") || name == QLatin1String("blockade")) {
        if (!value.isBool()) return false;
        (name == QLatin1String("blockade") ? sw.blockade : sw.power_pe) = value.toBool();
    } else if (name == QLatin1String("engine")) {
        // Either engine gives the same bits.
        return value.toString() == QLatin1String("fast") || value.toString() == QLatin1String("reference");
    } else if (name == QLatin1String("threads")) {
        // Any thread count gives the same bits.
        return value.isNull() || (WholeNumber(value).has_value() && *WholeNumber(value) >= 1);
    } else {
        // dt and the constants end here as well: they are no switches, and SetUpSweepRun writes
        // them straight into the state.
        return false;
    }
    return true;
}

// dt or a constant: the text of its 80-bit value.
std::optional<Real> RealValue(const QJsonValue& value) {
    // A JSON number is refused even where it would be exact, since it has already been through a
    // double and may have lost bits of the 80-bit value.
    if (!value.isString()) return std::nullopt;
    try {
        const Real r = ParseReal(value.toString().toStdString(), '.');
        if (std::isfinite(r)) return r;
    } catch (const ConversionError&) {
    }
    return std::nullopt;
}

// A float as Python's repr writes it: the shortest text that reads back.
QString ShortestDouble(double v) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, v);
    return QString::fromLatin1(text, error == std::errc() ? end - text : 0);
}

// A value as the table shows it (Python's str of it).
QString ValueText(const QJsonValue& value) {
    // ReadTable compares the grid cells of a row with this text character by character, so a
    // change of format here would leave rows out.
    if (value.isString()) return value.toString();
    if (value.isBool()) return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (value.isNull()) return QStringLiteral("None");
    if (const auto whole = WholeNumber(value)) return QString::number(*whole);
    if (value.isArray()) {
        // ["pe", "pes1"] becomes pe,pes1, which is also what CsvCells returns for that cell once
        // its quotes are taken off. An empty list gives an empty text.
        QStringList items;
        for (const QJsonValue& item : value.toArray()) items << ValueText(item);
        return items.join(u',');
    }
    return ShortestDouble(value.toDouble());
}

// JSON as Python's json.dumps(..., sort_keys=True, separators=(",", ":"))
// writes it: the text a row's digest is bound to.
void AppendString(QString& out, const QString& text) {
    out += u'"';
    // Taken by code point, so that a character beyond 16 bits arrives as one value and not as two
    // halves.
    for (const char32_t c : text.toUcs4()) {
        switch (c) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\b': out += QStringLiteral("\\b"); break;
        case '\f': out += QStringLiteral("\\f"); break;
        default:
            if (c >= 0x20 && c < 0x7f) {
                out += QChar(static_cast<char16_t>(c));
            } else if (c < 0x10000) {
                out += QStringLiteral("\\u%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'));
            } else {
                const char32_t v = c - 0x10000;
                out += QStringLiteral("\\u%1\\u%2")
                           .arg(0xD800 + (v >> 10), 4, 16, QLatin1Char('0'))
                           .arg(0xDC00 + (v & 0x3FF), 4, 16, QLatin1Char('0'));
            }
        }
    }
    out += u'"';
}

// ReadTable derives the key of the row digests from this text, so one character written
// differently would make the rows fail their check.
void AppendJson(QString& out, const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null: out += QStringLiteral("null"); break;
    case QJsonValue::Bool: out += value.toBool() ? QStringLiteral("true") : QStringLiteral("false"); break;
    case QJsonValue::String: AppendString(out, value.toString()); break;
    case QJsonValue::Double: {
        if (const auto whole = WholeNumber(value)) {
            out += QString::number(*whole);
        } else {
            out += ShortestDouble(value.toDouble());
        }
        break;
    }
    case QJsonValue::Array: {
        out += u'[';
        bool first = true;
        for (const QJsonValue& item : value.toArray()) {
            if (!first) out += u',';
            first = false;
            AppendJson(out, item);
        }
        out += u']';
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        // Compared as QStrings, by UTF-16 units, U+1F600 would come before U+FF21, because its
        // first unit is D83D. By code point it comes after.
        QStringList keys = object.keys();
        // Python sorts by code point.
        std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
        out += u'{';
        bool first = true;
        for (const QString& key : keys) {
            if (!first) out += u',';
            first = false;
            AppendString(out, key);
            out += u':';
            AppendJson(out, object.value(key));
        }
        out += u'}';
        break;
    }
    case QJsonValue::Undefined: break;
    }
}

// One line of a table as Python's csv.writer writes it.
QString CsvLine(const QStringList& cells) {
    // ReadTable writes parsed cells back through this function and hashes the result, so the
    // quoting counts as much as the cells do: pe,pes1 goes in quotes, and a"b becomes "a""b".
    QString line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i) line += u',';
        const QString& cell = cells[i];
        if (cell.contains(u',') || cell.contains(u'"') || cell.contains(u'\n')) {
            QString quoted = cell;
            quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            line += u'"' + quoted + u'"';
        } else {
            line += cell;
        }
    }
    // The line feed belongs to the text that is hashed.
    return line + u'\n';
}

// The cells of one line as Python's strict csv reader takes them; none for
// a line it refuses (a damaged quote, a NUL).
std::optional<QStringList> CsvCells(const QString& line) {
    QStringList cells;
    QString cell;
    qsizetype i = 0;
    const qsizetype size = line.size();
    if (line.contains(QChar(0))) return std::nullopt;
    while (true) {
        cell.clear();
        // A quote opens a quoted cell only as its first character. Further on in an unquoted cell
        // it is kept like any other character.
        if (i < size && line[i] == u'"') {
            ++i;
            while (true) {
                if (i >= size) return std::nullopt; // the quote never closes
                if (line[i] == u'"') {
                    // Two quotes inside a quoted cell stand for one; a single one closes the cell.
                    if (i + 1 < size && line[i + 1] == u'"') {
                        cell += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell += line[i++];
            }
            // After the closing quote only a comma or the end of the line may follow, so "a"b is
            // refused.
            if (i < size && line[i] != u',') return std::nullopt;
        } else {
            while (i < size && line[i] != u',') cell += line[i++];
        }
        cells << cell;
        if (i >= size) break;
        // When the comma was the last character, i now equals size and the loop goes round once
        // more: a line of a and a comma gives two cells, the second empty.
        ++i; // the comma
    }
    return cells;
}

bool AllDigits(const QString& text) {
    if (text.isEmpty()) return false;
    // Only ASCII 0 to 9 pass, so a sign, a space or a digit of another script fails the whole
    // text.
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// A number of the table as numpy reads it: decimal, "nan" or "inf".
std::optional<Real> TableReal(const QString& text) {
    const std::string bytes = text.trimmed().toStdString();
    if (bytes.empty()) return std::nullopt;
    const char* begin = bytes.data();
    const char* end = begin + bytes.size();
    // from_chars takes a leading minus but no plus, so a plus is stepped over.
    if (*begin == '+') ++begin;
    Real value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // Tested before the range error, which also leaves stop behind the number it matched: 1.5x is
    // refused here, while 1e99999 goes on to the next case.
    if (stop != end) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Beyond 80 bits: infinite, or zero below the smallest.
        const bool negative = bytes[0] == '-';
        // The sign of the exponent tells the two apart: 1e-99999 has a minus after its e and gives
        // 0, while -1e99999 has only the leading one and gives minus infinity.
        const std::size_t exponent = bytes.find_first_of("eE");
        const bool tiny = exponent != std::string::npos && bytes.find('-', exponent) != std::string::npos;
        return tiny ? Real(0) : (negative ? -INFINITY : INFINITY);
    }
    if (error != std::errc()) return std::nullopt;
    return value;
}

std::optional<long long> TableWhole(const QString& text) {
    // Eighteen digits stay below the largest long long, about 9.2e18, so the conversion cannot
    // overflow. An empty text gives no number.
    if (!AllDigits(text) || text.size() > 18) return std::nullopt;
    return text.toLongLong();
}

// Positions in the header, with -1 for a column not found. rowDigest may stay -1, and the rows are
// then taken without that check. grid follows the order of the sweep's grid, and measured is
// filled only for a sweep with indicators.
struct Columns {
    qsizetype n = -1, steps = -1, fault = -1, digest = -1, rowDigest = -1;
    std::vector<qsizetype> grid;
    std::array<qsizetype, IndicatorCount> measured{};
};

// The sweep's folder, size, grid and indicators must be set before the call. A header that does
// not fit refuses the whole sweep, while a row that does not fit is only counted in leftOut, so
// one damaged line does not hide the others.
void ReadTable(SweepFolderContents& sweep, const QJsonObject& description) {
    bool missing = false;
    const QByteArray data = ReadFolderFile(sweep.folder, Table, &missing);
    if (missing) return; // no run has finished yet
    // Only whole lines: the last may be cut short by a sweep still writing.
    const QByteArray whole = data.left(data.lastIndexOf('\n') + 1);
    std::vector<QStringList> lines;
    qsizetype start = 0;
    while (start < whole.size()) {
        // whole ends with a line feed, so the scan stops at a line break before it runs out of
        // bytes.
        qsizetype end = start;
        while (end < whole.size() && whole[end] != '\n' && whole[end] != '\r') ++end;
        const QByteArray bytes = whole.mid(start, end - start);
        // A carriage return followed by a line feed is one break and is stepped over whole;
        // counted as two it would add an empty line, and with it a row left out.
        start = end + (end + 1 < whole.size() && whole[end] == '\r' && whole[end + 1] == '\n' ? 2 : 1);
        // A fresh decoder without state for each line, so that a damaged byte, or a sequence cut
        // off at the line's end, costs that line alone.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(bytes);
        if (decoder.hasError()) {
            // A damaged byte: no row.
            if (!lines.empty()) ++sweep.leftOut;
            // Until a header is found an unreadable line is passed over uncounted, and the next
            // readable line serves as the header.
            continue;
        }
        if (auto cells = CsvCells(text)) lines.push_back(std::move(*cells));
        else if (!lines.empty()) ++sweep.leftOut;
    }
    // Also the case of a table whose header has no line feed yet: the sweep opens with no rows and
    // no error.
    if (lines.empty()) return;
    const QStringList& header = lines.front();
    Columns at;
    at.n = header.indexOf(QStringLiteral("n"));
    at.steps = header.indexOf(QStringLiteral("steps"));
    at.fault = header.indexOf(QStringLiteral("fault"));
    at.digest = header.indexOf(QStringLiteral("digest"));
    // n has to be the first column because the rows below take their run number from cells[0].
    if (at.n != 0 || at.steps < 0 || at.fault < 0 || at.digest < 0)
        Fail(sweep.folder, QStringLiteral("%1 is not a sweep's table").arg(Table));
    for (const SweepParameter& p : sweep.grid) {
        at.grid.push_back(header.indexOf(p.name));
        if (at.grid.back() < 0) Fail(sweep.folder, QStringLiteral("%1 has no column %2").arg(Table, p.name));
    }
    if (sweep.indicators)
        for (int k = 0; k < IndicatorCount; ++k) {
            at.measured[k] = header.indexOf(QLatin1String(IndicatorNames[k]));
            if (at.measured[k] < 0)
                Fail(sweep.folder, QStringLiteral("%1 has no column %2").arg(Table, QLatin1String(IndicatorNames[k])));
        }
    // A row is bound to its sweep by a digest keyed with the description.
    std::string key;
    if (header.last() == QLatin1String("row_digest")) {
        at.rowDigest = header.size() - 1;
        QString text;
        AppendJson(text, description);
        // A BLAKE2b key holds at most 64 bytes and the description may be longer, so its digest
        // serves as the key.
        key = Blake2b(text.toStdString(), 32);
    }
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const QStringList& cells = lines[k];
        const auto leaveOut = [&sweep] { ++sweep.leftOut; };
        // The count of cells comes first: the positions in at were found in the header and are
        // valid only for a row of the same length.
        if (cells.size() != header.size() || !AllDigits(cells[0])) {
            leaveOut();
            continue;
        }
        // The digest covers all cells but the last, written again as a line. A changed cell gives
        // another digest, and so does a row taken from a sweep with another description.
        if (at.rowDigest >= 0 &&
            cells.last() != QString::fromStdString(Blake2bHex(CsvLine(cells.mid(0, cells.size() - 1)).toStdString(), 16, key))) {
            leaveOut();
            continue;
        }
        const auto n = TableWhole(cells[0]);
        const auto steps = TableWhole(cells[at.steps]);
        // AllDigits has let no sign through, so only the upper bound is left to test. Beyond it
        // Choices would wrap round and name the combination of another run.
        if (!n || *n >= sweep.size || !steps) {
            leaveOut();
            continue;
        }
        // A row stands for its own combination only.
        const std::vector<long long> choices = sweep.Choices(*n);
        // The texts are compared, not the numbers: a cell 0.10 does not match a grid value written
        // 0.1, and its row is left out.
        bool same = true;
        for (qsizetype p = 0; p < sweep.grid.size() && same; ++p)
            same = cells[at.grid[p]] == sweep.grid[p].texts[choices[p]];
        if (!same) {
            leaveOut();
            continue;
        }
        SweepRow row;
        row.steps = *steps;
        row.fault = cells[at.fault];
        row.digest = cells[at.digest];
        bool numbers = true;
        if (sweep.indicators)
            for (int i = 0; i < IndicatorCount && numbers; ++i) {
                row.texts[i] = cells[at.measured[i]];
                // Only this indicator may be empty, since TableReal refuses an empty cell. The
                // number is then NaN, and Outcome goes by the text to tell that the run did not
                // escape.
                if (i == EscapeStep) {
                    const auto step = TableWhole(row.texts[i]);
                    numbers = row.texts[i].isEmpty() || step.has_value();
                    row.measured[i] = step ? Real(*step) : Real(NAN);
                } else {
                    const auto value = TableReal(row.texts[i]);
                    numbers = value.has_value();
                    if (value) row.measured[i] = *value;
                }
            }
        if (!numbers) {
            leaveOut();
            continue;
        }
        // A later row for the same run replaces the earlier one.
        sweep.rows[*n] = row;
    }
}

} // namespace

// With missing given, an absent file is an answer and not an error: the flag is set and the result
// is empty. Each other failure throws through Fail, and so does an absent file when missing is
// null.
QByteArray ReadFolderFile(const QString& folder, const QString& name, bool* missing) {
    // Not followed: a link may lead anywhere, to a device or a pipe that
    // never ends.
    ReadingFile file(QFile::encodeName(QDir(folder).filePath(name)).toStdString(), ReadingFile::Links::NotFollowed);
    if (!file.IsOpen()) {
        // Kept at once, because the calls below may change errno.
        const int error = errno;
        if (error == ENOENT && missing) {
            *missing = true;
            return {};
        }
        if (error == ELOOP) Fail(folder, QStringLiteral("%1 is a symbolic link; a sweep's folder holds its own files").arg(name));
        if (error == ENOENT) Fail(folder, QStringLiteral("it has no %1").arg(name));
        Fail(folder, QStringLiteral("%1 cannot be read: %2").arg(name, QString::fromLocal8Bit(std::strerror(error))));
    }
    if (!file.IsRegular()) Fail(folder, QStringLiteral("%1 is not a regular file").arg(name));
    std::string data;
    try {
        data = file.ReadRest();
    } catch (const IoError& e) {
        Fail(folder, QStringLiteral("%1 cannot be read: %2").arg(name, QString::fromLocal8Bit(e.what())));
    }
    // Cleared on success, so that a caller can use one flag for several files in turn, as
    // ReadSweepFolder does.
    if (missing) *missing = false;
    return QByteArray::fromStdString(data);
}

// RunAgain compares this text with the digest column of a row, so the length and the form of the
// digest must be those of the table.
QString StateDigest(const StructureRecordBytes& record) {
    return QString::fromStdString(
        Blake2bHex(std::string_view(reinterpret_cast<const char*>(record.data()), record.size()), 16));
}

// The run number is read as digits in a mixed base, the last parameter changing fastest. With 2
// and 3 values, run 4 gives 4 % 3 = 1 for the second and then 1 % 2 = 1 for the first. Each
// parameter needs at least one value, or this would divide by zero, and n must lie below size.
std::vector<long long> SweepFolderContents::Choices(long long n) const {
    std::vector<long long> chosen(grid.size());
    for (qsizetype p = grid.size() - 1; p >= 0; --p) {
        const long long count = grid[p].values.size();
        chosen[p] = n % count;
        n /= count;
    }
    return chosen;
}

// The inverse of Choices: with 2 and 3 values, the choices 1 and 1 give first 1 and then 1 * 3 + 1
// = 4.
long long SweepFolderContents::Number(const std::vector<long long>& choices) const {
    long long n = 0;
    for (qsizetype p = 0; p < grid.size(); ++p) n = n * grid[p].values.size() + choices[p];
    return n;
}

QString SweepFolderContents::Describe(long long n) const {
    const std::vector<long long> choices = Choices(n);
    QStringList said;
    for (qsizetype p = 0; p < grid.size(); ++p) {
        // A copy is shortened, because ReadTable matches rows by the full text kept in the grid.
        QString text = grid[p].texts[choices[p]];
        // 2 and "2.0" are the same value.
        if (grid[p].numbers[choices[p]] && text.endsWith(QLatin1String(".0"))) text.chop(2);
        said << grid[p].name + u'=' + text;
    }
    return said.join(QStringLiteral(", "));
}

QString SweepFolderContents::StateFile(long long n) const { return QDir(folder).filePath(QStringLiteral("%1.orbl").arg(n)); }

SweepFolderContents ReadSweepFolder(const QString& given) {
    SweepFolderContents sweep;
    // Made absolute, so that a later Reload or StateFile does not depend on the current directory.
    sweep.folder = QFileInfo(given).absoluteFilePath();
    const QString& folder = sweep.folder;
    if (!QFileInfo(folder).isDir()) Fail(folder, QStringLiteral("no such folder"));
    bool missing = false;
    const QByteArray text = ReadFolderFile(folder, Description, &missing);
    if (missing) Fail(folder, QStringLiteral("it has no %1").arg(Description));
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parsed);
    if (parsed.error != QJsonParseError::NoError)
        Fail(folder, QStringLiteral("%1 is not JSON (%2 at byte %3)").arg(Description, parsed.errorString()).arg(parsed.offset));
    const QString wrong = QStringLiteral("%1 does not describe a sweep").arg(Description);
    if (!document.isObject()) Fail(folder, wrong);
    const QJsonObject description = document.object();
    const auto steps = WholeNumber(description.value(QLatin1String("steps")));
    const auto size = WholeNumber(description.value(QLatin1String("size")));
    // A key that is absent gives an undefined value and fails the same tests as one of the wrong
    // type. size has no range test here, since it must equal the count of combinations below.
    if (!steps || *steps < 0 || !size || !description.value(QLatin1String("grid")).isArray() ||
        !description.value(QLatin1String("options")).isObject() || !description.value(QLatin1String("columns")).isArray())
        Fail(folder, wrong);
    sweep.steps = *steps;
    sweep.size = *size;
    sweep.indicators = description.value(QLatin1String("indicators")).toBool(false);
    sweep.options = description.value(QLatin1String("options")).toObject();
    // Takes the switches only to find out whether each option is accepted. SetUpSweepRun can then
    // apply the same options without looking at the result.
    ModelSwitches trial;
    for (auto option = sweep.options.begin(); option != sweep.options.end(); ++option)
        if (!ApplyOption(option.key(), option.value(), trial))
            Fail(folder, QStringLiteral("%1: the option %2 is not one a sweep takes").arg(wrong, option.key()));
    // Multiplied as a double, which does not wrap round as an integer would. Up to 2^53 the
    // product is exact, and the bound is tested before the cast. A grid without parameters counts
    // as one run.
    double runs = 1;
    for (const QJsonValue& item : description.value(QLatin1String("grid")).toArray()) {
        const QJsonArray pair = item.toArray();
        // An item that is no array turns into an empty one and fails the size test. An empty list
        // of values is refused because Choices divides by its length.
        if (pair.size() != 2 || !IsParameter(pair[0].toString()) || !pair[1].isArray() || pair[1].toArray().isEmpty())
            Fail(folder, wrong);
        SweepParameter p;
        p.name = pair[0].toString();
        p.values = pair[1].toArray();
        // Columns are found by name, so two parameters of one name would share a column, and in
        // SetUpSweepRun the later would override the earlier.
        for (const SweepParameter& earlier : sweep.grid)
            if (earlier.name == p.name) Fail(folder, QStringLiteral("%1: %2 is swept twice").arg(wrong, p.name));
        const bool real = p.name == QLatin1String("dt") || IsConstant(p.name);
        for (const QJsonValue& value : p.values) {
            std::optional<Real> number;
            if (real) {
                number = RealValue(value);
                if (!number)
                    Fail(folder, QStringLiteral("%1: %2's value %3 is no finite number's text")
                                     .arg(wrong, p.name, ValueText(value).left(40)));
            } else if (!ApplyOption(p.name, value, trial)) {
                Fail(folder, QStringLiteral("%1: %2 takes no value %3").arg(wrong, p.name, ValueText(value).left(40)));
            } else if (const auto whole = WholeNumber(value)) {
                number = static_cast<Real>(*whole);
            }
            // texts and numbers grow in step with values, so one choice indexes all three. For dt
            // and the constants number holds a value here, and SetUpSweepRun reads it without a
            // test.
            p.texts << ValueText(value);
            p.numbers.push_back(number);
        }
        runs *= static_cast<double>(p.values.size());
        sweep.grid << p;
    }
    if (runs > LargestWhole || static_cast<long long>(runs) != sweep.size)
        Fail(folder, QStringLiteral("%1: its size is not the number of its grid's combinations").arg(wrong));

    const QByteArray base = ReadFolderFile(folder, Base, &missing);
    if (missing) Fail(folder, QStringLiteral("it has no %1").arg(Base));
    if (QString::fromLatin1(QCryptographicHash::hash(base, QCryptographicHash::Sha256).toHex()) !=
        description.value(QLatin1String("base")).toString())
        Fail(folder, QStringLiteral("%1 is not the structure the sweep started from").arg(Base));
    // The hash above covers the whole file, but only the record at its start is kept. The length
    // test keeps the copy from reading past the end of a short file.
    if (base.size() < StructureRecordSize) Fail(folder, QStringLiteral("%1 is shorter than a structure file").arg(Base));
    std::memcpy(sweep.base.data(), base.constData(), StructureRecordSize);
    ReadTable(sweep, description);
    return sweep;
}

void SetUpSweepRun(const SweepFolderContents& sweep, long long n, StructureState& s) {
    if (n < 0 || n >= sweep.size) Fail(sweep.folder, QStringLiteral("it has no run %1").arg(n));
    // The changes go into a copy that replaces s in the last step, so an exception on the way
    // leaves s as it was. What neither the base nor the sweep sets is carried over from s.
    StructureState made = s;
    made.StructureRecord = sweep.base;
    // Loaded before the run's own dt, constants and switches are set, so that these take the place
    // of what the base holds.
    LoadStructureRecord(made);
    // The switches as the package's Simulation sets them: its defaults, the
    // sweep's options, then run n's own.
    made.Switches = ModelSwitches{};
    for (auto option = sweep.options.begin(); option != sweep.options.end(); ++option)
        ApplyOption(option.key(), option.value(), made.Switches);
    const std::vector<long long> choices = sweep.Choices(n);
    for (qsizetype p = 0; p < sweep.grid.size(); ++p) {
        const SweepParameter& parameter = sweep.grid[p];
        const QJsonValue value = parameter.values[choices[p]];
        if (parameter.name == QLatin1String("dt")) {
            made.Dt = *parameter.numbers[choices[p]];
            continue;
        }
        if (IsConstant(parameter.name)) {
            // In the order of ConstantNames, whose index c picks the field: B3 is at 7 in both.
            Real StructureState::*const fields[] = {&StructureState::A1, &StructureState::B1, &StructureState::A2,
                                                   &StructureState::B2, &StructureState::C2, &StructureState::D2,
                                                   &StructureState::A3, &StructureState::B3, &StructureState::C3,
                                                   &StructureState::D3};
            for (int c = 0; c < 10; ++c)
                if (parameter.name == QLatin1String(ConstantNames[c])) made.*fields[c] = *parameter.numbers[choices[p]];
            continue;
        }
        ApplyOption(parameter.name, value, made.Switches);
    }
    // RunAgain reads StepCount after the run as the number of steps done and compares it with the
    // row's, so the count has to start at zero.
    made.StepCount = 0;
    s = std::move(made);
}

QString Outcome(const SweepRow& row) {
    // In double precision, as the package decides it.
    const auto number = [&row](Indicator i) { return static_cast<double>(row.measured[i]); };
    // The first case that fits wins, so a run that both escaped and faulted is a fault.
    if (!row.fault.isEmpty()) return QStringLiteral("fault");
    if (!row.texts[EscapeStep].isEmpty()) return QStringLiteral("escaped");
    // The start is taken as a tenth of escape_radius: a radius of 50 gives 5, and the run is
    // expanding when r_max is above 10, not at 10 itself. A start that is zero or NaN skips this
    // case.
    const double start = number(EscapeRadius) / 10;
    if (start > 0 && number(RMax) > 2 * start) return QStringLiteral("expanding");
    const double megno = number(Megno);
    // Tested before the threshold, since a NaN is not greater than 3 and would pass for regular. A
    // value of exactly 3 is regular.
    if (!std::isfinite(megno)) return QStringLiteral("no value");
    return megno > 3 ? QStringLiteral("chaotic") : QStringLiteral("regular");
}
