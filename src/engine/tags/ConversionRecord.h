#pragma once

#include <QString>
#include <optional>
#include <taglib/tbytevector.h>

class Id3Frame;

// How a result was made: the choices that shape its sound and the length of its source's audio.
// Every result carries one, so that a later run can tell the program's own results and the
// choices they were made with. As text it reads "speed=150; pitch=kept; kbps=same;
// source-ms=5040", with "; pauses-cut-ms=1200" after it with the pauses shortened and
// "; loudness=-16" for a result brought to a loudness target (a record without it, as of earlier
// versions, is of a result whose loudness was left); an MP3 keeps that text in an ID3v2 user text
// frame (TXXX) described "Brindlewave conversion".
struct ConversionRecord {
    int speedPercent = 100;
    bool keepPitch = false;
    std::optional<int> kbps; // the rate asked for; empty: the source's own
    qint64 sourceMs = 0;     // the source's audio as the conversion measured it
    // With its pauses shortened: how much of the source's audio was cut out of them.
    std::optional<qint64> pausesCutMs = std::nullopt;
    std::optional<double> loudness = std::nullopt; // the target in LUFS; empty: unchanged

    bool operator==(const ConversionRecord&) const = default;
    // Made with the same choices as other, from whatever source.
    bool sameChoices(const ConversionRecord& other) const;

    QString text() const;
    // The record a text holds; none when a field is missing or cannot be read. Fields this
    // program does not know are passed over.
    static std::optional<ConversionRecord> fromText(const QString& text);

    // The record as a frame of an ID3v2.<version> tag (2 to 4).
    TagLib::ByteVector id3Frame(unsigned version) const;
    // Whether frame holds a record, readable or not.
    static bool isRecordFrame(const Id3Frame& frame);
    // The record in the ID3v2 tag of the MP3 at path; none when it carries no record that can be
    // read.
    static std::optional<ConversionRecord> readFrom(const QString& path);
};
