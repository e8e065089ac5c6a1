#include "engine/tags/OtherFormatTags.h"

#include "engine/audio/ReadOnlyMp3.h"

#include <QFile>
#include <QRegularExpression>
#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/chapterframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace {

using TagLib::ByteVector;
namespace ID3v2 = TagLib::ID3v2;

// FFmpeg's metadata text escapes "=", ";", "#", "\" and line ends with a backslash.
QString Unescaped(const QString& value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size())
            ++i;
        text += value[i];
    }
    return text;
}

// The lines of the text, escapes kept: an escaped line end continues a value on the next line.
QStringList LogicalLines(const QString& text)
{
    QStringList lines(1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            lines.last() += text[i];
            lines.last() += text[++i];
        } else if (text[i] == QLatin1Char('\n')) {
            lines.append(QString());
        } else {
            lines.last() += text[i];
        }
    }
    return lines;
}

// A time in the section's time base ("1/1000") as milliseconds.
std::optional<qint64> Milliseconds(const QString& time, const QString& timeBase)
{
    const QStringList base = timeBase.split(QLatin1Char('/'));
    bool timeRead = false;
    bool numeratorRead = false;
    bool denominatorRead = false;
    const qint64 value = time.toLongLong(&timeRead);
    const qint64 numerator = base.value(0).toLongLong(&numeratorRead);
    const qint64 denominator = base.value(1).toLongLong(&denominatorRead);
    if (!timeRead || !numeratorRead || !denominatorRead || denominator <= 0 || numerator <= 0 ||
        value < 0)
        return std::nullopt;
    return qint64(double(value) * 1000 * double(numerator) / double(denominator) + 0.5);
}

// The keys of a chapter's section, unescaped.
std::optional<SourceChapter> ChapterOf(const QHash<QString, QString>& keys)
{
    const QString timeBase = keys.value(QStringLiteral("TIMEBASE"), QStringLiteral("1/1000000000"));
    const std::optional<qint64> start = Milliseconds(keys.value(QStringLiteral("START")), timeBase);
    const std::optional<qint64> end = Milliseconds(keys.value(QStringLiteral("END")), timeBase);
    if (!start || !end || *end < *start)
        return std::nullopt;
    return SourceChapter{*start, *end, keys.value(QStringLiteral("title"))};
}

// Properties the result goes without: Vorbis comments that FFmpeg turns into chapters
// (CHAPTER001, CHAPTER001NAME, CHAPTER001URL), and those naming the software and settings the
// source was encoded with, as LAME encoded the result.
bool IsLeftOut(const TagLib::String& key)
{
    static const QRegularExpression leftOut(
        QStringLiteral("^(CHAPTER[0-9]+(NAME|URL)?|ENCODER|ENCODING|ENCODEDBY|ENCODERSETTINGS)$"));
    return leftOut.match(QString::fromUtf8(key.toCString(true))).hasMatch();
}

// The property a source's key stands for: COMMENTS, as some writers name the comment, is the
// comment (COMM), which TagLib would keep as a text of its own (TXXX).
TagLib::String PropertyKey(const TagLib::String& key)
{
    return key == "COMMENTS" ? TagLib::String("COMMENT") : key;
}

using Picture = TagPicture;

std::optional<Picture> CoverOf(const TagLib::List<TagLib::FLAC::Picture*>& pictures)
{
    const TagLib::FLAC::Picture* chosen = nullptr;
    for (const TagLib::FLAC::Picture* picture : pictures) {
        if (!chosen || picture->type() == TagLib::FLAC::Picture::FrontCover) {
            chosen = picture;
            if (picture->type() == TagLib::FLAC::Picture::FrontCover)
                break;
        }
    }
    if (!chosen)
        return std::nullopt;
    return Picture{chosen->mimeType(), chosen->data()};
}

std::optional<Picture> CoverOf(const TagLib::MP4::File& file)
{
    const TagLib::MP4::Tag* tag = file.tag();
    if (!tag || !tag->contains("covr"))
        return std::nullopt;
    const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
    if (covers.isEmpty())
        return std::nullopt;
    const TagLib::MP4::CoverArt& cover = covers.front();
    switch (cover.format()) {
    case TagLib::MP4::CoverArt::PNG:
        return Picture{"image/png", cover.data()};
    case TagLib::MP4::CoverArt::BMP:
        return Picture{"image/bmp", cover.data()};
    case TagLib::MP4::CoverArt::GIF:
        return Picture{"image/gif", cover.data()};
    default:
        return Picture{"image/jpeg", cover.data()};
    }
}

std::optional<Picture> CoverOf(const ID3v2::Tag* tag)
{
    if (!tag)
        return std::nullopt;
    const ID3v2::AttachedPictureFrame* chosen = nullptr;
    for (const ID3v2::Frame* frame : tag->frameList("APIC")) {
        const auto* picture = dynamic_cast<const ID3v2::AttachedPictureFrame*>(frame);
        if (picture && (!chosen || picture->type() == ID3v2::AttachedPictureFrame::FrontCover))
            chosen = picture;
    }
    if (!chosen)
        return std::nullopt;
    return Picture{chosen->mimeType(), chosen->picture()};
}

// The cover of any kind of file TagLib reads.
std::optional<Picture> CoverOf(TagLib::File* file)
{
    if (const auto* mp4 = dynamic_cast<const TagLib::MP4::File*>(file))
        return CoverOf(*mp4);
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        if (const std::optional<Picture> cover = CoverOf(flac->pictureList()))
            return cover;
    }
    if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(file->tag()))
        return CoverOf(xiph->pictureList());
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file))
        return CoverOf(wav->hasID3v2Tag() ? wav->ID3v2Tag() : nullptr);
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file))
        return CoverOf(aiff->hasID3v2Tag() ? aiff->tag() : nullptr);
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file))
        return CoverOf(mpeg->hasID3v2Tag() ? mpeg->ID3v2Tag() : nullptr);
    return std::nullopt;
}

void AddCover(ID3v2::Tag& tag, const Picture& cover)
{
    auto* frame = new ID3v2::AttachedPictureFrame;
    frame->setType(ID3v2::AttachedPictureFrame::FrontCover);
    frame->setMimeType(cover.mimeType);
    frame->setPicture(cover.data);
    frame->setTextEncoding(TagLib::String::UTF8);
    tag.addFrame(frame);
}

constexpr unsigned MostEntries = 255;

void AddTableOfContents(ID3v2::Tag& tag, const ByteVector& id,
                        const TagLib::ByteVectorList& entries, bool topLevel)
{
    auto* contents = new ID3v2::TableOfContentsFrame(id, entries);
    contents->setIsTopLevel(topLevel);
    contents->setIsOrdered(true);
    tag.addFrame(contents);
}

void AddChapters(ID3v2::Tag& tag, const QList<SourceChapter>& chapters)
{
    if (chapters.isEmpty())
        return;
    TagLib::ByteVectorList ids;
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        const SourceChapter& chapter = chapters[i];
        const ByteVector id(QByteArray("ch") + QByteArray::number(i));
        ID3v2::FrameList embedded;
        if (!chapter.title.isEmpty()) {
            auto* title = new ID3v2::TextIdentificationFrame("TIT2", TagLib::String::UTF8);
            title->setText(TagLib::String(chapter.title.toStdString(), TagLib::String::UTF8));
            embedded.append(title);
        }
        // Byte offsets of the source mean nothing in the result: all bits set says "unused".
        tag.addFrame(new ID3v2::ChapterFrame(id, unsigned(chapter.startMs), unsigned(chapter.endMs),
                                             0xFFFFFFFF, 0xFFFFFFFF, embedded));
        ids.append(id);
    }
    // A table of contents counts its entries in one byte: a longer list is split into parts of
    // 255 under one table of its parts.
    if (ids.size() <= MostEntries)
        return AddTableOfContents(tag, "toc", ids, true);
    TagLib::ByteVectorList parts;
    for (unsigned first = 0; first < ids.size(); first += MostEntries) {
        TagLib::ByteVectorList part;
        for (unsigned i = first; i < ids.size() && i < first + MostEntries; ++i)
            part.append(ids[i]);
        parts.append(ByteVector(QByteArray("part") + QByteArray::number(parts.size() + 1)));
        AddTableOfContents(tag, parts.back(), part, false);
    }
    AddTableOfContents(tag, "toc", parts, true);
}

// Whether the file is a raw AAC stream (ADTS) after any ID3v2 tag: its first frame's sync, twelve
// bits set, is followed by a layer of 0.
bool IsAdtsStream(TagLib::MPEG::File& file)
{
    file.seek(file.hasID3v2Tag() ? long(file.ID3v2Tag()->header()->completeTagSize()) : 0);
    const ByteVector sync = file.readBlock(2);
    return sync.size() == 2 && uchar(sync[0]) == 0xFF && (uchar(sync[1]) & 0xF6) == 0xF0;
}

// An ID3v2.4 tag holding what the file's tags say, its times the source's. Its length frame
// stands for the result's, which replaces it.
ByteVector TagOf(TagLib::File* file, const QList<SourceChapter>& chapters)
{
    TagLib::PropertyMap properties;
    for (const auto& [key, values] : file->properties()) {
        if (!IsLeftOut(key))
            properties.insert(PropertyKey(key), values);
    }

    ID3v2::Tag tag;
    tag.setProperties(properties);
    if (const std::optional<Picture> cover = CoverOf(file))
        AddCover(tag, *cover);
    AddChapters(tag, chapters);
    auto* length = new ID3v2::TextIdentificationFrame("TLEN", TagLib::String::Latin1);
    length->setText("0");
    tag.addFrame(length);
    return tag.render(ID3v2::v4);
}

// What read makes of the source's tags; none when they cannot be read.
template <typename Result, typename Read>
std::optional<Result> ReadSourceFile(const QString& source, Read read)
{
    const QByteArray name = QFile::encodeName(source);
    WindowedReadStream stream(name.constData());
    const TagLib::FileRef file(&stream, false);
    if (!file.isNull() && file.file()->isValid())
        return read(file.file());
    // TagLib knows no raw AAC stream; the only tags one can carry are those an MP3 carries.
    ReadOnlyMp3 raw(source);
    if (raw.problem().isEmpty() && IsAdtsStream(raw.file()))
        return read(&raw.file());
    return std::nullopt;
}

// The tag made from the source's tags; none when they cannot be read.
std::optional<ByteVector> TagFromSource(const QString& source, const QList<SourceChapter>& chapters)
{
    return ReadSourceFile<ByteVector>(source,
                                      [&](TagLib::File* file) { return TagOf(file, chapters); });
}

} // namespace

std::optional<SourceTextAndCover> ReadTextAndCover(const QString& source)
{
    return ReadSourceFile<SourceTextAndCover>(source, [](TagLib::File* file) {
        SourceTextAndCover kept;
        for (const auto& [key, values] : file->properties()) {
            // The length is the source's, not the result's.
            if (!IsLeftOut(key) && key != "LENGTH")
                kept.properties.insert(PropertyKey(key), values);
        }
        kept.cover = CoverOf(file);
        return kept;
    });
}

QList<SourceChapter> ReadFfmetadataChapters(const QString& text)
{
    QList<SourceChapter> chapters;
    std::optional<QHash<QString, QString>> section;
    const auto close = [&] {
        if (section) {
            if (const std::optional<SourceChapter> chapter = ChapterOf(*section))
                chapters.append(*chapter);
        }
        section.reset();
    };
    for (const QString& line : LogicalLines(text)) {
        if (line.startsWith(QLatin1Char('['))) {
            close();
            if (line.trimmed() == QLatin1String("[CHAPTER]"))
                section.emplace();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (section && equals > 0 && !line.startsWith(QLatin1Char(';')) &&
            !line.startsWith(QLatin1Char('#')))
            section->insert(line.left(equals), Unescaped(line.mid(equals + 1)));
    }
    close();
    return chapters;
}

TagCopyResult CopyOtherFormatTags(const QString& source, const QString& result,
                                  const QList<SourceChapter>& chapters,
                                  std::optional<qint64> resultLengthMs, const TimeMap& times,
                                  const std::optional<ConversionRecord>& record)
{
    if (const std::optional<ByteVector> tag = TagFromSource(source, chapters))
        return PutFittedTag(*tag, result, resultLengthMs, times, record);
    // An empty tag: the result gets none but the record.
    PutFittedTag(ID3v2::Tag().render(ID3v2::v4), result, resultLengthMs, times, record);
    return {false, QStringLiteral("The source's tags cannot be read")};
}
