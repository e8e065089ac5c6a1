/*
 * Turns a ConversionRecord into its "key=value; ..." text and back, and carries that text in an
 * ID3v2 user text frame of an MP3. id3Frame wraps the text in a TXX or TXXX frame with the
 * description below. isRecordFrame recognises such a frame from its raw fields through
 * DescriptionOf, and readFrom finds the frame through TagLib's reader and parses its text with
 * fromText.
 */
#include "engine/tags/ConversionRecord.h"

#include "engine/audio/ReadOnlyMp3.h"
#include "engine/loudness/Loudness.h"
#include "engine/tags/Id3Frame.h"

#include <QHash>
#include <QStringList>
#include <climits>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>

namespace {

using TagLib::ByteVector;

const char* const Description = "Brindlewave conversion";

const QString SpeedKey = QStringLiteral("speed");
const QString PitchKey = QStringLiteral("pitch");
const QString RateKey = QStringLiteral("kbps");
const QString SourceKey = QStringLiteral("source-ms");
const QString PausesKey = QStringLiteral("pauses-cut-ms");
const QString LoudnessKey = QStringLiteral("loudness");
const QString Kept = QStringLiteral("kept");
const QString Changed = QStringLiteral("changed");
const QString SameRate = QStringLiteral("same");

// A whole number of at least lowest; none for any other text.
std::optional<qint64> NumberOf(const QString& text, qint64 lowest)
{
    bool read = false;
    const qint64 number = text.toLongLong(&read);
    // toLongLong() would take a sign or surrounding spaces.
    const bool digits = !text.isEmpty() && text.front().isDigit();
    // " 5", "+5" and "-3" are all refused: the first character must be a digit, and the number
    // must reach lowest.
    return read && digits && number >= lowest ? std::optional(number) : std::nullopt;
}

// A user text frame's description: after the encoding byte, up to its terminator, which is two
// zero bytes in UTF-16.
TagLib::String DescriptionOf(const ByteVector& fields)
{
    if (fields.isEmpty())
        return {};
    const int encoding = fields[0];
    // Only TagLib's four encodings, Latin-1 to UTF-8, are read; any other byte gives an empty
    // description.
    if (encoding < TagLib::String::Latin1 || encoding > TagLib::String::UTF8)
        return {};
    const bool wide = encoding == TagLib::String::UTF16 || encoding == TagLib::String::UTF16BE;
    // The terminator is looked for from byte 1, in steps of its own width, so a UTF-16 pair of
    // zeros is taken only on a character boundary.
    const int end = fields.find(ByteVector(wide ? 2 : 1, '\0'), 1, wide ? 2 : 1);
    // Without a terminator the whole rest counts as the description.
    const ByteVector text = end < 0 ? fields.mid(1) : fields.mid(1, unsigned(end) - 1);
    return TagLib::String(text, TagLib::String::Type(encoding));
}

} // namespace

bool ConversionRecord::sameChoices(const ConversionRecord& other) const
{
    // Only whether pauses were cut counts, not how much, and sourceMs is left out: both depend on
    // the source.
    return speedPercent == other.speedPercent && keepPitch == other.keepPitch &&
           kbps == other.kbps && pausesCutMs.has_value() == other.pausesCutMs.has_value() &&
           loudness == other.loudness;
}

QString ConversionRecord::text() const
{
    const auto field = [](const QString& key, const QString& value) {
        return key + QLatin1Char('=') + value;
    };
    QStringList fields = {field(SpeedKey, QString::number(speedPercent)),
                          field(PitchKey, keepPitch ? Kept : Changed),
                          field(RateKey, kbps ? QString::number(*kbps) : SameRate),
                          field(SourceKey, QString::number(sourceMs))};
    if (pausesCutMs)
        fields.append(field(PausesKey, QString::number(*pausesCutMs)));
    if (loudness)
        fields.append(field(LoudnessKey, QString::number(*loudness)));
    return fields.join(QStringLiteral("; "));
}

std::optional<ConversionRecord> ConversionRecord::fromText(const QString& text)
{
    QHash<QString, QString> fields;
    for (const QString& field : text.split(QLatin1Char(';'))) {
        const qsizetype equals = field.indexOf(QLatin1Char('='));
        // Fields with no "=" or no key are passed over; a key given twice keeps its last value,
        // since insert replaces.
        if (equals > 0)
            fields.insert(field.left(equals).trimmed(), field.mid(equals + 1).trimmed());
    }
    const QString pitch = fields.value(PitchKey);
    const QString rate = fields.value(RateKey);
    const std::optional<qint64> speed = NumberOf(fields.value(SpeedKey), 1);
    const std::optional<qint64> kbps = NumberOf(rate, 1);
    const std::optional<qint64> sourceMs = NumberOf(fields.value(SourceKey), 0);
    const std::optional<qint64> pausesCutMs = NumberOf(fields.value(PausesKey), 0);
    // No loudness field: a record of an earlier version, whose results kept their loudness.
    const std::optional<LoudnessTarget> loudness =
        fields.contains(LoudnessKey) ? LoudnessOfText(fields.value(LoudnessKey)) : LoudnessTarget();
    // kbps must be "same" or a whole number; "same" makes NumberOf fail, which leaves kbps empty
    // below.
    if (!speed || *speed > INT_MAX || (pitch != Kept && pitch != Changed) ||
        (rate != SameRate && (!kbps || *kbps > INT_MAX)) || !sourceMs ||
        (fields.contains(PausesKey) && !pausesCutMs) || !loudness)
        return std::nullopt;
    ConversionRecord record;
    record.speedPercent = int(*speed);
    record.keepPitch = pitch == Kept;
    record.kbps = kbps ? std::optional(int(*kbps)) : std::nullopt;
    record.sourceMs = *sourceMs;
    record.pausesCutMs = pausesCutMs;
    record.loudness = *loudness;
    return record;
}

// Latin-1 text: plain ASCII, which no unsynchronisation of the tag changes.
ByteVector ConversionRecord::id3Frame(unsigned version) const
{
    // Encoding byte 0 (Latin-1), the description, its zero terminator, then the text.
    const ByteVector fields = ByteVector(1, '\0') + ByteVector(Description) + ByteVector(1, '\0') +
                              ByteVector(text().toLatin1().constData());
    // ID3v2.2 uses three-letter IDs, later versions four.
    return Id3FrameBytes(version, version == 2 ? "TXX" : "TXXX", fields);
}

bool ConversionRecord::isRecordFrame(const Id3Frame& frame)
{
    // The ID's length tells the version: three bytes is v2.2's TXX.
    if (frame.id() != ByteVector(frame.id().size() == 3 ? "TXX" : "TXXX"))
        return false;
    const std::optional<ByteVector> fields = frame.fields();
    // A frame whose fields cannot be taken out does not count as a record frame here.
    return fields && DescriptionOf(*fields) == Description;
}

std::optional<ConversionRecord> ConversionRecord::readFrom(const QString& path)
{
    ReadOnlyMp3 mp3(path);
    if (!mp3.problem().isEmpty() || !mp3.file().hasID3v2Tag())
        return std::nullopt;
    const auto* frame =
        TagLib::ID3v2::UserTextIdentificationFrame::find(mp3.file().ID3v2Tag(), Description);
    // The description comes first, then the text.
    const TagLib::StringList fields = frame ? frame->fieldList() : TagLib::StringList();
    if (fields.size() < 2)
        return std::nullopt;
    // The second field is the record's text.
    return fromText(QString::fromUtf8(fields[1].toCString(true)));
}
