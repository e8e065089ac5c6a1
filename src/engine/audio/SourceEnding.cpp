#include "engine/audio/SourceEnding.h"

#include <QFile>
#include <QList>
#include <QtEndian>
#include <cmath>
#include <taglib/flacfile.h>
#include <taglib/flacproperties.h>

namespace {

QByteArray readAt(QFile& file, qint64 at, qint64 count)
{
    return file.seek(at) ? file.read(count) : QByteArray();
}

// Numbers inside bytes the caller has checked are long enough.
template <typename T> T littleEndianAt(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<T>(bytes.constData() + at);
}

template <typename T> T bigEndianAt(const QByteArray& bytes, qsizetype at)
{
    return qFromBigEndian<T>(bytes.constData() + at);
}

// A size a tool writing into a pipe leaves in a header, as it cannot go back and fill it in: 0,
// or 2 GiB and more where the file is shorter than that.
bool isPlaceholderSize(quint32 size, qint64 fileSize)
{
    return size == 0 || (size >= 0x7F000000u && qint64(size) + 8 > fileSize);
}

// A chunk of a RIFF or IFF file: its id, where its data begins and how many bytes it says it holds.
struct Chunk {
    QByteArray id;
    qint64 data = 0;
    quint32 size = 0;
};

// The chunks after the file's 12-byte header, the last one running past the file's end where the
// file is cut short. Sizes are little-endian in RIFF, big-endian in IFF.
QList<Chunk> chunksOf(QFile& file, bool bigEndian)
{
    QList<Chunk> chunks;
    qint64 at = 12;
    while (at + 8 <= file.size()) {
        const QByteArray head = readAt(file, at, 8);
        if (head.size() < 8)
            break;
        const quint32 size =
            bigEndian ? bigEndianAt<quint32>(head, 4) : littleEndianAt<quint32>(head, 4);
        chunks.append({head.left(4), at + 8, size});
        // Chunks are padded to an even size.
        at += 8 + qint64(size) + (size & 1);
    }
    return chunks;
}

// The length a WAV's data chunk states, for PCM audio (integers, floats, A-law, mu-law), where
// each block the format names is one sample frame.
std::optional<qint64> wavStatedMs(QFile& file, quint32 riffSize)
{
    if (isPlaceholderSize(riffSize, file.size()))
        return std::nullopt;
    QByteArray format;
    std::optional<quint32> dataSize;
    for (const Chunk& chunk : chunksOf(file, false)) {
        if (chunk.id == "fmt ") {
            format = readAt(file, chunk.data, qMin<qint64>(chunk.size, 40));
        } else if (chunk.id == "data") {
            dataSize = chunk.size;
            break;
        }
    }
    if (format.size() < 16 || !dataSize)
        return std::nullopt;
    quint16 tag = littleEndianAt<quint16>(format, 0);
    // An extensible format's sub-format begins with the tag it stands for.
    if (tag == 0xFFFE && format.size() >= 26)
        tag = littleEndianAt<quint16>(format, 24);
    const quint32 rate = littleEndianAt<quint32>(format, 4);
    const quint16 blockAlign = littleEndianAt<quint16>(format, 12);
    if (!QList<quint16>{1, 3, 6, 7}.contains(tag) || rate == 0 || blockAlign == 0)
        return std::nullopt;
    return qint64(*dataSize / blockAlign) * 1000 / rate;
}

// The length an AIFF's common chunk states: its sample frames at its rate, an 80-bit float.
std::optional<qint64> aiffStatedMs(QFile& file, quint32 formSize)
{
    if (isPlaceholderSize(formSize, file.size()))
        return std::nullopt;
    for (const Chunk& chunk : chunksOf(file, true)) {
        if (chunk.id != "COMM")
            continue;
        const QByteArray common = readAt(file, chunk.data, 18);
        if (common.size() < 18)
            return std::nullopt;
        const quint32 frames = bigEndianAt<quint32>(common, 2);
        const int exponent = bigEndianAt<quint16>(common, 8) & 0x7FFF;
        const double rate =
            std::ldexp(double(bigEndianAt<quint64>(common, 10)), exponent - 16383 - 63);
        if (frames == 0 || !(rate >= 1))
            return std::nullopt;
        return qint64(frames * 1000.0 / rate);
    }
    return std::nullopt;
}

// A box of an MP4: its type, where its content begins and where it ends.
struct Box {
    QByteArray type;
    qint64 body = 0;
    qint64 end = 0;
};

// The boxes from at to end that lie whole within it.
QList<Box> boxesIn(QFile& file, qint64 at, qint64 end)
{
    QList<Box> boxes;
    while (at + 8 <= end) {
        const QByteArray head = readAt(file, at, 16);
        if (head.size() < 8)
            break;
        qint64 size = bigEndianAt<quint32>(head, 0);
        qint64 header = 8;
        if (size == 1 && head.size() == 16) {
            size = qint64(bigEndianAt<quint64>(head, 8));
            header = 16;
        } else if (size == 0) {
            size = end - at; // the last box, up to the end
        }
        if (size < header || size > end - at)
            break;
        boxes.append({head.mid(4, 4), at + header, at + size});
        at += size;
    }
    return boxes;
}

std::optional<Box> findBox(const QList<Box>& boxes, const char* type)
{
    for (const Box& box : boxes) {
        if (box.type == type)
            return box;
    }
    return std::nullopt;
}

std::optional<Box> findBox(QFile& file, const std::optional<Box>& in, const char* type)
{
    return in ? findBox(boxesIn(file, in->body, in->end), type) : std::nullopt;
}

// The length of an MP4's first audio track as its track header states it: the length its edit
// list plays, as FFmpeg plays it (the media header also counts the encoder's priming samples,
// which the edit list leaves out).
std::optional<qint64> mp4StatedMs(QFile& file)
{
    const std::optional<Box> movie = findBox(boxesIn(file, 0, file.size()), "moov");
    if (!movie)
        return std::nullopt;
    const QList<Box> inMovie = boxesIn(file, movie->body, movie->end);
    const std::optional<Box> movieHeader = findBox(inMovie, "mvhd");
    // A fragmented file's length is in its fragments.
    if (!movieHeader || findBox(inMovie, "mvex"))
        return std::nullopt;
    const QByteArray mvhd = readAt(file, movieHeader->body, 24);
    if (mvhd.size() < 24)
        return std::nullopt;
    const quint32 timescale = bigEndianAt<quint32>(mvhd, mvhd.at(0) == 1 ? 20 : 12);
    for (const Box& track : inMovie) {
        if (track.type != "trak")
            continue;
        const std::optional<Box> handler = findBox(file, findBox(file, track, "mdia"), "hdlr");
        if (!handler || readAt(file, handler->body + 8, 4) != "soun")
            continue;
        const std::optional<Box> trackHeader = findBox(file, track, "tkhd");
        const QByteArray tkhd = trackHeader ? readAt(file, trackHeader->body, 36) : QByteArray();
        if (tkhd.size() < 36 || timescale == 0)
            return std::nullopt;
        const bool wide = tkhd.at(0) == 1;
        const quint64 duration =
            wide ? bigEndianAt<quint64>(tkhd, 28) : bigEndianAt<quint32>(tkhd, 20);
        // All bits set: the length is not known.
        if (duration == 0 || duration == (wide ? ~quint64(0) : quint64(0xFFFFFFFFu)))
            return std::nullopt;
        return qint64(double(duration) * 1000 / timescale);
    }
    return std::nullopt;
}

// The length a FLAC file's stream information states; 0 samples means unknown.
std::optional<qint64> flacStatedMs(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    TagLib::FLAC::File flac(name.constData(), true, TagLib::AudioProperties::Fast);
    const TagLib::FLAC::Properties* properties = flac.isValid() ? flac.audioProperties() : nullptr;
    if (!properties || properties->sampleFrames() == 0 || properties->sampleRate() <= 0)
        return std::nullopt;
    return qint64(properties->sampleFrames() * 1000 / properties->sampleRate());
}

constexpr qint64 OggHeaderBytes = 27;
constexpr char OggBeginFlag = 0x02;
constexpr char OggEndFlag = 0x04;

// The granule positions a second of the Ogg stream whose first packet is packet: for Vorbis, Opus
// and FLAC; 0 for another codec.
qint64 granuleRate(const QByteArray& packet)
{
    if (packet.startsWith("\x01vorbis") && packet.size() >= 16)
        return littleEndianAt<quint32>(packet, 12);
    if (packet.startsWith("OpusHead"))
        return 48000;
    // Ogg FLAC's mapping header, then "fLaC", a block header and the stream information, which
    // holds the rate in 20 bits from its 11th byte on.
    if (packet.startsWith("\x7F"
                          "FLAC") &&
        packet.size() >= 30) {
        const auto byte = [&packet](int at) { return qint64(uchar(packet.at(17 + at))); };
        return byte(10) << 12 | byte(11) << 4 | byte(12) >> 4;
    }
    return 0;
}

// Where the next Ogg page begins, from at on; -1 where none does.
qint64 nextOggPage(QFile& file, qint64 at)
{
    constexpr qint64 Step = 1 << 16;
    for (;; at += Step) {
        // Each look overlaps the next, so that no capture pattern is split between them.
        const QByteArray bytes = readAt(file, at, Step + 3);
        if (const qsizetype found = bytes.indexOf("OggS"); found >= 0)
            return at + found;
        if (bytes.size() < Step + 3)
            return -1;
    }
}

SourceEnding oggEnding(QFile& file)
{
    // The first stream in a codec known here, whose granule positions count its samples.
    struct {
        quint32 serial = 0;
        qint64 rate = 0;
        qint64 first = -1; // the granule position of its first page of audio
        qint64 last = -1;  // and of its last
    } audio;
    bool carried = false; // a page other than a stream's first has come
    bool chained = false; // a stream began after that: its positions start again
    std::optional<char> lastFlags;
    const qint64 size = file.size();
    for (qint64 at = 0; at >= 0 && at < size;) {
        const QByteArray header = readAt(file, at, OggHeaderBytes + 255);
        if (!header.startsWith("OggS") || (header.size() > 4 && header.at(4) != 0)) {
            // Bytes that are no page: a decoder reads on from the next page, and so does this.
            at = nextOggPage(file, at + 1);
            continue;
        }
        const qsizetype segments = header.size() >= OggHeaderBytes ? uchar(header.at(26)) : 0;
        if (header.size() < OggHeaderBytes + segments)
            return {QStringLiteral("the file ends in the middle of an Ogg page"), std::nullopt};
        qint64 bodyBytes = 0;
        for (qsizetype i = 0; i < segments; ++i)
            bodyBytes += uchar(header.at(OggHeaderBytes + i));
        const qint64 body = at + OggHeaderBytes + segments;
        if (body + bodyBytes > size)
            return {QStringLiteral("the file ends in the middle of an Ogg page"), std::nullopt};

        const char flags = header.at(5);
        const qint64 granule = littleEndianAt<qint64>(header, 6);
        const quint32 serial = littleEndianAt<quint32>(header, 14);
        if (flags & OggBeginFlag) {
            chained = chained || carried;
            if (audio.rate == 0) {
                audio.rate = granuleRate(readAt(file, body, qMin<qint64>(bodyBytes, 64)));
                audio.serial = serial;
            }
        } else {
            carried = true;
        }
        // Header pages stand at 0, and -1 marks a page on which no packet ends.
        if (audio.rate > 0 && serial == audio.serial && granule > 0) {
            if (audio.first < 0)
                audio.first = granule;
            audio.last = granule;
        }
        lastFlags = flags;
        at = body + bodyBytes;
    }
    SourceEnding ending;
    if (!lastFlags)
        return ending;
    if (!(*lastFlags & OggEndFlag))
        ending.cutShort = QStringLiteral("the file ends before the end of its Ogg stream");
    // From the end of the first page of audio on: the samples that page holds are not known
    // without decoding it, so the length is never more than the stream holds.
    if (!chained && audio.first >= 0)
        ending.statedMs = (audio.last - audio.first) * 1000 / audio.rate;
    return ending;
}

} // namespace

SourceEnding ReadSourceEnding(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    const QByteArray head = file.read(12);
    if (head.size() < 12)
        return {};
    const QByteArray kind = head.mid(8, 4);
    if (head.startsWith("OggS"))
        return oggEnding(file);
    if (head.startsWith("RIFF") && kind == "WAVE")
        return {{}, wavStatedMs(file, littleEndianAt<quint32>(head, 4))};
    if (head.startsWith("FORM") && (kind == "AIFF" || kind == "AIFC"))
        return {{}, aiffStatedMs(file, bigEndianAt<quint32>(head, 4))};
    if (head.mid(4, 4) == "ftyp")
        return {{}, mp4StatedMs(file)};
    if (head.startsWith("fLaC") || head.startsWith("ID3")) {
        file.close();
        return {{}, flacStatedMs(path)};
    }
    return {};
}
