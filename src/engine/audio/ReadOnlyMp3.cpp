/*
 * Lets TagLib read an MP3 through a stream that serves reads from a 64 KiB window of the file,
 * then finds the byte span the frames occupy and copies spans out. ReadOnlyMp3 first opens the
 * file with QFile so that it has an error text; audio gives nothing while that text is set.
 */
#include "engine/audio/ReadOnlyMp3.h"

#include <QFile>
#include <algorithm>
#include <taglib/apefooter.h>
#include <taglib/apetag.h>

namespace {

// Reads the opening of path: why it cannot be read, or nothing.
QString OpenProblem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    return {};
}

// How much of the file is read at once: many frames, little memory.
constexpr unsigned long WindowBytes = 64 * 1024;

} // namespace

WindowedReadStream::WindowedReadStream(const char* name)
    : m_file(name, true), m_length(m_file.isOpen() ? m_file.length() : 0)
{}

TagLib::ByteVector WindowedReadStream::readBlock(unsigned long length)
{
    if (length == 0 || !m_file.isOpen())
        return {};
    const long windowEnd = m_windowStart + long(m_window.size());
    // The window is refilled when the position lies outside it or the request runs past its end;
    // e.g. with a window of 0–65536, position 65530 and 10 bytes, it refills from 65530.
    if (m_position < m_windowStart || m_position >= windowEnd ||
        length > static_cast<unsigned long>(windowEnd - m_position)) {
        m_file.seek(m_position);
        m_windowStart = m_position;
        // At least 64 KiB is read, so later small reads at nearby frames are served without a
        // seek.
        m_window = m_file.readBlock(std::max(length, WindowBytes));
    }
    // The bytes share the window's memory.
    TagLib::ByteVector bytes =
        m_window.mid(static_cast<unsigned int>(m_position - m_windowStart),
                     static_cast<unsigned int>(std::min<unsigned long>(length, m_window.size())));
    m_position += long(bytes.size());
    return bytes;
}

void WindowedReadStream::seek(long offset, Position from)
{
    const long base = from == Beginning ? 0 : from == Current ? m_position : m_length;
    // A seek before the start fails and leaves the position, as on a file.
    if (base + offset >= 0)
        m_position = base + offset;
}

// Members initialize in declaration order: m_name is built before m_stream uses it, and m_stream
// before m_file reads through it.
ReadOnlyMp3::ReadOnlyMp3(const QString& path)
    : m_path(path), m_problem(OpenProblem(path)), m_name(QFile::encodeName(path)),
      m_stream(m_name.constData()),
      m_file(&m_stream, TagLib::ID3v2::FrameFactory::instance(), false)
{
    if (m_problem.isEmpty() && !m_file.isValid())
        m_problem = QStringLiteral("the file cannot be opened");
}

std::optional<ByteSpan> ReadOnlyMp3::audio()
{
    if (!m_problem.isEmpty())
        return std::nullopt;
    const qint64 start = m_file.firstFrameOffset();
    qint64 end = m_file.length();
    // An ID3v1 tag is a fixed 128 bytes at the end.
    if (m_file.hasID3v1Tag())
        end -= 128;
    if (m_file.hasAPETag())
        end -= m_file.APETag()->footer()->completeTagSize();
    // A negative start means no frame was found; a start at or past end leaves no audio between
    // the tags.
    if (start < 0 || start >= end)
        return std::nullopt;
    return ByteSpan{start, end};
}

QString ReadOnlyMp3::copy(ByteSpan part, QIODevice& to) const
{
    QFile from(m_path);
    const auto unread = [&](const QString& why) {
        return QStringLiteral("reading \"%1\" failed: %2").arg(m_path, why);
    };
    if (!from.open(QIODevice::ReadOnly) || !from.seek(part.start))
        return unread(from.errorString());
    constexpr qint64 chunk = 1 << 20;
    // Copies in 1 MiB pieces; an empty read before the span is done means either a read error or a
    // file shorter than the span.
    for (qint64 left = part.end - part.start; left > 0;) {
        const QByteArray bytes = from.read(std::min(left, chunk));
        if (bytes.isEmpty())
            return unread(from.error() != QFileDevice::NoError ? from.errorString()
                                                               : QStringLiteral("it got shorter"));
        if (to.write(bytes) != bytes.size())
            return to.errorString();
        left -= bytes.size();
    }
    return {};
}
