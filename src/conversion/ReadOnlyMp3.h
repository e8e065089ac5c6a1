#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <taglib/id3v2framefactory.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>

class QIODevice;

// A stretch of a file: from start up to, not including, end.
struct ByteSpan {
    qint64 start = 0;
    qint64 end = 0;
};

// An MP3 opened through TagLib for reading only: the stream TagLib gets cannot write, so the
// file stays as it is whatever TagLib is asked to do. Audio properties are not read, as they
// take a guess at the length.
class ReadOnlyMp3 {
public:
    explicit ReadOnlyMp3(const QString& path);
    ReadOnlyMp3(const ReadOnlyMp3&) = delete;
    ReadOnlyMp3& operator=(const ReadOnlyMp3&) = delete;

    // Empty when the file could be opened, else why not.
    QString problem() const { return m_problem; }
    TagLib::MPEG::File& file() { return m_file; }

    // Where the MPEG frames lie: from the first frame after the ID3v2 tag up to the APE and
    // ID3v1 tags at the end. None when the file holds no MPEG frame.
    std::optional<ByteSpan> audio();

    // Copies part of the file into to; empty on success, else why it failed (to's error
    // text when writing failed).
    QString copy(ByteSpan part, QIODevice& to) const;

private:
    QString m_path;
    QString m_problem;
    QByteArray m_name;
    TagLib::FileStream m_stream;
    TagLib::MPEG::File m_file;
};
