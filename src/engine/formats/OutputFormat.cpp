/*
 * Maps OutputFormat values to their list texts and back by position, and gives each format its
 * file name ending.
 */
#include "engine/formats/OutputFormat.h"

const QStringList& FormatEntries()
{
    static const QStringList entries = {QStringLiteral("MP3"), QStringLiteral("M4B (AAC)"),
                                        QStringLiteral("Opus")};
    return entries;
}

QString FormatEntry(OutputFormat format)
{
    // The enum's order must match FormatEntries: Mp3 is 0, M4b 1, Opus 2.
    return FormatEntries().at(int(format));
}

std::optional<OutputFormat> FormatOfEntry(const QString& entry)
{
    const qsizetype index = FormatEntries().indexOf(entry);
    // An index found in the list converts straight to the enum of the same position.
    return index < 0 ? std::nullopt : std::optional(OutputFormat(index));
}

QString ResultExtension(OutputFormat format)
{
    switch (format) {
    case OutputFormat::M4b:
        return QStringLiteral(".m4b");
    case OutputFormat::Opus:
        return QStringLiteral(".opus");
    case OutputFormat::Mp3:
        break;
    }
    // Mp3 leaves the switch and shares this return with any value the cases do not name.
    return QStringLiteral(".mp3");
}
