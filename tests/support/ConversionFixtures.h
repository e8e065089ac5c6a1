#pragma once

// Small helpers shared by the conversion tests.

#include "engine/tools/ToolRun.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>

// Points TEMP at a folder for the life of the object.
class TempVariable {
public:
    explicit TempVariable(const QString& folder)
        : m_wasSet(qEnvironmentVariableIsSet("TEMP")), m_old(qgetenv("TEMP"))
    {
        qputenv("TEMP", QFile::encodeName(folder));
    }
    ~TempVariable()
    {
        if (m_wasSet)
            qputenv("TEMP", m_old);
        else
            qunsetenv("TEMP");
    }
    TempVariable(const TempVariable&) = delete;
    TempVariable& operator=(const TempVariable&) = delete;

private:
    bool m_wasSet = false;
    QByteArray m_old;
};

// Makes folder the working folder for the life of the object, so that a tool writing to a
// relative name (a wrong argument) writes there and never into the checkout.
class WorkingFolder {
public:
    explicit WorkingFolder(const QString& folder) : m_old(QDir::currentPath())
    {
        QVERIFY(QDir::setCurrent(folder));
    }
    ~WorkingFolder() { QDir::setCurrent(m_old); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    QString m_old;
};

inline QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& content)
{
    QVERIFY2(WriteTestFile(path, content), qPrintable(path));
}

// The start of a stand-in SoX script that records what it was asked: every argument, one a line,
// in argsFile, and in argsFile + ".asked" what SoX would make of them (see SoxAskedOf). It finds
// its files by what they are, not by where they stand: the partial result exists before SoX
// starts, so the last argument naming a file is the output and an earlier one the source ("-"
// when SoX reads its standard input). The script goes on with "$source" and "$output" set.
inline QString StandInSoxPrelude(const QString& argsFile)
{
    return QStringLiteral("printf '%s\\n' \"$@\" > '%1'\n"
                          "source=- output= rate= effect= next=\n"
                          "for a in \"$@\"; do\n"
                          "  if [ \"$next\" = rate ]; then rate=$a next=; continue; fi\n"
                          "  if [ \"$a\" = -C ]; then next=rate; continue; fi\n"
                          "  if [ -f \"$a\" ]; then source=${output:--} output=$a effect=;"
                          " continue; fi\n"
                          "  [ -n \"$output\" ] && effect=\"$effect${effect:+ }$a\"\n"
                          "done\n"
                          "printf 'source=%s\\noutput=%s\\nrate=%s\\neffect=%s\\n' \"$source\" "
                          "\"$output\" \"$rate\" \"$effect\" > '%1.asked'\n")
        .arg(argsFile);
}

// What a stand-in SoX with StandInSoxPrelude was asked to do: read source, write output encoded
// at rate, with the effect after the output.
struct SoxAsked {
    QString source;
    QString output;
    QString rate;
    QString effect;
};

inline SoxAsked SoxAskedOf(const QString& argsFile)
{
    SoxAsked asked;
    const QStringList lines =
        QString::fromUtf8(contentOf(argsFile + QStringLiteral(".asked"))).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString value = line.section(QLatin1Char('='), 1);
        if (line.startsWith(QLatin1String("source=")))
            asked.source = value;
        else if (line.startsWith(QLatin1String("output=")))
            asked.output = value;
        else if (line.startsWith(QLatin1String("rate=")))
            asked.rate = value;
        else if (line.startsWith(QLatin1String("effect=")))
            asked.effect = value;
    }
    return asked;
}

// A tool run of the shell, for a stand-in tool written as a script.
inline ToolCommand shellCommand(const QString& script)
{
    ToolCommand command;
    command.program = QStringLiteral("/bin/sh");
    command.arguments = {QStringLiteral("-c"), script};
    command.displayText = QStringLiteral("sh -c ") + script;
    return command;
}
