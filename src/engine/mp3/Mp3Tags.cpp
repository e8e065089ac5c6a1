#include "engine/mp3/Mp3Tags.h"

#include "engine/mp3/ReadOnlyMp3.h"

#include <QSaveFile>
#include <algorithm>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2synchdata.h>

namespace {

using TagLib::ByteVector;
namespace ID3v2 = TagLib::ID3v2;

// The source's tags as the result gets them; an empty tag is one the result goes without.
struct SourceTags {
    ByteVector id3v2;
    ByteVector id3v1;
    QString problem;
};

// TagLib's frame header reader knows each version's layout and the v2.4 tags written with plain,
// not synch-safe, sizes; TagLib keeps it for frame classes, so a frame class lends it out.
class FrameHeaderReader : public ID3v2::Frame {
public:
    using Header = ID3v2::Frame::Header;
};

bool IsFrameId(const ByteVector& id, unsigned version)
{
    const auto valid = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    // Some writers put v2.2 ids, padded with a zero byte, in v2.3 tags.
    const bool padded = version == 3 && id.size() == 4 && id[3] == '\0';
    return std::all_of(id.begin(), padded ? id.end() - 1 : id.end(), valid);
}

// Where the frames start in the tag's body: after the extended header, which the copy leaves
// out, as a checksum in it would not fit the rebuilt tag.
qint64 FramesStart(const ID3v2::Header& header, const ByteVector& body)
{
    if (header.majorVersion() < 3 || !header.extendedHeader())
        return 0;
    // v2.3 counts the bytes after the size; v2.4 counts all, synch-safe.
    if (header.majorVersion() == 3)
        return 4 + qint64(body.toUInt(0U, true));
    return ID3v2::SynchData::toUInt(body.mid(0, 4));
}

// A length frame holding ms as Latin-1 text.
ByteVector LengthFrame(unsigned version, qint64 ms)
{
    const ByteVector text = ByteVector(1, '\0') + ByteVector(QByteArray::number(ms).constData());
    // The size stays below 128, where plain and synch-safe numbers are the same bytes.
    if (version == 2)
        return ByteVector("TLE") + ByteVector::fromUInt(text.size()).mid(1) + text;
    return ByteVector("TLEN") + ByteVector::fromUInt(text.size()) + ByteVector(2, '\0') + text;
}

ByteVector TagHeader(unsigned version, bool unsynchronised, unsigned size)
{
    ByteVector header = ID3v2::Header::fileIdentifier();
    header.append(char(version));
    header.append('\0');
    header.append(unsynchronised ? '\x80' : '\0');
    header.append(ID3v2::SynchData::fromUInt(size));
    return header;
}

// The ID3v2 tag at the start of source rebuilt for the result: every frame as the source stores
// it, the tag's own unsynchronisation (v2.3) undone. Empty when the source has none or nothing
// in it is kept; nullopt when it is damaged or stands after other data.
std::optional<ByteVector> RebuiltId3v2(TagLib::MPEG::File& source, std::optional<qint64> lengthMs)
{
    source.seek(0);
    const ByteVector opening = source.readBlock(ID3v2::Header::size());
    if (!opening.startsWith(ID3v2::Header::fileIdentifier()))
        return source.hasID3v2Tag() ? std::nullopt : std::optional(ByteVector());
    const ID3v2::Header header(opening);
    const unsigned version = header.majorVersion();
    // A size byte of 128 or more leaves the tag's end unknown; a v2.2 tag may be compressed.
    const bool readable =
        opening.size() == ID3v2::Header::size() && version >= 2 && version <= 4 &&
        std::none_of(opening.begin() + 6, opening.end(), [](char c) { return c & 0x80; }) &&
        !(version == 2 && header.extendedHeader());
    if (!readable)
        return std::nullopt;
    ByteVector body = source.readBlock(header.tagSize());
    if (body.size() != header.tagSize())
        return std::nullopt;
    if (version < 4 && header.unsynchronisation())
        body = ID3v2::SynchData::decode(body);

    const qint64 frameHeaderSize = version == 2 ? 6 : 10;
    const ByteVector lengthId(version == 2 ? "TLE" : "TLEN");
    ByteVector frames;
    bool lengthDone = false;
    qint64 at = FramesStart(header, body);
    // A zero byte where a frame would start begins the padding.
    while (at + frameHeaderSize <= body.size() && body[unsigned(at)] != '\0') {
        const FrameHeaderReader::Header frame(body.mid(unsigned(at)), version);
        const qint64 size = frameHeaderSize + frame.frameSize();
        if (!IsFrameId(frame.frameID(), version) || frame.frameSize() == 0 ||
            at + size > body.size())
            return std::nullopt;
        if (frame.frameID() == lengthId) {
            if (lengthMs && !lengthDone)
                frames.append(LengthFrame(version, *lengthMs));
            lengthDone = true;
        } else if (!frame.fileAlterPreservation()) {
            // The writer marked the frame as stale once the audio changes; it is dropped.
            frames.append(body.mid(unsigned(at), unsigned(size)));
        }
        at += size;
    }
    if (frames.isEmpty())
        return ByteVector();
    // Frames of a v2.4 tag keep their own unsynchronisation, which the tag's flag covers.
    return TagHeader(version, version == 4 && header.unsynchronisation(), frames.size()) + frames;
}

ByteVector Id3v1(TagLib::MPEG::File& source)
{
    if (!source.hasID3v1Tag())
        return {};
    source.seek(-128, TagLib::File::End);
    return source.readBlock(128);
}

SourceTags ReadSourceTags(const QString& path, std::optional<qint64> lengthMs)
{
    ReadOnlyMp3 source(path);
    if (!source.problem().isEmpty())
        return {{}, {}, QStringLiteral("Cannot read the source's tags: %1").arg(source.problem())};
    const std::optional<ByteVector> id3v2 = RebuiltId3v2(source.file(), lengthMs);
    if (!id3v2)
        return {{}, {}, QStringLiteral("The source's ID3v2 tag is damaged")};
    return {*id3v2, Id3v1(source.file()), {}};
}

QString Unwritten(const QString& why)
{
    return QStringLiteral("The tags could not be written to the result: %1").arg(why);
}

// Puts id3v2 and id3v1 on the audio of result in place of the tags it has.
QString Retag(const QString& path, const ByteVector& id3v2, const ByteVector& id3v1)
{
    ReadOnlyMp3 result(path);
    if (!result.problem().isEmpty())
        return QStringLiteral("Cannot read the result: %1").arg(result.problem());
    const std::optional<ByteSpan> audio = result.audio();
    if (!audio)
        return QStringLiteral("The result holds no MP3 audio");
    if (id3v2.isEmpty() && id3v1.isEmpty() && audio->start == 0 &&
        audio->end == result.file().length())
        return {};
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return Unwritten(out.errorString());
    // A failed write is remembered by out and fails the commit.
    out.write(id3v2.data(), id3v2.size());
    const QString copyProblem = result.copy(*audio, out);
    out.write(id3v1.data(), id3v1.size());
    if (!copyProblem.isEmpty())
        return Unwritten(copyProblem);
    if (!out.commit())
        return Unwritten(out.errorString());
    return {};
}

} // namespace

TagCopyResult CopyTags(const QString& source, const QString& result,
                       std::optional<qint64> resultLengthMs)
{
    const SourceTags tags = ReadSourceTags(source, resultLengthMs);
    const QString written = Retag(result, tags.id3v2, tags.id3v1);
    const QString problem = tags.problem.isEmpty() ? written : tags.problem;
    return {problem.isEmpty(), problem};
}
