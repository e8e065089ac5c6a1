#include "support/Id3Fixtures.h"

#include <QFile>
#include <QtEndian>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

namespace ID3v2 = TagLib::ID3v2;
using Id3Fixture::bytesOf;

namespace {

// The fields of a frame as TagLib writes them.
QByteArray bodyOf(const ID3v2::Frame& frame)
{
    return bytesOf(frame.render()).mid(10);
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray synchSafe(quint32 value)
{
    return bigEndian((value & 0x7f) | (value & 0x3f80) << 1 | (value & 0x1fc000) << 2 |
                     (value & 0xfe00000) << 3);
}

} // namespace

namespace Id3Fixture {

QByteArray bytesOf(const TagLib::ByteVector& bytes)
{
    return QByteArray(bytes.data(), int(bytes.size()));
}

TagLib::String text(const QString& value)
{
    return TagLib::String(value.toUtf8().constData(), TagLib::String::UTF8);
}

QByteArray frame(int version, const QByteArray& id, const QByteArray& body, char status)
{
    if (version == 2)
        return id + bigEndian(body.size()).mid(1) + body;
    const QByteArray size = version == 4 ? synchSafe(body.size()) : bigEndian(body.size());
    return id + size + status + '\0' + body;
}

QByteArray tagOf(int version, const QByteArray& body, char flags, int padding)
{
    return "ID3" + QByteArray(1, char(version)) + '\0' + flags + synchSafe(body.size() + padding) +
           body + QByteArray(padding, '\0');
}

QByteArray textFrame(int version, const QByteArray& id, const QString& value,
                     TagLib::String::Type encoding)
{
    ID3v2::TextIdentificationFrame made(TagLib::ByteVector(id.constData()), encoding);
    made.setText(text(value));
    return frame(version, id, bodyOf(made));
}

QByteArray lengthFrame(int version, const QByteArray& value)
{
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

QByteArray png()
{
    return QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + QByteArray(300, '\x42');
}

QByteArray jpeg(int size)
{
    QByteArray bytes("\xff\xd8\xff\xe0\0\x10JFIF\0", 11);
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
    return cover ? bytesOf(cover->picture()) : QByteArray();
}

} // namespace Id3Fixture
