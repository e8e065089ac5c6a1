#include "engine/audio/UnreadableSource.h"

#include "engine/audio/ReadOnlyMp3.h"

#include <QFile>
#include <taglib/id3v2header.h>

namespace {

// The size the ID3v2 tag at the start of the file claims, header and footer included; 0 without
// a tag whose size can be read.
qint64 ClaimedTagSize(const QByteArray& opening)
{
    namespace ID3v2 = TagLib::ID3v2;
    if (opening.size() < qsizetype(ID3v2::Header::size()) || !opening.startsWith("ID3"))
        return 0;
    // Each of the four size bytes holds seven bits.
    for (qsizetype i = 6; i < 10; ++i) {
        if (opening[i] & 0x80)
            return 0;
    }
    return ID3v2::Header(TagLib::ByteVector(opening.constData(), 10)).completeTagSize();
}

} // namespace

QString UnreadableSourceReason(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    if (const qint64 claimed = ClaimedTagSize(file.read(10)); claimed > size) {
        return QStringLiteral("its ID3v2 tag claims %1 bytes, more than the whole file holds "
                              "(%2 bytes).")
            .arg(claimed)
            .arg(size);
    }
    ReadOnlyMp3 mp3(path);
    if (mp3.problem().isEmpty() && !mp3.audio())
        return QStringLiteral("it holds no MPEG audio.");
    return {};
}
