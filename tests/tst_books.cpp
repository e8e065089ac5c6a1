// M4B and Opus results: made by the real tools, read back with other readers than their writers
// (ffprobe for chapters and streams, TagLib for tags and the cover).

#include "engine/run/ConvertedResult.h"
#include "engine/run/FileJob.h"
#include "engine/run/OutputPath.h"
#include "engine/tags/BookTags.h"
#include "support/AudioFixtures.h"
#include "support/ConversionFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <sys/stat.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

namespace {

// At 150 % the second chapter starts at 1.6 s: a fraction of a second that must not be rounded.
const QList<BookChapter> Chapters = {{0, 2400, QStringLiteral("第一章 🎧")},
                                     {2400, 4500, QStringLiteral("Two; = # \\ two")},
                                     {4500, 6000, QStringLiteral("Глава три")}};

// A book of six seconds with a title, an artist and Chapters, in the kind path's extension names
// (MP3, M4B or Ogg Vorbis), in stereo and with no cover.
bool makeSource(const QString& path)
{
    // The six seconds match the last chapter's end at 6000 ms.
    return makeBook(path, 6, Chapters,
                    {.title = QStringLiteral("Das Buch 本"), .cover = false, .channels = 2});
}

// A small PNG.
QByteArray makeCover(const QString& folder)
{
    const QString png = folder + QStringLiteral("/cover.png");
    // FFmpeg writes one 16×16 red frame from its lavfi colour source, as PNG by the file's
    // extension. If FFmpeg fails, roundTrip's check for empty bytes catches it.
    runTool(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "color=red:s=16x16:d=1", "-frames:v", "1", png});
    return contentOf(png);
}

// Gives the source its front cover with TagLib, as its kind keeps one.
bool addCover(const QString& path, const QByteArray& png, const char* mimeType = "image/png")
{
    // encodeName gives the path in the file system's encoding for TagLib's char-based
    // constructors.
    const QByteArray name = QFile::encodeName(path);
    const TagLib::ByteVector data(png.constData(), unsigned(png.size()));
    if (path.endsWith(".mp3")) {
        TagLib::MPEG::File file(name.constData());
        // Once addFrame is called, the frame belongs to the tag, which deletes it.
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        frame->setMimeType(mimeType);
        frame->setPicture(data);
        file.ID3v2Tag(true)->addFrame(frame);
        // Only the ID3v2 tag is written, and StripNone leaves any other tag of the file in place.
        return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone);
    }
    if (path.endsWith(".m4b")) {
        TagLib::MP4::File file(name.constData());
        // MP4 keeps its cover in the covr item, as a list holding this one PNG.
        file.tag()->setItem("covr", TagLib::MP4::CoverArtList().append(
                                        TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::PNG, data)));
        return file.save();
    }
    // FFmpeg writes no chapters into Ogg Vorbis: they are put in as Vorbis comments.
    TagLib::Ogg::Vorbis::File file(name.constData());
    // Keys run CHAPTER001, CHAPTER002 and so on. For example, the second chapter gives
    // CHAPTER002=00:00:02.400 and CHAPTER002NAME with its title.
    for (qsizetype i = 0; i < Chapters.size(); ++i) {
        const QByteArray key =
            QByteArray("CHAPTER") + QByteArray::number(i + 1).rightJustified(3, '0');
        const QTime start = QTime(0, 0).addMSecs(int(Chapters[i].startMs));
        file.tag()->addField(key.constData(),
                             start.toString(QStringLiteral("hh:mm:ss.zzz")).toStdString());
        // The title is passed as UTF-8 so that the Chinese, emoji and Cyrillic letters survive.
        file.tag()->addField((key + "NAME").constData(),
                             TagLib::String(Chapters[i].title.toStdString(), TagLib::String::UTF8));
    }
    // addPicture hands the picture to the Xiph comment, which then owns it.
    auto* picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType("image/png");
    picture->setData(data);
    file.tag()->addPicture(picture);
    return file.save();
}

QJsonObject probe(const QString& path)
{
    const std::optional<QString> json =
        runTool(QStringLiteral("ffprobe"), {"-v", "error", "-show_chapters", "-show_streams",
                                            "-show_format", "-of", "json", path});
    // A failed run gives an empty object, so later lookups find no chapters or streams.
    return json ? QJsonDocument::fromJson(json->toUtf8()).object() : QJsonObject();
}

struct Chapter {
    double startMs = 0;
    double endMs = 0;
    QString title;
};

QList<Chapter> chaptersOf(const QJsonObject& probed)
{
    QList<Chapter> chapters;
    for (const QJsonValue& each : probed.value("chapters").toArray()) {
        const QJsonObject chapter = each.toObject();
        // ffprobe writes times as strings of seconds, for example "1.600000" for 1600 ms; a
        // missing field reads as 0.
        chapters.append({chapter.value("start_time").toString().toDouble() * 1000,
                         chapter.value("end_time").toString().toDouble() * 1000,
                         chapter.value("tags").toObject().value("title").toString()});
    }
    return chapters;
}

// The text tags and front cover of a result, as TagLib reads them.
struct ReadTags {
    QString title;
    QString artist;
    QByteArray cover;
};

QString QText(const TagLib::String& text)
{
    // toCString(true) gives UTF-8 bytes, which fromUtf8 decodes.
    return QString::fromUtf8(text.toCString(true));
}

ReadTags tagsOf(const QString& path, OutputFormat format)
{
    const QByteArray name = QFile::encodeName(path);
    ReadTags read;
    if (format == OutputFormat::M4b) {
        TagLib::MP4::File file(name.constData());
        read.title = QText(file.tag()->title());
        read.artist = QText(file.tag()->artist());
        const TagLib::MP4::CoverArtList covers = file.tag()->item("covr").toCoverArtList();
        if (!covers.isEmpty())
            read.cover = QByteArray(covers.front().data().data(), covers.front().data().size());
        return read;
    }
    // Every format other than M4B is read as Ogg Opus, which is the only other result these tests
    // make.
    TagLib::Ogg::Opus::File file(name.constData());
    read.title = QText(file.tag()->title());
    read.artist = QText(file.tag()->artist());
    const auto pictures = file.tag()->pictureList();
    if (!pictures.isEmpty())
        read.cover = QByteArray(pictures.front()->data().data(), pictures.front()->data().size());
    return read;
}

DeployedTools realTools(const QString& folder)
{
    DeployedTools tools;
    tools.folder = folder;
    tools.sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    tools.ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    return tools;
}

std::optional<FileOutcome> convert(const FileTask& task, const DeployedTools& tools)
{
    FileJob job(task, tools);
    std::optional<FileOutcome> outcome;
    QObject::connect(&job, &FileJob::finished, [&outcome](const FileOutcome& o) { outcome = o; });
    job.start();
    // Waits up to a minute while the event loop runs. On a timeout, outcome stays empty, and each
    // caller checks for that with QVERIFY.
    [[maybe_unused]] const bool ended = QTest::qWaitFor([&] { return outcome.has_value(); }, 60000);
    return outcome;
}

FileTask bookTask(const QString& source, const QString& output, OutputFormat format)
{
    FileTask task;
    task.source = source;
    task.output = output;
    // At 150 %, a six-second source gives a result of about four seconds, which roundTrip checks.
    task.kbps = 64;
    task.speedPercent = 150;
    task.format = format;
    return task;
}

} // namespace

class BooksTest : public QObject {
    Q_OBJECT

private slots:
    void resultNames_data();
    void resultNames();
    void chaptersInResultTimes_data();
    void chaptersInResultTimes();
    void roundTrip_data();
    void roundTrip();
    void failures_data();
    void failures();
    void inPlace();
    void stopped();
    void coverTheResultCannotHold_data();
    void coverTheResultCannotHold();
};

void BooksTest::resultNames_data()
{
    QTest::addColumn<OutputFormat>("format");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("numbered");
    // Only the last extension is replaced: a.b keeps its inner dot, and the number goes before the
    // new ending.
    QTest::newRow("MP3") << OutputFormat::Mp3 << "/out/a.b.mp3"
                         << "/out/a.b1.mp3";
    QTest::newRow("M4B") << OutputFormat::M4b << "/out/a.b.m4b"
                         << "/out/a.b1.m4b";
    QTest::newRow("Opus") << OutputFormat::Opus << "/out/a.b.opus"
                          << "/out/a.b1.opus";
}

// A result is named by its format, and numbered with the same ending.
void BooksTest::resultNames()
{
    QFETCH(OutputFormat, format);
    QFETCH(QString, output);
    QFETCH(QString, numbered);
    ConversionChoices choices;
    choices.outputFolder = "/out";
    choices.format = format;
    // The source's upper-case .M4B is dropped whatever the format; '/' is the separator used to
    // join folder and name.
    QCOMPARE(OutputPathFor("/in/a.b.M4B", choices, {}, '/'), output);
    // The predicate marks only output itself as taken, so the first free number is 1.
    QCOMPARE(FreeNumberedPath(
                 output, [&](const QString& path) { return path == output; }, '/'),
             numbered);
    // A format's list entry reads back as the same format.
    QCOMPARE(FormatOfEntry(FormatEntry(format)), std::optional(format));
}

void BooksTest::chaptersInResultTimes_data()
{
    QTest::addColumn<QList<SourceChapter>>("chapters");
    QTest::addColumn<qint64>("resultMs");
    QTest::addColumn<QString>("text");

    // With the factor 1.5, 1500 ms becomes 1000 ms and 3000 ms becomes 2000 ms.
    QTest::newRow("divided by the factor")
        << QList<SourceChapter>{{0, 1500, "a"}, {1500, 3000, "b"}} << qint64(2000)
        << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=a\n"
           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=b\n";
    // Chapter a's end, 3300/1.5 = 2200, is cut to the result's 1990. Chapter b starts at 3000/1.5
    // = 2000, which is after 1990, so it is left out.
    QTest::newRow("ended by the result's end, one past it left out")
        << QList<SourceChapter>{{0, 3300, "a"}, {3000, 3600, "b"}} << qint64(1990)
        << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1990\ntitle=a\n";
    // 15/1.5 gives 10 ms. Each =, ;, #, backslash and newline in the title gets a backslash before
    // it.
    QTest::newRow("title escaped") << QList<SourceChapter>{{0, 15, "a=b;c#d\\e\nf"}} << qint64(2000)
                                   << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=10\n"
                                      "title=a\\=b\\;c\\#d\\\\e\\\nf\n";
}

void BooksTest::chaptersInResultTimes()
{
    QFETCH(QList<SourceChapter>, chapters);
    QFETCH(qint64, resultMs);
    QFETCH(QString, text);
    // 1.5 is the factor of every row, matching the times written in the rows.
    const QString made = ChaptersText(ResultChapters(chapters, 1.5, resultMs));
    QCOMPARE(made, text);
    // FFmpeg's text as this program reads it gives the titles back unchanged.
    QCOMPARE(ReadFfmetadataChapters(made).size(), text.count("[CHAPTER]"));
    QCOMPARE(ReadFfmetadataChapters(made).front().title, chapters.front().title);
}

void BooksTest::roundTrip_data()
{
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<OutputFormat>("format");
    // Each source kind is paired with each result format, giving six rows.
    for (const QString name : {"book.mp3", "book.m4b", "book.ogg"}) {
        QTest::addRow("%s to M4B", qPrintable(name)) << name << OutputFormat::M4b;
        QTest::addRow("%s to Opus", qPrintable(name)) << name << OutputFormat::Opus;
    }
}

void BooksTest::roundTrip()
{
    QFETCH(QString, sourceName);
    QFETCH(OutputFormat, format);
    QTemporaryDir work;
    const QString source = work.filePath(sourceName);
    QVERIFY(makeSource(source));
    const QByteArray cover = makeCover(work.path());
    QVERIFY(!cover.isEmpty());
    // For the Ogg source, this also adds the chapters as Vorbis comments, since FFmpeg writes none
    // there.
    QVERIFY(addCover(source, cover));
    const QString out = work.filePath("out");
    QVERIFY(QDir().mkdir(out));
    // The result is named book with the format's extension, in a folder of its own so that stray
    // files would show.
    const QString output = out + "/book" + ResultExtension(format);

    const std::optional<FileOutcome> outcome =
        convert(bookTask(source, output, format), realTools(work.path()));
    QVERIFY(outcome);
    QCOMPARE(int(outcome->result), int(FileOutcome::Result::Converted));
    QCOMPARE(outcome->tagProblem, QString());
    // Nothing but the result is left in its folder, hidden or not.
    QCOMPARE(entriesOf(out), QStringList{"book" + ResultExtension(format)});

    // The chapters, as ffprobe reads them from the source and from the result.
    const QJsonObject probed = probe(output);
    const QJsonArray streams = probed.value("streams").toArray();
    QVERIFY(!streams.isEmpty());
    // The first stream must be encoded in the format's codec: AAC for M4B, Opus otherwise.
    QCOMPARE(streams.first().toObject().value("codec_name").toString(),
             format == OutputFormat::M4b ? QStringLiteral("aac") : QStringLiteral("opus"));
    const QList<Chapter> before = chaptersOf(probe(source));
    const QList<Chapter> after = chaptersOf(probed);
    QCOMPARE(after.size(), Chapters.size());
    // ffprobe gives the duration in seconds; 6 s at 150 % is 4000 ms, checked within 100 ms.
    const double resultMs =
        probed.value("format").toObject().value("duration").toString().toDouble() * 1000;
    QVERIFY2(std::abs(resultMs - 4000) < 100, qPrintable(QString::number(resultMs)));
    for (qsizetype i = 0; i < after.size(); ++i) {
        QCOMPARE(after[i].title, Chapters[i].title);
        // Starts are compared with the source's chapters as ffprobe reads them, divided by 1.5,
        // within 10 ms. For example, the second chapter goes from 2400 to 1600.
        QVERIFY2(std::abs(after[i].startMs - before[i].startMs / 1.5) <= 10,
                 qPrintable(QString::number(after[i].startMs)));
        // Every end but the last is checked this way; the last is held only to the result's end
        // below.
        if (i + 1 < after.size())
            QVERIFY2(std::abs(after[i].endMs - before[i].endMs / 1.5) <= 10,
                     qPrintable(QString::number(after[i].endMs)));
    }
    // The last chapter ends with the result.
    QVERIFY2(after.last().endMs <= resultMs + 10, qPrintable(QString::number(after.last().endMs)));

    const ReadTags tags = tagsOf(output, format);
    QCOMPARE(tags.title, QStringLiteral("Das Buch 本"));
    // The artist comes from the source made by makeSource and must survive conversion.
    QCOMPARE(tags.artist, QStringLiteral("Its Reader"));
    QCOMPARE(tags.cover, cover);

    // A later run knows the result as this source's, made at this speed.
    QCOMPARE(MadeAtPercent(output), std::optional(150));
    ConversionChoices choices;
    choices.speedPercent = 150;
    choices.kbps = 64;
    choices.format = format;
    QVERIFY(IsConvertedResult(source, output, choices));
    // Changing only the speed makes the same result no longer count as this source's conversion.
    choices.speedPercent = 125;
    QVERIFY(!IsConvertedResult(source, output, choices));
}

void BooksTest::failures_data()
{
    QTest::addColumn<QString>("ffmpeg"); // a script put in place of FFmpeg; empty: the real one
    QTest::addColumn<bool>("readOnly");  // the output's folder may not be written
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("words");

    // Calls whose arguments contain pipe:0 swallow their input and fail with an encoder message.
    // Every other call runs the real ffmpeg found on PATH.
    QTest::newRow("encoder fails")
        << QStringLiteral("case \"$*\" in *pipe:0*) cat >/dev/null; "
                          "echo \"Unknown encoder 'libnone'\" >&2; exit 1;; esac\n"
                          "exec ffmpeg \"$@\"")
        << false << int(FileFailure::Kind::EncoderFailed) << QStringLiteral("Unknown encoder");
    // Reads 1000 bytes and then kills itself with SIGSEGV. No words are required, because an empty
    // string is contained in any message.
    QTest::newRow("encoder crashes")
        << QStringLiteral("case \"$*\" in *pipe:0*) head -c 1000 >/dev/null; kill -SEGV $$;; "
                          "esac\nexec ffmpeg \"$@\"")
        << false << int(FileFailure::Kind::DecoderCrashed) << QString();
    // The path lies inside a folder that does not exist, so the tool cannot be started.
    QTest::newRow("FFmpeg missing")
        << QString("missing") << false << int(FileFailure::Kind::DecoderNotStarted)
        << QStringLiteral("Could not start");
    // The real FFmpeg, with the output folder made unwritable.
    QTest::newRow("read-only folder")
        << QString() << true << int(FileFailure::Kind::FolderNotWritable) << QString();
}

void BooksTest::failures()
{
    QFETCH(QString, ffmpeg);
    QFETCH(bool, readOnly);
    QFETCH(int, kind);
    QFETCH(QString, words);
    QTemporaryDir work;
    const QString source = work.filePath("book.mp3");
    QVERIFY(makeSource(source));
    const QString out = work.filePath("out");
    QVERIFY(QDir().mkdir(out));
    DeployedTools tools = realTools(work.path());
    if (ffmpeg == "missing") {
        // The named path is never created.
        tools.ffmpeg = work.filePath("nothing/ffmpeg");
    } else if (!ffmpeg.isEmpty()) {
        tools.ffmpeg = work.filePath("ffmpeg");
        // A shell script in place of FFmpeg, which only its owner can read and run.
        writeFile(tools.ffmpeg, ("#!/bin/sh\n" + ffmpeg + "\n").toUtf8());
        QFile::setPermissions(tools.ffmpeg, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    if (readOnly)
        QVERIFY(::chmod(QFile::encodeName(out).constData(), 0555) == 0);

    // Both formats share one source and one set of tools, and each must fail in the same way.
    for (const OutputFormat format : {OutputFormat::M4b, OutputFormat::Opus}) {
        const QString output = out + "/book" + ResultExtension(format);
        const std::optional<FileOutcome> outcome = convert(bookTask(source, output, format), tools);
        QVERIFY(outcome);
        QCOMPARE(int(outcome->result), int(FileOutcome::Result::Failed));
        QCOMPARE(int(outcome->failure.kind), kind);
        // An empty words always passes; failing messages are printed in full.
        QVERIFY2(outcome->failure.toolMessage.contains(words),
                 qPrintable(outcome->failure.toolMessage));
        // Nothing is put in place, no partial is left, no tool is left running.
        QCOMPARE(entriesOf(out), QStringList());
        // No SoX or FFmpeg process may be left as a child of the test.
        QCOMPARE(childProcesses("sox"), 0);
        QCOMPARE(childProcesses("ffmpeg"), 0);
    }
}

// A book converted to its own format beside itself replaces itself once every check has passed.
void BooksTest::inPlace()
{
    QTemporaryDir work;
    const QString source = work.filePath("book.m4b");
    QVERIFY(makeSource(source));
    const QByteArray before = contentOf(source);
    const std::optional<FileOutcome> outcome =
        convert(bookTask(source, source, OutputFormat::M4b), realTools(work.path()));
    QVERIFY(outcome);
    QCOMPARE(int(outcome->result), int(FileOutcome::Result::Converted));
    // No temporary file is left beside the replaced book.
    QCOMPARE(entriesOf(work.path()), QStringList{"book.m4b"});
    // The file was rewritten, yet it still holds every chapter and the speed it was made at.
    QVERIFY(contentOf(source) != before);
    QCOMPARE(chaptersOf(probe(source)).size(), Chapters.size());
    QCOMPARE(MadeAtPercent(source), std::optional(150));
}

// Stopped while all three tools run: no process, no partial and no result is left.
void BooksTest::stopped()
{
    QTemporaryDir work;
    const QString source = work.filePath("long.mp3");
    // Five minutes of audio, long enough that the tools are still running when the job is stopped.
    QVERIFY(makeMp3(source, 300, 64));
    const QString out = work.filePath("out");
    QVERIFY(QDir().mkdir(out));
    FileJob job(bookTask(source, out + "/long.m4b", OutputFormat::M4b), realTools(work.path()));
    std::optional<FileOutcome> outcome;
    QObject::connect(&job, &FileJob::finished, [&outcome](const FileOutcome& o) { outcome = o; });
    job.start();
    // Waits for SoX to appear, or for the job to end, which the next check then fails.
    QTRY_VERIFY_WITH_TIMEOUT(childProcesses("sox") > 0 || outcome, 20000);
    QVERIFY(!outcome);
    // Stops the job while it is running, then waits for the finished signal.
    job.stop();
    QTRY_VERIFY_WITH_TIMEOUT(outcome, 20000);
    QCOMPARE(int(outcome->result), int(FileOutcome::Result::Stopped));
    QCOMPARE(entriesOf(out), QStringList());
    // The QTRY forms allow processes to exit after the outcome has been reported.
    QTRY_COMPARE(childProcesses("sox"), 0);
    QTRY_COMPARE(childProcesses("ffmpeg"), 0);
}

void BooksTest::coverTheResultCannotHold_data()
{
    QTest::addColumn<OutputFormat>("format");
    QTest::addColumn<QString>("problem");
    // M4B names the cover's MIME type in the problem text.
    QTest::newRow("M4B names it") << OutputFormat::M4b
                                  << "The result's format has no place for the source's cover "
                                     "(image/webp)";
    // Opus keeps a WebP cover, so no problem is reported.
    QTest::newRow("Opus holds it") << OutputFormat::Opus << QString();
}

// An M4B holds JPEG, PNG, GIF and BMP covers only: another is named, never silently lost.
void BooksTest::coverTheResultCannotHold()
{
    QFETCH(OutputFormat, format);
    QFETCH(QString, problem);
    QTemporaryDir work;
    const QString source = work.filePath("book.mp3");
    QVERIFY(makeSource(source));
    // A few bytes that start like a WebP file, stored under the image/webp type.
    QVERIFY(addCover(source, "RIFF....WEBPVP8 ", "image/webp"));
    const QString output = work.filePath("book") + ResultExtension(format);
    const std::optional<FileOutcome> outcome =
        convert(bookTask(source, output, format), realTools(work.path()));
    QVERIFY(outcome);
    // The cover problem does not fail the conversion: the result is still Converted.
    QCOMPARE(int(outcome->result), int(FileOutcome::Result::Converted));
    QCOMPARE(outcome->tagProblem, problem);
    // The other tags are still written.
    QCOMPARE(tagsOf(output, format).title, QStringLiteral("Das Buch 本"));
}

QTEST_GUILESS_MAIN(BooksTest)
#include "tst_books.moc"
