/*
 * Draws one two-parameter slice of a sweep as a grid of coloured cells and lets the user move a
 * cursor over it. Show stores the selection and lets Build turn it into axis orders, cells, marks,
 * colour range and title; Layout then reserves the margins, and paintEvent draws from that state
 * alone. Build and paintEvent both ask MarkOf whether a run gets a mark or a scale colour, so
 * legend counts and cells agree. The sweep is held by pointer and its rows are read again while
 * painting, so it must stay alive and be passed to Show again once its contents change.
 */
#include "ui/sweep_map.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <numeric>
#include <set>

#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "storage/structure_file.h"
#include "ui/map_colours.h"

namespace {

// Marks of cells that are no value of a colour scale, in order of
// precedence, as plot_map draws them. Expanding runs are purple, a colour no
// scale of these maps has.
struct MarkLook {
    // The key MarkOf searches by; `text` is what the legend and Kind show.
    const char* kind;
    const char* text;
    QRgb face;
    Qt::BrushStyle hatch;
    // Has no effect where `hatch` is Qt::NoBrush.
    QRgb hatchColour;
};
constexpr MarkLook FaultMark = {"fault", "fault", 0x303030, Qt::DiagCrossPattern, 0xffffff};
constexpr MarkLook Escape = {"escape", "escaped", 0xffffff, Qt::BDiagPattern, 0x303030};
constexpr MarkLook Expanding = {"expanding", "expanding", 0xc2a5cf, Qt::FDiagPattern, 0x40004b};
constexpr MarkLook NoValue = {"no value", "no value", 0xa0a0a0, Qt::NoBrush, 0xa0a0a0};
constexpr MarkLook Regular = {"regular", "regular", 0x4575b4, Qt::NoBrush, 0x4575b4};
constexpr MarkLook Chaotic = {"chaotic", "chaotic", 0xd73027, Qt::NoBrush, 0xd73027};
// A sweep without indicators: the runs that went all the way.
constexpr MarkLook Finished = {"finished", "finished", 0xabd9e9, Qt::NoBrush, 0xabd9e9};

const QString OutcomeValue = QStringLiteral("outcome");
const QString FaultsValue = QStringLiteral("faults");
const QString StepsValue = QStringLiteral("steps");

// Tick labels: at least this many significant digits; the user's own text
// when no longer than LabelLength.
constexpr int LabelDigits = 4;
// In characters, counted after trimming.
constexpr int LabelLength = 8;
// plot_map's tick font (10 points at 100 dots per inch), a character's
// width and the room between labels; run numbers in 7 points.
constexpr double LabelPixels = 10 * 100 / 72.0;
// About 9.7, rounded to a 10 pixel font when painting.
constexpr double NumberPixels = 7 * 100 / 72.0;
// As a fraction of the font's pixel size; an estimate that decides how many labels fit without
// measuring each.
constexpr double CharacterWidth = 0.62;
constexpr double LabelGap = 6;

// The -1 for a name that is no indicator is how Build and NumberOf tell the outcome, faults and
// steps maps from measured ones.
int IndicatorIndex(const QString& name) {
    for (int i = 0; i < IndicatorCount; ++i)
        if (name == QLatin1String(IndicatorNames[i])) return i;
    return -1;
}

// A value's short label: the user's own text when short, else the number
// in `digits` significant digits.
QString Short(const QString& text, const std::optional<Real>& number, int digits) {
    // A value that is no number cannot be rounded, so its text stays whole however long it is.
    if (!number) return text;
    const QString given = text.trimmed();
    // "2.0" reads "2". Short texts ignore `digits`, so asking for more digits never changes them.
    if (given.size() <= LabelLength) return given.endsWith(QLatin1String(".0")) ? given.chopped(2) : given;
    const Real v = *number;
    // Whole numbers below 10^digits are written out: with 4 digits "1234.00000" gives 1234, while
    // "20000.0000" falls through to the next line and gives 2e+04.
    if (v == std::trunc(v) && std::fabs(v) < std::pow(10.0L, digits))
        return QString::number(static_cast<long long>(v));
    return QString::number(static_cast<double>(v), 'g', digits);
}

// "1,234,567": the steps as plot_map's title writes them.
QString Grouped(long long n) {
    QString digits = QString::number(n);
    // Commas go in from the right, so the places still to come do not shift: 1234567 becomes
    // 1234,567 and then 1,234,567.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, u',');
    return digits;
}

} // namespace

SweepMap::SweepMap(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SweepMap"));
    // Arrow keys and Enter reach the widget only with focus, which it takes by Tab as well as by
    // click.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(360, 280);
    // Qt then does not clear the background first, so paintEvent has to fill the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// These strings are also the keys that Build, MarkOf and NumberOf compare with. An indicator must
// be spelled as in IndicatorNames, or its map would have neither marks nor a scale.
QStringList SweepMap::Values(const SweepFolderContents& sweep) {
    if (!sweep.indicators) return {FaultsValue, StepsValue};
    return {OutcomeValue,
            QStringLiteral("megno"),
            QStringLiteral("lyapunov"),
            QStringLiteral("r_max"),
            QStringLiteral("d_min"),
            QStringLiteral("kinetic_energy_start"),
            QStringLiteral("kinetic_energy_end")};
}

// `others` is indexed by place in the grid and so needs an entry for each parameter that is not an
// axis; the entries of the axes are not used.
void SweepMap::Show(const SweepFolderContents* shown, const QString& what, int x, int y,
                    const std::vector<long long>& others) {
    // The run under the cursor, while the map still is the one it was drawn for.
    const bool drawn = sweep && shown == sweep && static_cast<qsizetype>(fixed.size()) == shown->grid.size() &&
                       xParameter < shown->grid.size() && yParameter < shown->grid.size() &&
                       (xParameter < 0 || static_cast<qsizetype>(xOrder.size()) == shown->grid[xParameter].values.size()) &&
                       (yParameter < 0 || static_cast<qsizetype>(yOrder.size()) == shown->grid[yParameter].values.size());
    // Taken before the members are overwritten, since cursorRun reads the old axes. The same sweep
    // object may have been refilled with another grid, hence the size checks that guard its
    // indexing.
    const long long before = drawn ? cursorRun() : -1;
    // With the same axes the cursor's place already means the same two values, so only a change of
    // axes needs the search below.
    const bool sameAxes = shown == sweep && x == xParameter && y == yParameter;
    sweep = shown;
    value = what;
    xParameter = x;
    yParameter = y;
    fixed = others;
    // Has to come before the cursor is placed: the search and the clamping use the new axis
    // orders.
    Build();
    // The cursor stays on its run where the new map has it, else on its place.
    if (!sameAxes && before >= 0 && sweep) {
        // Looks up where the run's value lies on each new axis; an axis without a parameter has
        // the single place 0. A changed choice of another parameter can still put a different run
        // there.
        const std::vector<long long> choices = sweep->Choices(before);
        for (int i = 0; i < columns(); ++i)
            if (x < 0 || xOrder[i] == choices[x]) cursorAcross = i;
        for (int j = 0; j < lines(); ++j)
            if (y < 0 || yOrder[j] == choices[y]) cursorUp = j;
    }
    // Brings a cursor left over from a larger map back inside, and emits cursorMoved even if the
    // place is unchanged, so listeners hear of the new map.
    MoveCursor(cursorAcross, cursorUp);
    // After Build, because the margins depend on the legend's counts, the axis labels and whether
    // there is a colour bar.
    Layout();
    update();
}

// Derives what is drawn from the selection. The steps depend on their order: axis orders place the
// cells, the marks must exist before MarkOf can find them, and the range needs the values of the
// unmarked cells.
void SweepMap::Build() {
    cells.clear();
    marks.clear();
    markCounts.clear();
    xOrder.clear();
    yOrder.clear();
    scale = false;
    if (!sweep) return;
    // Each axis in increasing order when all its values are numbers,
    // otherwise as the grid gives them.
    auto order = [this](int parameter) {
        std::vector<int> places;
        // No parameter still makes one column or row, so a sweep over one parameter is a single
        // strip.
        if (parameter < 0) return std::vector<int>{0};
        const SweepParameter& p = sweep->grid[parameter];
        places.resize(p.values.size());
        std::iota(places.begin(), places.end(), 0);
        // Values 0.4, 0.1, 0.2 give the order 1, 2, 0; equal numbers keep the grid's order.
        if (std::all_of(p.numbers.begin(), p.numbers.end(), [](const auto& v) { return v.has_value(); }))
            std::stable_sort(places.begin(), places.end(), [&p](int a, int b) { return *p.numbers[a] < *p.numbers[b]; });
        return places;
    };
    xOrder = order(xParameter);
    yOrder = order(yParameter);
    std::vector<int> xPlace(xParameter < 0 ? 1 : sweep->grid[xParameter].values.size());
    std::vector<int> yPlace(yParameter < 0 ? 1 : sweep->grid[yParameter].values.size());
    // The inverse of the order, from value index to place: order 1, 2, 0 gives xPlace[1] = 0,
    // xPlace[2] = 1, xPlace[0] = 2.
    for (int i = 0; i < columns(); ++i) xPlace[xOrder[i]] = i;
    for (int j = 0; j < lines(); ++j) yPlace[yOrder[j]] = j;

    // The rows of this map: those with the chosen value of every other parameter.
    for (const auto& [n, row] : sweep->rows) {
        const std::vector<long long> choices = sweep->Choices(n);
        bool inMap = true;
        for (int p = 0; p < static_cast<int>(choices.size()) && inMap; ++p)
            if (p != xParameter && p != yParameter) inMap = choices[p] == fixed[p];
        if (!inMap) continue;
        // Only runs with a row become cells, so a sweep still under way leaves gaps.
        cells.push_back({xParameter < 0 ? 0 : xPlace[choices[xParameter]],
                         yParameter < 0 ? 0 : yPlace[choices[yParameter]], n});
    }

    const int indicator = IndicatorIndex(value);
    std::vector<MarkLook> looks;
    // The steps map gets no marks: each of its runs has a number, faulted ones included.
    if (value == OutcomeValue) looks = {Regular, Chaotic, FaultMark, Escape, Expanding, NoValue};
    else if (value == FaultsValue) looks = {Finished, FaultMark};
    else if (indicator >= 0) looks = {FaultMark, Escape, Expanding, NoValue};
    for (const MarkLook& l : looks)
        marks.push_back({QString::fromLatin1(l.kind), QString::fromLatin1(l.text), QColor(l.face), l.hatch,
                         QColor(l.hatchColour)});
    markCounts.assign(marks.size(), 0);
    scale = value == StepsValue || indicator >= 0;
    std::vector<double> drawn;
    // A run is either counted under its mark or adds its number to `drawn`, so the values of
    // faulted or escaped runs cannot stretch the colour range.
    for (const Cell& c : cells) {
        const SweepRow& row = sweep->rows.at(c.n);
        const int mark = MarkOf(row);
        if (mark >= 0) ++markCounts[mark];
        else drawn.push_back(NumberOf(row));
    }
    if (scale) {
        // MEGNO as the field draws it, clipped around 2 (regular); Lyapunov
        // from 0, since negative estimates are only noise.
        std::optional<double> from, to;
        colours = &Viridis;
        scaleLabel = value;
        if (value == QLatin1String("megno")) {
            from = 0.0, to = 4.0;
            colours = &RdYlBuReversed;
            scaleLabel = QString::fromUtf8("megno \u27E8Y\u27E9");
        } else if (value == QLatin1String("lyapunov")) {
            from = 0.0;
            colours = &Magma;
            scaleLabel = QStringLiteral("lyapunov (per unit of time)");
        }
        // With nothing drawn both are end iterators, so each use below first checks that `drawn`
        // is not empty.
        const auto [least, most] = std::minmax_element(drawn.begin(), drawn.end());
        low = from ? *from : (drawn.empty() ? 0.0 : *least);
        high = to ? *to : (drawn.empty() ? low + 1.0 : *most);
        // All values 10 give 9.5 to 10.5, all values 0 give -0.5 to 0.5. This also covers Lyapunov
        // estimates that are all negative, where the highest lies below the fixed 0. ScaleColour
        // divides by high - low, so the range must not be empty.
        if (high <= low) {
            // One value everywhere: a range around it.
            const double spread = std::fabs(low) * 0.05 != 0 ? std::fabs(low) * 0.05 : 0.5;
            low -= spread;
            high = low + 2 * spread;
        }
        // Only a fixed end can leave values outside; an end taken from the data is itself the
        // least or greatest value.
        below = !drawn.empty() && *least < low;
        above = !drawn.empty() && *most > high;
    }

    // The title names what is drawn, the steps and the time they span, and
    // the values of the parameters that are not axes.
    const QString xName = xParameter < 0 ? QString() : sweep->grid[xParameter].name;
    const QString yName = yParameter < 0 ? QString() : sweep->grid[yParameter].name;
    QString said = Grouped(sweep->steps) + QStringLiteral(" steps");
    std::set<QString> spans;
    std::vector<std::pair<double, QString>> ordered;
    // Spans are told apart by their four-digit text, so two dt that read the same count once: 1000
    // steps of 0.01 give "10".
    auto addSpan = [&](Real dt) {
        const QString text = QString::asprintf("%.4g", static_cast<double>(static_cast<Real>(sweep->steps) * dt));
        if (spans.insert(text).second) ordered.emplace_back(text.toDouble(), text);
    };
    int dtParameter = -1;
    for (int p = 0; p < sweep->grid.size(); ++p)
        if (sweep->grid[p].name == QLatin1String("dt")) dtParameter = p;
    // Without a swept dt all runs share the base structure's.
    if (dtParameter < 0) {
        StructureState base;
        base.StructureRecord = sweep->base;
        // A base that cannot be loaded only costs the title its time.
        try {
            LoadStructureRecord(base);
            addSpan(base.Dt);
        } catch (const std::exception&) {
        }
    } else {
        // Only the dt of runs present on this map count, each once, so the span can grow as more
        // runs are done.
        std::set<long long> seen;
        for (const Cell& c : cells) {
            const long long k = sweep->Choices(c.n)[dtParameter];
            if (seen.insert(k).second) addSpan(*sweep->grid[dtParameter].numbers[k]);
        }
    }
    // Sorts by number first; as text "100" would come before "20".
    std::sort(ordered.begin(), ordered.end());
    if (!ordered.empty())
        said += QStringLiteral(", t = ") + ordered.front().second +
                (ordered.size() > 1 ? QStringLiteral(" to ") + ordered.back().second : QString());
    QStringList others;
    for (int p = 0; p < sweep->grid.size(); ++p)
        if (p != xParameter && p != yParameter)
            others << sweep->grid[p].name + u'=' +
                          Short(sweep->grid[p].texts[fixed[p]], sweep->grid[p].numbers[fixed[p]], LabelDigits);
    // For example "r_max over A2 and C2 after 1,000 steps, t = 10 (B=0.5)".
    titleText = value + QStringLiteral(" over ") + (xName.isEmpty() ? QStringLiteral("nothing") : xName) +
                (yName.isEmpty() ? QString() : QStringLiteral(" and ") + yName) + QStringLiteral(" after ") + said +
                (others.isEmpty() ? QString() : QStringLiteral(" (") + others.join(QStringLiteral(", ")) + u')');
}

// The order of the tests is the precedence: a run that both faulted and escaped shows as a fault.
// The -1 sends the run to the colour scale.
int SweepMap::MarkOf(const SweepRow& row) const {
    auto find = [this](const char* kind) {
        for (int i = 0; i < static_cast<int>(marks.size()); ++i)
            if (marks[i].kind == QLatin1String(kind)) return i;
        return -1;
    };
    if (value == OutcomeValue) {
        const QString said = Outcome(row);
        // The outcome's word is "escaped" but the mark's key is "escape"; the other words are keys
        // as they stand. The temporary Latin-1 bytes live until find returns.
        return find(said == QLatin1String("escaped") ? "escape" : said.toLatin1().constData());
    }
    if (value == FaultsValue) return find(row.fault.isEmpty() ? "finished" : "fault");
    if (value == StepsValue) return -1;
    if (!row.fault.isEmpty()) return find("fault");
    // An escaped run is marked even if the chosen indicator has a number for it.
    if (!row.texts[EscapeStep].isEmpty()) return find("escape");
    if ((value == QLatin1String("megno") || value == QLatin1String("lyapunov")) && Outcome(row) == QLatin1String("expanding"))
        return find("expanding");
    // Keeps NaN and infinities out of the range and away from ScaleColour.
    if (!std::isfinite(NumberOf(row))) return find("no value");
    return -1;
}

double SweepMap::NumberOf(const SweepRow& row) const {
    if (value == StepsValue) return static_cast<double>(row.steps);
    const int indicator = IndicatorIndex(value);
    // NaN stands for the maps of outcomes and faults, which have no number.
    return indicator < 0 ? NAN : static_cast<double>(row.measured[indicator]);
}

QColor SweepMap::ScaleColour(double v) const {
    // As matplotlib picks a colour: 256 equal steps from low to high, the
    // ends' colours beyond them.
    const double x = (v - low) / (high - low) * 256;
    const int index = x < 0 ? 0 : x >= 255 ? 255 : static_cast<int>(x);
    return QColor((*colours)[index]);
}

// Answers for any run with a row, even one outside the map's slice, since the answer depends only
// on the row and the chosen value.
QString SweepMap::Kind(long long n) const {
    if (!sweep) return {};
    const auto found = sweep->rows.find(n);
    if (found == sweep->rows.end()) return {};
    const int mark = MarkOf(found->second);
    if (mark >= 0) return marks[mark].text;
    return value + u'=' + QString::number(NumberOf(found->second), 'g', 6);
}

long long SweepMap::cursorRun() const {
    if (!sweep || sweep->size == 0) return -1;
    // Worked out from the axes and not from the cells, so a run not done yet has its number too.
    return sweep->Number(ChoicesAt(cursorAcross, cursorUp));
}

std::vector<long long> SweepMap::ChoicesAt(int across, int up) const {
    std::vector<long long> choices = fixed;
    // Parameters for which no choice was given fall back to their first value, index 0.
    choices.resize(sweep->grid.size());
    if (xParameter >= 0) choices[xParameter] = xOrder[across];
    if (yParameter >= 0) choices[yParameter] = yOrder[up];
    return choices;
}

void SweepMap::MoveCursor(int across, int up) {
    // An empty axis gives the bounds 0 and 0; std::clamp needs a lower bound no greater than the
    // upper.
    across = std::clamp(across, 0, std::max(0, columns() - 1));
    up = std::clamp(up, 0, std::max(0, lines() - 1));
    cursorAcross = across;
    cursorUp = up;
    update();
    emit cursorMoved();
}

// Labels come in axis order, one per place, so their index is the column or row.
QStringList SweepMap::AxisLabels(int parameter, const std::vector<int>& order) const {
    if (parameter < 0) return {QString()};
    const SweepParameter& p = sweep->grid[parameter];
    QStringList texts;
    for (int k : order) texts << Short(p.texts[k], p.numbers[k], LabelDigits);
    // More digits only where neighbours would read the same.
    for (int digits = LabelDigits + 1; digits < 22; ++digits) {
        QHash<QString, int> counts;
        for (const QString& t : texts) ++counts[t];
        // As many different labels as places: nothing is left to tell apart.
        if (counts.size() == texts.size()) break;
        QStringList again;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const QString& t = texts[static_cast<qsizetype>(i)];
            again << (counts.value(t) > 1 ? Short(p.texts[order[i]], p.numbers[order[i]], digits) : t);
        }
        texts = again;
    }
    return texts;
}

// Layout and paintEvent must call this with the same `left` and `right`, or the legend would take
// a number of lines for which the map left no room.
std::vector<QRect> SweepMap::LegendPlaces(int left, int right, int& lines) const {
    const QFontMetrics metrics(font());
    const int line = metrics.height();
    const int top = 6 + line + 4;
    std::vector<QRect> places(marks.size());
    int x = left;
    lines = 0;
    for (std::size_t m = 0; m < marks.size(); ++m) {
        if (markCounts[m] == 0) continue;
        // A 22 pixel swatch, a gap of 6 and the text; paintEvent draws with the same measures.
        const int wide = 22 + 6 + metrics.horizontalAdvance(QStringLiteral("%1 (%2)").arg(marks[m].text).arg(markCounts[m]));
        // An item wider than the whole line stays at its start, since x is not past `left` there;
        // otherwise it would leave an empty line above it.
        if (lines == 0 || (x + wide > right && x > left)) {
            ++lines;
            x = left;
        }
        places[m] = QRect(x, top + (lines - 1) * (line + 2), wide, line);
        x += wide + 16;
    }
    return places;
}

// Needed whenever the size or anything built changes; cellRect, CellAt and painting all rely on
// mapArea.
void SweepMap::Layout() {
    const QFontMetrics metrics(font());
    const int line = metrics.height();
    int legendLines = 0;
    LegendPlaces(8, width() - 8, legendLines);
    // From the top: title, legend lines and a gap.
    const int top = 6 + line + 4 + legendLines * (line + 2) + 6;
    int labelWidth = 0;
    if (sweep && yParameter >= 0)
        for (const QString& t : AxisLabels(yParameter, yOrder)) labelWidth = std::max(labelWidth, metrics.horizontalAdvance(t));
    // From the left: the upright parameter name, then the widest label.
    const int left = 8 + line + 4 + labelWidth + 6;
    const int bottom = 6 + line + 4 + line + 8;
    // Room for the bar, its numbers and its upright name; the sample text stands for a long
    // number, so the margin does not vary with the range.
    const int right = scale ? 8 + 18 + 6 + metrics.horizontalAdvance(QStringLiteral("-0.0000e+00")) + line + 8 : 12;
    // At least 10 pixels each way, so a tiny window never leads to a division by zero in CellAt or
    // paintEvent.
    mapArea = QRect(left, top, std::max(10, width() - left - right), std::max(10, height() - top - bottom));
}

void SweepMap::resizeEvent(QResizeEvent*) { Layout(); }

// Neighbours share the same rounded edge, so cells leave no gaps and differ by at most a pixel:
// 100 pixels over 3 columns give 0 to 32, 33 to 65 and 66 to 99.
QRect SweepMap::cellRect(int across, int up) const {
    const double w = mapArea.width() / static_cast<double>(std::max(1, columns()));
    const double h = mapArea.height() / static_cast<double>(std::max(1, lines()));
    const int x0 = mapArea.left() + static_cast<int>(std::floor(across * w));
    const int x1 = mapArea.left() + static_cast<int>(std::floor((across + 1) * w));
    // Up is up: the first value at the bottom, as in the package's maps.
    const int y0 = mapArea.top() + static_cast<int>(std::floor((lines() - 1 - up) * h));
    const int y1 = mapArea.top() + static_cast<int>(std::floor((lines() - up) * h));
    // The corners are inclusive, hence the - 1; with more cells than pixels each still gets one
    // pixel.
    return QRect(QPoint(x0, y0), QPoint(std::max(x0, x1 - 1), std::max(y0, y1 - 1)));
}

// The way back from cellRect, up to rounding at the edges. When it returns false, `across` and
// `up` are left as they were.
bool SweepMap::CellAt(const QPoint& point, int& across, int& up) const {
    if (!sweep || !mapArea.contains(point)) return false;
    across = std::clamp(static_cast<int>((point.x() - mapArea.left()) * static_cast<double>(columns()) / mapArea.width()), 0,
                        columns() - 1);
    const int fromTop =
        std::clamp(static_cast<int>((point.y() - mapArea.top()) * static_cast<double>(lines()) / mapArea.height()), 0,
                   lines() - 1);
    // Pixels count from the top but rows from the bottom.
    up = lines() - 1 - fromTop;
    return true;
}

// Later drawing covers earlier drawing: fills, run numbers, frame, axes and colour bar, with the
// cursor last so that nothing hides it.
void SweepMap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!sweep) return;
    const QFontMetrics metrics(font());
    const int line = metrics.height();
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 6, width(), line), Qt::AlignHCenter | Qt::AlignVCenter,
                     metrics.elidedText(titleText, Qt::ElideRight, width() - 8));

    // The legend names and counts the marked cells.
    int legendLines = 0;
    const std::vector<QRect> places = LegendPlaces(8, width() - 8, legendLines);
    for (std::size_t m = 0; m < marks.size(); ++m) {
        if (markCounts[m] == 0) continue;
        const QRect swatch(places[m].left(), places[m].top() + 2, 22, line - 4);
        painter.fillRect(swatch, marks[m].face);
        // The pattern paints only its lines, so the face beneath stays visible.
        if (marks[m].hatch != Qt::NoBrush) painter.fillRect(swatch, QBrush(marks[m].hatchColour, marks[m].hatch));
        painter.setPen(Qt::black);
        painter.drawText(swatch.right() + 7, places[m].top() + metrics.ascent(),
                         QStringLiteral("%1 (%2)").arg(marks[m].text).arg(markCounts[m]));
    }

    // The cells of the runs done; those not done stay empty.
    const double cellWidth = mapArea.width() / static_cast<double>(std::max(1, columns()));
    const double cellHeight = mapArea.height() / static_cast<double>(std::max(1, lines()));
    int widest = 0;
    for (const Cell& c : cells) widest = std::max(widest, static_cast<int>(QString::number(c.n).size()));
    // All cells or none get numbers, judged by the longest: three digits need about 24 pixels
    // across and 16 up.
    const bool numbers = cellWidth >= widest * NumberPixels * CharacterWidth + LabelGap && cellHeight >= NumberPixels * 1.6;
    QFont small = font();
    small.setPixelSize(static_cast<int>(std::lround(NumberPixels)));
    for (const Cell& c : cells) {
        const QRect r = cellRect(c.across, c.up).adjusted(0, 0, 1, 1);
        const SweepRow& row = sweep->rows.at(c.n);
        const int mark = MarkOf(row);
        if (mark < 0) {
            painter.fillRect(r, ScaleColour(NumberOf(row)));
        } else {
            painter.fillRect(r, marks[mark].face);
            if (marks[mark].hatch != Qt::NoBrush) painter.fillRect(r, QBrush(marks[mark].hatchColour, marks[mark].hatch));
        }
    }
    if (numbers) {
        painter.setFont(small);
        const QFontMetrics smallMetrics(small);
        // A second pass, so that the fill of a later cell cannot cover a number that reaches over
        // its cell's edge.
        for (const Cell& c : cells) {
            const QRect r = cellRect(c.across, c.up);
            const QString text = QString::number(c.n);
            QRect box = smallMetrics.boundingRect(text).adjusted(-2, -1, 2, 1);
            box.moveCenter(r.center());
            painter.setPen(Qt::NoPen);
            // Three quarters opaque: the number is readable and the cell's colour still shows
            // through.
            painter.setBrush(QColor(255, 255, 255, 191));
            painter.drawRoundedRect(box, 2, 2);
            painter.setPen(QColor(0x20, 0x20, 0x20));
            painter.drawText(box, Qt::AlignCenter, text);
        }
        // The labels that follow are placed by the metrics of the normal font.
        painter.setFont(font());
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Qt::black);
    painter.drawRect(mapArea.adjusted(0, 0, -1, -1));

    // Axes: every cell's label where they fit, else every k-th.
    const QString xName = xParameter < 0 ? QString() : sweep->grid[xParameter].name;
    const QString yName = yParameter < 0 ? QString() : sweep->grid[yParameter].name;
    const QStringList xTexts = AxisLabels(xParameter, xOrder);
    const QStringList yTexts = AxisLabels(yParameter, yOrder);
    qsizetype longest = 1;
    for (const QString& t : xTexts) longest = std::max(longest, t.size());
    // Five characters need about 49 pixels, so cells 20 pixels wide get a label at every third
    // column.
    const int xStep = std::max(1, static_cast<int>(std::ceil((longest * CharacterWidth * LabelPixels + LabelGap) / cellWidth)));
    const int yStep = std::max(1, static_cast<int>(std::ceil(LabelPixels * 1.25 / cellHeight)));
    if (xParameter >= 0)
        for (int i = 0; i < columns(); i += xStep) {
            const QRect r = cellRect(i, 0);
            painter.drawLine(r.center().x(), mapArea.bottom(), r.center().x(), mapArea.bottom() + 3);
            // Much wider than a cell, so a label is centred on its tick without being cut off.
            painter.drawText(QRect(r.center().x() - 200, mapArea.bottom() + 4, 400, line), Qt::AlignHCenter | Qt::AlignTop,
                             xTexts[i]);
        }
    if (yParameter >= 0)
        for (int j = 0; j < lines(); j += yStep) {
            const QRect r = cellRect(0, j);
            painter.drawLine(mapArea.left() - 3, r.center().y(), mapArea.left(), r.center().y());
            painter.drawText(QRect(0, r.center().y() - line / 2, mapArea.left() - 6, line), Qt::AlignRight | Qt::AlignVCenter,
                             yTexts[j]);
        }
    painter.drawText(QRect(mapArea.left(), mapArea.bottom() + 4 + line + 2, mapArea.width(), line), Qt::AlignHCenter, xName);
    painter.save();
    // Moves the origin to the middle of the name and turns it to read upwards; restore undoes both
    // for the rest of the painting.
    painter.translate(8 + line / 2.0, mapArea.center().y());
    painter.rotate(-90);
    painter.drawText(QRect(-mapArea.height() / 2, -line / 2, mapArea.height(), line), Qt::AlignCenter, yName);
    painter.restore();

    // The colour bar, pointing out at an end beyond which values lie.
    if (scale) {
        const QRect bar(mapArea.right() + 14, mapArea.top() + 12, 18, std::max(10, mapArea.height() - 24));
        for (int y = 0; y < bar.height(); ++y) {
            // One line per pixel, with the highest colours at the top.
            const int index = std::clamp(static_cast<int>((bar.height() - 1 - y) * 256.0 / bar.height()), 0, 255);
            painter.setPen(QColor((*colours)[index]));
            painter.drawLine(bar.left(), bar.top() + y, bar.right(), bar.top() + y);
        }
        painter.setRenderHint(QPainter::Antialiasing);
        auto arrow = [&](bool up, QRgb colour) {
            QPainterPath path;
            const int tip = up ? bar.top() - 11 : bar.bottom() + 11;
            const int base = up ? bar.top() - 1 : bar.bottom() + 1;
            path.moveTo(bar.left(), base);
            path.lineTo(bar.right() + 1, base);
            path.lineTo(bar.center().x() + 0.5, tip);
            path.closeSubpath();
            painter.fillPath(path, QColor(colour));
        };
        // The arrows take the colours ScaleColour gives to values beyond the ends.
        if (above) arrow(true, (*colours)[255]);
        if (below) arrow(false, (*colours)[0]);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(bar);
        for (int k = 0; k <= 4; ++k) {
            const double v = low + (high - low) * k / 4;
            // k = 0 falls on the bar's bottom line and k = 4 on its top one; a range of 0 to 4 is
            // labelled 0, 1, 2, 3, 4.
            const int y = bar.bottom() - static_cast<int>(std::lround((bar.height() - 1) * k / 4.0));
            painter.drawLine(bar.right(), y, bar.right() + 3, y);
            painter.drawText(bar.right() + 6, y + metrics.ascent() / 2 - 1, QString::number(v, 'g', 4));
        }
        painter.save();
        painter.translate(width() - 6 - line / 2.0, bar.center().y());
        painter.rotate(-90);
        painter.drawText(QRect(-bar.height() / 2, -line / 2, bar.height(), line), Qt::AlignCenter, scaleLabel);
        painter.restore();
    }

    // The cursor: a dark frame with a light one inside, seen on any colour.
    const QRect c = cellRect(cursorAcross, cursorUp);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawRect(c.adjusted(1, 1, 0, 0));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(c.adjusted(3, 3, -2, -2));
}

void SweepMap::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    // Steps past an edge need no test here, as MoveCursor holds them inside.
    case Qt::Key_Left: MoveCursor(cursorAcross - 1, cursorUp); return;
    case Qt::Key_Right: MoveCursor(cursorAcross + 1, cursorUp); return;
    case Qt::Key_Up: MoveCursor(cursorAcross, cursorUp + 1); return;
    case Qt::Key_Down: MoveCursor(cursorAcross, cursorUp - 1); return;
    case Qt::Key_Home: MoveCursor(0, cursorUp); return;
    case Qt::Key_End: MoveCursor(columns() - 1, cursorUp); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Asks for the run whether or not it has a row yet.
        if (cursorRun() >= 0) emit runAsked(cursorRun());
        return;
    // Other keys go on to the base class, so that a parent can still handle them.
    default: QWidget::keyPressEvent(event);
    }
}

void SweepMap::mousePressEvent(QMouseEvent* event) {
    int across = 0, up = 0;
    if (CellAt(event->position().toPoint(), across, up)) MoveCursor(across, up);
    // A click beside the map leaves the cursor alone but still takes the focus.
    setFocus(Qt::MouseFocusReason);
}

void SweepMap::mouseDoubleClickEvent(QMouseEvent* event) {
    int across = 0, up = 0;
    if (!CellAt(event->position().toPoint(), across, up)) return;
    // Before cursorRun, which reads the cursor's place.
    MoveCursor(across, up);
    if (cursorRun() >= 0) emit runAsked(cursorRun());
}
