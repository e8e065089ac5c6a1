// The Debian package of this build, made with CPack in a temporary folder, and the desktop
// files it carries, checked with the tools that desktops and Debian check them with.

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Package paths are relative to the package root, with no leading "/". They serve as keys into the
// contents listing and are joined to the unpacked root for the checkers.
const QString MetainfoFile =
    QStringLiteral("usr/share/metainfo/org.example.brindlewave.metainfo.xml");
const QString ManualPage = QStringLiteral("usr/share/man/man1/brindlewave.1.gz");
const QString DesktopEntry = QStringLiteral("usr/share/applications/brindlewave.desktop");

// The outcome of one external command. `finished` is true only if the process ended normally
// within the time limit, and `report()` joins standard output and standard error for failure
// messages.
struct ToolRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;

    bool succeeded() const { return finished && exitCode == 0; }
    QByteArray report() const { return output + errors; }
};

// Waits up to 60000 ms (one minute). A crash or a timeout leaves `finished` false, so succeeded()
// fails even when the exit code is 0. A program that cannot start gets a note added to its error
// output, so the report says why.
ToolRun RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    run.finished = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    if (process.error() == QProcess::FailedToStart)
        run.errors += (program + QStringLiteral(" did not start")).toUtf8();
    return run;
}

// The fields of a control file; a continuation line joins its field after a line break.
QMap<QString, QString> ControlFields(const QString& text)
{
    QMap<QString, QString> fields;
    QString last;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char(' ')) && !last.isEmpty()) {
            fields[last] += QLatin1Char('\n') + line;
            continue;
        }
        // A line without a colon gives indexOf -1; left(-1) and mid(0) both return the whole line,
        // so it becomes its own key and value.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        last = line.left(colon);
        fields.insert(last, line.mid(colon + 1).trimmed());
    }
    return fields;
}

// The package names a Depends field asks for, alternatives included, without versions.
QSet<QString> DependencyNames(const QString& depends)
{
    static const QRegularExpression separator(QStringLiteral("[,|]"));
    static const QRegularExpression qualifiers(QStringLiteral("[\\s(:].*$"));
    QSet<QString> names;
    for (const QString& item : depends.split(separator, Qt::SkipEmptyParts))
        names.insert(item.trimmed().remove(qualifiers));
    return names;
}

// `type` is the first mode letter: "-" for a file, "d" for a directory, "l" for a link.
// `executable` reflects the owner's execute bit, and `linkTarget` is filled only for links.
struct PackagedEntry {
    QChar type;
    bool executable = false;
    QString linkTarget;
};

// The entries of `dpkg-deb --contents`, by path without the leading "./" and trailing "/".
QMap<QString, PackagedEntry> PackagedEntries(const QString& listing)
{
    static const QRegularExpression line(
        QStringLiteral("^(\\S+)\\s+\\S+\\s+\\d+\\s+\\S+\\s+\\S+\\s+\\./(.*)$"),
        QRegularExpression::MultilineOption);
    QMap<QString, PackagedEntry> entries;
    for (const QRegularExpressionMatch& match : line.globalMatch(listing)) {
        const QString mode = match.captured(1);
        QString path = match.captured(2);
        // The owner's execute bit is the fourth character of the mode: "-rwxr-xr-x" has "x" there.
        PackagedEntry entry{mode.front(), mode.at(3) == QLatin1Char('x'), {}};
        // A link line reads "./path -> target"; the target is split off at the arrow so the key
        // holds only the link's own path.
        if (entry.type == QLatin1Char('l')) {
            const qsizetype arrow = path.indexOf(QStringLiteral(" -> "));
            entry.linkTarget = path.mid(arrow + 4);
            path.truncate(arrow);
        }
        // Directories end in "/" and lose it, so "./usr/" is keyed as "usr". The package root "./"
        // becomes empty and is skipped.
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        if (!path.isEmpty())
            entries.insert(path, entry);
    }
    return entries;
}

// The newest release and the homepage named by an AppStream metainfo file.
struct Metainfo {
    QString newestRelease;
    QString homepage;
};

Metainfo ReadMetainfo(const QString& path)
{
    Metainfo info;
    QFile file(path);
    // A file that cannot be opened yields empty fields, which then fail
    // metadataAgreesWithThePackage against the non-empty package values.
    if (!file.open(QIODevice::ReadOnly))
        return info;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == QLatin1String("release") && info.newestRelease.isEmpty())
            info.newestRelease = attributes.value(QLatin1String("version")).toString();
        else if (xml.name() == QLatin1String("url") &&
                 attributes.value(QLatin1String("type")) == QLatin1String("homepage"))
            info.homepage = xml.readElementText();
    }
    return info;
}

} // namespace

// initTestCase builds, lists, unpacks and decompresses the package once. The data functions, which
// run after it, read the stored fields, entries and unpacked paths, so a skip or failure there
// leaves no test with anything to check.
class TestPackaging : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void controlFields_data();
    void controlFields();
    void dependencies_data();
    void dependencies();
    void packagedFiles_data();
    void packagedFiles();
    void launcherLinksToTheProgram();
    void everythingLiesUnderUsr();
    void checkersAcceptTheFiles_data();
    void checkersAcceptTheFiles();
    void metadataAgreesWithThePackage_data();
    void metadataAgreesWithThePackage();

private:
    // Holds the CPack output folder, the unpacked package root and the manual page's uncompressed
    // copy; all are removed with the test object.
    QTemporaryDir m_work;
    QString m_projectVersion;
    QMap<QString, QString> m_control;
    // Keyed by package path without "./" or a trailing "/"; filled from the contents listing.
    QMap<QString, PackagedEntry> m_entries;

    // An empty path gives the root folder itself, which is where the package is extracted.
    QString unpacked(const QString& path) const
    {
        return m_work.filePath(QStringLiteral("root/") + path);
    }
    QString manualSource() const { return m_work.filePath(QStringLiteral("brindlewave.1")); }
};

void TestPackaging::initTestCase()
{
    const QString tree = BuildTree();
    // An empty build tree fails here, with the program folder shown in the message.
    QVERIFY2(!tree.isEmpty(), qPrintable(BuiltProgramFolder()));
    const QString cpack = CMakeCacheValue(tree, QStringLiteral("CMAKE_CPACK_COMMAND"));
    QVERIFY(!cpack.isEmpty());
    m_projectVersion = CMakeCacheValue(tree, QStringLiteral("CMAKE_PROJECT_VERSION"));
    QVERIFY(!m_projectVersion.isEmpty());
    // Both dpkg tools must be on the path; if either is missing, the whole test case is skipped.
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is missing (see scripts/install-deps.sh)")
                                 .arg(QLatin1String(tool))));
    }

    // Naming the (default) component makes the installation write its list of installed files
    // to a file of its own, so the build tree's install_manifest.txt stays as it is.
    const QString output = m_work.filePath(QStringLiteral("out"));
    const ToolRun pack = RunTool(
        cpack, {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                tree + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), output,
                QStringLiteral("-D"),
                QStringLiteral("CPACK_INSTALL_CMAKE_PROJECTS=%1;%2;Unspecified;/")
                    .arg(tree, CMakeCacheValue(tree, QStringLiteral("CMAKE_PROJECT_NAME")))});
    QVERIFY2(pack.succeeded(), pack.report().constData());
    // The output folder must hold exactly one package; any other count fails here.
    const QStringList packages = QDir(output).entryList({QStringLiteral("*.deb")}, QDir::Files);
    QCOMPARE(packages.size(), 1);
    const QString package = QDir(output).filePath(packages.constFirst());

    // Prints the package's control fields, which ControlFields turns into a map.
    const ToolRun fields =
        RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), package});
    QVERIFY2(fields.succeeded(), fields.report().constData());
    m_control = ControlFields(QString::fromUtf8(fields.output));
    const ToolRun contents =
        RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), package});
    QVERIFY2(contents.succeeded(), contents.report().constData());
    m_entries = PackagedEntries(QString::fromUtf8(contents.output));
    // Unpacks the package under root/, so checkers can read the installed files.
    const ToolRun extract =
        RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("--extract"), package, unpacked({})});
    QVERIFY2(extract.succeeded(), extract.report().constData());
    // groff, which checks the manual page, reads it uncompressed.
    const ToolRun manual =
        RunTool(QStringLiteral("gzip"), {QStringLiteral("-dc"), unpacked(ManualPage)});
    QVERIFY2(manual.succeeded(), manual.report().constData());
    QVERIFY(WriteTestFile(manualSource(), manual.output));
}

void TestPackaging::controlFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("pattern");

    // The expected architecture is the one dpkg reports for this machine.
    const ToolRun architecture =
        RunTool(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
    QVERIFY(architecture.succeeded());
    // Escapes the value and anchors both ends, so dots in a version match only dots and the value
    // must match exactly.
    const auto exactly = [](const QString& value) {
        return QLatin1Char('^') + QRegularExpression::escape(value) + QLatin1Char('$');
    };
    QTest::newRow("Package") << QStringLiteral("Package") << exactly(QStringLiteral("brindlewave"));
    QTest::newRow("Version") << QStringLiteral("Version") << exactly(m_projectVersion);
    QTest::newRow("Architecture") << QStringLiteral("Architecture")
                                  << exactly(QString::fromUtf8(architecture.output.trimmed()));
    QTest::newRow("Section") << QStringLiteral("Section") << exactly(QStringLiteral("sound"));
    // The pattern expects a name, a blank, then an address with one "@" inside angle brackets.
    QTest::newRow("Maintainer") << QStringLiteral("Maintainer")
                                << QStringLiteral("^[^<>]+ <[^<>@\\s]+@[^<>\\s]+>$");
    QTest::newRow("Homepage") << QStringLiteral("Homepage") << QStringLiteral("^https://\\S+$");
    // A summary line, then the long description on indented lines.
    QTest::newRow("Description") << QStringLiteral("Description")
                                 << QStringLiteral("^\\S[^\\n]*(\\n [^\\n]+)+$");
}

// A missing field reads as an empty string, which matches none of the patterns, because each one
// needs at least one character.
void TestPackaging::controlFields()
{
    QFETCH(QString, field);
    QFETCH(QString, pattern);
    const QString value = m_control.value(field);
    QVERIFY2(QRegularExpression(pattern).match(value).hasMatch(),
             qPrintable(field + QStringLiteral(": ") + value));
}

void TestPackaging::dependencies_data()
{
    QTest::addColumn<QString>("package");

    // The tools the conversion runs, and the libraries of the window, the local socket, the
    // desktop notice, the preview's sound and the tags.
    for (const char* name :
         {"sox", "libsox-fmt-mp3", "ffmpeg", "libqt6core6", "libqt6gui6", "libqt6widgets6",
          "libqt6network6", "libqt6dbus6", "libqt6multimedia6", "libtag1v5"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Version constraints and alternatives are stripped first, so "sox (>= 14) | ffmpeg" satisfies
// both the sox row and the ffmpeg row.
void TestPackaging::dependencies()
{
    QFETCH(QString, package);
    const QString depends = m_control.value(QStringLiteral("Depends"));
    QVERIFY2(DependencyNames(depends).contains(package), qPrintable(depends));
}

void TestPackaging::packagedFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");

    QTest::newRow("program") << QStringLiteral("usr/lib/brindlewave/brindlewave") << true;
    QTest::newRow("desktop entry") << DesktopEntry << false;
    QTest::newRow("metainfo") << MetainfoFile << false;
    QTest::newRow("manual page") << ManualPage << false;
    // One row per icon size, named like "icon 32", each a plain non-executable file under the
    // hicolor theme.
    for (int size : {32, 48, 128, 256})
        QTest::addRow("icon %d", size)
            << QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/brindlewave.png").arg(size)
            << false;
}

// On a miss, the message lists every packaged path. Each entry must be a regular file, not a link
// or a directory, with the expected execute bit.
void TestPackaging::packagedFiles()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    QVERIFY2(m_entries.contains(path), qPrintable(m_entries.keys().join(QLatin1Char('\n'))));
    const PackagedEntry entry = m_entries.value(path);
    QCOMPARE(entry.type, QLatin1Char('-'));
    QCOMPARE(entry.executable, executable);
}

// The launcher in usr/bin must be a relative symbolic link. Joined to usr/bin and cleaned, a
// target such as "../lib/…" resolves to the program under usr/lib, which must itself be
// executable.
void TestPackaging::launcherLinksToTheProgram()
{
    const PackagedEntry launcher = m_entries.value(QStringLiteral("usr/bin/brindlewave"));
    QCOMPARE(launcher.type, QLatin1Char('l'));
    // A relative link, so that it points into the package wherever the system is mounted.
    QVERIFY2(QDir::isRelativePath(launcher.linkTarget), qPrintable(launcher.linkTarget));
    const QString target = QDir::cleanPath(QStringLiteral("usr/bin/") + launcher.linkTarget);
    QCOMPARE(target, QStringLiteral("usr/lib/brindlewave/brindlewave"));
    QVERIFY(m_entries.value(target).executable);
}

// Every entry must be "usr" itself or lie below "usr/"; the "/" in the prefix keeps a name such as
// "usrx" from passing.
void TestPackaging::everythingLiesUnderUsr()
{
    QVERIFY(!m_entries.isEmpty());
    for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry) {
        QVERIFY2(entry.key() == QLatin1String("usr") ||
                     entry.key().startsWith(QLatin1String("usr/")),
                 qPrintable(entry.key()));
    }
}

void TestPackaging::checkersAcceptTheFiles_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    // Whether the tool reports problems on standard output too; standard error must always stay
    // empty, and --strict turns every AppStream remark above pedantic into a failure.
    QTest::addColumn<bool>("silentOnSuccess");

    // desktop-file-validate prints nothing when the file is valid, so its standard output must be
    // empty too.
    QTest::newRow("desktop entry")
        << QStringLiteral("desktop-file-validate") << QStringList{unpacked(DesktopEntry)} << true;
    QTest::newRow("metainfo") << QStringLiteral("appstreamcli")
                              << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net"),
                                             QStringLiteral("--strict"), unpacked(MetainfoFile)}
                              << false;
    // The tree check also finds the desktop entry the metainfo file names as its launchable.
    QTest::newRow("installed tree")
        << QStringLiteral("appstreamcli")
        << QStringList{QStringLiteral("validate-tree"), QStringLiteral("--no-net"),
                       QStringLiteral("--strict"), unpacked(QStringLiteral("usr"))}
        << false;
    // groff formats the page with the man macros. -ww turns on all warnings and -z discards the
    // formatted output, so any warning shows up as standard error output and fails the check.
    QTest::newRow("manual page") << QStringLiteral("groff")
                                 << QStringList{QStringLiteral("-man"), QStringLiteral("-ww"),
                                                QStringLiteral("-z"), manualSource()}
                                 << false;
}

// A checker that is not installed skips only its own row. Every checker must exit with 0 and write
// nothing to standard error; those marked silentOnSuccess must also write nothing to standard
// output.
void TestPackaging::checkersAcceptTheFiles()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, silentOnSuccess);
    if (QStandardPaths::findExecutable(program).isEmpty())
        QSKIP(qPrintable(program + QStringLiteral(" is missing (see scripts/install-deps.sh)")));
    const ToolRun check = RunTool(program, arguments);
    QVERIFY2(check.succeeded(), check.report().constData());
    QVERIFY2(check.errors.isEmpty(), check.errors.constData());
    if (silentOnSuccess)
        QVERIFY2(check.output.isEmpty(), check.output.constData());
}

// Rows pair a value stated in the metadata with the package's own: the metainfo's newest release
// and the manual page's version against the Version field, and the metainfo's homepage against the
// Homepage field.
void TestPackaging::metadataAgreesWithThePackage_data()
{
    QTest::addColumn<QString>("stated");
    QTest::addColumn<QString>("packaged");

    const Metainfo metainfo = ReadMetainfo(unpacked(MetainfoFile));
    QFile manual(manualSource());
    QVERIFY(manual.open(QIODevice::ReadOnly | QIODevice::Text));
    // .TH title section date "source" manual: the source names the program and its version.
    static const QRegularExpression header(
        QStringLiteral("^\\.TH\\s+\\S+\\s+\\S+\\s+\\S+\\s+\"Brindlewave ([^\"]+)\""),
        QRegularExpression::MultilineOption);

    // A header such as `.TH NAME 1 DATE "Program 1.2.3"` yields "1.2.3", everything after the name
    // up to the closing quote. A page without such a header gives an empty string, which fails the
    // comparison.
    const QString version = m_control.value(QStringLiteral("Version"));
    QTest::newRow("newest release") << metainfo.newestRelease << version;
    QTest::newRow("manual page version")
        << header.match(QString::fromUtf8(manual.readAll())).captured(1) << version;
    QTest::newRow("homepage") << metainfo.homepage << m_control.value(QStringLiteral("Homepage"));
}

void TestPackaging::metadataAgreesWithThePackage()
{
    QFETCH(QString, stated);
    QFETCH(QString, packaged);
    // The package value must be non-empty, so a field missing from both sides cannot pass as two
    // equal empty strings.
    QVERIFY(!packaged.isEmpty());
    QCOMPARE(stated, packaged);
}

QTEST_MAIN(TestPackaging)
#include "tst_packaging.moc"
