/*
 * Reads the album, track number and podcast mark from a file's tags, then groups files into books
 * by folder and album. ReadBookTags gives each file's tags, and BookOfEach maps each file to the
 * index of its book's first file. BookPartsOf reads tags only for the files in one folder that
 * exist on disk, and returns the files of the given file's book in their order.
 */
#include "engine/loudness/BookGroups.h"

#include "engine/platform/FileTests.h"
#include "engine/platform/Paths.h"
#include "engine/tools/CommandLine.h"

#include <QFile>
#include <QHash>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

namespace {

bool MarkedAsPodcast(TagLib::File* file)
{
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file))
        return mpeg->hasID3v2Tag() && mpeg->ID3v2Tag()->frameListMap().contains("PCST");
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file))
        return mp4->hasMP4Tag() && mp4->tag()->contains("pcst");
    return false;
}

} // namespace

BookTags ReadBookTags(const QString& path)
{
    // The false asks TagLib not to read audio properties, so only the tags are parsed.
    const TagLib::FileRef ref(QFile::encodeName(ToolFileArgument(path)).constData(), false);
    if (ref.isNull() || !ref.tag())
        return {};
    const TagLib::Tag* tag = ref.tag();
    BookTags tags;
    // to8Bit(true) yields UTF-8, which fromStdString decodes.
    tags.album = QString::fromStdString(tag->album().to8Bit(true)).trimmed();
    tags.track = int(tag->track());
    const QString genre = QString::fromStdString(tag->genre().to8Bit(true)).trimmed();
    tags.podcast = MarkedAsPodcast(ref.file()) ||
                   genre.compare(QLatin1String("Podcast"), Qt::CaseInsensitive) == 0;
    return tags;
}

QList<int> BookOfEach(const QStringList& files, const QList<BookTags>& tags)
{
    QList<int> books;
    QHash<QString, int> firstOfBook; // by folder and album
    for (int i = 0; i < files.size(); ++i) {
        const BookTags& each = tags.at(i);
        // Such a file points at itself, so no other file joins it.
        if (each.podcast || each.track <= 0 || each.album.isEmpty()) {
            books.append(i);
            continue;
        }
        // The NUL keeps folder and album apart in one key. For files 0, 1 and 2 in one folder with
        // album "X" and tracks 1, 2 and 0, the books are 0, 0 and 2.
        const QString key = GetFolderPart(files.at(i)) + QChar(0) + each.album;
        if (!firstOfBook.contains(key))
            firstOfBook.insert(key, i);
        books.append(firstOfBook.value(key));
    }
    return books;
}

QStringList BookPartsOf(const QString& file, const QStringList& files)
{
    // Only the files of one folder can be one book.
    const QString folder = GetFolderPart(file);
    QStringList neighbours;
    QList<BookTags> tags;
    for (const QString& each : files) {
        // A named pipe would hold the caller until something wrote to it; it is no part.
        if (GetFolderPart(each) != folder || !FileExistsOnDisk(each))
            continue;
        neighbours.append(each);
        tags.append(ReadBookTags(each));
    }
    const int index = int(neighbours.indexOf(file));
    // A file missing on disk, or in another folder, is not among the neighbours.
    if (index < 0)
        return {file};
    const QList<int> books = BookOfEach(neighbours, tags);
    QStringList parts;
    for (int i = 0; i < neighbours.size(); ++i)
        if (books.at(i) == books.at(index))
            parts.append(neighbours.at(i));
    return parts;
}
