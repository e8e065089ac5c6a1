#include "engine/tags/Id3FrameTimes.h"

#include <algorithm>
#include <cmath>

namespace {

using TagLib::ByteVector;

// A chapter's byte offset that says "not used".
constexpr quint32 Unused = 0xffffffff;

enum TextEncoding : char { Latin1 = 0, Utf16 = 1, Utf16BigEndian = 2, Utf8 = 3 };

bool IsOneOf(const ByteVector& id, std::initializer_list<const char*> ids)
{
    return std::any_of(ids.begin(), ids.end(), [&](const char* each) { return id == each; });
}

enum TimeFormat : char { MpegFrames = 1, Milliseconds = 2 };

// Times in milliseconds or in MPEG frames; the result's frames last as long as the source's,
// so both scale alike.
bool IsTimeFormat(char format)
{
    return format == MpegFrames || format == Milliseconds;
}

// A change for times in one format: unitMs is how long one of them lasts.
struct TimeChange {
    double factor = 1.0;
    const PauseCuts* cuts = nullptr; // none: the speed alone
    double unitMs = 1;
};

quint64 Retimed(quint64 time, const TimeChange& change)
{
    double moved = double(time);
    if (change.cuts && !change.cuts->isEmpty())
        moved = change.cuts->resultMs(moved * change.unitMs) / change.unitMs;
    return quint64(std::llround(moved / change.factor));
}

// The cuts are counted in milliseconds: times in MPEG frames go through them in the source's
// frame length, and follow the speed alone when it is unknown.
TimeChange InFormat(char format, const FrameRetiming& change)
{
    if (format == Milliseconds)
        return {change.factor, &change.cuts, 1};
    if (change.mpegFrameMs && *change.mpegFrameMs > 0)
        return {change.factor, &change.cuts, *change.mpegFrameMs};
    return {change.factor, nullptr, 1};
}

// Moves the 4-byte time at `at` in data as change says; a time too far off for 4 bytes stays at
// the last one they hold.
void RetimeAt(ByteVector& data, unsigned at, const TimeChange& change)
{
    const ByteVector time = ByteVector::fromUInt(
        unsigned(std::min<quint64>(Retimed(data.toUInt(at, true), change), Unused)));
    for (unsigned i = 0; i < 4; ++i)
        data[at + i] = time[i];
}

// Where the text starting at `at` ends, past its terminator; nullopt when it has none.
std::optional<unsigned> AfterText(const ByteVector& data, unsigned at, char encoding)
{
    const unsigned width = encoding == Utf16 || encoding == Utf16BigEndian ? 2 : 1;
    for (unsigned i = at; i + width <= data.size(); i += width) {
        if (data[i] == '\0' && (width == 1 || data[i + 1] == '\0'))
            return i + width;
    }
    return std::nullopt;
}

// Synchronised lyrics: encoding, language, time format, content type, a description, then each
// line's text followed by its time.
std::optional<ByteVector> RetimedLyrics(ByteVector data, const FrameRetiming& given)
{
    if (data.size() < 6 || uchar(data[0]) > Utf8 || !IsTimeFormat(data[4]))
        return std::nullopt;
    const TimeChange change = InFormat(data[4], given);
    const char encoding = data[0];
    std::optional<unsigned> at = AfterText(data, 6, encoding);
    while (at && *at < data.size()) {
        at = AfterText(data, *at, encoding);
        if (!at || *at + 4 > data.size())
            return std::nullopt;
        RetimeAt(data, *at, change);
        *at += 4;
    }
    return at ? std::optional(data) : std::nullopt;
}

// Event timing codes: the time format, then each event's type and time.
std::optional<ByteVector> RetimedEvents(ByteVector data, const FrameRetiming& given)
{
    if (data.isEmpty() || !IsTimeFormat(data[0]) || (data.size() - 1) % 5 != 0)
        return std::nullopt;
    const TimeChange change = InFormat(data[0], given);
    for (unsigned at = 2; at < data.size(); at += 5)
        RetimeAt(data, at, change);
    return data;
}

// Synchronised tempo codes: the time format, then each tempo (one byte, two when the first is
// 0xFF) and its time.
std::optional<ByteVector> RetimedTempi(ByteVector data, const FrameRetiming& given)
{
    if (data.isEmpty() || !IsTimeFormat(data[0]))
        return std::nullopt;
    const TimeChange change = InFormat(data[0], given);
    for (unsigned at = 1; at < data.size(); at += 4) {
        at += uchar(data[at]) == 0xff ? 2 : 1;
        if (at + 4 > data.size())
            return std::nullopt;
        RetimeAt(data, at, change);
    }
    return data;
}

// Position synchronisation: the time format, then where the listener starts, in as many bytes
// as the writer chose.
std::optional<ByteVector> RetimedPosition(const ByteVector& data, const FrameRetiming& given)
{
    const unsigned width = data.size() - 1;
    if (data.isEmpty() || !IsTimeFormat(data[0]) || width == 0 || width > 8)
        return std::nullopt;
    quint64 position = 0;
    for (unsigned i = 1; i < data.size(); ++i)
        position = position << 8 | uchar(data[i]);
    const quint64 retimed = Retimed(position, InFormat(data[0], given));
    unsigned needed = width;
    while (needed < 8 && retimed >> (8 * needed) != 0)
        ++needed;
    ByteVector out(1, data[0]);
    for (unsigned i = needed; i-- > 0;)
        out.append(char(retimed >> (8 * i)));
    return out;
}

} // namespace

FrameTiming TimingOf(const ByteVector& id)
{
    // v2.2 names some of the frames with three letters.
    if (IsOneOf(id, {"SYLT", "ETCO", "SYTC", "POSS", "SLT", "ETC", "STC"}))
        return FrameTiming::Times;
    if (id == "CHAP")
        return FrameTiming::Chapter;
    if (id == "CTOC")
        return FrameTiming::TableOfContents;
    if (IsOneOf(id, {"MLLT", "ASPI", "SEEK", "MLL"}))
        return FrameTiming::SourcePositions;
    return FrameTiming::None;
}

std::optional<ByteVector> RetimedFields(const ByteVector& id, const ByteVector& fields,
                                        const FrameRetiming& change)
{
    if (IsOneOf(id, {"SYLT", "SLT"}))
        return RetimedLyrics(fields, change);
    if (IsOneOf(id, {"ETCO", "ETC"}))
        return RetimedEvents(fields, change);
    if (IsOneOf(id, {"SYTC", "STC"}))
        return RetimedTempi(fields, change);
    if (id == "POSS")
        return RetimedPosition(fields, change);
    return std::nullopt;
}

std::optional<RetimedChapter> RetimeChapter(const ByteVector& fields, const FrameRetiming& change)
{
    // The element id, then start and end time in ms, then start and end byte offset.
    const std::optional<unsigned> times = AfterText(fields, 0, Latin1);
    if (!times || *times + 16 > fields.size())
        return std::nullopt;
    RetimedChapter chapter;
    chapter.elementId = fields.mid(0, *times - 1);
    ByteVector retimed = fields.mid(*times, 8);
    const TimeChange inMs = InFormat(Milliseconds, change);
    RetimeAt(retimed, 0, inMs);
    RetimeAt(retimed, 4, inMs);
    if (change.lengthMs) {
        const qint64 end = *change.lengthMs;
        chapter.pastEnd = retimed.toUInt(0U, true) >= end;
        if (retimed.toUInt(4U, true) > end)
            retimed = retimed.mid(0, 4) + ByteVector::fromUInt(unsigned(end));
    }
    chapter.fields = fields.mid(0, *times) + retimed + ByteVector::fromUInt(Unused) +
                     ByteVector::fromUInt(Unused) + fields.mid(*times + 16);
    return chapter;
}

std::optional<ByteVector> WithoutEntries(const ByteVector& fields,
                                         const std::set<ByteVector>& chapters)
{
    // The element id, flags, the number of entries, each entry's element id, then frames.
    const std::optional<unsigned> flags = AfterText(fields, 0, Latin1);
    if (!flags || *flags + 2 > fields.size())
        return std::nullopt;
    const unsigned count = uchar(fields[*flags + 1]);
    unsigned at = *flags + 2;
    ByteVector kept;
    unsigned keptCount = 0;
    for (unsigned i = 0; i < count; ++i) {
        const std::optional<unsigned> next = AfterText(fields, at, Latin1);
        if (!next)
            return std::nullopt;
        if (chapters.count(fields.mid(at, *next - at - 1)) == 0) {
            kept.append(fields.mid(at, *next - at));
            ++keptCount;
        }
        at = *next;
    }
    return fields.mid(0, *flags + 1) + ByteVector(1, char(keptCount)) + kept + fields.mid(at);
}
