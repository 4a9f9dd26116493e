#include "ui/command_line.h"

#include <QCommandLineParser>

CommandLine ParseCommandLine(const QStringList& arguments, const QString& version) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Models structures of up to 60 interacting particles and shows them in 3-D."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption showVersion = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A structure file (.orbl) or a run file (.orbr) to open."),
                                 QStringLiteral("[file]"));

    CommandLine result;
    auto fail = [&](const QString& message) {
        result.exit = true;
        result.exitCode = 2;
        result.error = QStringLiteral("orbelin: %1 Try 'orbelin --help'.").arg(message.simplified());
        return result;
    };
    if (!parser.parse(arguments)) return fail(parser.errorText());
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
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) return fail(QStringLiteral("Only one file can be opened at a time."));
    if (!files.isEmpty()) {
        if (files.first().isEmpty()) return fail(QStringLiteral("The file name is empty."));
        result.fileName = files.first();
        // Every option ends the program, so what remains is the file and
        // at most one "--" that ends the options.
        bool optionsEnded = false;
        for (int i = 1; i < arguments.size() && result.fileArgument == 0; ++i) {
            if (arguments[i] == QLatin1String("--") && !optionsEnded) optionsEnded = true;
            else result.fileArgument = i;
        }
    }
    return result;
}
