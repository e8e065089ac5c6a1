#pragma once

#include <QtGlobal>
#include <optional>
#include <taglib/tbytevector.h>

// One frame of an ID3v2 tag as the tag stores it: its header, the bytes its format flags add in
// front of its fields, and its fields. A frame can be given other fields while its id, its
// status flags and its grouping stay as they were.
class Id3Frame {
public:
    // The frame whose header starts at offset in frames, the frames of an ID3v2.<version> tag
    // (2 to 4) with the tag's own unsynchronisation undone. tagUnsynchronised: the tag's header
    // says every frame is unsynchronised, which v2.4 leaves to each frame. A whole header must
    // lie in frames.
    Id3Frame(const TagLib::ByteVector& frames, qint64 offset, unsigned version,
             bool tagUnsynchronised);

    TagLib::ByteVector id() const { return m_id; }
    // The bytes of the frame, header included, as the tag says; the tag may end before.
    qint64 size() const { return m_headerSize + m_bodySize; }
    // The size its header gives the frame is 0, which the format does not allow.
    bool empty() const { return m_bodySize == 0; }
    // The writer asked for the frame to be dropped once the audio changes.
    bool staleOnceAudioChanges() const { return m_staleOnceAudioChanges; }
    // Compressed or encrypted: its fields cannot be read.
    bool packed() const { return m_packed; }

    // The frame as the tag stores it.
    TagLib::ByteVector bytes() const;
    // What the frame holds, unsynchronisation undone; nullopt when it is packed, or the bytes
    // its format flags announce are missing.
    std::optional<TagLib::ByteVector> fields() const;
    // The frame holding fields in place of its own, stored as it was stored; only for a frame
    // whose fields could be read.
    TagLib::ByteVector withFields(const TagLib::ByteVector& fields) const;

private:
    // The bytes between the header and the fields: a group id, then a length (v2.4).
    qint64 prefixSize() const;

    TagLib::ByteVector m_frame; // as far as the tag holds it
    TagLib::ByteVector m_id;
    unsigned m_version = 4;
    qint64 m_headerSize = 10;
    qint64 m_bodySize = 0;
    bool m_staleOnceAudioChanges = false;
    bool m_packed = false; // compressed or encrypted
    bool m_grouped = false;
    bool m_lengthGiven = false;
    bool m_unsynchronised = false;
};

// A frame of an ID3v2.<version> tag (2 to 4) with no flags set, holding fields as they are.
TagLib::ByteVector Id3FrameBytes(unsigned version, const TagLib::ByteVector& id,
                                 const TagLib::ByteVector& fields);
