#pragma once

#include <QString>
#include <QStringList>

// The kinds of audio file the program converts, known by their names' extensions.

// The extensions of every kind it converts, in lower case, without the dot: MP3, MP4 audio
// (M4A, M4B, AAC or ALAC inside), Ogg Vorbis, Opus, FLAC, WAV and AIFF.
const QStringList& AudioExtensions();

// The name (or path) ends in one of those extensions, in any letter case.
bool IsAudioFileName(const QString& name);

// SoX reads the source itself: an MP3, by its extension in any letter case. Every other source,
// whatever its name, is decoded by FFmpeg and handed to SoX.
bool SoxReadsDirectly(const QString& source);

// The open dialog's second filter, "Audio files (*.mp3 *.MP3 *.m4b ...)": every extension in
// lower and upper case, as some desktops match patterns case-sensitively.
QString AudioFilesFilter();
