/*
 * Builds ID3v2 tags byte by byte for tests and reads tags back in a comparable text form. TagLib
 * renders each frame, bodyOf drops its 10-byte header, and frame() wraps the body in the header of
 * v2.2, v2.3 or v2.4; tagOf then puts the frames under a tag header. This lets a test write frames
 * under any version, id or status byte. On the reading side, timedTagOf sorts a file's frames into
 * chapters, tables of contents, timed frames and the rest, and TimedTag::described prints them one
 * per line. retimed turns such a tag into the one expected after playing faster by a factor and
 * cutting to a length.
 */
#include "support/Id3Fixtures.h"

#include <QFile>
#include <QtEndian>
#include <taglib/attachedpictureframe.h>
#include <taglib/chapterframe.h>
#include <taglib/commentsframe.h>
#include <taglib/eventtimingcodesframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

namespace ID3v2 = TagLib::ID3v2;
using Id3Fixture::bytesOf;

namespace {

// The fields of a frame as TagLib writes them.
QByteArray bodyOf(const ID3v2::Frame& frame)
{
    // TagLib renders a full v2.3/v2.4 frame, whose header is 10 bytes (id, size, two flag bytes).
    // Only the fields after it are kept, so frame() can set another header.
    return bytesOf(frame.render()).mid(10);
}

ID3v2::Frame* titleFrame(const QString& title, TagLib::String::Type encoding)
{
    // Heap-allocated because the chapter or table of contents it is added to takes ownership.
    auto* made = new ID3v2::TextIdentificationFrame("TIT2", encoding);
    made->setText(Id3Fixture::text(title));
    return made;
}

// The frames a chapter or a table of contents holds.
QByteArray renderedFrames(const ID3v2::FrameList& frames)
{
    QByteArray rendered;
    for (const ID3v2::Frame* each : frames)
        rendered += Id3Fixture::bytesOf(each->render()).toHex() + ' ';
    return rendered;
}

QList<qint64> timesOf(const QByteArray& entries, bool tempo)
{
    QList<qint64> times;
    // Each entry is a tempo code (one byte, or two when the first is 0xff) followed by a 4-byte
    // big-endian time. The code is skipped before reading, and the step of 4 covers the time. For
    // example, in "78 t0 ff 2d t1" the first time is read at 1 and the second at 7.
    for (int at = 0; at < entries.size(); at += 4) {
        if (tempo)
            at += uchar(entries[at]) == 0xff ? 2 : 1;
        times += qFromBigEndian<quint32>(entries.constData() + at);
    }
    return times;
}

// A frame TagLib leaves to the reader: tempo codes and position.
Id3Fixture::TimedFrame parsedByHand(const QByteArray& id, const QByteArray& fields)
{
    // The first field byte is the time-stamp format and becomes part of the content text.
    Id3Fixture::TimedFrame timed{QString::fromLatin1(id + " format %1").arg(int(fields[0])), {}};
    if (id == "SYTC")
        timed.times = timesOf(fields.mid(1), true);
    else
        timed.times = {fields.mid(1).toHex().toLongLong(nullptr, 16)};
    return timed;
}

Id3Fixture::TimedFrame timedFrame(const ID3v2::Frame& read)
{
    Id3Fixture::TimedFrame timed;
    // SYLT and ETCO are read through TagLib's classes. The content names each line's text or each
    // event type, and the times go in the same order.
    if (const auto* lyrics = dynamic_cast<const ID3v2::SynchronizedLyricsFrame*>(&read)) {
        timed.content = QStringLiteral("SYLT format %1 \"%2\"")
                            .arg(lyrics->timestampFormat())
                            .arg(QString::fromStdString(lyrics->description().to8Bit(true)));
        for (const auto& line : lyrics->synchedText()) {
            timed.content +=
                QStringLiteral(" \"%1\"").arg(QString::fromStdString(line.text.to8Bit(true)));
            timed.times += line.time;
        }
    } else if (const auto* events = dynamic_cast<const ID3v2::EventTimingCodesFrame*>(&read)) {
        timed.content = QStringLiteral("ETCO format %1").arg(events->timestampFormat());
        for (const auto& event : events->synchedEvents()) {
            timed.content += QStringLiteral(" %1").arg(event.type);
            timed.times += event.time;
        }
    } else {
        // The frame is rendered again and its 10-byte header dropped to get the raw fields.
        timed = parsedByHand(Id3Fixture::bytesOf(read.frameID()),
                             Id3Fixture::bytesOf(read.render()).mid(10));
    }
    return timed;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

} // namespace

namespace Id3Fixture {

QByteArray bytesOf(const TagLib::ByteVector& bytes)
{
    // Copies the bytes; the QByteArray does not refer to TagLib's storage.
    return QByteArray(bytes.data(), int(bytes.size()));
}

TagLib::String text(const QString& value)
{
    return TagLib::String(value.toUtf8().constData(), TagLib::String::UTF8);
}

QByteArray synchSafe(quint32 value)
{
    // Spreads the value over four bytes of 7 bits each, with each top bit clear, as ID3v2 stores
    // tag sizes. For example, 200 (0xc8) becomes 00 00 01 48. Bits above the 28th are lost.
    return bigEndian((value & 0x7f) | (value & 0x3f80) << 1 | (value & 0x1fc000) << 2 |
                     (value & 0xfe00000) << 3);
}

QByteArray frame(int version, const QByteArray& id, const QByteArray& body, char status)
{
    // A v2.2 header is the 3-byte id and a 3-byte size, with no flag bytes. The size is taken from
    // the last three bytes of the 4-byte form.
    if (version == 2)
        return id + bigEndian(body.size()).mid(1) + body;
    // v2.4 stores the frame size synch-safe and v2.3 plain. Both then have the status byte and a
    // zero format byte.
    const QByteArray size = version == 4 ? synchSafe(body.size()) : bigEndian(body.size());
    return id + size + status + '\0' + body;
}

QByteArray tagOf(int version, const QByteArray& body, char flags, int padding)
{
    // The header holds the major version, a revision of 0, the flags, and a synch-safe size that
    // counts the padding but not the 10-byte header.
    return "ID3" + QByteArray(1, char(version)) + '\0' + flags + synchSafe(body.size() + padding) +
           body + QByteArray(padding, '\0');
}

QByteArray textFrame(int version, const QByteArray& id, const QString& value,
                     TagLib::String::Type encoding)
{
    // TagLib writes v2.3 and v2.4 frames; a v2.2 text frame holds the same fields.
    ID3v2::TextIdentificationFrame made(id.size() == 3 ? "TIT2" : id.constData(), encoding);
    made.setText(text(value));
    return frame(version, id, bodyOf(made));
}

QByteArray lengthFrame(int version, const QByteArray& value)
{
    // The leading zero byte is the text encoding, ISO-8859-1, followed by the value as it is.
    return frame(version, version == 2 ? "TLE" : "TLEN", '\0' + value);
}

QByteArray pictureFrame(int version, const QByteArray& mime, const QByteArray& picture)
{
    ID3v2::AttachedPictureFrame made;
    made.setMimeType(TagLib::String(mime.constData()));
    made.setType(ID3v2::AttachedPictureFrame::FrontCover);
    made.setPicture(TagLib::ByteVector(picture.constData(), picture.size()));
    return frame(version, "APIC", bodyOf(made));
}

QByteArray otherFrames(int version)
{
    // Non-ASCII text in UTF-16, so that a test can see whether these frames pass through byte for
    // byte.
    ID3v2::CommentsFrame comment(TagLib::String::UTF16);
    comment.setLanguage("deu");
    comment.setText(text(QStringLiteral("Kommentar mit Umlaut: ä")));
    ID3v2::UserTextIdentificationFrame user(TagLib::String::UTF16);
    user.setDescription("REPLAYGAIN_TRACK_GAIN");
    user.setText("-6.50 dB");
    ID3v2::UnsynchronizedLyricsFrame lyrics(TagLib::String::UTF16);
    lyrics.setLanguage("jpn");
    lyrics.setText(text(QStringLiteral("歌詞の一行目\n二行目")));
    return frame(version, "COMM", bodyOf(comment)) + frame(version, "TXXX", bodyOf(user)) +
           frame(version, "USLT", bodyOf(lyrics));
}

QByteArray chapterFrame(int version, const QByteArray& id, quint32 startMs, quint32 endMs,
                        const QString& title, TagLib::String::Type encoding)
{
    // TagLib writes v2.4 frames, which are those of v2.3 but for sizes above 127 bytes.
    ID3v2::ChapterFrame made(TagLib::ByteVector(id.constData(), id.size()), startMs, endMs,
                             5000 + startMs, 5000 + endMs);
    made.addEmbeddedFrame(titleFrame(title, encoding));
    return frame(version, "CHAP", bodyOf(made));
}

QByteArray tocFrame(int version, const QByteArray& id, bool topLevel,
                    const QList<QByteArray>& children)
{
    TagLib::ByteVectorList named;
    for (const QByteArray& child : children)
        named.append(TagLib::ByteVector(child.constData(), child.size()));
    ID3v2::TableOfContentsFrame made(TagLib::ByteVector(id.constData(), id.size()), named);
    // Each table of contents holds a Latin-1 TIT2 "Contents" frame, and it is always marked
    // ordered.
    made.addEmbeddedFrame(titleFrame(QStringLiteral("Contents"), TagLib::String::Latin1));
    made.setIsTopLevel(topLevel);
    made.setIsOrdered(true);
    return frame(version, "CTOC", bodyOf(made));
}

QByteArray lyricsFrame(int version, int format, const QList<quint32>& times)
{
    ID3v2::SynchronizedLyricsFrame made(TagLib::String::UTF16);
    made.setLanguage("eng");
    made.setTimestampFormat(ID3v2::SynchronizedLyricsFrame::TimestampFormat(format));
    made.setDescription(text(QStringLiteral("Verse")));
    ID3v2::SynchronizedLyricsFrame::SynchedTextList lines;
    for (const quint32 time : times)
        lines.append({time, text(QStringLiteral("Zeile bei %1 – ÿ").arg(time))});
    made.setSynchedText(lines);
    return frame(version, version == 2 ? "SLT" : "SYLT", bodyOf(made));
}

QByteArray eventsFrame(int version, const QList<quint32>& times)
{
    ID3v2::EventTimingCodesFrame made;
    made.setTimestampFormat(ID3v2::EventTimingCodesFrame::AbsoluteMilliseconds);
    ID3v2::EventTimingCodesFrame::SynchedEventList events;
    for (const quint32 time : times)
        events.append({time, ID3v2::EventTimingCodesFrame::EventType(0x03 + events.size())});
    made.setSynchedEvents(events);
    return frame(version, version == 2 ? "ETC" : "ETCO", bodyOf(made));
}

QByteArray tempoFrame(int version, const QList<quint32>& times)
{
    // The format byte 0x02 is ID3's absolute milliseconds. The tempo codes then alternate between
    // the one-byte and the two-byte form, which is the form timesOf reads back.
    QByteArray fields(1, '\x02');
    bool twoBytes = false;
    for (const quint32 time : times) {
        // 120 and 300 beats per minute.
        fields +=
            (twoBytes ? QByteArray("\xff\x2d", 2) : QByteArray(1, char(120))) + bigEndian(time);
        twoBytes = !twoBytes;
    }
    return frame(version, version == 2 ? "STC" : "SYTC", fields);
}

QByteArray positionFrame(int version, quint32 position)
{
    // The format byte is followed by the position as 4 big-endian bytes.
    return frame(version, "POSS", '\x02' + bigEndian(position));
}

QStringList TimedTag::described() const
{
    // The first line is the hex of "ID3" and the major version. The lists follow in a fixed order
    // and the other frames come last, so two tags compare line by line.
    QStringList lines = {QString::fromLatin1(opening.toHex())};
    for (const Chapter& chapter : chapters)
        lines += QStringLiteral("CHAP %1 %2-%3 at %4-%5 holding %6")
                     .arg(QString::fromLatin1(chapter.id))
                     .arg(chapter.start)
                     .arg(chapter.end)
                     .arg(chapter.startOffset, 0, 16)
                     .arg(chapter.endOffset, 0, 16)
                     .arg(QString::fromLatin1(chapter.frames));
    for (const TableOfContents& toc : contents)
        lines += QStringLiteral("CTOC %1 top %2 ordered %3 naming %4 holding %5")
                     .arg(QString::fromLatin1(toc.id))
                     .arg(toc.topLevel)
                     .arg(toc.ordered)
                     .arg(QString::fromLatin1(QByteArrayList(toc.children).join(',')))
                     .arg(QString::fromLatin1(toc.frames));
    for (const TimedFrame& frame : timed) {
        QStringList times;
        for (const qint64 time : frame.times)
            times += QString::number(time);
        lines += frame.content + QStringLiteral(" at ") + times.join(',');
    }
    return lines + others;
}

TimedTag timedTagOf(const QString& path)
{
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    TimedTag tag;
    // A file without an ID3v2 tag gives an empty TimedTag whose opening is empty as well.
    if (!file.hasID3v2Tag())
        return tag;
    tag.opening = "ID3" + QByteArray(1, char(file.ID3v2Tag()->header()->majorVersion()));
    for (const ID3v2::Frame* read : file.ID3v2Tag()->frameList()) {
        const QByteArray id = bytesOf(read->frameID());
        if (const auto* chapter = dynamic_cast<const ID3v2::ChapterFrame*>(read)) {
            tag.chapters += {bytesOf(chapter->elementID()),
                             chapter->startTime(),
                             chapter->endTime(),
                             chapter->startOffset(),
                             chapter->endOffset(),
                             renderedFrames(chapter->embeddedFrameList())};
        } else if (const auto* toc = dynamic_cast<const ID3v2::TableOfContentsFrame*>(read)) {
            QList<QByteArray> children;
            for (const TagLib::ByteVector& child : toc->childElements())
                children += bytesOf(child);
            tag.contents += {bytesOf(toc->elementID()), toc->isTopLevel(), toc->isOrdered(),
                             children, renderedFrames(toc->embeddedFrameList())};
        } else if (QByteArrayList{"SYLT", "ETCO", "SYTC", "POSS"}.contains(id)) {
            // SYTC and POSS frames reach timedFrame as plain frames, so they end up in
            // parsedByHand.
            tag.timed += timedFrame(*read);
        } else {
            // Every other frame is kept as its id and the hex of the whole rendered frame.
            tag.others += QString::fromLatin1(id + ' ' + bytesOf(read->render()).toHex());
        }
    }
    return tag;
}

TimedTag retimed(TimedTag source, double factor, qint64 lengthMs)
{
    // Times shrink by the factor. For example, at 1.5 a time of 3000 ms becomes 2000.
    const auto divided = [factor](qint64 time) { return qRound64(time / factor); };
    QList<QByteArray> dropped;
    QList<Chapter> chapters;
    for (Chapter chapter : source.chapters) {
        chapter.start = divided(chapter.start);
        // A chapter's end is capped at the new length. For example, an end of 9000 at factor 1.5
        // and a length of 5000 becomes 5000.
        chapter.end = qMin(divided(chapter.end), lengthMs);
        // All ones is the value ID3 chapter frames use for an offset that is not given.
        chapter.startOffset = chapter.endOffset = 0xffffffff;
        // A chapter starting at or past the length is removed. For example, 7500 ms at factor 1.5
        // gives 5000, which is not below a length of 5000. Its id is also taken out of every table
        // of contents.
        if (chapter.start < lengthMs)
            chapters += chapter;
        else
            dropped += chapter.id;
    }
    source.chapters = chapters;
    for (TableOfContents& toc : source.contents)
        toc.children.removeIf([&](const QByteArray& child) { return dropped.contains(child); });
    for (TimedFrame& timed : source.timed) {
        for (qint64& time : timed.times)
            time = divided(time);
    }
    // Frames whose id is MLLT, ASPI or SEEK are not expected after retiming, so they are removed
    // from the other frames.
    source.others.removeIf([](const QString& frame) {
        return frame.startsWith("MLLT ") || frame.startsWith("ASPI ") || frame.startsWith("SEEK ");
    });
    return source;
}

QByteArray png()
{
    // Sixteen header bytes followed by 300 bytes of 0x42.
    return QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + QByteArray(300, '\x42');
}

QByteArray jpeg(int size)
{
    QByteArray bytes("\xff\xd8\xff\xe0\0\x10JFIF\0", 11);
    // The bytes after the 11-byte header follow from their index alone, so the same size always
    // gives the same picture.
    for (int i = bytes.size(); i < size; ++i)
        bytes += char(i * 7919 % 251);
    return bytes;
}

QByteArray id3v1()
{
    TagLib::ID3v1::Tag tag;
    tag.setTitle("Title in ID3v1");
    tag.setArtist("Artist");
    tag.setTrack(7);
    // TagLib renders the ID3v1 tag as the block that sits at a file's end, with title, artist and
    // track 7.
    return bytesOf(tag.render());
}

QStringList framesOf(const QString& path)
{
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    QStringList frames;
    if (!file.hasID3v2Tag())
        return frames;
    for (const ID3v2::Frame* read : file.ID3v2Tag()->frameList()) {
        const QByteArray id = bytesOf(read->frameID());
        // TLEN is given as its text value. Every other frame is given as the hex of the whole
        // rendered frame.
        frames += QString::fromLatin1(id + ' ') +
                  (id == "TLEN" ? QString::fromStdString(read->toString().to8Bit())
                                : QString::fromLatin1(bytesOf(read->render()).toHex()));
    }
    return frames;
}

QByteArray coverOf(const QString& path)
{
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    if (!file.hasID3v2Tag() || file.ID3v2Tag()->frameList("APIC").isEmpty())
        return {};
    const auto* cover =
        dynamic_cast<ID3v2::AttachedPictureFrame*>(file.ID3v2Tag()->frameList("APIC").front());
    // Only the first APIC frame is read. A file with no tag, no APIC frame or a frame that is not
    // a picture frame gives an empty array.
    return cover ? bytesOf(cover->picture()) : QByteArray();
}

} // namespace Id3Fixture
