#pragma once

// Real MP3 files for the tests, made and measured with the real SoX and FFmpeg.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

// Runs a helper tool to its end; what it wrote on the channel (trimmed), or nothing when it failed.
std::optional<QString> runTool(const QString& program, const QStringList& arguments,
                               QProcess::ProcessChannel channel = QProcess::StandardOutput);

// A sine tone of the given length and bit rate.
bool makeMp3(const QString& path, double seconds, int kbps = 192);

// Sine tones one after the other, each {seconds, frequency in Hz}.
bool makeToneSequenceMp3(const QString& path, const QList<QPair<double, int>>& tones,
                         int kbps = 192);

// A tone of the given length made by FFmpeg, in the kind of file path's extension names; the
// arguments go before the output (a codec, a rate, channels, tags).
bool makeAudio(const QString& path, double seconds, const QStringList& arguments = {});

// A chapter of a made book: from startMs to endMs, in the source's times.
struct BookChapter {
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString title;
};

// bytes of seeded noise in which no MPEG frame can begin (no byte has all eight bits set), so
// SoX cannot take it for audio.
QByteArray framelessNoise(int bytes);

// What a made book holds beside its tone, its chapters and the artist "Its Reader".
struct BookExtras {
    QString title = QStringLiteral("The Book");
    bool cover = true; // a PNG front cover
    int channels = 1;
};

// A book in the kind path's extension names: an M4B as audiobooks come (AAC at 64 kbit/s, its
// index at the front), else an MP3 at 64 kbit/s or an Ogg Vorbis, with the chapters given.
bool makeBook(const QString& path, double seconds, const QList<BookChapter>& chapters,
              const BookExtras& extras = {});

// What ffprobe reads of a file: its length in seconds, its audio bit rate in kbit/s.
double durationOf(const QString& path);
int kbpsOf(const QString& path);
// The frequency SoX's stat effect finds from the zero crossings, in Hz; 0 when SoX fails.
int roughFrequencyOf(const QString& path);

// The processes of this program named command (as "sox") that are not yet reaped, ended ones
// included.
int childProcesses(const QString& command);

// Every entry of a folder, hidden ones included, by name.
QStringList entriesOf(const QString& folder);

bool readable(const QString& path);

// The tags that decide which book a file belongs to.
struct PartTags {
    QString album;
    int track = 0;
    QString genre;
    bool pcst = false; // an ID3 PCST frame: a podcast episode
};
// Writes them into the ID3v2 tag of the MP3 at path.
bool tagPart(const QString& path, const PartTags& tags);
