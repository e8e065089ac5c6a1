/*
 * Turns the program's arguments into requests: whether they are meant for the console, what a
 * console command line asks for, which names a window start is given, and how the parsed choices
 * lie over the stored ones. ConvertOptions declares the console options once; ParseConsoleRequest
 * adds them to a QCommandLineParser, and ConvertRequest reads them back in a fixed order, so the
 * first value that cannot be taken names the refusal. The OnOffOptions table both builds the
 * --NAME and --no-NAME parser options and reads them back into ChoiceOverrides. WithOverrides then
 * lays a ChoiceOverrides over a set of ConversionChoices.
 */
#include "cli/CommandLineRequest.h"

#include "engine/choices/ConversionChoices.h"
#include "engine/platform/FileNames.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

namespace {

// The highest value --jobs takes; the help text and the refusal both quote it.
constexpr int MostJobs = 64;

// Compared without regard to case, so "SAME" and "Same" are taken too.
const QString SameRate = QStringLiteral("same");

// A whole number from lowest to highest written in plain digits, or nothing.
std::optional<int> WholeNumberIn(const QString& text, int lowest, int highest)
{
    // At most nine digits keeps the number below the int limit, so toInt cannot overflow. Signs,
    // blanks and empty text never reach toInt.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int value = text.toInt();
    // For example "0" for --jobs passes the pattern but is refused here, because the lowest is 1.
    if (value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// The fixed rates as numbers, lowest first: "8, 16, ... or 320".
QString RateNumbers()
{
    QStringList numbers;
    // Prepending reverses the order in which FixedBitRates gives the rates.
    for (const int kbps : FixedBitRates())
        numbers.prepend(QString::number(kbps));
    // With the rates 8, 16 and 320 this gives "8, 16 or 320": the last rate is taken off and
    // joined with "or".
    const QString last = numbers.takeLast();
    return numbers.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// Reads "same" or one of the fixed rates into kbps; false for anything else.
bool ReadRate(const QString& text, BitRate& kbps)
{
    // "same" empties kbps, which stands for each source's own rate.
    if (text.compare(SameRate, Qt::CaseInsensitive) == 0) {
        kbps.reset();
        return true;
    }
    // Any plain number is parsed first and then must be one of the fixed rates, so "100" is
    // refused unless it is listed.
    kbps = WholeNumberIn(text, 1, 999999);
    return kbps && FixedBitRates().contains(*kbps);
}

// The format names --format takes, in the order of OutputFormat.
const QStringList FormatNames = {QStringLiteral("mp3"), QStringLiteral("m4b"),
                                 QStringLiteral("opus")};

// An on/off choice: --NAME turns it on and --no-NAME off, whatever the window stored; of the two,
// the one given last wins.
struct OnOffOption {
    const char* name;
    const char* description; // what --NAME does
    // The ChoiceOverrides field that this option sets, as a pointer to member.
    std::optional<bool> ChoiceOverrides::*value;
};

// Each row gives both parser options and is read back by ReadOnOffOptions, so a new row needs
// nothing else.
const OnOffOption OnOffOptions[] = {
    {"keep-pitch", "Change the tempo but keep the pitch.", &ChoiceOverrides::keepPitch},
    {"shorten-pauses",
     "Shorten the long pauses of speech to half their length, from 250 ms to 1 s.",
     &ChoiceOverrides::shortenPauses},
    {"keep-folders", "Keep the sources' sub-folders below the output folder.",
     &ChoiceOverrides::keepFolders},
    {"skip-converted",
     "Leave alone each result, and each source whose result, made with the same choices, is "
     "already there, complete and newer.",
     &ChoiceOverrides::skipConverted},
};

// For example "keep-pitch" becomes "no-keep-pitch".
QString OffName(const OnOffOption& option)
{
    return QStringLiteral("no-") + QLatin1String(option.name);
}

// --NAME, then --no-NAME, for every on/off option.
QList<QCommandLineOption> OnOffParserOptions()
{
    QList<QCommandLineOption> options;
    for (const OnOffOption& option : OnOffOptions) {
        const QString name = QLatin1String(option.name);
        options.append({name, QString::fromUtf8(option.description)});
        options.append({OffName(option), QStringLiteral("Turn --%1 off.").arg(name)});
    }
    return options;
}

void ReadOnOffOptions(const QCommandLineParser& parser, ChoiceOverrides& overrides)
{
    const QStringList given = parser.optionNames(); // in the order given, repeats included
    for (const OnOffOption& option : OnOffOptions) {
        // lastIndexOf gives -1 for a name that was not given. For "--keep-pitch --no-keep-pitch",
        // on is 0 and off is 1, so the choice is off.
        const qsizetype on = given.lastIndexOf(QLatin1String(option.name));
        const qsizetype off = given.lastIndexOf(OffName(option));
        // The two names differ, so the indexes are equal only when neither was given; the override
        // then stays empty and the stored value is kept.
        if (on != off)
            overrides.*option.value = on > off;
    }
}

// The options of --convert, as the parser knows them.
struct ConvertOptions {
    // The help texts are built once, when the struct is made, with the ranges filled in.
    QCommandLineOption convert{QStringLiteral("convert"),
                               QStringLiteral("Convert the named files and folders and exit, "
                                              "without a window. A folder adds the audio files of "
                                              "its whole tree.")};
    QCommandLineOption allFiles{QStringLiteral("all-files"),
                                QStringLiteral("A folder adds every file of its whole tree, not "
                                               "only its audio files.")};
    QCommandLineOption speed{QStringLiteral("speed"),
                             QStringLiteral("The speed of the results in percent of the "
                                            "original, from %1 to %2.")
                                 .arg(LowestSpeed)
                                 .arg(HighestSpeed),
                             QStringLiteral("PERCENT")};
    QCommandLineOption bitrate{QStringLiteral("bitrate"),
                               QStringLiteral("The bit rate of the results in kbit/s (%1), or "
                                              "\"same\" for each source's own rate.")
                                   .arg(RateNumbers()),
                               QStringLiteral("KBPS|same")};
    QCommandLineOption format{QStringLiteral("format"),
                              QStringLiteral("The kind of the results: mp3, m4b (AAC with "
                                             "chapters and cover) or opus (Ogg Opus)."),
                              QStringLiteral("mp3|m4b|opus")};
    QCommandLineOption output{QStringLiteral("output"),
                              QStringLiteral("Write all results into FOLDER."),
                              QStringLiteral("FOLDER")};
    QCommandLineOption beside{QStringLiteral("beside"),
                              QStringLiteral("Write each result into the folder of its source.")};
    QCommandLineOption loudness{
        QStringLiteral("loudness"),
        QStringLiteral("Bring every book (or lone file) to LUFS integrated loudness, from %1 to "
                       "%2, decimals allowed, with its true peak at most %3 dBTP; or "
                       "\"unchanged\". Give a number with \"=\" (--loudness=-16): a value "
                       "beginning with \"-\" would read as an option.")
            .arg(QuietestTarget)
            .arg(LoudestTarget)
            .arg(PeakCeiling),
        QStringLiteral("LUFS|unchanged")};
    QCommandLineOption jobs{QStringLiteral("jobs"),
                            QStringLiteral("Convert N files at once, from 1 to %1.").arg(MostJobs),
                            QStringLiteral("N")};

    // This is the order in which the options are added to the parser, after help and version.
    QList<QCommandLineOption> all() const
    {
        return QList<QCommandLineOption>{convert, speed, bitrate, format, output, beside} +
               OnOffParserOptions() + QList<QCommandLineOption>{loudness, jobs, allFiles};
    }
};

// The request's action defaults to Refused, so setting the text is enough.
ConsoleRequest Refusal(const QString& why)
{
    ConsoleRequest request;
    request.text = why;
    return request;
}

// Reads the values of --convert's options; a refusal names the first that cannot be taken.
ConsoleRequest ConvertRequest(const QCommandLineParser& parser, const ConvertOptions& options)
{
    // Every refusal below returns a fresh request, so nothing read so far is kept.
    ConsoleRequest request;
    request.action = ConsoleRequest::Action::Convert;
    ChoiceOverrides& overrides = request.overrides;
    if (parser.isSet(options.speed)) {
        const QString text = parser.value(options.speed);
        overrides.speedPercent = WholeNumberIn(text, LowestSpeed, HighestSpeed);
        if (!overrides.speedPercent)
            return Refusal(QStringLiteral("--speed takes a whole number of percent from %1 to %2, "
                                          "not \"%3\".")
                               .arg(LowestSpeed)
                               .arg(HighestSpeed)
                               .arg(text));
    }
    if (parser.isSet(options.bitrate)) {
        const QString text = parser.value(options.bitrate);
        // kbpsGiven is kept apart from kbps because an empty kbps is itself a valid answer
        // ("same").
        overrides.kbpsGiven = ReadRate(text, overrides.kbps);
        if (!overrides.kbpsGiven)
            return Refusal(QStringLiteral("--bitrate takes %1 (kbit/s) or \"same\", not \"%2\".")
                               .arg(RateNumbers(), text));
    }
    if (parser.isSet(options.loudness)) {
        const QString text = parser.value(options.loudness);
        // An empty result means the text could not be read as a target or as "unchanged".
        overrides.loudness = LoudnessOfText(text);
        if (!overrides.loudness)
            return Refusal(QStringLiteral("--loudness takes a number of LUFS from %1 to %2 "
                                          "(as --loudness=-16) or \"unchanged\", not \"%3\".")
                               .arg(QuietestTarget)
                               .arg(LoudestTarget)
                               .arg(text));
    }
    if (parser.isSet(options.format)) {
        const QString text = parser.value(options.format);
        // The index becomes an OutputFormat, so FormatNames must keep the order of that
        // enumeration. Lowering the text makes the names case-insensitive.
        const qsizetype index = FormatNames.indexOf(text.toLower());
        if (index < 0)
            return Refusal(
                QStringLiteral("--format takes mp3, m4b or opus, not \"%1\".").arg(text));
        overrides.format = OutputFormat(index);
    }
    if (parser.isSet(options.jobs)) {
        const QString text = parser.value(options.jobs);
        overrides.jobs = WholeNumberIn(text, 1, MostJobs);
        if (!overrides.jobs)
            return Refusal(QStringLiteral("--jobs takes a whole number from 1 to %1, not \"%2\".")
                               .arg(MostJobs)
                               .arg(text));
    }
    // This is checked before the empty --output check, so giving both always gets this message.
    if (parser.isSet(options.output) && parser.isSet(options.beside))
        return Refusal(QStringLiteral("--output and --beside cannot be used together."));
    if (parser.isSet(options.output)) {
        overrides.outputFolder = parser.value(options.output);
        // For example "--output=" gives an empty value.
        if (overrides.outputFolder->isEmpty())
            return Refusal(QStringLiteral("--output needs a folder."));
    }
    overrides.besideSource = parser.isSet(options.beside);
    // Only an explicit --keep-folders is checked against --beside here. A stored keep-folders
    // choice is not, because the overrides do not hold it.
    ReadOnOffOptions(parser, overrides);
    if (overrides.keepFolders.value_or(false) && overrides.besideSource)
        return Refusal(QStringLiteral("--keep-folders and --beside cannot be used together."));
    request.allFiles = parser.isSet(options.allFiles);
    // The names are kept as given, relative ones included.
    request.names = parser.positionalArguments();
    if (request.names.isEmpty())
        return Refusal(QStringLiteral("No files or folders to convert are named."));
    return request;
}

} // namespace

// The search starts at 1 to pass over the program's path. For example "app -style fusion
// --convert" is for the console, but "app -- --convert" is not. A lone "-" starts with neither, so
// it does not count.
bool WantsConsole(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--"))
            return false;
        if (argument.startsWith(QLatin1String("--")) || argument == QLatin1String("-h") ||
            argument == QLatin1String("-?") || argument == QLatin1String("-v"))
            return true;
    }
    return false;
}

ConsoleRequest ParseConsoleRequest(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Changes the playback speed of MP3 files in batches. Without --convert, "
                       "opens the window with the named files and folders in its list."));
    // Qt's help option is checked with --help-all as well as with help below.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const ConvertOptions options;
    parser.addOptions(options.all());
    parser.addPositionalArgument(QStringLiteral("names"),
                                 QStringLiteral("Files and folders; names that begin with \"-\" "
                                                "follow \"--\"."),
                                 QStringLiteral("FILE|FOLDER..."));

    // Parsing fails on an unknown option or a missing value, and the parser's own text then
    // becomes the refusal.
    if (!parser.parse(arguments))
        return Refusal(parser.errorText());
    ConsoleRequest request;
    // Help is answered before version or --convert are looked at.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        request.action = ConsoleRequest::Action::Help;
        // The usage line names the program as it is typed rather than by its full path.
        request.text = parser.helpText().replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                                                 QStringLiteral("Usage: brindlewave"));
        return request;
    }
    if (parser.isSet(version)) {
        request.action = ConsoleRequest::Action::Version;
        request.text = QCoreApplication::applicationName() + QLatin1Char(' ') +
                       QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return request;
    }
    // For example "--speed 150 book.mp3" gets "--speed works only with --convert.", while a bare
    // list of names gets "Nothing to do".
    if (!parser.isSet(options.convert)) {
        const QStringList given = parser.optionNames();
        return Refusal(given.isEmpty()
                           ? QStringLiteral("Nothing to do: give --convert to convert without a "
                                            "window.")
                           : QStringLiteral("--%1 works only with --convert.").arg(given.first()));
    }
    return ConvertRequest(parser, options);
}

// The arguments are read by hand because Qt has already removed its own options. A lone "-" is
// taken as a name, and after "--" every argument is a name.
WindowRequest ParseWindowRequest(const QStringList& arguments)
{
    WindowRequest request;
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (options && argument == QLatin1String("--")) {
            options = false;
        } else if (options && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            request.refusal = QStringLiteral("Unknown option \"%1\"; names that begin with "
                                             "\"-\" follow \"--\".")
                                  .arg(argument);
            return request;
        } else if (const QString reason = SkippedNameReason(argument); !reason.isEmpty()) {
            request.skipped.append(reason);
        } else {
            request.paths.append(QDir::current().absoluteFilePath(argument));
        }
    }
    return request;
}

// The choices come in by value, and the changed copy is returned.
ConversionChoices WithOverrides(ConversionChoices choices, const ChoiceOverrides& overrides)
{
    choices.speedPercent = overrides.speedPercent.value_or(choices.speedPercent);
    // This uses kbpsGiven rather than kbps, so that "same" can override a stored fixed rate with
    // an empty one.
    if (overrides.kbpsGiven)
        choices.kbps = overrides.kbps;
    choices.format = overrides.format.value_or(choices.format);
    if (overrides.outputFolder) {
        choices.outputFolder = *overrides.outputFolder;
        choices.saveLocation = SaveLocation::ToFolder;
    }
    // Beside the source wins over an output folder here, though ConvertRequest refuses the two
    // together.
    if (overrides.besideSource)
        choices.saveLocation = SaveLocation::BesideSource;
    choices.keepPitch = overrides.keepPitch.value_or(choices.keepPitch);
    choices.shortenPauses = overrides.shortenPauses.value_or(choices.shortenPauses);
    choices.keepFolders = overrides.keepFolders.value_or(choices.keepFolders);
    choices.skipConverted = overrides.skipConverted.value_or(choices.skipConverted);
    choices.jobs = overrides.jobs.value_or(choices.jobs);
    choices.loudness = overrides.loudness.value_or(choices.loudness);
    return choices;
}
