/*
 * Writes the tags of M4B and Opus results after FFmpeg has made them, and reads back what they
 * carry. ResultChapters maps source chapters into the result's times, and ChaptersText turns them
 * into FFmpeg's metadata text. CopyBookTags reads the source's text tags and cover and hands them
 * to WriteM4b or WriteOpus, which merge them over the result's own properties, add the cover, the
 * record and, for Opus, the chapters, then save. ReadBookRecord picks the reader by the file's
 * extension through BookFormatOf, while ReadBookFrames opens the file as the format it is given.
 */
#include "engine/tags/BookTags.h"

#include "engine/audio/AudioLength.h"

#include <QFile>
#include <QStringList>
#include <cmath>
#include <taglib/flacpicture.h>
#include <taglib/mp4file.h>
#include <taglib/opusfile.h>
#include <taglib/xiphcomment.h>

namespace {

// The names the record's text is stored under: a freeform MP4 atom in an M4B, a Vorbis comment
// field in an Opus file; ReadBookRecord looks them up by the same names.
const char* const RecordAtom = "----:com.brindlewave:conversion";
const char* const RecordComment = "BRINDLEWAVE_CONVERSION";

// The samples an encoder's frame holds, which is at most what it pads the end with.
constexpr int AacFrameSamples = 1024;
constexpr int OpusFrameSamples = 960;
// Opus audio is decoded at 48 kHz, so ReadBookFrames gives this rate and not the container's.
constexpr int OpusSampleRate = 48000;

// FFmpeg's metadata text takes "=", ";", "#", "\" and line ends after a backslash.
QString Escaped(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        // A backslash goes before each special character: the title "A=B" is written "A\=B", and a
        // backslash becomes two.
        if (QStringLiteral("=;#\\\n").contains(c))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

TagLib::String TagText(const QString& text)
{
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

QString QText(const TagLib::String& text)
{
    // toCString(true) gives UTF-8, which fromUtf8 reads back.
    return QString::fromUtf8(text.toCString(true));
}

// The keys a result's format has no place for, as one sentence; empty when there are none.
QString UnheldText(const TagLib::PropertyMap& unheld, const QStringList& more)
{
    // The extra names, such as a cover of a type MP4 cannot hold, come first, then each key
    // setProperties handed back.
    QStringList keys = more;
    for (const auto& [key, values] : unheld)
        keys.append(QText(key));
    if (keys.isEmpty())
        return {};
    return QStringLiteral("The result's format has no place for the source's %1")
        .arg(keys.join(QStringLiteral(", ")));
}

// The result's own properties (what FFmpeg wrote: its chapters, its encoder) with the source's.
TagLib::PropertyMap Merged(TagLib::PropertyMap own, const TagLib::PropertyMap& source)
{
    // replace, not insert: a key the source has overrides the result's, while keys only the result
    // has stay.
    for (const auto& [key, values] : source)
        own.replace(key, values);
    return own;
}

std::optional<TagLib::MP4::CoverArt::Format> Mp4CoverFormat(const TagLib::String& mimeType)
{
    // Only these image types have an MP4 cover format; any other is named in the problem and not
    // written.
    if (mimeType == "image/jpeg" || mimeType == "image/jpg")
        return TagLib::MP4::CoverArt::JPEG;
    if (mimeType == "image/png")
        return TagLib::MP4::CoverArt::PNG;
    if (mimeType == "image/bmp")
        return TagLib::MP4::CoverArt::BMP;
    if (mimeType == "image/gif")
        return TagLib::MP4::CoverArt::GIF;
    return std::nullopt;
}

TagCopyResult WriteM4b(const QString& path, const SourceTextAndCover& source,
                       const std::optional<ConversionRecord>& record)
{
    const QByteArray name = QFile::encodeName(path);
    // false: only the tags are read, not the audio properties.
    TagLib::MP4::File file(name.constData(), false);
    if (!file.isValid() || !file.tag())
        return {false, QStringLiteral("The result cannot be read as an M4B file")};
    // setProperties hands back the properties the tag cannot hold; they go into the problem text,
    // and the file is still saved.
    const TagLib::PropertyMap unheld =
        file.setProperties(Merged(file.properties(), source.properties));
    QStringList more;
    TagLib::MP4::Tag* tag = file.tag();
    if (source.cover) {
        if (const auto format = Mp4CoverFormat(source.cover->mimeType))
            tag->setItem("covr", TagLib::MP4::CoverArtList().append(
                                     TagLib::MP4::CoverArt(*format, source.cover->data)));
        else
            more.append(QStringLiteral("cover (%1)").arg(QText(source.cover->mimeType)));
    }
    if (record)
        tag->setItem(RecordAtom, TagLib::StringList(TagText(record->text())));
    if (!file.save())
        return {false, QStringLiteral("The tags could not be written to the result")};
    // Success can still carry a problem text: the file was written, but some of the source's tags
    // were dropped.
    return {true, UnheldText(unheld, more)};
}

// A chapter's start as the Vorbis chapter comments write it: "01:02:03.456".
TagLib::String VorbisChapterTime(qint64 ms)
{
    // 3723456 ms gives "01:02:03.456"; the hours are not wrapped, so 100 h gives three digits.
    return TagText(QStringLiteral("%1:%2:%3.%4")
                       .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
                       .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                       .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                       .arg(ms % 1000, 3, 10, QLatin1Char('0')));
}

void AddVorbisChapters(TagLib::Ogg::XiphComment& comment, const QList<SourceChapter>& chapters)
{
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        // Numbered from 1 and padded to three digits: CHAPTER001, CHAPTER002; a thousandth chapter
        // gets four digits.
        const QByteArray key = "CHAPTER" + QByteArray::number(i + 1).rightJustified(3, '0');
        comment.addField(key.constData(), VorbisChapterTime(chapters[i].startMs));
        if (!chapters[i].title.isEmpty())
            comment.addField((key + "NAME").constData(), TagText(chapters[i].title));
    }
}

TagCopyResult WriteOpus(const QString& path, const SourceTextAndCover& source,
                        const QList<SourceChapter>& chapters,
                        const std::optional<ConversionRecord>& record)
{
    const QByteArray name = QFile::encodeName(path);
    TagLib::Ogg::Opus::File file(name.constData(), false);
    if (!file.isValid() || !file.tag())
        return {false, QStringLiteral("The result cannot be read as an Opus file")};
    TagLib::Ogg::XiphComment* comment = file.tag();
    const TagLib::PropertyMap unheld =
        comment->setProperties(Merged(comment->properties(), source.properties));
    // addField replaces a field of the same name by default, so chapter fields already in the file
    // are overwritten rather than doubled.
    AddVorbisChapters(*comment, chapters);
    if (source.cover) {
        // The comment takes ownership of the picture, hence new; the MIME type goes in as it is,
        // so no cover type is ever reported as unheld for Opus.
        auto* picture = new TagLib::FLAC::Picture;
        picture->setType(TagLib::FLAC::Picture::FrontCover);
        picture->setMimeType(source.cover->mimeType);
        picture->setData(source.cover->data);
        comment->addPicture(picture);
    }
    if (record)
        comment->addField(RecordComment, TagText(record->text()));
    if (!file.save())
        return {false, QStringLiteral("The tags could not be written to the result")};
    return {true, UnheldText(unheld, {})};
}

} // namespace

QList<SourceChapter> ResultChapters(const QList<SourceChapter>& chapters, const TimeMap& times,
                                    std::optional<qint64> resultMs)
{
    const auto mapped = [&times](qint64 ms) {
        // The cut map takes a source time to its time with the pauses cut, and dividing by the
        // factor applies the speed: 60000 ms at factor 1.5 with no cuts gives 40000.
        return std::llround(times.cuts.resultMs(double(ms)) / times.factor);
    };
    QList<SourceChapter> fitted;
    for (const SourceChapter& chapter : chapters) {
        const qint64 start = mapped(chapter.startMs);
        qint64 end = mapped(chapter.endMs);
        if (resultMs) {
            // Each chapter is tested on its own: one starting at or past the result's end is
            // dropped, and one running past it is cut short.
            if (start >= *resultMs)
                continue;
            end = std::min(end, *resultMs);
        }
        fitted.append({start, end, chapter.title});
    }
    return fitted;
}

QString ChaptersText(const QList<SourceChapter>& chapters)
{
    // The header line FFmpeg needs; with TIMEBASE 1/1000, START and END are milliseconds.
    QString text = QStringLiteral(";FFMETADATA1\n");
    for (const SourceChapter& chapter : chapters)
        text += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=%3\n")
                    .arg(chapter.startMs)
                    .arg(chapter.endMs)
                    .arg(Escaped(chapter.title));
    return text;
}

TagCopyResult CopyBookTags(const QString& source, const QString& result, OutputFormat format,
                           const QList<SourceChapter>& chapters,
                           const std::optional<ConversionRecord>& record)
{
    const std::optional<SourceTextAndCover> read = ReadTextAndCover(source);
    const SourceTextAndCover tags = read.value_or(SourceTextAndCover());
    // The result is written even when the source's tags cannot be read, with empty tags, so the
    // record and the Opus chapters still go in; the read failure is reported afterwards.
    const TagCopyResult written = format == OutputFormat::Opus
                                      ? WriteOpus(result, tags, chapters, record)
                                      : WriteM4b(result, tags, record);
    // This problem takes the place of whatever the write reported.
    if (!read)
        return {false, QStringLiteral("The source's tags cannot be read")};
    return written;
}

std::optional<ConversionRecord> ReadBookRecord(const QString& path)
{
    // The extension alone picks the reader; a file of another kind gives none without being
    // opened.
    const std::optional<OutputFormat> format = BookFormatOf(path);
    if (!format)
        return std::nullopt;
    const QByteArray name = QFile::encodeName(path);
    if (*format == OutputFormat::Opus) {
        TagLib::Ogg::Opus::File file(name.constData(), false);
        const TagLib::Ogg::XiphComment* comment = file.isValid() ? file.tag() : nullptr;
        if (!comment || !comment->contains(RecordComment))
            return std::nullopt;
        // Only the first value of the field is read.
        return ConversionRecord::fromText(QText(comment->fieldListMap()[RecordComment].front()));
    }
    TagLib::MP4::File file(name.constData(), false);
    const TagLib::MP4::Tag* tag = file.isValid() ? file.tag() : nullptr;
    if (!tag || !tag->contains(RecordAtom))
        return std::nullopt;
    const TagLib::StringList texts = tag->item(RecordAtom).toStringList();
    // An atom with no text gives none; otherwise its first text is parsed.
    return texts.isEmpty() ? std::nullopt : ConversionRecord::fromText(QText(texts.front()));
}

std::optional<AudioFrames> ReadBookFrames(const QString& path, OutputFormat format)
{
    const QByteArray name = QFile::encodeName(path);
    if (format == OutputFormat::Opus) {
        // true with Accurate reads the audio properties, scanning the stream for a more exact
        // length than a header estimate.
        TagLib::Ogg::Opus::File file(name.constData(), true, TagLib::AudioProperties::Accurate);
        if (!file.isValid() || !file.audioProperties())
            return std::nullopt;
        return AudioFrames{file.audioProperties()->lengthInMilliseconds(), OpusSampleRate,
                           OpusFrameSamples};
    }
    TagLib::MP4::File file(name.constData(), true, TagLib::AudioProperties::Accurate);
    if (!file.isValid() || !file.audioProperties())
        return std::nullopt;
    // The sample rate here is the container's own, unlike Opus.
    return AudioFrames{file.audioProperties()->lengthInMilliseconds(),
                       file.audioProperties()->sampleRate(), AacFrameSamples};
}

std::optional<OutputFormat> BookFormatOf(const QString& path)
{
    for (const OutputFormat format : {OutputFormat::M4b, OutputFormat::Opus}) {
        // The test ignores letter case: "BOOK.M4B" is an M4B.
        if (path.endsWith(ResultExtension(format), Qt::CaseInsensitive))
            return format;
    }
    return std::nullopt;
}
