#pragma once

// ID3 tags for test MP3 files, built byte by byte (TagLib fills in the fields of a frame), and
// read back with TagLib.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <taglib/tbytevector.h>
#include <taglib/tstring.h>

namespace Id3Fixture {

QByteArray bytesOf(const TagLib::ByteVector& bytes);
TagLib::String text(const QString& value);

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

// A 128-byte ID3v1 tag.
QByteArray id3v1();

// Every frame TagLib reads in the ID3v2 tag of path: its id and its rendered bytes; for the
// length frame its text.
QStringList framesOf(const QString& path);
// The picture of the first APIC frame of path; empty when there is none.
QByteArray coverOf(const QString& path);

} // namespace Id3Fixture
