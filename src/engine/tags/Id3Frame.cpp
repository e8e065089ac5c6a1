/*
 * Reads one frame out of an ID3v2 tag's frame bytes and rebuilds it with new fields, keeping its
 * ID, flags and prefix bytes. The constructor parses the header through TagLib and notes the flags
 * that decide how the body is laid out. fields strips the prefix and undoes unsynchronisation, and
 * withFields applies both again around new fields. Id3FrameBytes builds a frame from scratch with
 * all flags zero.
 */
#include "engine/tags/Id3Frame.h"

#include <taglib/id3v2frame.h>
#include <taglib/id3v2synchdata.h>

namespace {

using TagLib::ByteVector;
namespace ID3v2 = TagLib::ID3v2;

// TagLib's frame header reader knows each version's layout and the v2.4 tags written with plain,
// not synch-safe, sizes; TagLib keeps it for frame classes, so a frame class lends it out.
class FrameHeaderReader : public ID3v2::Frame {
public:
    using Header = ID3v2::Frame::Header;
};

// A zero byte after each 0xFF that a decoder could take for the start of an MPEG frame.
ByteVector Unsynchronised(const ByteVector& data)
{
    ByteVector out;
    for (unsigned i = 0; i < data.size(); ++i) {
        out.append(data[i]);
        const bool last = i + 1 == data.size();
        // A 0xFF that ends the data, or is followed by 0xE0 or above or by zero, gets a zero after
        // it: FF E0 becomes FF 00 E0.
        if (uchar(data[i]) == 0xff && (last || uchar(data[i + 1]) >= 0xe0 || data[i + 1] == '\0'))
            out.append('\0');
    }
    return out;
}

ByteVector FrameSize(unsigned version, unsigned size)
{
    // v2.2 sizes take the low three bytes, v2.4 sizes are synch-safe, and v2.3 sizes are four
    // plain bytes.
    if (version == 2)
        return ByteVector::fromUInt(size).mid(1);
    return version == 4 ? ID3v2::SynchData::fromUInt(size) : ByteVector::fromUInt(size);
}

} // namespace

Id3Frame::Id3Frame(const ByteVector& frames, qint64 offset, unsigned version,
                   bool tagUnsynchronised)
    : m_version(version), m_headerSize(version == 2 ? 6 : 10)
{
    const FrameHeaderReader::Header header(frames.mid(unsigned(offset)), version);
    m_id = header.frameID();
    m_bodySize = header.frameSize();
    m_frame = frames.mid(unsigned(offset), unsigned(size()));
    m_staleOnceAudioChanges = header.fileAlterPreservation();
    m_packed = header.compression() || header.encryption();
    m_grouped = header.groupingIdentity();
    // Only v2.4 frames are treated as having a data length indicator or unsynchronisation; for
    // other versions the body is taken as stored.
    m_lengthGiven = version == 4 && header.dataLengthIndicator();
    m_unsynchronised = version == 4 && (tagUnsynchronised || header.unsynchronisation());
}

ByteVector Id3Frame::bytes() const
{
    return m_frame;
}

qint64 Id3Frame::prefixSize() const
{
    return (m_grouped ? 1 : 0) + (m_lengthGiven ? 4 : 0);
}

std::optional<ByteVector> Id3Frame::fields() const
{
    // None for a compressed or encrypted frame, a prefix longer than the body, or frame bytes
    // shorter than the header gives.
    if (m_packed || prefixSize() > m_bodySize || m_frame.size() != size())
        return std::nullopt;
    const ByteVector stored = m_frame.mid(unsigned(m_headerSize + prefixSize()));
    return m_unsynchronised ? ID3v2::SynchData::decode(stored) : stored;
}

ByteVector Id3Frame::withFields(const ByteVector& fields) const
{
    ByteVector prefix = m_frame.mid(unsigned(m_headerSize), unsigned(prefixSize()));
    if (m_lengthGiven)
        prefix = prefix.mid(0, prefix.size() - 4) + ID3v2::SynchData::fromUInt(fields.size());
    const ByteVector body = prefix + (m_unsynchronised ? Unsynchronised(fields) : fields);
    const unsigned idSize = m_version == 2 ? 3 : 4;
    // The ID and the flag bytes after the size are kept, with the new body's size between them.
    return m_frame.mid(0, idSize) + FrameSize(m_version, body.size()) +
           m_frame.mid(2 * idSize, unsigned(m_headerSize) - 2 * idSize) + body;
}

ByteVector Id3FrameBytes(unsigned version, const ByteVector& id, const ByteVector& fields)
{
    // v2.2 frames have no flag bytes; later versions get two zero bytes.
    const ByteVector flags(version == 2 ? 0 : 2, '\0');
    return id + FrameSize(version, fields.size()) + flags + fields;
}
