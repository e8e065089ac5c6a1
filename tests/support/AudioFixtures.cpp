#include "support/AudioFixtures.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {

double probeValue(const QString& path, const QString& entry)
{
    return runTool(QStringLiteral("ffprobe"),
                   {"-v", "error", "-show_entries", entry, "-of", "default=nw=1:nk=1", path})
        .value_or(QString())
        .toDouble();
}

} // namespace

std::optional<QString> runTool(const QString& program, const QStringList& arguments,
                               QProcess::ProcessChannel channel)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAllStandardError();
        return std::nullopt;
    }
    process.setReadChannel(channel);
    return QString::fromUtf8(process.readAll()).trimmed();
}

bool makeMp3(const QString& path, double seconds, int kbps)
{
    return runTool(QStringLiteral("sox"), {"-n", "-C", QString::number(kbps), path, "synth",
                                           QString::number(seconds), "sine", "440"})
        .has_value();
}

bool makeAudio(const QString& path, double seconds, const QStringList& arguments)
{
    return runTool(QStringLiteral("ffmpeg"),
                   QStringList{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                               QStringLiteral("sine=f=440:d=%1").arg(seconds)} +
                       arguments + QStringList{path})
        .has_value();
}

bool makeBook(const QString& path, double seconds, const QList<BookChapter>& chapters)
{
    // FFmpeg's own metadata text carries the chapters; "=", ";", "#" and "\" are escaped in it.
    QString metadata = QStringLiteral(";FFMETADATA1\ntitle=The Book\nartist=Its Reader\n");
    for (const BookChapter& chapter : chapters) {
        QString title;
        for (const QChar c : chapter.title)
            title += QStringLiteral("=;#\\").contains(c) ? QStringLiteral("\\") + c : QString(c);
        metadata += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=%3\n")
                        .arg(chapter.startMs)
                        .arg(chapter.endMs)
                        .arg(title);
    }
    const QString metadataFile = path + QStringLiteral(".txt");
    const QString cover = path + QStringLiteral(".png");
    QFile file(metadataFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(metadata.toUtf8()) < 0)
        return false;
    file.close();
    const bool made =
        runTool(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "color=red:s=32x32:d=1", "-frames:v", "1", cover})
            .has_value() &&
        runTool(QStringLiteral("ffmpeg"), {"-nostdin",
                                           "-v",
                                           "error",
                                           "-y",
                                           "-f",
                                           "lavfi",
                                           "-i",
                                           QStringLiteral("sine=f=440:d=%1").arg(seconds),
                                           "-i",
                                           cover,
                                           "-i",
                                           metadataFile,
                                           "-map",
                                           "0:a",
                                           "-map",
                                           "1:v",
                                           "-map_metadata",
                                           "2",
                                           "-map_chapters",
                                           "2",
                                           "-c:a",
                                           "aac",
                                           "-b:a",
                                           "64k",
                                           "-c:v",
                                           "png",
                                           "-disposition:v",
                                           "attached_pic",
                                           "-movflags",
                                           "+faststart",
                                           "-f",
                                           "mp4",
                                           path})
            .has_value();
    QFile::remove(metadataFile);
    QFile::remove(cover);
    return made;
}

double durationOf(const QString& path)
{
    return probeValue(path, QStringLiteral("format=duration"));
}

int kbpsOf(const QString& path)
{
    return qRound(probeValue(path, QStringLiteral("stream=bit_rate")) / 1000);
}

int roughFrequencyOf(const QString& path)
{
    static const QRegularExpression frequency(QStringLiteral("Rough\\s+frequency:\\s*(\\d+)"));
    const std::optional<QString> stat =
        runTool(QStringLiteral("sox"), {path, "-n", "stat"}, QProcess::StandardError);
    return frequency.match(stat.value_or(QString())).captured(1).toInt();
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

bool readable(const QString& path)
{
    return QFile(path).open(QIODevice::ReadOnly);
}
