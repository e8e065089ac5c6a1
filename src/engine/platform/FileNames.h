#pragma once

#include <QByteArray>
#include <QString>

// File names as the platform stores them (bytes, meant as UTF-8) and as the program handles them
// (text). A name that is not valid UTF-8 cannot be spelt as text and spelt back to the same bytes.

// The name as text. Each byte of a name that is not part of valid UTF-8 becomes a stand-in code
// unit (U+DC80 to U+DCFF, which no valid UTF-8 decodes to), so such a name can be shown and
// reported, and never spells another entry's name.
QString DecodeFileName(const QByteArray& name);

// True when path spells the same name after the trip to the platform's bytes and back: false for
// a name decoded with stand-ins, which must never be handed to the platform's file functions.
bool NameRoundTrips(const QString& path);

// The platform's bytes for path; empty, which names nothing, when path does not round-trip.
QByteArray EncodeFileName(const QString& path);

// Why a source whose name does not round-trip is not converted.
QString NameNotValidReason();

// Why a name given to the program (on the command line, through the socket of the window already
// open, in a drop) names no file or folder at all, so that it is skipped rather than taken for
// the working folder or for a shorter path; empty when it may name one.
QString SkippedNameReason(const QString& name);
