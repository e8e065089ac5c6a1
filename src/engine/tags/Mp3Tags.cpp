#include "engine/tags/Mp3Tags.h"

#include "engine/audio/ReadOnlyMp3.h"
#include "engine/tags/Id3Frame.h"
#include "engine/tags/Id3FrameTimes.h"

#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <set>
#include <taglib/id3v2header.h>
#include <taglib/id3v2synchdata.h>
#include <taglib/mpegheader.h>

namespace {

using TagLib::ByteVector;
namespace ID3v2 = TagLib::ID3v2;

// The source's tags as the result gets them; an empty tag is one the result goes without.
struct SourceTags {
    ByteVector id3v2;
    ByteVector id3v1;
    // Why the result goes without any of them.
    QString problem;
    // Which frames the result goes without, and why.
    QString leftOut;
};

// An ID3v2 tag as the result gets it, and the frames it goes without.
struct RebuiltTag {
    ByteVector bytes;
    QString leftOut;
};

QString IdText(const ByteVector& id)
{
    return QString::fromLatin1(id.data(), int(id.size()));
}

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
    return Id3FrameBytes(version, version == 2 ? "TLE" : "TLEN", text);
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

// The frames of a tag, in the tag's order.
struct FrameWalk {
    std::vector<Id3Frame> frames;
    // Frames whose header says they hold nothing; the frames after them still read.
    QStringList empty;
};

// The frames from at to the padding or the end of body; nullopt when a frame's end is not
// known, so no frame after it can be found.
std::optional<FrameWalk> WalkFrames(const ByteVector& body, qint64 at, unsigned version,
                                    bool unsynchronised)
{
    const qint64 frameHeaderSize = version == 2 ? 6 : 10;
    FrameWalk walk;
    // A zero byte where a frame would start begins the padding.
    while (at + frameHeaderSize <= body.size() && body[unsigned(at)] != '\0') {
        Id3Frame frame(body, at, version, unsynchronised);
        if (!IsFrameId(frame.id(), version) || at + frame.size() > body.size())
            return std::nullopt;
        at += frame.size();
        if (frame.empty())
            walk.empty.append(IdText(frame.id()));
        else
            walk.frames.push_back(std::move(frame));
    }
    return walk;
}

// Names the frames left out by their ids ("A", "A and B", "A, B and C"), with one or many
// ("%1" for the names) as fits; empty when there are none.
QString LeftOut(QStringList ids, const QString& one, const QString& many)
{
    ids.removeDuplicates();
    if (ids.isEmpty())
        return {};
    const QString last = ids.takeLast();
    if (ids.isEmpty())
        return one.arg(last);
    return many.arg(ids.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last);
}

// What the result keeps of the source's frames.
class KeptFrames {
public:
    KeptFrames(unsigned version, const FrameRetiming& change, const FrameWalk& walk);

    ByteVector frames() const;
    // Which frames were left out, and why; empty when none.
    QString problem() const;

private:
    void add(const std::vector<Id3Frame>& frames);
    void addRetimed(const Id3Frame& frame);
    void addChapter(const Id3Frame& frame);
    // Tables of contents lose the entries of chapters the result goes without.
    void fitTablesOfContents(const std::vector<Id3Frame>& frames);

    unsigned m_version = 4;
    FrameRetiming m_change;
    // Each frame as the result has it, by its place in the source's tag; empty when left out.
    std::vector<ByteVector> m_kept;
    std::set<ByteVector> m_chaptersPastEnd;
    QStringList m_damaged;
    QStringList m_packed;
};

KeptFrames::KeptFrames(unsigned version, const FrameRetiming& change, const FrameWalk& walk)
    : m_version(version), m_change(change), m_damaged(walk.empty)
{
    add(walk.frames);
}

void KeptFrames::add(const std::vector<Id3Frame>& frames)
{
    const ByteVector lengthId(m_version == 2 ? "TLE" : "TLEN");
    bool lengthDone = false;
    for (const Id3Frame& frame : frames) {
        m_kept.emplace_back();
        if (frame.id() == lengthId) {
            if (m_change.lengthMs && !lengthDone)
                m_kept.back() = LengthFrame(m_version, *m_change.lengthMs);
            lengthDone = true;
            continue;
        }
        // The writer marked the frame as stale once the audio changes; it is dropped. An earlier
        // conversion's record gives way to the result's own.
        if (frame.staleOnceAudioChanges() || ConversionRecord::isRecordFrame(frame))
            continue;
        switch (TimingOf(frame.id())) {
        case FrameTiming::None:
        case FrameTiming::TableOfContents:
            m_kept.back() = frame.bytes();
            break;
        case FrameTiming::Times:
            addRetimed(frame);
            break;
        case FrameTiming::Chapter:
            addChapter(frame);
            break;
        case FrameTiming::SourcePositions:
            break;
        }
    }
    fitTablesOfContents(frames);
}

// A frame holding times is left out when they cannot be read: stale times would mislead.
void KeptFrames::addRetimed(const Id3Frame& frame)
{
    if (frame.packed())
        return m_packed.append(IdText(frame.id()));
    const std::optional<ByteVector> fields = frame.fields();
    const std::optional<ByteVector> retimed =
        fields ? RetimedFields(frame.id(), *fields, m_change) : std::nullopt;
    if (!retimed)
        return m_damaged.append(IdText(frame.id()));
    m_kept.back() = frame.withFields(*retimed);
}

void KeptFrames::addChapter(const Id3Frame& frame)
{
    if (frame.packed())
        return m_packed.append(IdText(frame.id()));
    const std::optional<ByteVector> fields = frame.fields();
    const std::optional<RetimedChapter> chapter =
        fields ? RetimeChapter(*fields, m_change) : std::nullopt;
    if (!chapter)
        m_damaged.append(IdText(frame.id()));
    else if (chapter->pastEnd)
        m_chaptersPastEnd.insert(chapter->elementId);
    else
        m_kept.back() = frame.withFields(chapter->fields);
}

void KeptFrames::fitTablesOfContents(const std::vector<Id3Frame>& frames)
{
    if (m_chaptersPastEnd.empty())
        return;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (TimingOf(frames[i].id()) != FrameTiming::TableOfContents || m_kept[i].isEmpty())
            continue;
        // One that cannot be read stays as the source has it: it holds no times.
        const std::optional<ByteVector> fields = frames[i].fields();
        const std::optional<ByteVector> fitted =
            fields ? WithoutEntries(*fields, m_chaptersPastEnd) : std::nullopt;
        if (fitted)
            m_kept[i] = frames[i].withFields(*fitted);
    }
}

ByteVector KeptFrames::frames() const
{
    ByteVector frames;
    for (const ByteVector& frame : m_kept)
        frames.append(frame);
    return frames;
}

QString KeptFrames::problem() const
{
    QStringList problems = {
        LeftOut(m_damaged,
                QStringLiteral("The source's ID3v2 frame %1 is damaged and was left out"),
                QStringLiteral("The source's ID3v2 frames %1 are damaged and were left out")),
        LeftOut(m_packed,
                QStringLiteral("The source's ID3v2 frame %1 is compressed or encrypted, so its "
                               "times could not be fitted to the new speed, and it was left out"),
                QStringLiteral("The source's ID3v2 frames %1 are compressed or encrypted, so "
                               "their times could not be fitted to the new speed, and they were "
                               "left out")),
    };
    problems.removeAll(QString());
    return problems.join(QStringLiteral("; "));
}

// Whether a tag's header can be trusted to find its end: no size byte of 128 or more, a known
// version, and no v2.2 compression.
bool IsReadableHeader(const ByteVector& opening)
{
    const ID3v2::Header header(opening);
    const unsigned version = header.majorVersion();
    return opening.size() == ID3v2::Header::size() && version >= 2 && version <= 4 &&
           std::none_of(opening.begin() + 6, opening.end(), [](char c) { return c & 0x80; }) &&
           !(version == 2 && header.extendedHeader());
}

// A tag (its header's bytes and its body) rebuilt for the result: every frame as the tag stores
// it but for the times fitted to the change of speed, the tag's own unsynchronisation (v2.3)
// undone. Empty when nothing in it is kept; nullopt when it is damaged.
std::optional<RebuiltTag> FittedTag(const ByteVector& opening, ByteVector body,
                                    const FrameRetiming& change)
{
    const ID3v2::Header header(opening);
    const unsigned version = header.majorVersion();
    if (version < 4 && header.unsynchronisation())
        body = ID3v2::SynchData::decode(body);

    // Frames of a v2.4 tag keep their own unsynchronisation, which the tag's flag covers.
    const bool unsynchronised = version == 4 && header.unsynchronisation();
    const std::optional<FrameWalk> walk =
        WalkFrames(body, FramesStart(header, body), version, unsynchronised);
    if (!walk)
        return std::nullopt;
    const KeptFrames kept(version, change, *walk);
    const ByteVector frames = kept.frames();
    if (frames.isEmpty())
        return RebuiltTag{{}, kept.problem()};
    return RebuiltTag{TagHeader(version, unsynchronised, frames.size()) + frames, kept.problem()};
}

// The ID3v2 tag at the start of source rebuilt for the result; empty when the source has none;
// nullopt when it is damaged or stands after other data.
std::optional<RebuiltTag> RebuiltId3v2(TagLib::MPEG::File& source, const FrameRetiming& change)
{
    source.seek(0);
    const ByteVector opening = source.readBlock(ID3v2::Header::size());
    if (!opening.startsWith(ID3v2::Header::fileIdentifier()))
        return source.hasID3v2Tag() ? std::nullopt : std::optional(RebuiltTag());
    if (!IsReadableHeader(opening))
        return std::nullopt;
    const ByteVector body = source.readBlock(ID3v2::Header(opening).tagSize());
    if (body.size() != ID3v2::Header(opening).tagSize())
        return std::nullopt;
    return FittedTag(opening, body, change);
}

// A rebuilt tag (its header, then its frames) with the record after its frames; for no tag, an
// ID3v2.4 tag holding the record alone.
ByteVector WithRecord(const ByteVector& tag, const ConversionRecord& record)
{
    if (tag.isEmpty()) {
        const ByteVector frame = record.id3Frame(4);
        return TagHeader(4, false, frame.size()) + frame;
    }
    const ID3v2::Header header(tag.mid(0, ID3v2::Header::size()));
    const unsigned version = header.majorVersion();
    const ByteVector frames = tag.mid(ID3v2::Header::size()) + record.id3Frame(version);
    return TagHeader(version, header.unsynchronisation(), frames.size()) + frames;
}

ByteVector Id3v1(TagLib::MPEG::File& source)
{
    if (!source.hasID3v1Tag())
        return {};
    source.seek(-128, TagLib::File::End);
    return source.readBlock(128);
}

// How long one MPEG frame of the source's first lasts; none when it has none.
std::optional<double> MpegFrameMs(TagLib::MPEG::File& source)
{
    const auto first = source.firstFrameOffset();
    if (first < 0)
        return std::nullopt;
    const TagLib::MPEG::Header header(&source, first, false);
    if (!header.isValid() || header.sampleRate() <= 0 || header.samplesPerFrame() <= 0)
        return std::nullopt;
    return header.samplesPerFrame() * 1000.0 / header.sampleRate();
}

SourceTags ReadSourceTags(const QString& path, FrameRetiming change)
{
    ReadOnlyMp3 source(path);
    if (!source.problem().isEmpty())
        return {
            {}, {}, QStringLiteral("Cannot read the source's tags: %1").arg(source.problem()), {}};
    change.mpegFrameMs = MpegFrameMs(source.file());
    const std::optional<RebuiltTag> id3v2 = RebuiltId3v2(source.file(), change);
    if (!id3v2)
        return {{}, {}, QStringLiteral("The source's ID3v2 tag is damaged"), {}};
    return {id3v2->bytes, Id3v1(source.file()), {}, id3v2->leftOut};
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

TagCopyResult PutFittedTag(const ByteVector& id3v2, const QString& result,
                           std::optional<qint64> resultLengthMs, const TimeMap& times,
                           const std::optional<ConversionRecord>& record)
{
    const ByteVector opening = id3v2.mid(0, ID3v2::Header::size());
    const ByteVector body = id3v2.mid(ID3v2::Header::size());
    // Made from another format's tags: no MPEG frames of the source to count times in.
    const FrameRetiming change{times.factor, resultLengthMs, times.cuts, std::nullopt};
    const std::optional<RebuiltTag> fitted =
        IsReadableHeader(opening) ? FittedTag(opening, body, change) : std::nullopt;
    if (!fitted)
        return {false, QStringLiteral("The tag made from the source's tags cannot be read")};
    const ByteVector tag = record ? WithRecord(fitted->bytes, *record) : fitted->bytes;
    if (const QString written = Retag(result, tag, {}); !written.isEmpty())
        return {false, written};
    return {true, fitted->leftOut};
}

TagCopyResult CopyTags(const QString& source, const QString& result,
                       std::optional<qint64> resultLengthMs, const TimeMap& times,
                       const std::optional<ConversionRecord>& record)
{
    // The source's frame length is read with its tags.
    const SourceTags tags =
        ReadSourceTags(source, {times.factor, resultLengthMs, times.cuts, std::nullopt});
    const ByteVector id3v2 = record ? WithRecord(tags.id3v2, *record) : tags.id3v2;
    const QString written = Retag(result, id3v2, tags.id3v1);
    if (!tags.problem.isEmpty() || !written.isEmpty())
        return {false, tags.problem.isEmpty() ? written : tags.problem};
    return {true, tags.leftOut};
}
