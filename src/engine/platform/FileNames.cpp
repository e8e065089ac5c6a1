/*
 * Converts file names between the platform's bytes and text. Decoding keeps every byte distinct
 * even when the name is not UTF-8, and encoding refuses text that would not decode back to itself.
 */
#include "engine/platform/FileNames.h"

#include <QFile>
#include <QUtf8StringView>

namespace {

constexpr char16_t FirstStandIn = 0xDC00;

// The length of the valid UTF-8 sequence that begins at index, or 0 when none begins there.
qsizetype validSequenceLength(const QByteArray& bytes, qsizetype index)
{
    const uchar lead = uchar(bytes[index]);
    // Lead bytes 0xC0, 0xC1 and 0xF5 and above begin no valid sequence, so they get 0 here;
    // QUtf8StringView then checks the continuation bytes.
    const qsizetype length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
    // A sequence cut off at the end, such as 0xE2 as the last byte, gives 0.
    if (length == 0 || index + length > bytes.size())
        return 0;
    return QUtf8StringView(bytes.constData() + index, length).isValidUtf8() ? length : 0;
}

} // namespace

QString DecodeFileName(const QByteArray& name)
{
    QString text = QFile::decodeName(name);
    // A name that survives the trip to bytes and back needs no per-byte work.
    if (QFile::encodeName(text) == name)
        return text;
    text.clear();
    for (qsizetype i = 0; i < name.size();) {
        const qsizetype length = validSequenceLength(name, i);
        if (length > 0) {
            text += QString::fromUtf8(name.constData() + i, length);
            i += length;
        } else {
            // Only bytes of 0x80 and above reach this line, because an ASCII byte always has
            // length 1; for example, 0xFF becomes U+DCFF.
            text += QChar(char16_t(FirstStandIn + uchar(name[i])));
            ++i;
        }
    }
    return text;
}

bool NameRoundTrips(const QString& path)
{
    return QFile::decodeName(QFile::encodeName(path)) == path;
}

QByteArray EncodeFileName(const QString& path)
{
    QByteArray name = QFile::encodeName(path);
    return QFile::decodeName(name) == path ? name : QByteArray();
}

QString NameNotValidReason()
{
    return QStringLiteral("The name is not valid UTF-8 and cannot be opened.");
}

QString SkippedNameReason(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("an empty name was skipped");
    // The platform would read the name only up to the NUL: a shorter path, often a folder.
    if (name.contains(QChar(u'\0')))
        return QStringLiteral("a name holding a NUL character was skipped");
    return {};
}
