// The source's tags put back on SoX's result, and the real length of an MP3's audio, on short
// MP3 files made with the real SoX.

#include "dialogs/RunReport.h"
#include "engine/audio/AudioLength.h"
#include "engine/audio/ReadOnlyMp3.h"
#include "engine/tags/Mp3Tags.h"
#include "support/ConversionFixtures.h"
#include "support/Id3Fixtures.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <array>
#include <optional>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

using namespace Id3Fixture;

namespace {

namespace ID3v2 = TagLib::ID3v2;

// What a run reports for the length check, as users read it; empty when the length is right.
QString mismatchText(const std::optional<LengthGap>& gap)
{
    // No gap means the length is right, so the text is empty.
    if (!gap)
        return {};
    // Builds the same WrongLength failure a run would report and formats it with FailureText, so
    // the tests compare the exact sentence users read.
    FileFailure failure(FileFailure::Kind::WrongLength);
    failure.resultMs = gap->resultMs;
    failure.expectedMs = gap->expectedMs;
    return FailureText(failure);
}

// One MPEG frame at 44.1 kHz lasts 26 ms; SoX leaves out the first frame of some files.
constexpr qint64 OneFrameMs = 40;

// Runs SoX to its end; what it wrote on standard error, or nothing when it failed.
std::optional<QString> sox(const QStringList& arguments)
{
    QProcess process;
    // Standard input is the null device, so SoX never waits for input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("sox"), arguments);
    // A run that does not finish within 60 s, ends abnormally or exits with a non-zero code is
    // logged with its arguments and error output, and gives nullopt.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning() << arguments << process.readAllStandardError();
        return std::nullopt;
    }
    // On success, returns the error output, where the stat effect writes the report that decodedMs
    // parses.
    return QString::fromUtf8(process.readAllStandardError());
}

// A 3 s sine; compression as SoX takes it: a bit rate for CBR, a negative quality for VBR.
bool makeMp3(const QString& path, const QString& compression)
{
    // "-n" takes the null file as input, and synth makes 3 s of a 440 Hz sine at 44.1 kHz in two
    // channels. compression goes to -C unchanged.
    return sox({"-n", "-r", "44100", "-c", "2", "-C", compression, path, "synth", "3", "sine",
                "440"})
        .has_value();
}

// Converts source as the program does.
bool convert(const QString& source, const QString& result)
{
    // Speed 1.5 turns the 3 s source into about 2 s. This matches the factor 1.5 and the 2020 ms
    // that the tests pass to CopyTags.
    return sox({source, "-C", "128", result, "speed", "1.5"}).has_value();
}

// How long SoX's decoding of path lasts; with ignoreLength, up to the last frame whatever the
// file claims. -1 when SoX fails.
qint64 decodedMs(const QString& path, bool ignoreLength = false)
{
    QStringList arguments = {path, "-n", "stat"};
    // --ignore-length is a global option, so it goes before the input file.
    if (ignoreLength)
        arguments.prepend("--ignore-length");
    // A failed run gives an empty text through value_or, so the regular expression finds nothing.
    const QRegularExpressionMatch length =
        QRegularExpression(QStringLiteral("Length \\(seconds\\): *([0-9.]+)"))
            .match(sox(arguments).value_or(QString()));
    // Seconds are turned into whole milliseconds; "3.004898" gives 3005. -1 covers both a failed
    // run and a report without a length line.
    return length.hasMatch() ? qRound64(length.captured(1).toDouble() * 1000) : -1;
}

// ID3v2.3 unsynchronisation: a zero byte after every 0xFF that a decoder could take for sync.
QByteArray unsynchronised(const QByteArray& data)
{
    QByteArray out;
    for (int i = 0; i < data.size(); ++i) {
        out += data[i];
        const bool last = i + 1 == data.size();
        // A zero is added after 0xFF when the next byte is 0xE0 or above, or zero, or when the
        // 0xFF is the last byte. FF E0 becomes FF 00 E0, FF 41 is left alone, and a trailing FF
        // becomes FF 00.
        if (uchar(data[i]) == 0xff && (last || uchar(data[i + 1]) >= 0xe0 || data[i + 1] == '\0'))
            out += '\0';
    }
    return out;
}

// A v2.4 frame with its fields unsynchronised; flagged: the frame says so and gives their
// length, else the tag must say so.
QByteArray unsynchronisedFrame(const QByteArray& frame, bool flagged)
{
    // The frame header is the first ten bytes, with the ID in the first four; the fields start at
    // byte 10.
    const QByteArray fields = frame.mid(10);
    QByteArray stored = unsynchronised(fields);
    // The length put in front is that of the fields before unsynchronisation, as a synchsafe
    // number.
    if (flagged)
        stored.prepend(synchSafe(fields.size()));
    QByteArray made = Id3Fixture::frame(4, frame.left(4), stored);
    // Byte 9 is the format flags byte. 0x03 sets the unsynchronisation and data length indicator
    // flags; with 0 the tag header must carry the unsynchronisation flag, as in the
    // "unsynchronised tag" row.
    made[9] = flagged ? '\x03' : '\0';
    return made;
}

// A record's fields in a user text frame, as Latin-1.
QByteArray recordFields(const QByteArray& text)
{
    // The leading zero selects Latin-1. The description and its terminating zero follow, 24 bytes
    // in all, and the record's text comes after them.
    return QByteArray("\0Brindlewave conversion\0", 24) + text;
}

// UTF-16 with a byte order mark, little-endian.
QByteArray utf16(const QString& text)
{
    // FF FE marks little-endian UTF-16, and each character adds two bytes, so "ab" gives six
    // bytes.
    return QByteArray("\xff\xfe", 2) +
           QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// file without the ID3v2 tag at its start and the ID3v1 tag at its end.
QByteArray untagged(QByteArray file)
{
    // The tag size is four synchsafe bytes at offsets 6 to 9, seven bits each, plus the ten-byte
    // header. Size bytes 00 00 02 01 give 2 << 7 | 1 = 257, so 267 bytes are removed.
    if (file.startsWith("ID3"))
        file.remove(0, 10 + ((file[6] & 0x7f) << 21 | (file[7] & 0x7f) << 14 |
                             (file[8] & 0x7f) << 7 | (file[9] & 0x7f)));
    // An ID3v1 tag is the last 128 bytes when they start with "TAG".
    if (file.size() >= 128 && file.mid(file.size() - 128, 3) == "TAG")
        file.chop(128);
    return file;
}

} // namespace

class TagsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void copyTags_data();
    void copyTags();
    void copiedTagsReadBack_data();
    void copiedTagsReadBack();
    void timesFollowSpeed_data();
    void timesFollowSpeed();
    void damagedFramesLeftOut_data();
    void damagedFramesLeftOut();
    void untaggedSourceLeavesNoTags();
    void unreadableSource();
    void resultCannotBeWritten_data();
    void resultCannotBeWritten();
    void recordFollowsTags_data();
    void recordFollowsTags();
    void unreadableRecords_data();
    void unreadableRecords();

    void audioLength_data();
    void audioLength();
    void audioLengthOverSeveralReads();
    void staleXingHeader();
    void noAudio();
    void windowedReads_data();
    void windowedReads();

    void lengthMismatch_data();
    void lengthMismatch();

private:
    QString sourceIn(const QString& folder, const QByteArray& tag, const QByteArray& audio,
                     const QByteArray& id3v1 = {});

    // Holds the generated MP3s and one subfolder per data row.
    QTemporaryDir m_dir;
    QByteArray m_cbr; // 3 s at 128 kbit/s, no tags
    QByteArray m_vbr; // 3 s, with a Xing header, no tags
};

void TagsTest::initTestCase()
{
    // Both files are made once and shared by every test.
    QVERIFY(m_dir.isValid());
    QVERIFY(makeMp3(m_dir.filePath("cbr.mp3"), "128"));
    QVERIFY(makeMp3(m_dir.filePath("vbr.mp3"), "-4.2"));
    m_cbr = contentOf(m_dir.filePath("cbr.mp3"));
    m_vbr = contentOf(m_dir.filePath("vbr.mp3"));
    // SoX must write no ID3 tag of its own. The CBR file must have no Xing or Info header near its
    // start and the VBR file must have one, because staleXingHeader edits that header.
    QVERIFY(!m_cbr.startsWith("ID3") && !m_vbr.startsWith("ID3"));
    QVERIFY(!m_cbr.left(200).contains("Xing") && !m_cbr.left(200).contains("Info"));
    QVERIFY(m_vbr.left(200).contains("Xing"));
}

QString TagsTest::sourceIn(const QString& folder, const QByteArray& tag, const QByteArray& audio,
                           const QByteArray& id3v1)
{
    // The folder name comes from the data row, so rows never share a source or a result.
    const QString path = m_dir.filePath(folder + "/source.mp3");
    writeFile(path, tag + audio + id3v1);
    return path;
}

void TagsTest::copyTags_data()
{
    // tag is the source's ID3v2 tag, id3v1 is appended after the audio, expectedTag must open the
    // result, and problem is the text CopyTags must return.
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QByteArray>("id3v1");
    QTest::addColumn<qint64>("lengthMs"); // -1: not known
    QTest::addColumn<QByteArray>("expectedTag");
    QTest::addColumn<QString>("problem");

    const auto utf16 = TagLib::String::UTF16;
    const auto utf8 = TagLib::String::UTF8;
    const auto latin1 = TagLib::String::Latin1;
    const QString title = QStringLiteral("Ünïcode");
    const QString artist = QStringLiteral("坂本龍一");

    const QByteArray v23Text =
        textFrame(3, "TIT2", title, utf16) + textFrame(3, "TPE1", artist, utf16) +
        textFrame(3, "TPE2", "Album Artist", latin1) + textFrame(3, "TCOM", "Composer", latin1);
    // The source's TLEN of "3.0" is replaced by "2020" in the same place, and every other frame is
    // kept byte for byte. The padding the source carries is absent from the expected tag.
    QTest::newRow("v2.3, UTF-16, PNG cover, length in seconds")
        << tagOf(3,
                 v23Text + lengthFrame(3, "3.0") + otherFrames(3) +
                     pictureFrame(3, "image/png", png()),
                 {}, 512)
        << QByteArray() << qint64(2020)
        << tagOf(3, v23Text + lengthFrame(3, "2020") + otherFrames(3) +
                        pictureFrame(3, "image/png", png()))
        << QString();

    const QByteArray v24Text = textFrame(4, "TIT2", title, utf8) +
                               textFrame(4, "TPE1", artist, utf8) +
                               textFrame(4, "TPE2", QStringLiteral("Bändchen"), latin1);
    const QByteArray v24 = v24Text + otherFrames(4) + pictureFrame(4, "image/jpeg", jpeg(2000));
    // The ID3v1 tag of the source comes back after the result's audio.
    QTest::newRow("v2.4, UTF-8, JPEG cover, ID3v1")
        << tagOf(4, v24, 0, 100) << id3v1() << qint64(2020) << tagOf(4, v24) << QString();
    // A length of -1 is passed as nullopt, and the TLEN frame is then removed rather than
    // rewritten.
    QTest::newRow("v2.4, length not known")
        << tagOf(4, v24Text + lengthFrame(4, "0")) << QByteArray() << qint64(-1)
        << tagOf(4, v24Text) << QString();
    // 5 << 20 makes a cover of 5,242,880 bytes, which must be copied whole.
    const QByteArray bigCover = v23Text + pictureFrame(3, "image/jpeg", jpeg(5 << 20));
    QTest::newRow("several MB cover")
        << tagOf(3, bigCover) << id3v1() << qint64(2020) << tagOf(3, bigCover) << QString();

    // TagLib would write the text little-endian, drop RVAD and move the year frames.
    const QString shortTitle = QStringLiteral("Ünï");
    QByteArray bigEndianText(reinterpret_cast<const char*>(shortTitle.utf16()),
                             shortTitle.size() * 2);
    // Swapping each pair of bytes puts the code units into the other byte order, which the FE FF
    // mark after the encoding byte announces.
    for (int i = 0; i < bigEndianText.size(); i += 2)
        std::swap(bigEndianText[i], bigEndianText[i + 1]);
    const QByteArray kept = frame(3, "TIT2", "\x01\xfe\xff" + bigEndianText) +
                            frame(3, "RVAD", QByteArray("\x03\x10\0\x20\0\x20\0\0\0\0", 10)) +
                            frame(3, "TYER", QByteArray("\0001999", 5)) +
                            frame(3, "TDAT", QByteArray("\0003112", 5)) +
                            frame(3, "XYZW", "a frame nobody knows");
    // The expected tag is the source tag itself, so these frames must be copied as raw bytes
    // rather than rebuilt.
    QTest::newRow("v2.3, frames kept as they are")
        << tagOf(3, kept) << QByteArray() << qint64(2020) << tagOf(3, kept) << QString();

    // Version 2.2 uses three-letter frame IDs; PIC gives its picture format as three letters
    // instead of a MIME type.
    const QByteArray v22Start = frame(2, "TT2", QByteArray("\0Old title", 10));
    const QByteArray v22End = frame(2, "PIC", QByteArray("\0PNG\x03\0", 6) + png());
    QTest::newRow("v2.2, length replaced")
        << tagOf(2, v22Start + lengthFrame(2, "3") + v22End) << QByteArray() << qint64(2020)
        << tagOf(2, v22Start + lengthFrame(2, "2020") + v22End) << QString();

    // The PRIV data holds byte pairs that unsynchronisation escapes.
    const QByteArray syncLike = frame(3, "PRIV", QByteArray("owner\0\xff\xe0\xff\0\xff\xfb", 12)) +
                                textFrame(3, "TIT2", "After", latin1);
    // The source stores the escaped bytes with the tag's unsynchronisation flag (0x80). The
    // expected tag holds the plain bytes with no flag.
    QTest::newRow("v2.3, unsynchronised")
        << tagOf(3, unsynchronised(syncLike), '\x80') << QByteArray() << qint64(2020)
        << tagOf(3, syncLike) << QString();

    const QByteArray plain = textFrame(3, "TIT2", "Plain", latin1);
    // Header flag 0x40 announces an extended header; the v2.3 one here is 10 bytes, its size field
    // counting the 6 after it. The expected tag has neither the extended header nor the flag.
    QTest::newRow("v2.3, extended header")
        << tagOf(3, QByteArray("\0\0\0\x06\0\0\0\0\0\0", 10) + plain, '\x40') << QByteArray()
        << qint64(2020) << tagOf(3, plain) << QString();
    const QByteArray plain4 = textFrame(4, "TIT2", "Plain", latin1);
    // The v2.4 extended header is 6 bytes: a synchsafe size that counts itself, one flag byte
    // count, and a zero flag byte.
    QTest::newRow("v2.4, extended header")
        << tagOf(4, QByteArray("\0\0\0\x06\x01\0", 6) + plain4, '\x40') << QByteArray()
        << qint64(2020) << tagOf(4, plain4) << QString();

    // The ETCO frame is dropped without any problem being reported.
    QTest::newRow("frames stale once the audio changes")
        << tagOf(4, plain4 + frame(4, "ETCO", QByteArray("\x02\x01\0\0\x10\0", 6), '\x20'))
        << QByteArray() << qint64(2020) << tagOf(4, plain4) << QString();

    // With no ID3v2 tag in the source the result gets none, while the ID3v1 tag is still appended.
    QTest::newRow("ID3v1 only") << QByteArray() << id3v1() << qint64(2020) << QByteArray()
                                << QString();
    QTest::newRow("no tags") << QByteArray() << QByteArray() << qint64(2020) << QByteArray()
                             << QString();
    // A tag that holds only padding gives no ID3v2 tag at all in the result.
    QTest::newRow("padding only") << tagOf(3, {}, 0, 200) << id3v1() << qint64(2020) << QByteArray()
                                  << QString();

    // In every row below, CopyTags copies neither tag, so the result ends with the bare audio.
    const QString damaged = QStringLiteral("The source's ID3v2 tag is damaged");
    QByteArray bigSizeByte = tagOf(3, plain);
    // A synchsafe size byte must stay below 0x80.
    bigSizeByte[8] = '\x80';
    QTest::newRow("tag size byte above 127")
        << bigSizeByte << id3v1() << qint64(2020) << QByteArray() << damaged;
    // The first 15 bytes of a frame declare more data than the tag has left.
    QTest::newRow("frame runs past the tag's end")
        << tagOf(3, plain + plain.left(15)) << id3v1() << qint64(2020) << QByteArray() << damaged;
    // An ID3v2 tag is only looked for at the very start of the file.
    QTest::newRow("tag after other data")
        << "JUNK" + tagOf(3, plain) << id3v1() << qint64(2020) << QByteArray() << damaged;
    QTest::newRow("frame id not letters") << tagOf(3, plain + frame(3, "T\x01T2", "\0bad"))
                                          << id3v1() << qint64(2020) << QByteArray() << damaged;
}

void TagsTest::copyTags()
{
    QFETCH(QByteArray, tag);
    QFETCH(QByteArray, id3v1);
    QFETCH(qint64, lengthMs);
    QFETCH(QByteArray, expectedTag);
    QFETCH(QString, problem);

    // Each row works in its own folder, named after the row.
    const QString folder = QTest::currentDataTag();
    const QString source = sourceIn(folder, tag, m_cbr, id3v1);
    const QByteArray sourceBytes = contentOf(source);
    const QString result = m_dir.filePath(folder + "/result.mp3");
    QVERIFY(convert(source, result));
    // The audio SoX wrote, without its own tags, is taken before CopyTags rewrites the file.
    const QByteArray audio = untagged(contentOf(result));

    // -1 is passed as nullopt, meaning the length is not known.
    const TagCopyResult copy = CopyTags(
        source, result, lengthMs < 0 ? std::nullopt : std::optional<qint64>(lengthMs), 1.5);
    QCOMPARE(copy.problem, problem);
    QCOMPARE(copy.copied, problem.isEmpty());

    const QByteArray made = contentOf(result);
    // Compared as hex, so a failure shows the bytes that differ.
    QCOMPARE(made.left(expectedTag.size()).toHex(), expectedTag.toHex());
    // The result must be exactly the expected tag, then SoX's audio, then the ID3v1 tag, and
    // nothing when copying failed.
    QCOMPARE(made.size(),
             expectedTag.size() + audio.size() + (problem.isEmpty() ? id3v1.size() : 0));
    QVERIFY(made.mid(expectedTag.size(), audio.size()) == audio);
    QCOMPARE(made.mid(expectedTag.size() + audio.size()), problem.isEmpty() ? id3v1 : QByteArray());
    // The source is never changed.
    QVERIFY(contentOf(source) == sourceBytes);
    // Only the source and the result remain, so no temporary file is left behind.
    QCOMPARE(QDir(m_dir.filePath(folder)).entryList(QDir::Files),
             QStringList({"result.mp3", "source.mp3"}));
}

void TagsTest::copiedTagsReadBack_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("v2.3") << 3;
    QTest::newRow("v2.4") << 4;
}

void TagsTest::copiedTagsReadBack()
{
    QFETCH(int, version);
    const QString source = sourceIn(QTest::currentDataTag(), {}, m_vbr);
    {
        // The scope closes the TagLib file before SoX reads the source.
        TagLib::MPEG::File file(QFile::encodeName(source).constData());
        ID3v2::Tag* tag = file.ID3v2Tag(true);
        tag->setTitle(text(QStringLiteral("Ünïcode")));
        tag->setArtist(text(QStringLiteral("坂本龍一")));
        tag->setComment("A comment");
        for (const auto& [id, value] : {std::pair("TPE2", "Album Artist"),
                                        std::pair("TCOM", "Composer"), std::pair("TLEN", "3030")}) {
            auto* added = new ID3v2::TextIdentificationFrame(id, TagLib::String::Latin1);
            added->setText(value);
            tag->addFrame(added);
        }
        auto* cover = new ID3v2::AttachedPictureFrame;
        cover->setMimeType("image/png");
        cover->setPicture(TagLib::ByteVector(png().constData(), png().size()));
        tag->addFrame(cover);
        file.ID3v1Tag(true)->setTitle("Title in ID3v1");
        // Saves both tags at the chosen ID3v2 version and strips other tag types.
        QVERIFY(file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripOthers,
                          version == 3 ? ID3v2::v3 : ID3v2::v4));
    }
    const QString result = m_dir.filePath(QTest::currentDataTag() + QStringLiteral("/result.mp3"));
    QVERIFY(convert(source, result));
    // SoX garbles the text it keeps.
    QVERIFY(framesOf(result) != framesOf(source));

    // The fixed length 2020 must replace the source's TLEN of 3030.
    QVERIFY(CopyTags(source, result, 2020, 1.5).copied);

    // Apart from TLEN, the frame list read back must match the source's in order.
    QStringList expected = framesOf(source);
    QVERIFY(expected.removeOne("TLEN 3030"));
    QStringList made = framesOf(result);
    QVERIFY(made.removeOne("TLEN 2020"));
    QCOMPARE(made, expected);
    TagLib::MPEG::File file(QFile::encodeName(result).constData());
    QCOMPARE(file.ID3v2Tag()->header()->majorVersion(), uint(version));
    QCOMPARE(QString::fromStdString(file.ID3v2Tag()->artist().to8Bit(true)),
             QStringLiteral("坂本龍一"));
    const auto* cover =
        dynamic_cast<ID3v2::AttachedPictureFrame*>(file.ID3v2Tag()->frameList("APIC").front());
    QVERIFY(cover);
    QCOMPARE(bytesOf(cover->picture()), png());
    QCOMPARE(file.ID3v1Tag()->title(), TagLib::String("Title in ID3v1"));
    // The result's audio must last about 2 s, within two OneFrameMs.
    QVERIFY(qAbs(*AudioLengthMs(result) - 2000) < 2 * OneFrameMs);
}

void TagsTest::timesFollowSpeed_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<int>("speed");

    const auto utf16 = TagLib::String::UTF16;
    const auto utf8 = TagLib::String::UTF8;
    const QString umlauts = QStringLiteral("Kapitel – ÿ");
    // The v2.2 rows get TT2 and no picture frame.
    const auto text = [](int version) {
        return textFrame(version, version == 2 ? "TT2" : "TIT2", "Episode",
                         TagLib::String::Latin1) +
               (version == 2 ? QByteArray() : pictureFrame(version, "image/png", png()));
    };
    // A top-level table of contents with two chapters covering 0 to 1500 ms and 1500 to 3000 ms.
    const auto twoChapters = [&](int version, TagLib::String::Type encoding) {
        return tocFrame(version, "toc", true, {"ch0", "ch1"}) +
               chapterFrame(version, "ch0", 0, 1500, umlauts, encoding) +
               chapterFrame(version, "ch1", 1500, 3000, QStringLiteral("Ende"), encoding);
    };
    // One table of contents names at most 255 entries.
    QByteArray threeHundred = tocFrame(4, "toc", true, {"part0", "part1"});
    // i / 150 chooses the part and i % 150 the place in it, so chapter 151 is the second entry of
    // part1.
    QList<QByteArray> parts[2];
    for (int i = 0; i < 300; ++i)
        parts[i / 150] += "ch" + QByteArray::number(i);
    threeHundred += tocFrame(4, "part0", false, parts[0]) + tocFrame(4, "part1", false, parts[1]);
    // Chapter i lasts from 10i + 3 to 10i + 13 ms; chapter 7 covers 73 to 83 ms.
    for (int i = 0; i < 300; ++i) {
        threeHundred += chapterFrame(4, parts[i / 150][i % 150], 10 * i + 3, 10 * i + 13,
                                     QStringLiteral("Kapitel %1").arg(i), utf16);
    }
    // Two tables below a top-level one, with chapters that split the 3 s unevenly.
    const QByteArray nested = tocFrame(3, "toc", true, {"part0", "part1"}) +
                              tocFrame(3, "part0", false, {"ch0"}) +
                              tocFrame(3, "part1", false, {"ch1", "ch2"}) +
                              chapterFrame(3, "ch0", 0, 1001, umlauts, utf16) +
                              chapterFrame(3, "ch1", 1001, 2003, umlauts, utf16) +
                              chapterFrame(3, "ch2", 2003, 2999, umlauts, utf16);
    // The audio lasts 3 s: the second chapter ends after it, the third starts after it.
    const QByteArray pastEnd = tocFrame(4, "toc", true, {"ch0", "ch1", "ch2"}) +
                               chapterFrame(4, "ch0", 0, 1500, umlauts, utf8) +
                               chapterFrame(4, "ch1", 1500, 3300, umlauts, utf8) +
                               chapterFrame(4, "ch2", 3300, 4000, umlauts, utf8);
    // The times of the lyric, event and tempo rows, in milliseconds; mpegFrames is the list the
    // lyrics row that counts in MPEG frames uses instead.
    const QList<quint32> ms = {0, 1, 999, 1500, 2999};
    const QList<quint32> mpegFrames = {0, 1, 38, 77, 114};
    // Event codes, tempo codes and a position frame, all given in time or position units that
    // follow the speed.
    const QByteArray codes = eventsFrame(3, ms) + tempoFrame(3, ms) + positionFrame(3, 1234);
    const QByteArray seekTables =
        frame(3, "MLLT", QByteArray("\0\x10\0\0\x01\xa2\0\0\0\x08\x08\x12", 12)) +
        frame(3, "ASPI", QByteArray("\0\0\0\0\0\0\x30\0\0\x02\x08\0\x10", 13)) +
        frame(3, "SEEK", QByteArray("\0\0\x20\0", 4));
    // Each frame is unsynchronised with a data length indicator. The second chapter starts after
    // the 3 s of audio.
    const QByteArray unsynchronisedTimes =
        unsynchronisedFrame(tocFrame(4, "toc", true, {"ch0", "ch1"}), true) +
        unsynchronisedFrame(chapterFrame(4, "ch0", 0, 2999, umlauts, utf16), true) +
        unsynchronisedFrame(chapterFrame(4, "ch1", 3300, 4000, umlauts, utf16), true) +
        unsynchronisedFrame(lyricsFrame(4, 2, ms), true) +
        // Slowed down, the position needs a fifth byte.
        unsynchronisedFrame(positionFrame(4, 0xf0000000), true);

    const QList<std::pair<const char*, QByteArray>> sources = {
        {"2 chapters, v2.3, UTF-16 titles", tagOf(3, text(3) + twoChapters(3, utf16))},
        {"2 chapters, v2.4, UTF-8 titles", tagOf(4, twoChapters(4, utf8) + text(4), 0, 100)},
        {"300 chapters, v2.4", tagOf(4, text(4) + threeHundred)},
        {"nested contents, v2.3", tagOf(3, nested + text(3))},
        {"chapters past the audio's end", tagOf(4, pastEnd + text(4))},
        {"lyrics in ms, v2.3", tagOf(3, text(3) + lyricsFrame(3, 2, ms))},
        {"lyrics in MPEG frames, v2.4", tagOf(4, lyricsFrame(4, 1, mpegFrames) + text(4))},
        {"event, tempo and position codes, v2.3", tagOf(3, codes + text(3))},
        {"seek tables, v2.3", tagOf(3, text(3) + seekTables)},
        {"v2.2 lyrics, events, tempo, lookup table",
         tagOf(2, text(2) + lyricsFrame(2, 2, ms) + eventsFrame(2, ms) + tempoFrame(2, ms) +
                      frame(2, "MLL", QByteArray("\0\x10\0\0\x01\xa2\0\0\0\x08\x08\x12", 12)))},
        {"unsynchronised frames, v2.4", tagOf(4, text(4) + unsynchronisedTimes)},
        {"unsynchronised tag, v2.4", tagOf(4,
                                           unsynchronisedFrame(lyricsFrame(4, 2, ms), false) +
                                               unsynchronisedFrame(eventsFrame(4, ms), false),
                                           '\x80')},
    };
    // 12 source tags at 3 speeds make 36 rows.
    for (const auto& [name, tag] : sources) {
        for (const int speed : {50, 150, 200})
            QTest::addRow("%s, %d %%", name, speed) << tag << speed;
    }
}

void TagsTest::timesFollowSpeed()
{
    QFETCH(QByteArray, tag);
    QFETCH(int, speed);
    // 50 % gives 0.5 and 200 % gives 2.0.
    const double factor = speed / 100.0;
    // 3000 ms at 1.5 gives 2000, at 0.5 gives 6000 and at 2.0 gives 1500.
    const qint64 lengthMs = qRound64(3000 / factor);
    const QString folder = QTest::currentDataTag();
    const QString source = sourceIn(folder, tag, m_cbr, id3v1());
    const QByteArray sourceBytes = contentOf(source);
    const TimedTag had = timedTagOf(source);
    const TimedTag expected = retimed(had, factor, lengthMs);
    // Makes sure the row really has times that change, so the comparison below cannot pass without
    // retiming.
    QVERIFY(expected.described() != had.described());
    // CopyTags takes only the audio of SoX's result.
    const QString result = m_dir.filePath(folder + "/result.mp3");
    // The untagged CBR audio is written directly, so only factor and lengthMs decide the expected
    // times.
    writeFile(result, m_cbr);

    const TagCopyResult copy = CopyTags(source, result, lengthMs, factor);

    QCOMPARE(copy.problem, QString());
    QVERIFY(copy.copied);
    QCOMPARE(timedTagOf(result).described(), expected.described());
    const QByteArray made = contentOf(result);
    // The ID3v1 tag stays last, and the audio sits right before it.
    QCOMPARE(made.right(128), id3v1());
    QVERIFY(made.mid(made.size() - 128 - m_cbr.size(), m_cbr.size()) == m_cbr);
    QVERIFY(contentOf(source) == sourceBytes);
}

void TagsTest::damagedFramesLeftOut_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QByteArray>("expectedTag");
    QTest::addColumn<QString>("problem");

    const auto latin1 = TagLib::String::Latin1;
    // A title, an artist and a genre frame, with three-letter IDs for v2.2.
    const auto frames = [&](int version) {
        const bool old = version == 2;
        return std::array{textFrame(version, old ? "TT2" : "TIT2", "Title", latin1),
                          textFrame(version, old ? "TP1" : "TPE1", "Artist", latin1),
                          textFrame(version, old ? "TCO" : "TCON", "(12)", latin1)};
    };
    const QString one = QStringLiteral("The source's ID3v2 frame %1 is damaged and was left out");
    for (const int version : {2, 3, 4}) {
        const auto [title, artist, genre] = frames(version);
        // A frame with no content counts as damaged.
        const QByteArray empty = frame(version, version == 2 ? "TXX" : "TXXX", {});
        QTest::addRow("empty frame among title, artist, genre, v2.%d", version)
            << tagOf(version, title + artist + empty + genre, 0, 50)
            << tagOf(version, title + artist + genre) << one.arg(version == 2 ? "TXX" : "TXXX");
    }
    const auto [title, artist, genre] = frames(3);
    // Two COMM frames and one TXXX frame give each name once, and the message switches to the
    // plural.
    QTest::newRow("empty frames first and last")
        << tagOf(3, frame(3, "COMM", {}) + title + artist + genre + frame(3, "TXXX", {}) +
                        frame(3, "COMM", {}))
        << tagOf(3, title + artist + genre)
        << QStringLiteral("The source's ID3v2 frames COMM and TXXX are damaged and were left out");

    // Takes the frame's content without its ten-byte header and drops the last two bytes, cutting
    // the last timestamp short. It is wrapped in a new frame so that the header's size still
    // matches.
    QByteArray cutLyrics = lyricsFrame(3, 2, {1000, 2000});
    cutLyrics = frame(3, "SYLT", cutLyrics.mid(10, cutLyrics.size() - 12));
    QTest::newRow("lyrics without their last time")
        << tagOf(3, title + cutLyrics + artist) << tagOf(3, title + artist) << one.arg("SYLT");

    const QString packed = QStringLiteral(
        "The source's ID3v2 frame %1 is compressed or encrypted, so its times could not be "
        "fitted to the new speed, and it was left out");
    QByteArray compressed = frame(4, "CHAP", "\0\0\0\x20" + QByteArray(40, 'x'));
    // In the v2.4 format flags, 0x08 marks compression and 0x01 a data length indicator.
    compressed[9] = '\x09';
    QByteArray encrypted = eventsFrame(3, {1000, 2000});
    // In v2.3, 0x40 in the second flag byte marks encryption.
    encrypted[9] = '\x40';
    // A compressed text frame has no times to fit, so the expected tag keeps it as it was.
    QByteArray compressedText = textFrame(4, "TPE1", "Packed", latin1);
    compressedText[9] = '\x09';
    const auto [title4, artist4, genre4] = frames(4);
    QTest::newRow("compressed chapter, v2.4")
        << tagOf(4, title4 + compressed + compressedText) << tagOf(4, title4 + compressedText)
        << packed.arg("CHAP");
    QTest::newRow("encrypted event codes, v2.3")
        << tagOf(3, title + encrypted) << tagOf(3, title) << packed.arg("ETCO");
    // With both faults, the damaged frame's text comes first, joined to the other by "; ".
    QTest::newRow("damaged lyrics and compressed chapter")
        << tagOf(4, title4 + compressed + frame(4, "SYLT", "\0eng\x02\x01") + genre4)
        << tagOf(4, title4 + genre4) << one.arg("SYLT") + "; " + packed.arg("CHAP");
}

void TagsTest::damagedFramesLeftOut()
{
    QFETCH(QByteArray, tag);
    QFETCH(QByteArray, expectedTag);
    QFETCH(QString, problem);
    const QString folder = QTest::currentDataTag();
    const QString source = sourceIn(folder, tag, m_cbr, id3v1());
    const QString result = m_dir.filePath(folder + "/result.mp3");
    writeFile(result, m_cbr);

    // The copy succeeds even with frames left out; the problem only reports them.
    const TagCopyResult copy = CopyTags(source, result, std::nullopt, 1.5);

    QCOMPARE(copy.problem, problem);
    QVERIFY(copy.copied);
    // The result is exactly the expected tag, the audio and the ID3v1 tag.
    QCOMPARE(contentOf(result).toHex(), (expectedTag + m_cbr + id3v1()).toHex());
}

void TagsTest::untaggedSourceLeavesNoTags()
{
    const QString source = sourceIn("untagged", {}, m_cbr);
    const QString titled = sourceIn(
        "titled", tagOf(3, textFrame(3, "TIT2", "Title", TagLib::String::Latin1)), m_cbr, id3v1());
    const QString result = m_dir.filePath("untagged/result.mp3");
    // Converting a tagged source gives a result that carries SoX's own ID3v2 and ID3v1 tags.
    QVERIFY(convert(titled, result));
    const QByteArray sox = contentOf(result);
    QVERIFY(sox.startsWith("ID3") && sox.mid(sox.size() - 128, 3) == "TAG");

    const auto permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    // These permissions must survive the rewrite.
    QVERIFY(QFile::setPermissions(result, permissions));

    // An untagged source still counts as copied; the result loses SoX's tags and gains none.
    QVERIFY(CopyTags(source, result, 2020, 1.5).copied);

    QCOMPARE(contentOf(result), untagged(sox));
    // Qt adds the bits for the current user, which depend on who runs the test.
    const QFileDevice::Permissions ownerGroupOthers(0x7077);
    // 0x7077 keeps the owner, group and others bits and leaves out the current user's bits.
    QCOMPARE(QFile::permissions(result) & ownerGroupOthers, permissions);
}

void TagsTest::unreadableSource()
{
    const QString titled =
        sourceIn("unreadable", tagOf(3, textFrame(3, "TIT2", "Title", TagLib::String::Latin1)),
                 m_cbr, id3v1());
    const QString result = m_dir.filePath("unreadable/result.mp3");
    QVERIFY(convert(titled, result));
    const QByteArray sox = contentOf(result);

    // The missing source cannot be read, yet SoX's tags are still stripped from the result.
    const TagCopyResult copy = CopyTags(m_dir.filePath("unreadable/gone.mp3"), result, 2020, 1.5);

    QVERIFY(!copy.copied);
    // The system's error text follows the colon.
    QCOMPARE(copy.problem,
             QStringLiteral("Cannot read the source's tags: No such file or directory"));
    QCOMPARE(contentOf(result), untagged(sox));
}

void TagsTest::resultCannotBeWritten_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("problemStart");
    QTest::newRow("read-only result")
        << true << QStringLiteral("The tags could not be written to the result: ");
    QTest::newRow("missing result")
        << false << QStringLiteral("Cannot read the result: No such file or directory");
}

void TagsTest::resultCannotBeWritten()
{
    QFETCH(bool, exists);
    QFETCH(QString, problemStart);
    const QString folder = QTest::currentDataTag();
    const QString source =
        sourceIn(folder, tagOf(3, textFrame(3, "TIT2", "Title", TagLib::String::Latin1)), m_cbr);
    const QString result = m_dir.filePath(folder + "/result.mp3");
    // In the "missing result" row, no result is made at all.
    if (exists) {
        QVERIFY(convert(source, result));
        // The result is left readable but not writable.
        QVERIFY(QFile::setPermissions(result, QFileDevice::ReadOwner));
    }
    const QByteArray before = contentOf(result);

    const TagCopyResult copy = CopyTags(source, result, 2020, 1.5);

    QVERIFY(!copy.copied);
    QVERIFY2(copy.problem.startsWith(problemStart), qPrintable(copy.problem));
    // A result that cannot be written is left exactly as it was.
    QCOMPARE(contentOf(result), before);
    QCOMPARE(QFile::exists(result), exists);
    // Only the source remains when there was no result, so CopyTags creates no file.
    QCOMPARE(QDir(m_dir.filePath(folder)).entryList(QDir::Files).size(), exists ? 2 : 1);
}

void TagsTest::recordFollowsTags_data()
{
    // The source's ID3v2 tag; what the result's tag should be; the record given.
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QByteArray>("expectedTag");
    QTest::addColumn<ConversionRecord>("record");
    QTest::addColumn<QString>("problem");

    // The record text writes pitch as "kept" or "changed", kbps as "same" when no rate is given,
    // and loudness only when it is set.
    const ConversionRecord fixed{150, true, 64, 3030};
    const QByteArray fixedText = "speed=150; pitch=kept; kbps=64; source-ms=3030";
    const ConversionRecord own{80, false, std::nullopt, 12};
    const QByteArray ownText = "speed=80; pitch=changed; kbps=same; source-ms=12";
    const ConversionRecord leveled{150, true, 64, 3030, std::nullopt, -18.5};
    const QByteArray leveledText = "speed=150; pitch=kept; kbps=64; source-ms=3030; loudness=-18.5";
    const auto latin1 = TagLib::String::Latin1;
    const QByteArray title3 = textFrame(3, "TIT2", "Title", latin1);
    const QByteArray title4 = textFrame(4, "TIT2", "Title", latin1);
    const QByteArray artist3 = textFrame(3, "TPE1", "Artist", latin1);

    // With no source tag, the record goes into a new v2.4 tag that holds only it.
    QTest::newRow("no tags") << QByteArray() << tagOf(4, frame(4, "TXXX", recordFields(fixedText)))
                             << fixed << QString();
    // Version 2.2 stores the record in TXX.
    QTest::newRow("v2.2, the source's own rate")
        << tagOf(2, frame(2, "TT2", QByteArray("\0Old title", 10)))
        << tagOf(2, frame(2, "TT2", QByteArray("\0Old title", 10)) +
                        frame(2, "TXX", recordFields(ownText)))
        << own << QString();
    QTest::newRow("v2.3, other user texts kept")
        << tagOf(3, title3 + otherFrames(3), 0, 100)
        << tagOf(3, title3 + otherFrames(3) + frame(3, "TXXX", recordFields(fixedText))) << fixed
        << QString();
    // The earlier record is removed from its place, and the new record is added after the other
    // frames.
    QTest::newRow("v2.3, an earlier record replaced")
        << tagOf(3, title3 + frame(3, "TXXX", recordFields(ownText)) + artist3)
        << tagOf(3, title3 + artist3 + frame(3, "TXXX", recordFields(fixedText))) << fixed
        << QString();
    // An earlier record written in UTF-16 is found all the same and replaced by a Latin-1 one.
    QTest::newRow("v2.3, an earlier record in UTF-16 replaced")
        << tagOf(3, title3 + frame(3, "TXXX",
                                   "\x01" + utf16("Brindlewave conversion") + QByteArray(2, '\0') +
                                       utf16(QString::fromLatin1(ownText))))
        << tagOf(3, title3 + frame(3, "TXXX", recordFields(fixedText))) << fixed << QString();
    // The tag keeps its unsynchronisation flag.
    QTest::newRow("v2.4, unsynchronised")
        << tagOf(4, title4, '\x80')
        << tagOf(4, title4 + frame(4, "TXXX", recordFields(ownText)), '\x80') << own << QString();
    QTest::newRow("at a loudness target")
        << tagOf(3, title3) << tagOf(3, title3 + frame(3, "TXXX", recordFields(leveledText)))
        << leveled << QString();
    // A damaged source tag is not copied, but the record is still written in a new v2.4 tag, and
    // the problem is reported.
    QTest::newRow("damaged tag") << tagOf(3, title3 + title3.left(15))
                                 << tagOf(4, frame(4, "TXXX", recordFields(fixedText))) << fixed
                                 << QStringLiteral("The source's ID3v2 tag is damaged");
}

// The result's tag ends with the record, which reads back as it was given.
void TagsTest::recordFollowsTags()
{
    QFETCH(QByteArray, tag);
    QFETCH(QByteArray, expectedTag);
    QFETCH(ConversionRecord, record);
    QFETCH(QString, problem);
    const QString folder = QTest::currentDataTag();
    const QString source = sourceIn(folder, tag, m_cbr);
    const QString result = m_dir.filePath(folder + "/result.mp3");
    writeFile(result, m_cbr);
    // The untagged audio holds no record before the copy.
    QVERIFY(!ConversionRecord::readFrom(result));

    const TagCopyResult copy = CopyTags(source, result, std::nullopt, 1.5, record);

    QCOMPARE(copy.problem, problem);
    QCOMPARE(contentOf(result).toHex(), (expectedTag + m_cbr).toHex());
    // The record read back must equal the one given.
    QCOMPARE(ConversionRecord::readFrom(result), std::optional(record));
}

void TagsTest::unreadableRecords_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << "";
    QTest::newRow("no source length") << "speed=150; pitch=kept; kbps=64";
    QTest::newRow("no speed") << "pitch=kept; kbps=64; source-ms=3030";
    QTest::newRow("speed of 0") << "speed=0; pitch=kept; kbps=64; source-ms=3030";
    QTest::newRow("signed speed") << "speed=+150; pitch=kept; kbps=64; source-ms=3030";
    QTest::newRow("speed in words") << "speed=fast; pitch=kept; kbps=64; source-ms=3030";
    QTest::newRow("pitch neither kept nor changed")
        << "speed=150; pitch=yes; kbps=64; source-ms=3030";
    QTest::newRow("rate in words") << "speed=150; pitch=kept; kbps=high; source-ms=3030";
    QTest::newRow("negative length") << "speed=150; pitch=kept; kbps=64; source-ms=-1";
    QTest::newRow("speed beyond any number")
        << "speed=99999999999999999999; pitch=kept; kbps=64; source-ms=3030";
    QTest::newRow("loudness in words")
        << "speed=150; pitch=kept; kbps=64; source-ms=3030; loudness=loud";
    QTest::newRow("loudness beyond any target")
        << "speed=150; pitch=kept; kbps=64; source-ms=3030; loudness=-5";
}

void TagsTest::unreadableRecords()
{
    QFETCH(QString, text);
    // Every row must be rejected as a whole, with no partial record.
    QVERIFY(!ConversionRecord::fromText(text));
}

void TagsTest::audioLength_data()
{
    QTest::addColumn<bool>("vbr");
    QTest::addColumn<QByteArray>("length"); // the TLEN text; empty: no tag
    QTest::addColumn<bool>("cut");          // cut off in the middle of a frame

    // Five rows for each kind of file, ten in all.
    for (const bool vbr : {false, true}) {
        const auto row = [vbr](const char* name) -> QTestData& {
            return QTest::addRow("%s, %s", vbr ? "VBR" : "CBR", name) << vbr;
        };
        // The TLEN values are wrong or missing on purpose. The expected length always comes from
        // decoding, so AudioLengthMs must not trust TLEN.
        row("TLEN in seconds") << QByteArray("3.0") << false;
        row("TLEN 0") << QByteArray("0") << false;
        row("TLEN far too long") << QByteArray("3000000") << false;
        row("no tag") << QByteArray() << false;
        row("cut mid-frame") << QByteArray("1") << true;
    }
}

void TagsTest::audioLength()
{
    QFETCH(bool, vbr);
    QFETCH(QByteArray, length);
    QFETCH(bool, cut);
    QByteArray audio = vbr ? m_vbr : m_cbr;
    // Half the file plus 57 bytes ends inside a frame.
    if (cut)
        audio.truncate(audio.size() / 2 + 57);
    const QByteArray tag = length.isEmpty() ? QByteArray() : tagOf(3, lengthFrame(3, length));
    const QString source = sourceIn(QTest::currentDataTag(), tag, audio);
    // SoX decodes up to the last frame whatever the file claims; this is the reference length.
    const qint64 frames = decodedMs(source, true);
    // Checks that the reference is near 3 s for whole files and near 1.5 s for cut ones.
    QVERIFY(frames > (cut ? 1300 : 2900));
    QVERIFY(frames < (cut ? 1700 : 3100));

    QVERIFY(AudioLengthMs(source));
    // The file's length may differ from the reference by at most OneFrameMs.
    QVERIFY2(qAbs(*AudioLengthMs(source) - frames) <= OneFrameMs,
             qPrintable(QString::number(*AudioLengthMs(source))));
}

void TagsTest::audioLengthOverSeveralReads()
{
    // Far more than is read at once: a cover bigger than one read in front, junk between frames.
    const QByteArray junk(3000, '\0');
    // A 100,000-byte cover in front of the audio.
    const QByteArray tag = tagOf(3, pictureFrame(3, "image/jpeg", jpeg(100000)));
    const QString source =
        sourceIn("several reads", tag, m_cbr + junk + m_cbr + junk + m_cbr, id3v1());
    // The single file gives the length one copy of the audio should have.
    const std::optional<qint64> once = AudioLengthMs(m_dir.filePath("cbr.mp3"));
    const std::optional<qint64> thrice = AudioLengthMs(source);
    QVERIFY(once && thrice);
    // Each length is rounded to whole milliseconds.
    QVERIFY2(qAbs(*thrice - 3 * *once) <= 1, qPrintable(QString::number(*thrice)));
}

void TagsTest::staleXingHeader()
{
    // SoX stops where the Xing header says the frames end; the length check must catch that.
    QByteArray audio = m_vbr;
    // The frame count field starts 8 bytes after "Xing", after the four-byte flags field.
    char* frameCount = audio.data() + audio.indexOf("Xing") + 8;
    // Halves the big-endian frame count in place.
    qToBigEndian(qFromBigEndian<quint32>(frameCount) / 2, frameCount);
    const QString source = sourceIn("stale Xing", {}, audio);
    // AudioLengthMs counts the frames actually present, matching a decode that ignores the header.
    const std::optional<qint64> length = AudioLengthMs(source);
    QVERIFY(length);
    QVERIFY(qAbs(*length - decodedMs(source, true)) <= OneFrameMs);
    const std::optional<AudioFrames> frames = ReadAudioFrames(source);
    QVERIFY(frames);
    AudioFrames decoded = *frames;
    // A decode without --ignore-length stops at half, which gives the 1.5 s in the message.
    decoded.ms = decodedMs(source);
    // With factor 1, 1.5 s against the 3.0 s of frames must be reported.
    QCOMPARE(mismatchText(LengthMismatch(decoded, *frames, 1)),
             QStringLiteral("The result is 1.5 s long but should be 3.0 s."));
}

void TagsTest::noAudio()
{
    // A file without any MPEG frame has no length.
    const QString text = sourceIn("no audio", "Just some text, no MPEG frames in here.", {});
    QCOMPARE(AudioLengthMs(text), std::nullopt);
    // Neither has a file that does not exist.
    QCOMPARE(AudioLengthMs(m_dir.filePath("no audio/gone.mp3")), std::nullopt);
}

void TagsTest::windowedReads_data()
{
    QTest::addColumn<qint64>("from"); // negative: from the end
    QTest::addColumn<qint64>("length");

    // The file has 200,000 bytes; the stream holds 64 KiB of it at a time.
    QTest::newRow("opening") << qint64(0) << qint64(10);
    QTest::newRow("across a window's end") << qint64(65530) << qint64(20);
    QTest::newRow("more than a window") << qint64(1000) << qint64(150000);
    QTest::newRow("the last bytes, from the end") << qint64(-128) << qint64(128);
    QTest::newRow("past the end") << qint64(-10) << qint64(100);
    QTest::newRow("after the end") << qint64(300000) << qint64(10);
}

void TagsTest::windowedReads()
{
    QFETCH(qint64, from);
    QFETCH(qint64, length);
    // Neighbouring bytes always differ, so a read at the wrong offset shows.
    QByteArray bytes(200000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7919 % 251);
    const QString path = m_dir.filePath("windowed.bin");
    writeFile(path, bytes);

    const QByteArray name = QFile::encodeName(path);
    // The stream reads the file through a window of 64 KiB at a time.
    WindowedReadStream stream(name.constData());
    QVERIFY(stream.isOpen());
    QCOMPARE(stream.length(), long(bytes.size()));
    // A first read, after which the stream holds the opening 64 KiB.
    QCOMPARE(bytesOf(stream.readBlock(4)), bytes.left(4));

    // A negative from seeks from the end: -128 starts at 199,872.
    stream.seek(long(from), from < 0 ? TagLib::IOStream::End : TagLib::IOStream::Beginning);
    const qint64 start = from < 0 ? bytes.size() + from : from;
    QCOMPARE(stream.tell(), long(start));
    // mid stops at the end of the file: from -10 with a length of 100 gives 10 bytes, and from
    // 300,000 gives none.
    const QByteArray expected = bytes.mid(start, length);
    QCOMPARE(bytesOf(stream.readBlock(length)), expected);
    QCOMPARE(stream.tell(), long(start + expected.size()));
    // Reading goes on where the last read ended.
    QCOMPARE(bytesOf(stream.readBlock(8)), bytes.mid(start + expected.size(), 8));
}

void TagsTest::lengthMismatch_data()
{
    QTest::addColumn<qint64>("resultMs");
    QTest::addColumn<qint64>("sourceMs");
    QTest::addColumn<double>("factor");
    QTest::addColumn<int>("rate"); // of both files
    QTest::addColumn<QString>("reason");

    // At 44.1 kHz the codec may add up to 2,304 samples (52 ms) to each file: the result is longer
    // by at most the result's share, shorter by at most the source's, stretched by the speed.
    QTest::newRow("exact") << qint64(2000) << qint64(3000) << 1.5 << 44100 << QString();
    // The expected length is 3000 / 1.5 = 2000. Going longer allows 2 % of it (40) plus the
    // result's 52 ms, so up to 2092.
    QTest::newRow("2 % and the codec's share longer")
        << qint64(2092) << qint64(3000) << 1.5 << 44100 << QString();
    // Going shorter allows 40 plus 52 / 1.5 ≈ 34.7 for the source, so down to 1925.3, and 1926
    // passes.
    QTest::newRow("2 % and the codec's share shorter")
        << qint64(1926) << qint64(3000) << 1.5 << 44100 << QString();
    // 2093 is 1 ms past the upper limit.
    QTest::newRow("too long") << qint64(2093) << qint64(3000) << 1.5 << 44100
                              << QStringLiteral("The result is 2.1 s long but should be 2.0 s.");
    // 1925 falls below 1925.3.
    QTest::newRow("too short") << qint64(1925) << qint64(3000) << 1.5 << 44100
                               << QStringLiteral("The result is 1.9 s long but should be 2.0 s.");
    // The expected length is 95250 / 0.5 = 190500, so 200 ms is far short.
    QTest::newRow("slowed down") << qint64(200) << qint64(95250) << 0.5 << 44100
                                 << QStringLiteral(
                                        "The result is 0.2 s long but should be 190.5 s.");
    // 500 ms short is within 3810 + 52 / 0.5 = 3914.
    QTest::newRow("slowed down, right")
        << qint64(190000) << qint64(95250) << 0.5 << 44100 << QString();
    // At 8 kHz a frame lasts 72 ms and the encoder may add 216 ms.
    QTest::newRow("8 kHz, codec's share longer")
        << qint64(3816) << qint64(5400) << 1.5 << 8000 << QString();
    // The expected length is 5400 / 1.5 = 3600, and the limit is 3600 + 72 + 216 = 3888.
    QTest::newRow("8 kHz, past the codec's share")
        << qint64(3889) << qint64(5400) << 1.5 << 8000
        << QStringLiteral("The result is 3.9 s long but should be 3.6 s.");
    // A frame of a 0.1 s source that the decoder leaves out lasts 2.6 s at 1 %.
    QTest::newRow("0.1 s at 1 %, a frame short")
        << qint64(10488) << qint64(131) << 0.01 << 44100 << QString();
    // The expected length is 131 / 0.01 = 13100. 6600 ms short exceeds 262 + 52 / 0.01 = 5462.
    QTest::newRow("0.1 s at 1 %, cut in half")
        << qint64(6500) << qint64(131) << 0.01 << 44100
        << QStringLiteral("The result is 6.5 s long but should be 13.1 s.");
}

void TagsTest::lengthMismatch()
{
    QFETCH(qint64, resultMs);
    QFETCH(qint64, sourceMs);
    QFETCH(double, factor);
    QFETCH(int, rate);
    QFETCH(QString, reason);
    // Files below 32 kHz use frames of 576 samples, so a frame at 8 kHz lasts 72 ms.
    const int samplesPerFrame = rate < 32000 ? 576 : 1152;
    // Both files share the rate, and only the times and the factor vary.
    QCOMPARE(mismatchText(LengthMismatch({resultMs, rate, samplesPerFrame},
                                         {sourceMs, rate, samplesPerFrame}, factor)),
             reason);
}

// No test here needs widgets.
QTEST_GUILESS_MAIN(TagsTest)
#include "tst_tags.moc"
