/*
 * Recognises the supported audio kinds by a name's extension, and builds the open dialog's filter
 * from the same list so the two stay in step.
 */
#include "engine/platform/AudioFileNames.h"

#include "engine/platform/Paths.h"

namespace {

QString extensionOf(const QString& name)
{
    const QString file = GetFileNamePart(name);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    // A name with no dot, or whose only dot comes first (a hidden name such as ".mp3"), has no
    // extension; otherwise the text after the last dot is taken in lower case, so "Song.MP3" gives
    // "mp3".
    return dot <= 0 ? QString() : file.mid(dot + 1).toLower();
}

} // namespace

const QStringList& AudioExtensions()
{
    static const QStringList extensions = {
        QStringLiteral("mp3"),  QStringLiteral("m4a"),  QStringLiteral("m4b"),
        QStringLiteral("mp4"),  QStringLiteral("aac"),  QStringLiteral("ogg"),
        QStringLiteral("oga"),  QStringLiteral("opus"), QStringLiteral("flac"),
        QStringLiteral("wav"),  QStringLiteral("aif"),  QStringLiteral("aiff"),
        QStringLiteral("aifc"),
    };
    return extensions;
}

bool IsAudioFileName(const QString& name)
{
    const QString extension = extensionOf(name);
    return !extension.isEmpty() && AudioExtensions().contains(extension);
}

bool SoxReadsDirectly(const QString& source)
{
    return extensionOf(source) == QLatin1String("mp3");
}

QString AudioFilesFilter()
{
    QStringList patterns;
    for (const QString& extension : AudioExtensions())
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    return QStringLiteral("Audio files (%1)").arg(patterns.join(QLatin1Char(' ')));
}
