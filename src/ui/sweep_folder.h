#pragma once
#include <array>
#include <map>
#include <optional>
#include <vector>

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "model/errors.h"
#include "model/global.h"

// What the runs of a sweep measure when it has indicators, in sweep.csv's order.
constexpr int IndicatorCount = 8;
extern const std::array<const char*, IndicatorCount> IndicatorNames;
// Their places in SweepRow::measured.
enum Indicator { RMax, DMin, EscapeStep, EscapeRadius, KineticEnergyStart, KineticEnergyEnd, Megno, Lyapunov };

// A folder that is no sweep's out folder, or that cannot be read: the text
// names the folder and what is wrong.
class SweepFolderError : public OrbelinError {
public:
    using OrbelinError::OrbelinError;
};

// One swept parameter: dt, a constant or an option, with its values.
struct SweepParameter {
    QString name;
    QJsonArray values;                  // as sweep.json holds them
    QStringList texts;                  // as sweep.csv shows them
    std::vector<std::optional<Real>> numbers; // each value as a number, where it is one
};

// One row of sweep.csv.
struct SweepRow {
    long long steps = 0; // completed
    QString fault;       // the fault's message; empty for none
    // With indicators: each as the table writes it, and as a number (NaN
    // for none; escape_step's text is empty when nothing escaped).
    std::array<QString, IndicatorCount> texts;
    std::array<Real, IndicatorCount> measured{};
    QString digest; // of the end state's file
};

// A sweep's out folder as written by the Python package: its description,
// its base structure and the rows done so far.
struct SweepFolderContents {
    QString folder; // absolute
    long long steps = 0;
    long long size = 0; // runs in the grid
    bool indicators = false;
    QJsonObject options; // the fixed options that decide the runs' bits
    QList<SweepParameter> grid;
    StructureRecordBytes base{};
    std::map<long long, SweepRow> rows; // by run number n; the last row of a run counts
    long long leftOut = 0;              // lines of sweep.csv not taken (damaged, edited, not this sweep's)

    // Run n's index into each parameter's values (the last varies fastest).
    std::vector<long long> Choices(long long n) const;
    long long Number(const std::vector<long long>& choices) const;
    // Run n's values as the table shows them, "A2=0.4, C2=0.56".
    QString Describe(long long n) const;
    // The file of run n's end state.
    QString StateFile(long long n) const;
};

// Reads the folder: sweep.json, base.orbl (checked against its digest in
// sweep.json) and the whole lines of sweep.csv (each row checked against its
// own digest). Time in proportion to the files. Throws SweepFolderError.
SweepFolderContents ReadSweepFolder(const QString& folder);

// The structure run n starts from, in `s`: the base structure with run n's
// values, and the switches as the sweep's options and run n's values set
// them, exactly as the Python package sets up the run. Throws SweepFolderError.
void SetUpSweepRun(const SweepFolderContents& sweep, long long n, StructureState& s);

// What a run did, in one word, as orbelin.outcome tells it: "fault",
// "escaped", "expanding", "no value", "chaotic" or "regular".
QString Outcome(const SweepRow& row);

// A file of the folder, whole, if it is a regular file of its own (no
// symbolic link, pipe or device). Throws SweepFolderError; `missing` is set
// instead when there is no such file and it is given.
QByteArray ReadFolderFile(const QString& folder, const QString& name, bool* missing = nullptr);

// The hexadecimal digest sweep.csv keeps of an end state's file.
QString StateDigest(const StructureRecordBytes& record);
