#pragma once

#include <QString>
#include <optional>

// How long an MP3's audio really is. Some files carry a length frame (TLEN) or a Xing header
// that disagrees with their audio (written in seconds, "0", stale); SoX believes it and decodes
// only part of the file, ending without an error. Lengths here come from the MPEG frames alone.

// The length of the audio in path: the duration of each MPEG frame in it, leaving out a Xing or
// VBRI header frame, damaged data between frames and a frame cut off at the end. nullopt when
// the file cannot be read or holds no MPEG frame.
std::optional<qint64> AudioLengthMs(const QString& path);

// Why a result of resultMs is not what SoX should make of a source of sourceMs played at
// speedFactor (2 % and 0.1 s either way are allowed); empty when it is.
QString LengthMismatch(qint64 resultMs, qint64 sourceMs, double speedFactor);
