#pragma once

// ID3 tags for test MP3 files, built byte by byte (TagLib fills in the fields of a frame), and
// read back with TagLib.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <taglib/tbytevector.h>
#include <taglib/tstring.h>

namespace Id3Fixture {

QByteArray bytesOf(const TagLib::ByteVector& bytes);
TagLib::String text(const QString& value);

// A number as ID3v2.4 stores sizes: 7 bits in each of 4 bytes.
QByteArray synchSafe(quint32 value);
// A frame of an ID3v2.<version> tag; status holds the flags of the first flag byte.
QByteArray frame(int version, const QByteArray& id, const QByteArray& body, char status = 0);
// An ID3v2.<version> tag holding body, followed by padding zero bytes.
QByteArray tagOf(int version, const QByteArray& body, char flags = 0, int padding = 0);
QByteArray textFrame(int version, const QByteArray& id, const QString& value,
                     TagLib::String::Type encoding);
QByteArray lengthFrame(int version, const QByteArray& value);
QByteArray pictureFrame(int version, const QByteArray& mime, const QByteArray& picture);
// A comment, a user-defined text and lyrics, in UTF-16 (which every version allows).
QByteArray otherFrames(int version);

// Pictures: the signature of their format, then filler.
QByteArray png();
QByteArray jpeg(int size);

// Frames holding times; times in ms, or in MPEG frames where format is 1.
// A chapter at made-up byte offsets, titled title.
QByteArray chapterFrame(int version, const QByteArray& id, quint32 startMs, quint32 endMs,
                        const QString& title, TagLib::String::Type encoding);
// A table of contents naming children, titled "Contents".
QByteArray tocFrame(int version, const QByteArray& id, bool topLevel,
                    const QList<QByteArray>& children);
// Synchronised lyrics in UTF-16, one line at each time.
QByteArray lyricsFrame(int version, int format, const QList<quint32>& times);
// Event timing codes, one event at each time.
QByteArray eventsFrame(int version, const QList<quint32>& times);
// Synchronised tempo codes, one tempo at each time, some of them in two bytes.
QByteArray tempoFrame(int version, const QList<quint32>& times);
// Position synchronisation in 4 bytes.
QByteArray positionFrame(int version, quint32 position);

// What the ID3v2 tag of path holds, as TagLib reads it, with the times apart.
struct Chapter {
    QByteArray id;
    qint64 start = 0;
    qint64 end = 0;
    quint32 startOffset = 0;
    quint32 endOffset = 0;
    QByteArray frames; // the frames it holds, rendered
};
struct TableOfContents {
    QByteArray id;
    bool topLevel = false;
    bool ordered = false;
    QList<QByteArray> children;
    QByteArray frames;
};
struct TimedFrame {
    QString content; // all but the times
    QList<qint64> times;
};
struct TimedTag {
    QByteArray opening; // "ID3" and the major version
    QList<Chapter> chapters;
    QList<TableOfContents> contents;
    QList<TimedFrame> timed;
    QStringList others; // every other frame: its id and its rendered bytes
    // Lines to compare.
    QStringList described() const;
};
TimedTag timedTagOf(const QString& path);
// What a result played at factor times the speed of a source tagged with source, lasting
// lengthMs, should hold: every time divided by the factor, chapters ending by the result's end
// and without their byte offsets, no chapter that would start after it, no seek tables.
TimedTag retimed(TimedTag source, double factor, qint64 lengthMs);

// A 128-byte ID3v1 tag.
QByteArray id3v1();

// Every frame TagLib reads in the ID3v2 tag of path: its id and its rendered bytes; for the
// length frame its text.
QStringList framesOf(const QString& path);
// The picture of the first APIC frame of path; empty when there is none.
QByteArray coverOf(const QString& path);

} // namespace Id3Fixture
