/*
 * Makes and measures real audio files for the tests by running SoX, FFmpeg and ffprobe as child
 * processes, and tags MP3s through TagLib. Every maker and measurer goes through runTool, which
 * turns a tool that fails, crashes or hangs into an empty result. The makers then report false,
 * and the measurers report 0. The makers that need side files (WAV parts, a metadata text, a
 * cover) write them next to the output and remove them again whether or not the run worked.
 * childProcesses reads Linux's /proc, so it only counts anything where that exists.
 */
#include "support/AudioFixtures.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

namespace {

// ffprobe prints the bare value with no section wrapper and no key ("nw=1:nk=1"). A failed probe
// yields an empty string, which converts to 0.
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
    // With standard input at the null device, a tool that reads input sees its end at once instead
    // of waiting out the 60-second limit.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAllStandardError();
        return std::nullopt;
    }
    // The output is read only after the process ended, from the channel asked for.
    // roughFrequencyOf asks for standard error because that is where the stat effect reports.
    process.setReadChannel(channel);
    return QString::fromUtf8(process.readAll()).trimmed();
}

bool makeMp3(const QString& path, double seconds, int kbps)
{
    // "-n" is SoX's null input and synth replaces it with a 440 Hz sine. "-C" sets the MP3 bit
    // rate, and "--no-glob" keeps a path holding wildcard characters from being expanded.
    return runTool(QStringLiteral("sox"), {"-n", "-C", QString::number(kbps), "--no-glob", path,
                                           "synth", QString::number(seconds), "sine", "440"})
        .has_value();
}

bool makeToneSequenceMp3(const QString& path, const QList<QPair<double, int>>& tones, int kbps)
{
    QStringList parts;
    bool made = true;
    for (const auto& [seconds, hz] : tones) {
        // Each tone gets its own WAV named after the output and its index. For example, "a.mp3"
        // gives "a.mp3.0.wav", "a.mp3.1.wav" and so on. All are mono at 44100 Hz so SoX can join
        // them.
        parts.append(path + QStringLiteral(".%1.wav").arg(parts.size()));
        // Once one tone failed, the && skips making the rest, but each name is still added, so the
        // removal below still covers every part.
        made = made && runTool(QStringLiteral("sox"),
                               {"-n", "-r", "44100", "-c", "1", parts.last(), "synth",
                                QString::number(seconds), "sine", QString::number(hz)})
                           .has_value();
    }
    // SoX joins its inputs one after the other.
    made = made && runTool(QStringLiteral("sox"),
                           parts + QStringList{"-C", QString::number(kbps), "--no-glob", path})
                       .has_value();
    // The parts are removed whether or not the join worked. Removing a part that was never made
    // simply fails.
    for (const QString& part : parts)
        QFile::remove(part);
    return made;
}

bool makeAudio(const QString& path, double seconds, const QStringList& arguments)
{
    // The lavfi sine source is the only input before the caller's arguments, so input indexes in
    // those arguments start after it. "-y" overwrites an existing output.
    return runTool(QStringLiteral("ffmpeg"),
                   QStringList{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                               QStringLiteral("sine=f=440:d=%1").arg(seconds)} +
                       arguments + QStringList{path})
        .has_value();
}

QByteArray framelessNoise(int bytes)
{
    // A fixed seed gives the same bytes on every run. fillRange fills only whole 4-byte words, so
    // for a size such as 10 the last 2 bytes stay zero. Clearing each byte's top bit then keeps
    // every byte at or below 0x7f.
    QByteArray noise(bytes, '\0');
    QRandomGenerator generator(22);
    generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    for (char& byte : noise)
        byte &= 0x7f;
    return noise;
}

bool makeBook(const QString& path, double seconds, const QList<BookChapter>& chapters,
              const BookExtras& extras)
{
    // FFmpeg's own metadata text carries the chapters; "=", ";", "#" and "\" are escaped in it.
    QString metadata = QStringLiteral(";FFMETADATA1\ntitle=") + extras.title +
                       QStringLiteral("\nartist=Its Reader\n");
    for (const BookChapter& chapter : chapters) {
        QString title;
        // Each special character gets a backslash before it. For example, "Part=1; A" becomes
        // "Part\=1\; A".
        for (const QChar c : chapter.title)
            title += QStringLiteral("=;#\\").contains(c) ? QStringLiteral("\\") + c : QString(c);
        // With a time base of 1/1000, START and END are the chapter's milliseconds as given.
        metadata += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=%3\n")
                        .arg(chapter.startMs)
                        .arg(chapter.endMs)
                        .arg(title);
    }
    const QString metadataFile = path + QStringLiteral(".txt");
    const QString cover = path + QStringLiteral(".png");
    QFile file(metadataFile);
    // When the metadata text cannot be written, nothing else is made and no side file is left to
    // remove.
    if (!file.open(QIODevice::WriteOnly) || file.write(metadata.toUtf8()) < 0)
        return false;
    file.close();

    // The tone is input 0, the cover (when there is one) input 1, the metadata text the last.
    QStringList arguments;
    QStringList coverOutput;
    bool coverMade = true;
    if (extras.cover) {
        // The cover is a one-frame 32×32 image that FFmpeg's lavfi color source writes as path +
        // ".png".
        coverMade =
            runTool(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                               "color=red:s=32x32:d=1", "-frames:v", "1", cover})
                .has_value();
        arguments = {"-i", cover};
        // The attached_pic disposition makes the mapped picture stream the file's cover instead of
        // a video track.
        coverOutput = {"-map", "1:v", "-c:v", "png", "-disposition:v", "attached_pic"};
    }
    // The metadata text is the last input, so its index is 2 with a cover and 1 without.
    const QString metadataInput = extras.cover ? QStringLiteral("2") : QStringLiteral("1");
    arguments += QStringList{"-i", metadataFile, "-map", "0:a"} + coverOutput +
                 QStringList{"-map_metadata", metadataInput, "-map_chapters",
                             metadataInput,   "-ac",         QString::number(extras.channels)};
    if (path.endsWith(QStringLiteral(".m4b")))
        arguments += {"-c:a", "aac", "-b:a", "64k", "-movflags", "+faststart", "-f", "mp4"};
    else if (path.endsWith(QStringLiteral(".ogg")))
        arguments += {"-c:a", "libvorbis"};
    else
        arguments += {"-c:a", "libmp3lame", "-b:a", "64k"};
    // A failed cover skips encoding. Both side files are removed either way, and removing a cover
    // that was never made simply fails.
    const bool made = coverMade && makeAudio(path, seconds, arguments);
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
    // ffprobe reports bits per second. For example, 64000 rounds to 64, and a failed probe gives
    // 0.
    return qRound(probeValue(path, QStringLiteral("stream=bit_rate")) / 1000);
}

int roughFrequencyOf(const QString& path)
{
    // Static, so the pattern is compiled once for every call.
    static const QRegularExpression frequency(QStringLiteral("Rough\\s+frequency:\\s*(\\d+)"));
    const std::optional<QString> stat =
        runTool(QStringLiteral("sox"), {"--no-glob", path, "-n", "stat"}, QProcess::StandardError);
    return frequency.match(stat.value_or(QString())).captured(1).toInt();
}

int childProcesses(const QString& command)
{
    int count = 0;
    // Walks every entry of /proc. An entry counts only when its stat line names exactly this
    // command and its parent field is this process's id.
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (command) state parent ..."; the command itself may hold blanks and brackets.
        const QString line = QString::fromUtf8(stat.readAll());
        const qsizetype open = line.indexOf(QLatin1Char('('));
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        // The text after ") " starts with the state and then the parent id. For example, "812
        // (sox) Z 640 …" gives rest[0] = "Z" and rest[1] = "640".
        const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
        if (line.mid(open + 1, close - open - 1) == command && rest.size() > 1 && rest[1] == self)
            ++count;
    }
    return count;
}

QStringList entriesOf(const QString& folder)
{
    // Hidden and system entries are listed too, sorted by name, without "." and "..".
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

bool readable(const QString& path)
{
    return QFile(path).open(QIODevice::ReadOnly);
}

bool tagPart(const QString& path, const PartTags& tags)
{
    // encodeName gives the path in the local file-name encoding TagLib opens.
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    if (!file.isValid())
        return false;
    // Passing true creates an ID3v2 tag when the file has none.
    TagLib::ID3v2::Tag* id3 = file.ID3v2Tag(true);
    id3->setAlbum(TagLib::String(tags.album.toStdString(), TagLib::String::UTF8));
    id3->setTrack(unsigned(tags.track));
    id3->setGenre(TagLib::String(tags.genre.toStdString(), TagLib::String::UTF8));
    if (tags.pcst) {
        // After addFrame the tag owns the frame and frees it with the file.
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame("PCST");
        frame->setText("1");
        id3->addFrame(frame);
    }
    // Only the ID3v2 tag is written; any other tag in the file is left as it was.
    return file.save(TagLib::MPEG::File::ID3v2);
}
