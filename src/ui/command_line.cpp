/*
 * Turns the program's arguments into one CommandLine that tells the caller to print something and
 * exit, to export a picture or movie, or to open a file. The small readers check one value each
 * and throw OrbelinError through Refuse. ParseCommandLine catches that around the export options
 * and returns it as an error with exit code 2, while a direct caller of ParseView gets the
 * exception itself.
 */
#include "ui/command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <charconv>

#include "model/errors.h"

namespace {

// Never returns, so the code after a failed check can rely on the value being good.
[[noreturn]] void Refuse(const QString& text) { throw OrbelinError(text.toStdString()); }

// A number as C writes it, whatever the locale: exact for every long double
// written with enough digits.
Real ReadReal(const QString& text, const QString& what) {
    const std::string bytes = text.trimmed().toStdString();
    Real value = 0;
    const char* end = bytes.data() + bytes.size();
    const char* begin = bytes.data();
    // from_chars accepts a minus sign but no plus, so a leading '+' is stepped over: '+2.5' is
    // read from '2.5'.
    if (begin != end && *begin == '+') ++begin;
    auto [stop, error] = std::from_chars(begin, end, value);
    // stop must reach the end, or '1.5abc' would pass as 1.5. The words 'inf' and 'nan' do get
    // through, since from_chars reads them as numbers; a caller that needs a finite value has to
    // check the range itself.
    if (bytes.empty() || error != std::errc() || stop != end)
        Refuse(QStringLiteral("%1 is a number, not '%2'.").arg(what, text));
    return value;
}

long long ReadCount(const QString& text, const QString& what, long long least) {
    bool ok = false;
    const long long value = text.trimmed().toLongLong(&ok);
    // ok is false for an overflow as well as for text that is no number, so a count too large for
    // long long is refused instead of being cut.
    if (!ok || value < least)
        Refuse(QStringLiteral("%1 is a whole number of at least %2, not '%3'.").arg(what).arg(least).arg(text));
    return value;
}

// Has no lower limit, unlike ReadCount: a negative pixel puts the origin outside the picture.
std::int32_t ReadCenter(const QString& text, const QString& what) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok) Refuse(QStringLiteral("%1 is a whole number of pixels, not '%2'.").arg(what, text));
    return value;
}

QSize ReadSize(const QString& text) {
    // Empty parts are kept, so '640x' yields two parts and fails in ReadCount as a bad height,
    // while '640x480x2' yields three and fails here. Only a lower-case x separates.
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() != 2) Refuse(QStringLiteral("--size is WIDTHxHEIGHT, as 640x480, not '%1'.").arg(text));
    const long long width = ReadCount(parts[0], QStringLiteral("The width"), 1);
    const long long height = ReadCount(parts[1], QStringLiteral("The height"), 1);
    // Big enough for any screen, small enough for one image in memory.
    if (width > 16384 || height > 16384) Refuse(QStringLiteral("A picture is at most 16384x16384 pixels."));
    // Both values lie between 1 and 16384 by now, so the casts to int lose nothing.
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

// IN.orbr:STEP names a step of a run; a name that is a file as given is
// taken whole, colon and all.
void ReadInput(const QString& text, ExportRequest& request) {
    // The whole text is the default; each early return below leaves it in place with no step set.
    request.input = text;
    // The last colon counts, so 'a:b.orbr:12' is step 12 of 'a:b.orbr'.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0 || QFileInfo::exists(text)) return;
    bool ok = false;
    const long long step = text.mid(colon + 1).toLongLong(&ok);
    // A tail that is no number belongs to the name: 'run:final' stays whole, and so does a name
    // ending in a colon.
    if (!ok) return;
    if (step < 0) Refuse(QStringLiteral("A step is not negative: '%1'.").arg(text));
    request.input = text.left(colon);
    request.step = step;
}

} // namespace

// Settings that are not mentioned keep PictureView's defaults, and a repeated key takes its last
// value. Empty items are skipped, so 'teta=1,,phi=2' is valid. As the comma separates items,
// numbers need a decimal point.
PictureView ParseView(const QString& text) {
    PictureView view;
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        // Without '=' the index is -1 and left() returns the whole item; the check two lines down
        // refuses it before the key is used.
        const QString key = item.left(equals).trimmed().toLower();
        // Only the first '=' splits, so 'teta=1=2' gives the value '1=2', which ReadReal refuses.
        const QString value = equals < 0 ? QString() : item.mid(equals + 1).trimmed();
        if (equals < 0) Refuse(QStringLiteral("--view takes key=value items, not '%1'.").arg(item));
        if (key == QLatin1String("teta")) view.Teta = ReadReal(value, QStringLiteral("teta"));
        else if (key == QLatin1String("psi")) view.Psi = ReadReal(value, QStringLiteral("psi"));
        else if (key == QLatin1String("phi")) view.Phi = ReadReal(value, QStringLiteral("phi"));
        else if (key == QLatin1String("scale")) view.Scale = ReadReal(value, QStringLiteral("scale"));
        else if (key == QLatin1String("panx")) view.PanX = ReadReal(value, QStringLiteral("panx"));
        else if (key == QLatin1String("pany")) view.PanY = ReadReal(value, QStringLiteral("pany"));
        else if (key == QLatin1String("centerx")) view.CenterX = ReadCenter(value, key);
        else if (key == QLatin1String("centery")) view.CenterY = ReadCenter(value, key);
        else if (key == QLatin1String("numbers")) {
            // Keys were lowered above but values were not: 'Numbers=on' works, 'numbers=ON' is
            // refused.
            if (value == QLatin1String("on")) view.ShowNumbers = true;
            else if (value == QLatin1String("off")) view.ShowNumbers = false;
            else Refuse(QStringLiteral("numbers is on or off, not '%1'.").arg(value));
        } else {
            Refuse(QStringLiteral("--view knows teta, psi, phi, scale, panx, pany, centerx, centery and numbers, "
                                  "not '%1'.")
                       .arg(key));
        }
    }
    return view;
}

// The checks run in order of precedence: a syntax error, then help, version, an export, and last a
// plain file to open. Help therefore wins over a version request, and both win over bad values in
// other options, which have not been read at that point. The first element of arguments is the
// program's name, as the parser expects.
CommandLine ParseCommandLine(const QStringList& arguments, const QString& version) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Models structures of up to 60 interacting particles and shows them in 3-D."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption showVersion = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A structure file (.orbl), a run file (.orbr) or a sweep's folder to open."),
                                 QStringLiteral("[file]"));
    const QCommandLineOption picture(
        QStringLiteral("picture"),
        QStringLiteral("Writes the picture of <in> (a structure file, or a run file's last step or its step "
                       "IN.orbr:STEP) to the PNG file named after it (- for standard output), without a window."),
        QStringLiteral("in"));
    const QCommandLineOption movie(
        QStringLiteral("movie"),
        QStringLiteral("Writes a movie of the run file <in> to the file named after it: MP4 (H.264), WebM, GIF "
                       "lossless MKV (FFV1) by its extension, or numbered PNG pictures (NAME-000000.png, ...) for NAME.png. Needs the ffmpeg program, but not for pictures."),
        QStringLiteral("in"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("The picture's size (default 640x480)."),
                                  QStringLiteral("WxH"));
    const QCommandLineOption view(
        QStringLiteral("view"),
        QStringLiteral("The view: teta=, psi=, phi= (radians), scale= (default 120), panx=, pany= (pixels), "
                       "centerx=, centery= (the origin's pixel; the middle by default), numbers=on|off, "
                       "comma-separated."),
        QStringLiteral("settings"));
    const QCommandLineOption trails(QStringLiteral("trails"),
                                    QStringLiteral("Draws each particle's path over the last <K> kept steps."),
                                    QStringLiteral("K"));
    const QCommandLineOption every(QStringLiteral("every"),
                                   QStringLiteral("A movie shows every <K>-th kept step (default 1)."), QStringLiteral("K"));
    const QCommandLineOption fps(QStringLiteral("fps"), QStringLiteral("A movie's frames per second (default 25)."),
                                 QStringLiteral("F"));
    const QCommandLineOption kind(QStringLiteral("kind"),
                                  QStringLiteral("Colours a structure file's particles as taons or gravons (default)."),
                                  QStringLiteral("taon|gravon"));
    for (const QCommandLineOption* option : {&picture, &movie, &size, &view, &trails, &every, &fps, &kind})
        parser.addOption(*option);

    CommandLine result;
    // Sets the shared result and returns a copy of it. simplified() folds line breaks and runs of
    // blanks, so the error is a single line. A late failure may leave a partly filled
    // exportRequest behind, so exit has to be looked at before the request.
    auto fail = [&](const QString& message) {
        result.exit = true;
        result.exitCode = 2;
        result.error = QStringLiteral("orbelin: %1 Try 'orbelin --help'.").arg(message.simplified());
        return result;
    };
    // parse() only reports a failure, where process() would print and end the program itself; the
    // caller keeps control of output and exit code.
    if (!parser.parse(arguments)) return fail(parser.errorText());
    // addHelpOption also registers --help-all, which the returned option does not cover, so it is
    // asked for by name; both give the same text.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        result.exit = true;
        // The program is called by its installed name, whatever path
        // started it (and before the application exists the parser does not
        // know it at all).
        const QString text = parser.helpText();
        const qsizetype options = text.indexOf(QStringLiteral(" [options]"));
        result.output = options < 0 ? text : QStringLiteral("Usage: orbelin") + text.mid(options);
        return result;
    }
    if (parser.isSet(showVersion)) {
        result.exit = true;
        result.output = QStringLiteral("Orbelin %1\n").arg(version);
        return result;
    }
    // The positional argument has two meanings: the file to write in an export, the file to open
    // otherwise.
    const QStringList files = parser.positionalArguments();
    if (parser.isSet(picture) || parser.isSet(movie)) {
        if (parser.isSet(picture) && parser.isSet(movie)) return fail(QStringLiteral("--picture and --movie are made one at a time."));
        // A reference into result, so what is filled in below is returned with it.
        ExportRequest& request = result.exportRequest;
        const bool isMovie = parser.isSet(movie);
        request.kind = isMovie ? ExportRequest::Kind::Movie : ExportRequest::Kind::Picture;
        if (files.size() != 1 || files.first().isEmpty())
            return fail(isMovie ? QStringLiteral("--movie takes a run file and the movie file to write.")
                                : QStringLiteral("--picture takes a file and the picture file to write."));
        request.output = files.first();
        try {
            ReadInput(parser.value(isMovie ? movie : picture), request);
            // Needs ReadInput to have run, as the step is split off the input name there.
            if (isMovie && request.step) return fail(QStringLiteral("A movie shows the whole run; leave out ':STEP'."));
            if (parser.isSet(size)) request.size = ReadSize(parser.value(size));
            if (parser.isSet(view)) request.view = ParseView(parser.value(view));
            if (parser.isSet(trails))
                request.trails = static_cast<int>(ReadCount(parser.value(trails), QStringLiteral("--trails"), 0));
            if (request.trails > 100000) return fail(QStringLiteral("--trails is at most 100000."));
            if (parser.isSet(every)) request.every = ReadCount(parser.value(every), QStringLiteral("--every"), 1);
            if (parser.isSet(fps)) {
                request.fps = static_cast<double>(ReadReal(parser.value(fps), QStringLiteral("--fps")));
                // Written as a negated range so that NaN, which ReadReal lets through, is refused
                // too: it fails both comparisons.
                if (!(request.fps > 0 && request.fps <= 1000))
                    return fail(QStringLiteral("--fps lies above 0 and at most 1000."));
            }
            if (parser.isSet(kind)) {
                const QString k = parser.value(kind);
                if (k != QLatin1String("taon") && k != QLatin1String("gravon"))
                    return fail(QStringLiteral("--kind is taon or gravon, not '%1'.").arg(k));
                request.taons = k == QLatin1String("taon");
            }
        } catch (const OrbelinError& e) {
            return fail(QString::fromStdString(e.what()));
        }
        return result;
    }
    // Reached only without an export. These options would have no effect here, so they are refused
    // rather than silently ignored.
    for (const QCommandLineOption* option : {&size, &view, &trails, &every, &fps, &kind})
        if (parser.isSet(*option))
            return fail(QStringLiteral("--%1 goes with --picture or --movie.").arg(option->names().first()));
    if (files.size() > 1) return fail(QStringLiteral("Only one file can be opened at a time."));
    if (!files.isEmpty()) {
        if (files.first().isEmpty()) return fail(QStringLiteral("The file name is empty."));
        result.fileName = files.first();
        // Every option ends the program, so what remains is the file and
        // at most one "--" that ends the options.
        bool optionsEnded = false;
        // Finds the file's index in arguments, where 0 means not found yet because index 0 is the
        // program's name. 'orbelin -- a.orbl' gives 2; in 'orbelin -- --' the second '--' is
        // itself the file name, also at 2.
        for (int i = 1; i < arguments.size() && result.fileArgument == 0; ++i) {
            if (arguments[i] == QLatin1String("--") && !optionsEnded) optionsEnded = true;
            else result.fileArgument = i;
        }
    }
    return result;
}
