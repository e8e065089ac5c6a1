// Sources that are not MP3 (MP4, Ogg, Opus, FLAC, WAV, AIFF, a video's audio): their names, FFmpeg
// decoding them into SoX through a pipe, the length and rate they are converted with, and their
// tags, covers and chapters. The files are made with the real FFmpeg and TagLib.

#include "dialogs/ErrorBox.h"
#include "dialogs/RunReport.h"
#include "dialogs/SkippedNames.h"
#include "engine/audio/SourceEnding.h"
#include "engine/list/DropAdding.h"
#include "engine/platform/AudioFileNames.h"
#include "engine/run/FileJob.h"
#include "engine/tags/ConversionRecord.h"
#include "engine/tags/OtherFormatTags.h"
#include "engine/tools/BitrateProbe.h"
#include "engine/tools/DecoderReport.h"
#include "engine/tools/ToolRun.h"
#include "support/AudioFixtures.h"
#include "support/EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>
#include <optional>
#include <sys/file.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/chapterframe.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/vorbisfile.h>
#include <unistd.h>

namespace {

namespace ID3v2 = TagLib::ID3v2;

// Gets the text as UTF-8 through toCString(true), so wide titles such as "第一章 🎧" compare unchanged
// with the expected lines.
QString textOf(const TagLib::String& text)
{
    return QString::fromUtf8(text.toCString(true));
}

// Looks for the first TIT2 among a chapter's embedded frames. A chapter with no title gives an
// empty string, so its line ends in a bare blank after the times.
QString titleOf(const ID3v2::FrameList& embedded)
{
    for (const ID3v2::Frame* frame : embedded) {
        if (frame->frameID() == "TIT2")
            return textOf(frame->toString());
    }
    return {};
}

// The ID3v2 tag of an MP3 as lines to compare: "TIT2 text", "APIC mime type", "CHAP id start-end
// title", "CTOC id children", "TLEN ms"; every other frame by its id and text.
QStringList describedTag(const QString& path)
{
    // The false leaves audio properties unread, because only the tag is described here.
    TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
    QStringList lines;
    // A file without an ID3v2 tag gives an empty list, not even the version line;
    // unreadableTagsLeaveNoTags expects exactly that.
    if (!file.hasID3v2Tag())
        return lines;
    // The first line is always the tag's version, for example "ID3v2.4", and every expected tag
    // list starts with it.
    lines.append(QStringLiteral("ID3v2.%1").arg(file.ID3v2Tag()->header()->majorVersion()));
    for (const ID3v2::Frame* frame : file.ID3v2Tag()->frameList()) {
        // The four bytes of the frame id, used only by the generic branch at the end.
        const QString id = QString::fromLatin1(frame->frameID().data(), 4);
        // Chapters, tables of contents and pictures are matched before the generic branch, so each
        // is described in a short fixed form with its times, children or cover type, rather than
        // by its toString text.
        if (const auto* chapter = dynamic_cast<const ID3v2::ChapterFrame*>(frame)) {
            lines.append(QStringLiteral("CHAP %1 %2-%3 %4")
                             .arg(QString::fromLatin1(chapter->elementID().data(),
                                                      int(chapter->elementID().size())))
                             .arg(chapter->startTime())
                             .arg(chapter->endTime())
                             .arg(titleOf(chapter->embeddedFrameList())));
        } else if (const auto* toc = dynamic_cast<const ID3v2::TableOfContentsFrame*>(frame)) {
            // The table's child element ids in stored order, joined by commas; the 300-chapter
            // test counts those commas to check how the children are split.
            QStringList children;
            for (const TagLib::ByteVector& child : toc->childElements())
                children.append(QString::fromLatin1(child.data(), int(child.size())));
            lines.append(
                QStringLiteral("CTOC %1%2: %3")
                    .arg(QString::fromLatin1(toc->elementID().data(), int(toc->elementID().size())))
                    .arg(toc->isTopLevel() ? " (top)" : "")
                    .arg(children.join(',')));
        } else if (const auto* picture = dynamic_cast<const ID3v2::AttachedPictureFrame*>(frame)) {
            // Only a front cover is named as such; every other picture type shows as "other", so a
            // wrongly typed cover fails the comparison.
            lines.append(QStringLiteral("APIC %1 %2")
                             .arg(textOf(picture->mimeType()))
                             .arg(picture->type() == ID3v2::AttachedPictureFrame::FrontCover
                                      ? "front cover"
                                      : "other"));
        } else {
            // Frames of any other kind appear as id and TagLib's text. A TXXX frame reads
            // "[description] value", which is the form the Vorbis comment tests expect, for
            // example "TXXX [WEATHER] calm".
            lines.append(id + ' ' + textOf(frame->toString()));
        }
    }
    return lines;
}

// The bit rate of a file's first audio stream (a cover is a stream too).
int audioKbpsOf(const QString& path)
{
    // "a:0" picks the first audio stream, so an attached cover's video stream is not counted.
    // ffprobe gives bit/s, for example "64000", which becomes 64. Output that is missing or cannot
    // be read becomes 0.
    return qRound(runTool("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                      "stream=bit_rate", "-of", "csv=p=0", path})
                      .value_or(QString())
                      .toDouble() /
                  1000);
}

// The chapters as lines: "start-end title".
QStringList describedChapters(const QList<SourceChapter>& chapters)
{
    // One line per chapter in the order given, so the expected lists also check the order in which
    // chapters are read.
    QStringList lines;
    for (const SourceChapter& chapter : chapters)
        lines.append(
            QStringLiteral("%1-%2 %3").arg(chapter.startMs).arg(chapter.endMs).arg(chapter.title));
    return lines;
}

// The processes this test started that are still there.
QStringList childProcesses()
{
    // Every numeric folder under /proc is a process; other folders have no stat file, fail to open
    // and are skipped.
    QStringList children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        // Splitting starts two characters past the last ')', skipping ") ". fields[0] is the state
        // and fields[1] is the parent's pid. For example, "42 (a (b)) S 7 …" gives "S", "7", ….
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // Only direct children of this test process are listed; the entry keeps the "(name) state
        // …" text so that a failed comparison shows what is still running.
        if (fields.size() > 1 && fields[1].toInt() == ::getpid())
            children.append(QString::fromUtf8(line.mid(line.indexOf('('))));
    }
    return children;
}

// Random bytes over the audio data of an MP4 whose index stands in front: the container reads,
// the audio does not decode (as with DRM).
void scrambleAudioData(const QString& path)
{
    // The random bytes start just past the "mdat" box type and run to the end of the file, so the
    // boxes before it can still be read.
    QByteArray bytes = contentOf(path);
    const qsizetype data = bytes.indexOf("mdat");
    // The fixed seed writes the same bytes on every run, so the test fails or passes the same way
    // each time.
    QRandomGenerator generator(21);
    for (qsizetype i = data + 4; i < bytes.size(); ++i)
        bytes[i] = char(generator.bounded(256));
    writeFile(path, bytes);
}

// The metadata files of decoding runs left in the private folder.
QStringList metadataFilesIn(const Engine& engine)
{
    // Searches one level only: each folder directly under the work folder's "tmp" is listed for
    // files whose names start with "meta-".
    QStringList files;
    QDir tmp(engine.work.filePath(QStringLiteral("tmp")));
    for (const QString& folder : tmp.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        files += QDir(tmp.filePath(folder)).entryList({QStringLiteral("meta-*")}, QDir::Files);
    return files;
}

// How long the sources of the cut-short tests last.
constexpr int EndingSourceMs = 6000;

// A tone of EndingSourceMs in the kind of file path's extension names: made by FFmpeg with
// arguments, or, where piper names "ffmpeg" or "sox", written by that tool into a pipe, which
// leaves the header's sizes as they were before any audio came.
bool makeEndingSource(const QString& path, const QStringList& arguments, const QString& piper)
{
    // EndingSourceMs as seconds, 6.0, for the tone's length.
    const double seconds = EndingSourceMs / 1000.0;
    // With no piper, FFmpeg writes the file itself through makeAudio, with the arguments given.
    // With a piper, those arguments are not used.
    if (piper.isEmpty())
        return makeAudio(path, seconds, arguments);
    // The suffix becomes the format name (for example "wav", "aiff" or "flac"). The path is passed
    // as sh's $0 after the -c script. Piping through cat means the writer only ever sees a pipe,
    // so it cannot seek back to fill in sizes.
    const QString command =
        piper == "sox"
            ? QStringLiteral("sox -n -t %1 - synth %2 sine 440 | cat > \"$0\"")
            : QStringLiteral("ffmpeg -nostdin -v error -f lavfi -i sine=f=440:d=%2 -f %1 "
                             "- | cat > \"$0\"");
    // The result of runTool being present is taken as success.
    return runTool("sh", {"-c", command.arg(QFileInfo(path).suffix()).arg(seconds), path})
        .has_value();
}

// Where the first of positions at or after the middle of the file stands; -1 for none.
qsizetype firstFromMiddle(const QList<qsizetype>& positions, qsizetype size)
{
    // positionsOf gives ascending offsets, so the first one at or past size / 2 is returned. For
    // example, size 1000 with {0, 300, 620} gives 620; {0, 300} gives -1.
    for (const qsizetype at : positions) {
        if (at >= size / 2)
            return at;
    }
    return -1;
}

// Each search resumes one byte past the last hit, so overlapping matches are found too.
QList<qsizetype> positionsOf(const QByteArray& bytes, const QByteArray& pattern)
{
    QList<qsizetype> positions;
    for (qsizetype at = bytes.indexOf(pattern); at >= 0; at = bytes.indexOf(pattern, at + 1))
        positions.append(at);
    return positions;
}

// Cuts the file at path short about its middle, as cut says: "in a page" anywhere; "between
// pages" where an Ogg page begins, "between frames" where a FLAC frame begins, "between packets"
// where an MP4's audio packet begins, "between samples" after a whole number of a WAV's or an
// AIFF's 16-bit sample frames: no decoder notices that the file ends there. Empty: left whole.
bool cutSource(const QString& path, const QString& cut)
{
    // An empty cut leaves the file unread and unchanged.
    if (cut.isEmpty())
        return true;
    const QByteArray bytes = contentOf(path);
    const qsizetype size = bytes.size();
    // The plain middle is used for "in a page" and for any cut name not matched below.
    qsizetype at = size / 2;
    if (cut == "between pages") {
        at = firstFromMiddle(positionsOf(bytes, "OggS"), size);
    } else if (cut == "between frames") {
        // The pattern searched for is the one the comment above gives for the start of a FLAC
        // frame.
        at = firstFromMiddle(positionsOf(bytes, "\xFF\xF8"), size);
    } else if (cut == "between packets") {
        // ffprobe lists the byte offset of each audio packet in file order. An empty line, such as
        // after the last newline, reads as 0, which lies below the middle and is passed over.
        QList<qsizetype> packets;
        for (const QString& line :
             runTool("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                 "packet=pos", "-of", "csv=p=0", path})
                 .value_or(QString())
                 .split('\n'))
            packets.append(line.toLongLong());
        at = firstFromMiddle(packets, size);
    } else if (cut == "between samples") {
        // Audio of a WAV starts 8 bytes after "data", past the chunk id and size. Audio of an AIFF
        // starts 16 bytes after "SSND", past the id, size, offset and block size.
        const qsizetype data =
            path.endsWith(".wav") ? bytes.indexOf("data") + 8 : bytes.indexOf("SSND") + 16;
        // Rounds down to a multiple of 4 bytes past the audio's start, which is a whole number of
        // 16-bit mono or stereo frames. For example, data 44 and size 1002: 501 − 44 = 457 → 456,
        // so the cut falls at 500.
        at = data + (size / 2 - data) / 4 * 4;
    }
    // No cut point found (-1), or one at the very end, fails the helper, so a test never runs on a
    // file that was meant to be cut but is still whole.
    if (at <= 0 || at >= size)
        return false;
    // Keeps the bytes before at and drops the rest.
    writeFile(path, bytes.left(at));
    return true;
}

} // namespace

// Each slot ending in _data supplies the rows that QtTest runs through the slot of the same name.
class FormatsTest : public QObject {
    Q_OBJECT
private slots:
    void audioFileNames_data();
    void audioFileNames();
    void decoderReport_data();
    void decoderReport();
    void decodedSourceRate_data();
    void decodedSourceRate();
    void ffmetadataChapters_data();
    void ffmetadataChapters();

    // The tool-running tests check ToolRun's piping, which process results are kept and which
    // processes are left, with small shell scripts in place of FFmpeg and SoX.
    void fedToolRun_data();
    void fedToolRun();
    void pipedToolRun_data();
    void pipedToolRun();
    void fedToolRunKeepsTheLastDiagnostics();
    void stopEndsFeederAndTool();

    // The ending tests check what a source's own bytes show about where it should end, and when a
    // source that decoded without complaint still counts as cut short.
    void sourceEnding_data();
    void sourceEnding();
    void cutShortFailure_data();
    void cutShortFailure();

    // The conversion tests run the whole engine on real files and check the result, the untouched
    // source and the private folder.
    void otherFormatsConvert_data();
    void otherFormatsConvert();
    void badSourcesFailWithFfmpegsReason_data();
    void badSourcesFailWithFfmpegsReason();
    void cutShortSourcesFailUntouched_data();
    void cutShortSourcesFailUntouched();
    void stopInTheMiddleOfABook();

    void staleCapturesGoAtTheNextRun();

    // The tag tests call CopyOtherFormatTags directly on a ready-made MP3, without running a
    // conversion.
    void tagsChaptersAndCover_data();
    void tagsChaptersAndCover();
    void vorbisCommentsBecomeFrames_data();
    void vorbisCommentsBecomeFrames();
    void unreadableTagsLeaveNoTags();
    void ownRateOfOpusLeavesOutItsCover();

    // These tests check how adding paths treats a folder tree versus a file named on its own.
    void commandLineFoldersTakeAudioFiles_data();
    void commandLineFoldersTakeAudioFiles();
};

// Extensions are matched in any letter case; of the audio names listed, only MP3 is read by SoX
// without FFmpeg.
void FormatsTest::audioFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("audio");
    QTest::addColumn<bool>("soxReads");
    QTest::newRow("mp3") << "/m/a.mp3" << true << true;
    QTest::newRow("MP3 in capitals") << "/m/A.MP3" << true << true;
    QTest::newRow("m4b in capitals") << "/m/book.M4B" << true << false;
    QTest::newRow("opus") << "/m/talk.opus" << true << false;
    QTest::newRow("flac") << "/m/x.flac" << true << false;
    QTest::newRow("aiff") << "/m/x.Aiff" << true << false;
    QTest::newRow("cover") << "/m/cover.jpg" << false << false;
    QTest::newRow("playlist") << "/m/list.m3u" << false << false;
    QTest::newRow("cue sheet") << "/m/book.cue" << false << false;
    // Only the last extension counts, so an audio extension followed by another one is not audio.
    QTest::newRow("audio name before another extension") << "/m/a.mp3.txt" << false << false;
    QTest::newRow("no extension") << "/m/noext" << false << false;
    // A name that is only a dot and an extension has no base name and is not taken as audio.
    QTest::newRow("only a hidden name") << "/m/.mp3" << false << false;
    // Only the last part of the path is looked at, so a folder whose name ends in an audio
    // extension does not make the file inside it audio.
    QTest::newRow("folder named like audio") << "/m/book.m4b/notes" << false << false;
}

void FormatsTest::audioFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, audio);
    QFETCH(bool, soxReads);
    // Each name is checked by both functions, so an audio name that SoX cannot read (soxReads
    // false) still counts as audio.
    QCOMPARE(IsAudioFileName(name), audio);
    QCOMPARE(SoxReadsDirectly(name), soxReads);
}

// decodedMs is the last out_time_us divided by 1000: 60000363 µs gives 60000 and 35898050 gives
// 35898. "N/A" or no line at all gives none.
void FormatsTest::decoderReport_data()
{
    QTest::addColumn<QString>("diagnostics");
    QTest::addColumn<int>("ending");
    QTest::addColumn<int>("code");
    QTest::addColumn<qint64>("decodedMs"); // -1: none
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("lostReader");
    const int exited = int(ToolResult::Ending::Exited);
    // clang-format off
    QTest::newRow("whole source") << "out_time_us=23220\nprogress=continue\nout_time_us=60000363\nspeed= 431x\nprogress=end\n" << exited << 0 << qint64(60000) << "" << false;
    // FFmpeg exits 0 here, yet the "partial file" complaint makes it a failure; the reason keeps
    // the words after FFmpeg's "[name @ address]" prefix.
    QTest::newRow("cut short, exit 0") << "[aac @ 0x561bef69d840] Input buffer exhausted before END element found\nout_time_us=23220\n[mov,mp4,m4a,3gp,3g2,mj2 @ 0x561bef6888c0] stream 0, offset 0x4947a: partial file\nout_time_us=35898050\nprogress=end\n" << exited << 0 << qint64(35898) << "FFmpeg could not decode all of the source: stream 0, offset 0x4947a: partial file" << false;
    // The source's own path and ": " are dropped from the front of the line.
    QTest::newRow("not audio, its path left out") << "/m/a.m4b: Invalid data found when processing input\n" << exited << 1 << qint64(-1) << "ffmpeg: Invalid data found when processing input" << false;
    // A path that is not the source's stays in the reason.
    QTest::newRow("another path kept") << "/m/b.m4b: Invalid data found when processing input\n" << exited << 1 << qint64(-1) << "ffmpeg: /m/b.m4b: Invalid data found when processing input" << false;
    // Diagnostics with nothing to quote give a reason that names only the exit code.
    QTest::newRow("exit code without words") << "out_time_us=N/A\nprogress=end\n" << exited << 69 << qint64(-1) << "FFmpeg ended with exit code 69." << false;
    QTest::newRow("crashed") << "out_time_us=100000\n" << int(ToolResult::Ending::Crashed) << 11 << qint64(100) << "FFmpeg stopped unexpectedly." << false;
    // A broken pipe counts as losing the reader; the reason quotes the last line of the
    // diagnostics.
    QTest::newRow("its reader went away") << "av_interleaved_write_frame(): Broken pipe\nError writing trailer of pipe:1: Broken pipe\n" << exited << 1 << qint64(-1) << "ffmpeg: Error writing trailer of pipe:1: Broken pipe" << true;
    // A run that was stopped gives no failure at all, but it still counts as having lost its
    // reader.
    QTest::newRow("ended by the run") << "" << int(ToolResult::Ending::Stopped) << 9 << qint64(-1) << "" << true;
    // Not starting gives the diagnostics unchanged as the reason; the code is the same one the
    // fed-run rows expect for a program that cannot start.
    QTest::newRow("not started") << "Could not start \"/t/ffmpeg\": No such file or directory" << int(ToolResult::Ending::NotStarted) << -2147221451 << qint64(-1) << "Could not start \"/t/ffmpeg\": No such file or directory" << false;
    // clang-format on
}

void FormatsTest::decoderReport()
{
    QFETCH(QString, diagnostics);
    QFETCH(int, ending);
    QFETCH(int, code);
    QFETCH(qint64, decodedMs);
    QFETCH(QString, reason);
    QFETCH(bool, lostReader);
    ToolResult result;
    result.ending = ToolResult::Ending(ending);
    result.code = code;
    result.diagnostics = diagnostics;
    // ReadDecoderReport reads only the diagnostics text, while DecoderFailure and
    // DecoderLostItsReader take the whole result; -1 here stands for no decoded length.
    QCOMPARE(ReadDecoderReport(diagnostics).decodedMs.value_or(-1), decodedMs);
    const std::optional<FileFailure> failure = DecoderFailure(result, QStringLiteral("/m/a.m4b"));
    // No failure is compared as an empty string, matching the empty reasons in the rows.
    QCOMPARE(failure ? FailureText(*failure) : QString(), reason);
    QCOMPARE(DecoderLostItsReader(result), lostReader);
}

// Each row is FFmpeg's description of a source. The rate kept comes out of a fixed set of rates,
// as these rows show: 64 stays 64, 63 falls to 56, rates above the range become 320 and rates
// below it become 8.
void FormatsTest::decodedSourceRate_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("audioKbps"); // as TagLib reads it; -1: it cannot
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("sampleRate"); // of the first audio stream
    const QString duration = QStringLiteral("  Duration: 00:00:07.30, start: 0.000000, bitrate: "
                                            "%1 kb/s\n");
    const QString cover = QStringLiteral(
        "\n  Stream #0:1: Video: mjpeg (Baseline), yuvj420p, 600x600, 90k tbr (attached pic)");
    // clang-format off
    QTest::newRow("AAC at 64") << duration.arg(66) + "  Stream #0:0[0x1](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, fltp, 64 kb/s (default)" << -1 << "64" << 44100;
    QTest::newRow("AAC at 63 takes the rate below") << "  Stream #0:0[0x1](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, stereo, fltp, 63 kb/s (default)" << -1 << "56" << 44100;
    QTest::newRow("Vorbis") << "  Stream #0:0: Audio: vorbis, 44100 Hz, mono, fltp, 112 kb/s" << -1 << "112" << 44100;
    QTest::newRow("above the highest rate") << "  Stream #0:0: Audio: aac (LC), 48000 Hz, 5.1, fltp, 500 kb/s" << -1 << "320" << 48000;
    QTest::newRow("below the lowest rate") << "  Stream #0:0: Audio: aac (HE-AACv2), 22050 Hz, mono, fltp, 5 kb/s" << -1 << "8" << 22050;
    // Lossless and PCM sources always keep 320, whatever rate their stream or file shows.
    QTest::newRow("FLAC") << duration.arg(700) + "  Stream #0:0: Audio: flac, 44100 Hz, stereo, s16" << -1 << "320" << 44100;
    QTest::newRow("ALAC, whatever its rate") << "  Stream #0:0[0x1](und): Audio: alac (alac / 0x63616C61), 44100 Hz, mono, s16p, 141 kb/s (default)" << -1 << "320" << 44100;
    QTest::newRow("PCM of an AIFF") << "  Stream #0:0: Audio: pcm_s16be, 8000 Hz, mono, s16, 128 kb/s" << -1 << "320" << 8000;
    // With no rate on the Opus stream line, the file's rate from the Duration line is used: 95
    // falls to 80.
    QTest::newRow("Opus: the file's rate") << duration.arg(95) + "  Stream #0:0: Audio: opus, 48000 Hz, mono, fltp" << -1 << "80" << 48000;
    // With a cover, the file's 192 includes the picture, so the rate TagLib reads for the audio
    // (74) is used instead, and falls to 64.
    QTest::newRow("Opus with a cover: the audio's own rate") << duration.arg(192) + "  Stream #0:0: Audio: opus, 48000 Hz, stereo, fltp" + cover << 74 << "64" << 48000;
    QTest::newRow("the audio's own rate before the file's") << duration.arg(95) + "  Stream #0:0: Audio: opus, 48000 Hz, mono, fltp" << 40 << "40" << 48000;
    // A cover and no rate for the audio itself gives no rate at all, rather than one inflated by
    // the picture.
    QTest::newRow("a cover, and no rate of the audio's own") << duration.arg(192) + "  Stream #0:0: Audio: opus, 48000 Hz, stereo, fltp" + cover << -1 << "" << 48000;
    // The rate on the first audio stream's line (96) wins over TagLib's 900; the video stream's
    // line is passed over for both the rate and the sample rate.
    QTest::newRow("a video: its audio stream") << duration.arg(900) + "  Stream #0:0[0x1](und): Video: h264, yuv420p, 64x64, 800 kb/s\n  Stream #0:1[0x2](und): Audio: aac (LC), 22050 Hz, stereo, fltp, 96 kb/s (default)" << 900 << "96" << 22050;
    QTest::newRow("the first audio stream") << "  Stream #0:0: Audio: aac, 44100 Hz, stereo, fltp, 96 kb/s\n  Stream #0:1: Audio: flac, 11025 Hz, stereo, s16" << -1 << "96" << 44100;
    // A metadata line indented further that merely quotes a stream line is not read as a stream.
    QTest::newRow("tag text is no stream") << "    title           : Stream #0:0: Audio: aac, 8000 Hz, 8 kb/s\n  Stream #0:0: Audio: vorbis, 44100 Hz, mono, fltp, 160 kb/s" << -1 << "160" << 44100;
    // With no audio stream, ProbedSampleRate gives 0.
    QTest::newRow("no audio stream") << "  Stream #0:0: Video: png, rgb24, 32x32" << -1 << "" << 0;
    QTest::newRow("no rate at all") << "  Stream #0:0: Audio: opus, 48000 Hz, mono, fltp" << -1 << "" << 48000;
    // clang-format on
}

void FormatsTest::decodedSourceRate()
{
    QFETCH(QString, output);
    QFETCH(int, audioKbps);
    QFETCH(QString, rate);
    QFETCH(int, sampleRate);
    const std::optional<int> kept =
        KeptKbps(DecodedRateFacts(output, audioKbps < 0 ? std::nullopt : std::optional(audioKbps)));
    QCOMPARE(kept ? QString::number(*kept) : QString(), rate);
    QCOMPARE(ProbedSampleRate(output), sampleRate);
}

// Chapter sections of FFmpeg's metadata text. Times are in TIMEBASE units and converted to
// milliseconds: 44100 at 1/44100 gives 1000. Titles undo the escapes \= \; \# and \\. Chapters
// whose times cannot be read are dropped.
void FormatsTest::ffmetadataChapters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("chapters");
    // clang-format off
    QTest::newRow("milliseconds, escaped and wide titles") << ";FFMETADATA1\ntitle=Book\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=20000\ntitle=第一章 🎧\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=20000\nEND=70000\ntitle=Two\\=x\\;y\\#z\\\\\n" << QStringList{"0-20000 第一章 🎧", "20000-70000 Two=x;y#z\\"};
    QTest::newRow("samples as the time base") << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/44100\nSTART=44100\nEND=88200\ntitle=One\n" << QStringList{"1000-2000 One"};
    // A title line ending in a backslash carries on to the next line, and the break is kept in the
    // title.
    QTest::newRow("a title over two lines") << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=5\ntitle=a\\\nb\n" << QStringList{"0-5 a\nb"};
    QTest::newRow("no title") << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=5\n" << QStringList{"0-5 "};
    // Dropped are a chapter with no END, one with a zero denominator and one ending before it
    // starts; only the last, valid chapter remains.
    QTest::newRow("times that cannot be read") << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\ntitle=no end\n[CHAPTER]\nTIMEBASE=1/0\nSTART=0\nEND=5\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=9\nEND=5\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=5\nEND=9\ntitle=good\n" << QStringList{"5-9 good"};
    // A [STREAM] section ends the chapter, so its title does not replace the chapter's.
    QTest::newRow("a stream section ends a chapter") << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=5\ntitle=one\n[STREAM]\ntitle=not a chapter\n" << QStringList{"0-5 one"};
    // Text with no [CHAPTER] section gives no chapters, whatever other keys it holds.
    QTest::newRow("none") << ";FFMETADATA1\ntitle=Book\nartist=Me\n" << QStringList{};
    // clang-format on
}

void FormatsTest::ffmetadataChapters()
{
    QFETCH(QString, text);
    QFETCH(QStringList, chapters);
    QCOMPARE(describedChapters(ReadFfmetadataChapters(text)), chapters);
}

void FormatsTest::fedToolRun_data()
{
    // Each row gives the feeder's script, the tool's script and the endings, codes and received
    // bytes expected of both.
    QTest::addColumn<QString>("feeder"); // a shell script; "<missing>": a program that is not there
    QTest::addColumn<QString>("tool");   // a shell script; its folder is the working folder
    QTest::addColumn<int>("toolEnding");
    QTest::addColumn<int>("toolCode");
    QTest::addColumn<int>("feederEnding");
    QTest::addColumn<int>("feederCode");
    QTest::addColumn<QByteArray>("received"); // what the tool wrote to "got"
    const int exited = int(ToolResult::Ending::Exited);
    const int notStarted = int(ToolResult::Ending::NotStarted);
    // clang-format off
    QTest::newRow("feeds the tool") << "printf 'abc'" << "cat > got" << exited << 0 << exited << 0 << QByteArray("abc");
    // A feeder that fails does not fail the tool, which still gets the bytes written before the
    // exit; the feeder's stderr is checked below.
    QTest::newRow("feeder fails, the tool reads to the end") << "printf ab; echo oops >&2; exit 3" << "cat > got" << exited << 0 << exited << 3 << QByteArray("ab");
    // trap '' PIPE makes the feeder ignore the closed pipe, so it never ends by itself; only the
    // run can end it, which gives Stopped with code 9 while the tool's own exit code 4 is kept.
    QTest::newRow("tool fails, the endless feeder is ended") << "trap '' PIPE; while :; do echo y; done" << "head -c 4 > got; exit 4" << exited << 4 << int(ToolResult::Ending::Stopped) << 9 << QByteArray("y\ny\n");
    // When the feeder cannot start, the tool is not started either, and both report the same
    // not-started code.
    QTest::newRow("feeder missing") << "<missing>" << "cat > got" << notStarted << -2147221451 << notStarted << -2147221451 << QByteArray();
    // clang-format on
}

void FormatsTest::fedToolRun()
{
    QFETCH(QString, feeder);
    QFETCH(QString, tool);
    QFETCH(int, toolEnding);
    QFETCH(int, toolCode);
    QFETCH(int, feederEnding);
    QFETCH(int, feederCode);
    QFETCH(QByteArray, received);
    QTemporaryDir temp;
    // The working folder stays set while this object lives, so "got" is written into temp.
    const WorkingFolder working(temp.path());
    // The <missing> row swaps in a program path inside the empty temp folder, so that program
    // cannot be started.
    ToolCommand feederCommand = shellCommand(feeder);
    if (feeder == "<missing>")
        feederCommand.program = temp.filePath(QStringLiteral("ffmpeg"));

    ToolRun run;
    std::optional<ToolResult> result;
    // result stays empty until finished is emitted. The QTRY macros keep the event loop running
    // while they wait, which lets the signal arrive.
    connect(&run, &ToolRun::finished, this, [&result](const ToolResult& r) { result = r; });
    run.startFed(feederCommand, shellCommand(tool));
    QTRY_VERIFY_WITH_TIMEOUT(result, 10000);

    QCOMPARE(int(result->ending), toolEnding);
    QCOMPARE(result->code, toolCode);
    QCOMPARE(int(run.feederResult().ending), feederEnding);
    QCOMPARE(run.feederResult().code, feederCode);
    // For the missing feeder, nothing must have been written, so the expected content is empty.
    QCOMPARE(contentOf(temp.filePath(QStringLiteral("got"))), received);
    if (feeder.contains("oops"))
        QCOMPARE(run.feederResult().diagnostics, QStringLiteral("oops\n"));
    if (feeder == "<missing>")
        QVERIFY2(run.feederResult().diagnostics.startsWith("Could not start sh -c <missing>"),
                 qPrintable(run.feederResult().diagnostics));
    // Once finished has been emitted, the run no longer counts as running, and no child process
    // may outlive it.
    QVERIFY(!run.isRunning());
    // The comparison is retried because a process can still show in /proc for a moment after it
    // has ended.
    QTRY_COMPARE(childProcesses(), QStringList());
}

void FormatsTest::pipedToolRun_data()
{
    // With startPipe, first feeds second, which feeds the last tool "cat > got"; feederResult(i)
    // is read by place in the pipe.
    QTest::addColumn<QString>("first"); // shell scripts, each feeding the next
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("firstEnding");
    QTest::addColumn<int>("secondCode");
    QTest::addColumn<QByteArray>("received"); // what the tool wrote to "got"
    const int exited = int(ToolResult::Ending::Exited);
    // clang-format off
    QTest::newRow("passes through both") << "printf abc" << "tr a-z A-Z" << exited << 0 << QByteArray("ABC");
    // The middle tool quits after 4 bytes with code 5, so the first, which ignores the closed
    // pipe, has to be stopped by the run.
    QTest::newRow("middle fails, the endless first is ended") << "trap '' PIPE; while :; do echo y; done" << "head -c 4; exit 5" << int(ToolResult::Ending::Stopped) << 5 << QByteArray("y\ny\n");
    // clang-format on
}

// Three tools: each feeder's result is kept by its place in the pipe.
void FormatsTest::pipedToolRun()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, firstEnding);
    QFETCH(int, secondCode);
    QFETCH(QByteArray, received);
    QTemporaryDir temp;
    const WorkingFolder working(temp.path());
    ToolRun run;
    std::optional<ToolResult> result;
    connect(&run, &ToolRun::finished, this, [&result](const ToolResult& r) { result = r; });
    run.startPipe({shellCommand(first), shellCommand(second)}, shellCommand("cat > got"));
    QTRY_VERIFY_WITH_TIMEOUT(result, 10000);
    // The last tool's result succeeds in both rows; the feeders' failures show only through
    // feederResult.
    QVERIFY(result->succeeded());
    QCOMPARE(int(run.feederResult(0).ending), firstEnding);
    QCOMPARE(run.feederResult(1).code, secondCode);
    QCOMPARE(contentOf(temp.filePath(QStringLiteral("got"))), received);
    QTRY_COMPARE(childProcesses(), QStringList());
}

// The feeder writes 20,001 lines to stderr, far more than FeederDiagnosticsLimit allows to be
// kept.
void FormatsTest::fedToolRunKeepsTheLastDiagnostics()
{
    ToolRun run;
    std::optional<ToolResult> result;
    connect(&run, &ToolRun::finished, this, [&result](const ToolResult& r) { result = r; });
    // A damaged book makes FFmpeg complain for every packet: far more than is kept.
    run.startFed(shellCommand("i=0; while [ $i -lt 20000 ]; do echo \"complaint $i\" "
                              ">&2; i=$((i+1)); done; echo 'the last words' >&2"),
                 shellCommand("cat > /dev/null"));
    // The longer timeout leaves room for a shell loop of 20,000 writes.
    QTRY_VERIFY_WITH_TIMEOUT(result, 20000);
    const QString kept = run.feederResult().diagnostics;
    // What is kept is the tail: within the limit, more than half of it, and ending with the last
    // lines written.
    QVERIFY(kept.size() <= ToolRun::FeederDiagnosticsLimit);
    QVERIFY(kept.size() > ToolRun::FeederDiagnosticsLimit / 2);
    QVERIFY(kept.endsWith("complaint 19999\nthe last words\n"));
}

// With exec, each sh becomes the program itself, so exactly two child processes are expected and
// stop has to end both.
void FormatsTest::stopEndsFeederAndTool()
{
    QTemporaryDir temp;
    const WorkingFolder working(temp.path());
    ToolRun run;
    std::optional<ToolResult> result;
    connect(&run, &ToolRun::finished, this, [&result](const ToolResult& r) { result = r; });
    run.startFed(shellCommand("exec sleep 60"), shellCommand("exec cat > got"));
    // Stopping only after both processes show ensures that stop meets two running programs.
    QTRY_COMPARE(childProcesses().size(), 2);
    run.stop();
    QTRY_VERIFY_WITH_TIMEOUT(result, 5000);
    // Both the tool's result and the feeder's must report Stopped.
    QCOMPARE(result->ending, ToolResult::Ending::Stopped);
    QCOMPARE(run.feederResult().ending, ToolResult::Ending::Stopped);
    QTRY_COMPARE(childProcesses(), QStringList());
}

void FormatsTest::sourceEnding_data()
{
    // Each row makes a 6 s source of one kind, cuts it or leaves it whole, and states what
    // ReadSourceEnding must report.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("arguments"); // for FFmpeg
    QTest::addColumn<QString>("piper");         // the tool that writes it into a pipe, if any
    QTest::addColumn<QString>("cut");           // how it is cut short, if it is
    QTest::addColumn<QString>("cutShort");
    // The length it states lies from fromMs to the source's own; -1: it states none.
    QTest::addColumn<qint64>("fromMs");
    const QStringList vorbis = {"-c:a", "libvorbis"};
    const QStringList opus = {"-c:a", "libopus"};
    const QStringList book = {"-c:a", "aac", "-b:a", "64k", "-movflags", "+faststart"};
    const QString inPage = "the file ends in the middle of an Ogg page";
    const QString unended = "the file ends before the end of its Ogg stream";
    const qint64 whole = EndingSourceMs;
    // An Ogg stream's length leaves out its first page of audio.
    const qint64 oggFrom = EndingSourceMs - 1100;
    // clang-format off
    QTest::newRow("Ogg Vorbis") << "a.ogg" << vorbis << "" << "" << "" << oggFrom;
    QTest::newRow("Ogg Vorbis cut in a page") << "a.ogg" << vorbis << "" << "in a page" << inPage << qint64(-1);
    // A cut exactly at a page start leaves a stated length that may be anything from 0 up, but the
    // stream's last page is missing.
    QTest::newRow("Ogg Vorbis cut between pages") << "a.ogg" << vorbis << "" << "between pages" << unended << qint64(0);
    QTest::newRow("Opus") << "a.opus" << opus << "" << "" << "" << oggFrom;
    QTest::newRow("Opus cut in a page") << "a.opus" << opus << "" << "in a page" << inPage << qint64(-1);
    QTest::newRow("Opus cut between pages") << "a.opus" << opus << "" << "between pages" << unended << qint64(0);
    QTest::newRow("FLAC in Ogg") << "a.oga" << QStringList{"-c:a", "flac"} << "" << "" << "" << oggFrom;
    QTest::newRow("FLAC") << "a.flac" << QStringList() << "" << "" << "" << whole;
    // A FLAC, WAV, AIFF or M4B cut at a clean boundary is not reported as cut short, but its
    // header still states the whole 6 s.
    QTest::newRow("FLAC cut between frames") << "a.flac" << QStringList() << "" << "between frames" << "" << whole;
    // A file written into a pipe states no length.
    QTest::newRow("FLAC written into a pipe") << "a.flac" << QStringList() << "ffmpeg" << "" << "" << qint64(-1);
    QTest::newRow("WAV") << "a.wav" << QStringList() << "" << "" << "" << whole;
    QTest::newRow("WAV cut between samples") << "a.wav" << QStringList() << "" << "between samples" << "" << whole;
    QTest::newRow("WAV, 24-bit stereo") << "a.wav" << QStringList{"-ac", "2", "-c:a", "pcm_s24le"} << "" << "" << "" << whole;
    QTest::newRow("WAV written into a pipe by FFmpeg") << "a.wav" << QStringList() << "ffmpeg" << "" << "" << qint64(-1);
    QTest::newRow("WAV written into a pipe by SoX") << "a.wav" << QStringList() << "sox" << "" << "" << qint64(-1);
    QTest::newRow("AIFF") << "a.aiff" << QStringList() << "" << "" << "" << whole;
    QTest::newRow("AIFF cut between samples") << "a.aiff" << QStringList() << "" << "between samples" << "" << whole;
    QTest::newRow("AIFF written into a pipe by FFmpeg") << "a.aiff" << QStringList() << "ffmpeg" << "" << "" << qint64(-1);
    QTest::newRow("AIFF written into a pipe by SoX") << "a.aiff" << QStringList() << "sox" << "" << "" << qint64(-1);
    QTest::newRow("M4B") << "a.m4b" << book << "" << "" << "" << whole;
    QTest::newRow("M4B cut between packets") << "a.m4b" << book << "" << "between packets" << "" << whole;
    QTest::newRow("M4A with ALAC") << "a.m4a" << QStringList{"-c:a", "alac"} << "" << "" << "" << whole;
    // An MP3 states no length here.
    QTest::newRow("MP3") << "a.mp3" << QStringList() << "" << "" << "" << qint64(-1);
    // clang-format on
}

// What a source shows of its end without being decoded: an Ogg stream's last page, and the
// length a header states, which stays when the file is cut short; none for a file written into
// a pipe, whose header could not be filled in.
void FormatsTest::sourceEnding()
{
    QFETCH(QString, name);
    QFETCH(QStringList, arguments);
    QFETCH(QString, piper);
    QFETCH(QString, cut);
    QFETCH(QString, cutShort);
    QFETCH(qint64, fromMs);
    QTemporaryDir dir;
    const QString source = dir.filePath(name);
    // Both helpers must succeed, so a row never runs on a file that was not made or not cut as it
    // asks.
    QVERIFY(makeEndingSource(source, arguments, piper));
    QVERIFY(cutSource(source, cut));

    const SourceEnding ending = ReadSourceEnding(source);
    QCOMPARE(ending.cutShort, cutShort);
    // fromMs −1 means no stated length is expected; otherwise the stated length must fall between
    // fromMs and the 6 s made.
    QCOMPARE(ending.statedMs.has_value(), fromMs >= 0);
    if (ending.statedMs) {
        QVERIFY2(*ending.statedMs >= fromMs && *ending.statedMs <= EndingSourceMs,
                 qPrintable(QString::number(*ending.statedMs)));
    }
}

void FormatsTest::cutShortFailure_data()
{
    // The source is one of three kinds, named in the column; decodedMs is the length FFmpeg is
    // taken to have decoded.
    QTest::addColumn<QString>("source"); // "WAV", "WAV written into a pipe", "Ogg cut in a page"
    QTest::addColumn<qint64>("decodedMs");
    QTest::addColumn<QString>("reason"); // empty: not cut short
    const QString cut = QStringLiteral("FFmpeg could not decode all of the source: ");
    // clang-format off
    QTest::newRow("decoded to the end") << "WAV" << qint64(6000) << "";
    // A WAV that states 6.0 s fails only when the decoded length falls well short: 250 ms less is
    // accepted, 1 s less is not.
    QTest::newRow("a quarter second short") << "WAV" << qint64(5750) << "";
    // The reason gives both lengths in seconds, to one decimal place.
    QTest::newRow("a second short") << "WAV" << qint64(5000) << cut + "the file holds 5.0 s of the 6.0 s it says it lasts.";
    QTest::newRow("half of it") << "WAV" << qint64(3000) << cut + "the file holds 3.0 s of the 6.0 s it says it lasts.";
    // Decoding more than the stated length is not a failure.
    QTest::newRow("longer than it says") << "WAV" << qint64(9000) << "";
    // With no stated length, there is nothing to compare against, so no failure.
    QTest::newRow("no length stated") << "WAV written into a pipe" << qint64(100) << "";
    // A cut Ogg page is a failure whatever length was decoded.
    QTest::newRow("an Ogg page cut off") << "Ogg cut in a page" << qint64(3000) << cut + "the file ends in the middle of an Ogg page.";
    // clang-format on
}

// A source FFmpeg decoded without a complaint fails when it is cut short all the same.
void FormatsTest::cutShortFailure()
{
    QFETCH(QString, source);
    QFETCH(qint64, decodedMs);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // The source name picks the file: an Ogg Vorbis cut in a page, or a whole WAV written either
    // directly or through FFmpeg into a pipe.
    const bool ogg = source.startsWith("Ogg");
    const QString path = dir.filePath(ogg ? "a.ogg" : "a.wav");
    QVERIFY(makeEndingSource(path, ogg ? QStringList{"-c:a", "libvorbis"} : QStringList(),
                             source.endsWith("pipe") ? "ffmpeg" : ""));
    QVERIFY(cutSource(path, ogg ? "in a page" : ""));

    const std::optional<FileFailure> failure = CutShortFailure(path, decodedMs);
    QCOMPARE(failure ? FailureText(*failure) : QString(), reason);
    // Every failure given here is of the kind SourceCutShort.
    QVERIFY(!failure || failure->kind == FileFailure::Kind::SourceCutShort);
}

void FormatsTest::otherFormatsConvert_data()
{
    QTest::addColumn<QString>("name");
    // kbps −1 leaves the result's bit rate unchecked, as for the Opus and WAV rows; tag lists the
    // frames expected, with %end% standing for the result's own TLEN.
    QTest::addColumn<QStringList>("arguments"); // for FFmpeg; empty: an M4B with chapters
    QTest::addColumn<int>("kbps");              // at the source's own rate
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<QStringList>("tag"); // of the result, without its length
    const QString v4 = QStringLiteral("ID3v2.4");
    // clang-format off
    QTest::newRow("M4B with chapters and a cover") << "book.m4b" << QStringList() << 64 << 44100 << QStringList{v4, "TPE1 Its Reader", "TIT2 The Book", "APIC image/png front cover", "CHAP ch0 0-667 第一章 🎧", "CHAP ch1 667-1333 Two=x", "CHAP ch2 1333-%end% Past the end", "CTOC toc (top): ch0,ch1,ch2"};
    QTest::newRow("M4A with ALAC") << "song.M4A" << QStringList{"-c:a", "alac", "-metadata", "title=Lossless"} << 320 << 44100 << QStringList{v4, "TIT2 Lossless"};
    QTest::newRow("Opus at 48 kHz") << "talk.opus" << QStringList{"-c:a", "libopus", "-b:a", "64k", "-metadata", "artist=Talker"} << -1 << 48000 << QStringList{v4, "TPE1 Talker"};
    QTest::newRow("WAV at 8 kHz, mono") << "phone.wav" << QStringList{"-ar", "8000", "-ac", "1"} << -1 << 8000 << QStringList{v4};
    // The chapter comments start at 0 and 1.5 s, so at 0 and 1000 ms in the result; the last one
    // ends at 1333, the 2 s source divided by 1.5.
    QTest::newRow("FLAC with chapter comments") << "lecture.flac" << QStringList{"-metadata", "title=Lecture", "-metadata", "CHAPTER001=00:00:00.000", "-metadata", "CHAPTER001NAME=Intro", "-metadata", "CHAPTER002=00:00:01.500", "-metadata", "CHAPTER002NAME=Body"} << 320 << 44100 << QStringList{v4, "TIT2 Lecture", "CHAP ch0 0-1000 Intro", "CHAP ch1 1000-1333 Body", "CTOC toc (top): ch0,ch1"};
    QTest::newRow("Ogg Vorbis, stereo") << "show.ogg" << QStringList{"-ac", "2", "-c:a", "libvorbis", "-b:a", "112k", "-metadata", "album=Shows"} << 112 << 44100 << QStringList{v4, "TALB Shows"};
    QTest::newRow("AIFF") << "take.aiff" << QStringList() << 320 << 44100 << QStringList{v4};
    QTest::newRow("raw AAC without tags") << "stream.aac" << QStringList{"-c:a", "aac", "-b:a", "64k"} << 64 << 44100 << QStringList{v4};
    QTest::newRow("raw AAC with an ID3v2 tag") << "tagged.aac" << QStringList{"-c:a", "aac", "-b:a", "64k", "-write_id3v2", "1", "-metadata", "title=Raw"} << 64 << 44100 << QStringList{v4, "TIT2 Raw"};
    QTest::newRow("the audio of a video") << "clip.mp4" << QStringList{"-f", "lavfi", "-i", "color=blue:s=32x32:d=3", "-c:v", "mpeg4", "-c:a", "aac", "-b:a", "96k", "-shortest"} << 96 << 44100 << QStringList{v4};
    // clang-format on
}

// Every kind of source converts as an MP3 does: at 150 %, at its own rate, to an MP3 of a
// third less length, with its tags; the private folder keeps no metadata file.
void FormatsTest::otherFormatsConvert()
{
    QFETCH(QString, name);
    QFETCH(QStringList, arguments);
    QFETCH(int, kbps);
    QFETCH(int, sampleRate);
    QFETCH(QStringList, tag);
    Engine engine;
    // No chosen rate, so each source keeps its own rate.
    engine.choices.kbps = std::nullopt;
    const QString source = engine.folder(QStringLiteral("in")) + '/' + name;
    // Empty arguments with an .m4b name make a book with three chapters, one of which ends past
    // the book's end.
    if (arguments.isEmpty() && name.endsWith(".m4b")) {
        QVERIFY(
            makeBook(source, 2.0,
                     {{0, 1000, "第一章 🎧"}, {1000, 2000, "Two=x"}, {2000, 9000, "Past the end"}}));
    } else {
        QVERIFY(makeAudio(source, 2.0, arguments));
    }
    const QByteArray before = contentOf(source);
    engine.list.append(source);
    QVERIFY(engine.convert());

    QCOMPARE(engine.outcome->converted, 1);
    QCOMPARE(engine.outcome->failures.size(), 0);
    QCOMPARE(engine.outcome->untagged.size(), 0);
    QCOMPARE(engine.outcome->guessedRate, QStringList());
    // The result takes the source's base name with .mp3, so "song.M4A" gives "song.mp3".
    const QString result = engine.choices.outputFolder + '/' + QFileInfo(name).completeBaseName() +
                           QStringLiteral(".mp3");
    QCOMPARE(entriesOf(engine.choices.outputFolder), QStringList{QFileInfo(result).fileName()});
    // MP3 frames are long at low rates, and so are the encoder's delay and padding.
    QVERIFY2(qAbs(durationOf(result) - 2.0 / 1.5) < 0.1 + 2000.0 / sampleRate,
             qPrintable(QString::number(durationOf(result))));
    if (kbps > 0)
        QCOMPARE(audioKbpsOf(result), kbps);
    QCOMPARE(runTool("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                 "stream=sample_rate", "-of", "csv=p=0", result})
                 .value_or(QString()),
             QString::number(sampleRate));
    // The source is byte for byte what it was before the run.
    QCOMPARE(contentOf(source), before);
    QCOMPARE(metadataFilesIn(engine), QStringList());

    // The length frame is the result's own; the chapters end with it.
    TagLib::MPEG::File mp3(QFile::encodeName(result).constData(), false);
    // The TLEN text, or an empty string when the tag holds none.
    const QString length = mp3.hasID3v2Tag() && !mp3.ID3v2Tag()->frameList("TLEN").isEmpty()
                               ? textOf(mp3.ID3v2Tag()->frameList("TLEN").front()->toString())
                               : QString();
    QStringList described = describedTag(result);
    // The TLEN line is removed, so the expected list does not have to know the exact length.
    described.removeAll("TLEN " + length);
    // TLEN must be within 60 ms of the length measured from the result.
    QVERIFY(qAbs(length.toLongLong() - durationOf(result) * 1000) < 60);
    // The record names the choices and the length FFmpeg decoded.
    const std::optional<ConversionRecord> record = ConversionRecord::readFrom(result);
    // The record must hold the choices listed here, starting with 150 %, and a source length
    // within 60 ms of the 2 s made.
    QVERIFY(record && record->sameChoices({150, false, std::nullopt, 0}));
    QVERIFY2(qAbs(record->sourceMs - 2000) < 60, qPrintable(record->text()));
    // The last frame must be the conversion's TXXX frame carrying the record's text; takeLast
    // removes it before the remaining frames are compared.
    QCOMPARE(described.takeLast(), "TXXX [Brindlewave conversion] " + record->text());
    // %end% in the expected lines becomes the result's TLEN value.
    for (QString& line : tag)
        line.replace("%end%", length);
    QCOMPARE(described, tag);
}

void FormatsTest::badSourcesFailWithFfmpegsReason_data()
{
    QTest::addColumn<QString>("kind");
    // The reason must start with the first column and contain the second; an empty second column
    // always matches.
    QTest::addColumn<QString>("reason"); // what it begins with
    QTest::addColumn<QString>("saying"); // and what it says
    // clang-format off
    QTest::newRow("a text file named .m4b") << "text" << "ffmpeg: Invalid data found when processing input" << "";
    QTest::newRow("an empty .m4b") << "empty" << "ffmpeg: Invalid data found when processing input" << "";
    QTest::newRow("audio data cut short") << "cut" << "FFmpeg could not decode all of the source: " << "partial file";
    QTest::newRow("audio that does not decode") << "scrambled" << "ffmpeg: " << "Invalid data found when processing input";
    QTest::newRow("no audio stream") << "image" << "ffmpeg: " << "matches no streams";
    // clang-format on
}

// Nothing is put in place, the source stays as it is, and the reason is FFmpeg's.
void FormatsTest::badSourcesFailWithFfmpegsReason()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QFETCH(QString, saying);
    Engine engine;
    // The result would be put beside the source, so the listing of "in" below shows that nothing
    // was put in place.
    engine.choices.saveLocation = SaveLocation::BesideSource;
    const QString in = engine.folder(QStringLiteral("in"));
    // The "image" kind is a video-only MP4, so it has no audio stream to pick.
    const QString source = in + (kind == "image" ? "/cover.mp4" : "/book.m4b");
    if (kind == "text") {
        writeFile(source, "This is a text file, not a book.\n");
    } else if (kind == "empty") {
        writeFile(source, {});
    } else if (kind == "image") {
        QVERIFY(runTool("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "color=red:s=32x32:d=1",
                                   "-c:v", "mpeg4", source}));
    } else {
        QVERIFY(makeBook(source, 30.0, {}));
        if (kind == "cut")
            writeFile(source, contentOf(source).chopped(QFileInfo(source).size() / 2));
        else
            scrambleAudioData(source);
    }
    const QByteArray before = contentOf(source);
    engine.list.append(source);
    QVERIFY(engine.convert());

    QCOMPARE(engine.outcome->converted, 0);
    QCOMPARE(engine.outcome->failures.size(), 1);
    const QString said = FailureText(engine.outcome->failures.first());
    QVERIFY2(said.startsWith(reason) && said.contains(saying), qPrintable(said));
    // The reason must not contain the source's path.
    QVERIFY2(!said.contains(source), qPrintable(said));
    QCOMPARE(entriesOf(in), QStringList{QFileInfo(source).fileName()});
    QCOMPARE(contentOf(source), before);
    QCOMPARE(metadataFilesIn(engine), QStringList());
    // The check is made at once, not retried: every tool must already have ended when convert
    // returns.
    QCOMPARE(childProcesses(), QStringList());
}

void FormatsTest::cutShortSourcesFailUntouched_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("arguments"); // for FFmpeg
    QTest::addColumn<QString>("cut");
    QTest::addColumn<QString>("saying"); // what the reason says after FFmpeg's words
    // Only the start of the reason is checked, because the lengths it names vary with the encoder.
    const QString holds = QStringLiteral("the file holds ");
    // clang-format off
    QTest::newRow("Ogg Vorbis cut in a page") << "show.ogg" << QStringList{"-c:a", "libvorbis"} << "in a page" << "the file ends in the middle of an Ogg page.";
    QTest::newRow("Ogg Vorbis cut between pages") << "show.ogg" << QStringList{"-c:a", "libvorbis"} << "between pages" << "the file ends before the end of its Ogg stream.";
    QTest::newRow("Opus cut in a page") << "talk.opus" << QStringList{"-c:a", "libopus"} << "in a page" << "the file ends in the middle of an Ogg page.";
    QTest::newRow("FLAC cut between frames") << "lecture.flac" << QStringList() << "between frames" << holds;
    QTest::newRow("WAV cut between samples") << "phone.wav" << QStringList() << "between samples" << holds;
    QTest::newRow("AIFF cut between samples") << "take.aiff" << QStringList() << "between samples" << holds;
    QTest::newRow("M4B cut between packets") << "book.m4b" << QStringList{"-c:a", "aac", "-b:a", "64k", "-movflags", "+faststart"} << "between packets" << holds;
    // clang-format on
}

// Sources cut short where FFmpeg decodes what is left without a word: each fails, converted in
// place, and stays as it was.
void FormatsTest::cutShortSourcesFailUntouched()
{
    QFETCH(QString, name);
    QFETCH(QStringList, arguments);
    QFETCH(QString, cut);
    QFETCH(QString, saying);
    Engine engine;
    engine.choices.saveLocation = SaveLocation::BesideSource;
    const QString in = engine.folder(QStringLiteral("in"));
    const QString source = in + '/' + name;
    // No piper, so FFmpeg writes the file itself and its header states the full length before the
    // cut.
    QVERIFY(makeEndingSource(source, arguments, {}));
    QVERIFY(cutSource(source, cut));
    const QByteArray before = contentOf(source);
    engine.list.append(source);
    QVERIFY(engine.convert());

    QCOMPARE(engine.outcome->converted, 0);
    QCOMPARE(engine.outcome->failures.size(), 1);
    const QString said = FailureText(engine.outcome->failures.first());
    QVERIFY2(said.startsWith("FFmpeg could not decode all of the source: " + saying),
             qPrintable(said));
    // The hidden partial result is gone and the source's name is the only entry left.
    QCOMPARE(entriesOf(in), QStringList{name});
    QCOMPARE(contentOf(source), before);
    QCOMPARE(metadataFilesIn(engine), QStringList());
}

void FormatsTest::stopInTheMiddleOfABook()
{
    Engine engine;
    engine.choices.saveLocation = SaveLocation::BesideSource;
    const QString in = engine.folder(QStringLiteral("in"));
    const QString source = in + "/long.m4b";
    // A 600 s source keeps FFmpeg and SoX running long enough to stop them in the middle.
    QVERIFY(makeAudio(source, 600, {"-c:a", "aac", "-b:a", "64k"}));
    const QByteArray before = contentOf(source);
    engine.list.append(source);
    engine.run.start();
    // Both tools are running, and SoX is writing its hidden partial result.
    QTRY_COMPARE(childProcesses().size(), 2);
    // Exactly one hidden partial file with this marker in its name must appear, and must hold some
    // bytes, before the stop.
    QTRY_COMPARE(entriesOf(in).filter(QStringLiteral(".brindlewave-")).size(), 1);
    QTRY_VERIFY(QFileInfo(in + '/' + entriesOf(in).filter(".brindlewave-").value(0)).size() > 0);
    engine.run.stop();
    QTRY_VERIFY(engine.outcome.has_value());

    QVERIFY(engine.outcome->stopped);
    QCOMPARE(engine.outcome->converted, 0);
    // After the stop, the partial result is removed and only the source is left.
    QCOMPARE(entriesOf(in), QStringList{"long.m4b"});
    QCOMPARE(contentOf(source), before);
    QCOMPARE(metadataFilesIn(engine), QStringList());
    QTRY_COMPARE(childProcesses(), QStringList());
}

// A run killed while FFmpeg described or decoded a source left its captures in the private
// folder; the next run removes them, but not a capture a living run holds.
void FormatsTest::staleCapturesGoAtTheNextRun()
{
    Engine engine;
    // The private folder is named with the effective user id and set to owner-only access.
    const QString privateFolder =
        engine.work.filePath(QStringLiteral("tmp/brindlewave-%1").arg(::geteuid()));
    QVERIFY(QDir().mkpath(privateFolder));
    QVERIFY(QFile::setPermissions(privateFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner));
    // Two captures are left from a run that is over; "meta-LiVing.txt" stands for one that a
    // living run holds.
    const QStringList captures = {"meta-AbCdEf.txt", "out-AbCdEf.txt", "meta-LiVing.txt"};
    for (const QString& name : captures) {
        QFile capture(privateFolder + '/' + name);
        QVERIFY(capture.open(QIODevice::WriteOnly));
        QVERIFY(capture.write(";FFMETADATA1\n") > 0 && capture.flush());
        // Each capture is dated a day earlier.
        QVERIFY(capture.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1),
                                    QFileDevice::FileModificationTime));
    }
    QFile living(privateFolder + "/meta-LiVing.txt");
    QVERIFY(living.open(QIODevice::ReadOnly));
    // The exclusive lock is taken without waiting and stays held while living is open, that is, to
    // the end of the test; the run has to leave this file alone.
    QCOMPARE(::flock(living.handle(), LOCK_EX | LOCK_NB), 0);
    const QString source = engine.folder(QStringLiteral("in")) + "/a.mp3";
    QVERIFY(makeMp3(source, 1.0));
    engine.list.append(source);
    QVERIFY(engine.convert());

    QCOMPARE(engine.outcome->converted, 1);
    // Both stale captures, the "meta-" one and the "out-" one, are gone, and only the locked one
    // remains.
    QCOMPARE(QDir(privateFolder).entryList({"meta-*", "out-*"}, QDir::Files),
             QStringList{"meta-LiVing.txt"});
}

void FormatsTest::tagsChaptersAndCover_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("chapterCount");
    QTest::addColumn<QStringList>("tag");
    // clang-format off
    QTest::newRow("M4B at 150 %, the last chapter past the end") << "m4b" << 3 << QStringList{"ID3v2.4", "TPE1 Its Reader", "TIT2 The Book", "APIC image/png front cover", "CHAP ch0 0-667 Chapter 1 第一章 🎧", "CHAP ch1 667-1333 Chapter 2 第一章 🎧", "CHAP ch2 1333-1400 Chapter 3 第一章 🎧", "CTOC toc (top): ch0,ch1,ch2", "TLEN 1400"};
    // With five chapters, the fourth and fifth start at 2000 and 2667 ms, past 1400, and are left
    // out.
    QTest::newRow("chapters starting after the end are left out") << "m4b" << 5 << QStringList{"ID3v2.4", "TPE1 Its Reader", "TIT2 The Book", "APIC image/png front cover", "CHAP ch0 0-667 Chapter 1 第一章 🎧", "CHAP ch1 667-1333 Chapter 2 第一章 🎧", "CHAP ch2 1333-1400 Chapter 3 第一章 🎧", "CTOC toc (top): ch0,ch1,ch2", "TLEN 1400"};
    // An empty tag list here: the 300-chapter case is checked separately below.
    QTest::newRow("300 chapters") << "m4b" << 300 << QStringList();
    QTest::newRow("Ogg Vorbis with a picture") << "ogg" << 0 << QStringList{"ID3v2.4", "TIT2 Vorbis Title", "APIC image/jpeg front cover", "TLEN 1400"};
    QTest::newRow("FLAC with a picture") << "flac" << 0 << QStringList{"ID3v2.4", "TIT2 Flac Title", "APIC image/png front cover", "TLEN 1400"};
    // clang-format on
}

// Tags made from other kinds of tags, on a result MP3: text frames, the front cover, chapters at
// the new speed, ended or left out at the result's end.
void FormatsTest::tagsChaptersAndCover()
{
    QFETCH(QString, kind);
    QFETCH(int, chapterCount);
    QFETCH(QStringList, tag);
    QTemporaryDir temp;
    const QString source = temp.filePath("source." + kind);
    const QString result = temp.filePath(QStringLiteral("result.mp3"));
    // The result is a ready-made 1.4 s MP3, matching the 1400 ms passed to CopyOtherFormatTags.
    QVERIFY(makeMp3(result, 1.4));
    QList<SourceChapter> chapters;
    for (int i = 0; i < chapterCount; ++i) {
        // Past 10 chapters, each lasts 4 ms, so 300 of them (1200 ms, or 800 ms at 1.5) all fit
        // within the result.
        const qint64 length = chapterCount > 10 ? 4 : 1000;
        chapters.append(
            {i * length, (i + 1) * length, QStringLiteral("Chapter %1 第一章 🎧").arg(i + 1)});
    }
    if (kind == "m4b") {
        QVERIFY(makeBook(source, 2.0, {}));
    } else if (kind == "ogg") {
        QVERIFY(makeAudio(source, 2.0, {"-c:a", "libvorbis", "-metadata", "title=Vorbis Title"}));
        // A METADATA_BLOCK_PICTURE comment, as TagLib writes one.
        TagLib::Ogg::Vorbis::File ogg(QFile::encodeName(source).constData());
        // The picture is handed to the tag through addPicture and is not deleted here.
        auto* picture = new TagLib::FLAC::Picture;
        picture->setType(TagLib::FLAC::Picture::FrontCover);
        picture->setMimeType("image/jpeg");
        // The length 26 covers the four leading bytes and the 22 characters of the text after
        // them.
        picture->setData(TagLib::ByteVector("\xff\xd8\xff\xe0 not much of a picture", 26));
        ogg.tag()->addPicture(picture);
        QVERIFY(ogg.save());
    } else {
        QVERIFY(makeAudio(source, 2.0, {"-metadata", "title=Flac Title"}));
        // Copies the audio and adds a single-frame PNG as an attached picture, written to a second
        // file because FFmpeg cannot write the file it is reading.
        QVERIFY(runTool("ffmpeg", {"-v",
                                   "error",
                                   "-y",
                                   "-i",
                                   source,
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "color=red:s=32x32:d=1",
                                   "-map",
                                   "0:a",
                                   "-map",
                                   "1:v",
                                   "-frames:v",
                                   "1",
                                   "-c:a",
                                   "copy",
                                   "-c:v",
                                   "png",
                                   "-disposition:v",
                                   "attached_pic",
                                   source + ".flac"}));
        // The new file takes the source's name.
        QVERIFY(QFile::remove(source) && QFile::rename(source + ".flac", source));
    }
    const QByteArray before = contentOf(source);

    // Chapters and times are scaled by speed 1.5 and limited to the result's 1400 ms.
    const TagCopyResult copied = CopyOtherFormatTags(source, result, chapters, 1400, 1.5);
    QVERIFY2(copied.copied, qPrintable(copied.problem));
    QCOMPARE(copied.problem, QString());
    const QStringList described = describedTag(result);
    if (chapterCount == 300) {
        // Chapters of 4 ms, all within the result, in two parts of the table of contents.
        QCOMPARE(described.filter(QRegularExpression("^CHAP ")).size(), 300);
        // The last chapter, 1196-1200 ms in the source, becomes 797-800 in the result.
        QCOMPARE(described.filter(QRegularExpression("^CHAP ")).last(),
                 QStringLiteral("CHAP ch299 797-800 Chapter 300 第一章 🎧"));
        const QStringList contents = described.filter(QRegularExpression("^CTOC "));
        QCOMPARE(contents.size(), 3);
        // The first part holds 255 children (254 commas), ch0 to ch254; the second holds the other
        // 45; the top-level table lists only the two parts.
        QVERIFY2(contents[0].startsWith("CTOC part1: ch0,ch1,") && contents[0].endsWith(",ch254") &&
                     contents[0].count(',') == 254,
                 qPrintable(contents[0]));
        QVERIFY2(contents[1].startsWith("CTOC part2: ch255,") && contents[1].endsWith(",ch299") &&
                     contents[1].count(',') == 44,
                 qPrintable(contents[1]));
        QCOMPARE(contents[2], QStringLiteral("CTOC toc (top): part1,part2"));
    } else {
        QCOMPARE(described, tag);
    }
    // The source must be unchanged, and the result must still last as long as it did, not be cut
    // short by the tag writing.
    QCOMPARE(contentOf(source), before);
    QCOMPARE(durationOf(result) > 1.3, true);
}

void FormatsTest::vorbisCommentsBecomeFrames_data()
{
    // Each comment is written into a fresh Ogg Vorbis source; frames lists what the result's tag
    // must hold, apart from its length.
    QTest::addColumn<QStringList>("comments"); // "KEY=value", as an Ogg Vorbis source holds them
    QTest::addColumn<QStringList>("frames");   // of the result, but for its length
    // clang-format off
    QTest::newRow("the comment") << QStringList{"COMMENT=Read me"} << QStringList{"COMM Read me"};
    // COMMENTS is taken as a comment just as COMMENT is.
    QTest::newRow("COMMENTS is the comment too") << QStringList{"COMMENTS=Read me"} << QStringList{"COMM Read me"};
    QTest::newRow("a name of its own") << QStringList{"WEATHER=calm"} << QStringList{"TXXX [WEATHER] calm"};
    // clang-format on
    QStringList comments;
    QStringList frames;
    for (int i = 0; i < 10000; ++i) {
        // Keys padded to five digits, NOTE00000 to NOTE09999, in the order the frames are
        // expected.
        const QString key = QStringLiteral("NOTE%1").arg(i, 5, 10, QLatin1Char('0'));
        comments.append(key + QStringLiteral("=note %1").arg(i));
        frames.append(QStringLiteral("TXXX [%1] note %2").arg(key).arg(i));
    }
    QTest::newRow("10,000 comments") << comments << frames;
}

void FormatsTest::vorbisCommentsBecomeFrames()
{
    QFETCH(QStringList, comments);
    QFETCH(QStringList, frames);
    QTemporaryDir temp;
    const QString source = temp.filePath(QStringLiteral("source.ogg"));
    const QString result = temp.filePath(QStringLiteral("result.mp3"));
    QVERIFY(makeAudio(source, 1.0, {"-c:a", "libvorbis"}));
    QVERIFY(makeMp3(result, 0.7));
    {
        TagLib::Ogg::Vorbis::File ogg(QFile::encodeName(source).constData());
        for (const QString& comment : comments)
            ogg.tag()->addField(
                comment.section('=', 0, 0).toStdString(),
                TagLib::String(comment.section('=', 1).toStdString(), TagLib::String::UTF8), false);
        QVERIFY(ogg.save());
    }

    const TagCopyResult copied = CopyOtherFormatTags(source, result, {}, 700, 1.5);
    QVERIFY2(copied.copied, qPrintable(copied.problem));
    QCOMPARE(copied.problem, QString());
    // The frames must come exactly in the comments' order, between the version line and TLEN 700.
    QCOMPARE(describedTag(result), QStringList{"ID3v2.4"} + frames + QStringList{"TLEN 700"});
}

void FormatsTest::unreadableTagsLeaveNoTags()
{
    QTemporaryDir temp;
    const QString source = temp.filePath(QStringLiteral("noise.m4b"));
    const QString result = temp.filePath(QStringLiteral("result.mp3"));
    QByteArray noise(4096, '\0');
    // 1024 words of seeded random data fill the 4096 bytes, which cannot be read as any kind of
    // tagged file.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    writeFile(source, noise);
    QVERIFY(makeMp3(result, 1.0));
    const TagCopyResult copied = CopyOtherFormatTags(source, result, {}, 1000, 1.5);
    // A source whose tags cannot be read reports a problem, and the result keeps no tag and its
    // own length.
    QVERIFY(!copied.copied);
    QCOMPARE(copied.problem, QStringLiteral("The source's tags cannot be read"));
    QCOMPARE(describedTag(result), QStringList());
    QVERIFY(qAbs(durationOf(result) - 1.0) < 0.1);
}

// FFmpeg names no rate for an Opus stream; its file's rate counts a cover as audio. "Same bit rate
// as input file" takes the rate of the audio alone: a 3 s book at 73 kbit/s with a cover of 142 KB
// would otherwise be a file of some 450 kbit/s, encoded at 320.
void FormatsTest::ownRateOfOpusLeavesOutItsCover()
{
    Engine engine;
    engine.choices.kbps = std::nullopt;
    const QString source = engine.folder(QStringLiteral("in")) + "/talk.opus";
    // A constant 73 kbit/s; the result's rate below must be the one step beneath it, 64.
    QVERIFY(makeAudio(source, 3.0, {"-c:a", "libopus", "-b:a", "73k", "-vbr", "off"}));
    // Noise, which JPEG cannot make much smaller.
    const QString cover = engine.work.filePath(QStringLiteral("cover.jpg"));
    QVERIFY(runTool("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                               "nullsrc=s=440x440,geq=random(1)*255:128:128", "-frames:v", "1",
                               "-q:v", "2", cover}));
    // The noise cover must exceed 130 KB, so the file's overall rate would be far above the
    // audio's.
    QVERIFY(QFileInfo(cover).size() > 130 * 1024);
    {
        TagLib::Ogg::Opus::File opus(QFile::encodeName(source).constData());
        auto* picture = new TagLib::FLAC::Picture;
        picture->setType(TagLib::FLAC::Picture::FrontCover);
        picture->setMimeType("image/jpeg");
        const QByteArray data = contentOf(cover);
        picture->setData(TagLib::ByteVector(data.constData(), uint(data.size())));
        opus.tag()->addPicture(picture);
        QVERIFY(opus.save());
    }
    engine.list.append(source);
    QVERIFY(engine.convert());

    QVERIFY2(engine.outcome->failures.isEmpty(),
             qPrintable(FailureText(engine.outcome->failures.value(0))));
    QCOMPARE(engine.outcome->converted, 1);
    QCOMPARE(engine.outcome->guessedRate, QStringList());
    // No guessed rate and no changed rate may be reported.
    QCOMPARE(engine.outcome->changedRate.size(), 0);
    QCOMPARE(audioKbpsOf(engine.choices.outputFolder + "/talk.mp3"), 64);
}

void FormatsTest::commandLineFoldersTakeAudioFiles_data()
{
    QTest::addColumn<int>("folderFiles");
    QTest::addColumn<QStringList>("added");
    // "Book/~temp.mp3" is never added. notes.txt is added even with the audio-only choice, because
    // it is named on its own.
    const QStringList audio = {"Book/01.mp3", "Book/02.M4B", "Book/cd2/03.Opus", "notes.txt"};
    QTest::newRow("audio files") << int(DropAdding::FolderFiles::Audio) << audio;
    // Even with every file chosen, "Book/~temp.mp3" is left out. The expected order shows the
    // folder's files first, then its subfolder's, then the file named alone.
    QTest::newRow("every file") << int(DropAdding::FolderFiles::Every)
                                << QStringList{"Book/01.mp3",      "Book/02.M4B",   "Book/book.cue",
                                               "Book/cover.jpg",   "Book/info.txt", "Book/list.m3u",
                                               "Book/cd2/03.Opus", "notes.txt"};
}

// A folder adds the audio files of its tree, in any letter case; a file named on its own is
// taken as it is.
void FormatsTest::commandLineFoldersTakeAudioFiles()
{
    QFETCH(int, folderFiles);
    QFETCH(QStringList, added);
    QTemporaryDir temp;
    for (const char* name :
         {"Book/01.mp3", "Book/02.M4B", "Book/cover.jpg", "Book/info.txt", "Book/list.m3u",
          "Book/book.cue", "Book/~temp.mp3", "Book/cd2/03.Opus", "notes.txt"}) {
        QVERIFY(QDir().mkpath(QFileInfo(temp.filePath(name)).path()));
        // Each file holds its own name, so none of them is empty.
        writeFile(temp.filePath(name), name);
    }
    FileListModel list;
    ScriptedDialogs dialogs;
    // TellSkippedNames reports what adding skipped through the scripted dialogs; no dialog may be
    // shown.
    TellSkippedNames(dialogs,
                     DropAdding(list, ErrorBoxSink(dialogs), DropAdding::FolderFiles(folderFiles))
                         .add({temp.filePath("Book"), temp.filePath("notes.txt")}));
    QStringList entries;
    for (int row = 0; row < list.count(); ++row)
        entries.append(QDir(temp.path()).relativeFilePath(list.text(row)));
    QCOMPARE(entries, added);
    QCOMPARE(dialogs.shown.size(), 0);
}

QTEST_GUILESS_MAIN(FormatsTest)
#include "tst_formats.moc"
