#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <taglib/id3v2framefactory.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>

class QIODevice;

// A file as TagLib reads it, served from a stretch of the file held in memory. TagLib reads a few
// bytes at each MPEG frame, and every seek on its own file stream costs a system call. Nothing
// can be written through it; the file must not change while it is open.
class WindowedReadStream : public TagLib::IOStream {
public:
    explicit WindowedReadStream(const char* name);

    TagLib::FileName name() const override { return m_file.name(); }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return m_file.isOpen(); }
    void seek(long offset, Position from = Beginning) override;
    void clear() override { m_file.clear(); }
    long tell() const override { return m_position; }
    long length() override { return m_length; }
    void truncate(long) override {}

private:
    TagLib::FileStream m_file;
    long m_length = 0;
    long m_position = 0;
    long m_windowStart = 0;
    TagLib::ByteVector m_window;
};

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
    WindowedReadStream m_stream;
    TagLib::MPEG::File m_file;
};
