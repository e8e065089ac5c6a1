#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a file's tags say about the book it may belong to.
struct BookTags {
    QString album;
    int track = 0;        // 0: none
    bool podcast = false; // an ID3 PCST frame, an MP4 "pcst" item, or the genre "Podcast"
};

// The tags of path; empty ones when it has none or cannot be read.
BookTags ReadBookTags(const QString& path);

// The book each file belongs to, as an index into files (the book's first file): the files of one
// folder that share one album and each have a track number are one book. A podcast episode, a
// file without a track number or without an album stands alone: its index is its own.
QList<int> BookOfEach(const QStringList& files, const QList<BookTags>& tags);

// The files of file's book among files, in their order, reading the tags of the files in its
// folder only; file alone when it stands alone or is not among files.
QStringList BookPartsOf(const QString& file, const QStringList& files);
