/*
 * Shortens texts for display, marking each cut with U+2026. CutBefore and CutAfter shift a cut off
 * the middle of a surrogate pair, backwards or forwards, and ElideLongWords runs ElideMiddle on
 * each blank-separated word.
 */
#include "engine/platform/ShortText.h"

namespace {

const QChar Ellipsis(0x2026);

// pos moved back when it would fall between the two halves of a surrogate pair.
qsizetype CutBefore(const QString& text, qsizetype pos)
{
    // With a high and a low half at 1 and 2, pos 2 moves to 1, keeping the pair whole on the far
    // side of the cut.
    if (pos > 0 && pos < text.size() && text.at(pos).isLowSurrogate() &&
        text.at(pos - 1).isHighSurrogate())
        return pos - 1;
    return pos;
}

// pos moved forward when it would fall between the two halves of a surrogate pair.
qsizetype CutAfter(const QString& text, qsizetype pos)
{
    // When CutBefore would move pos back, pos lies inside a pair, so pos + 1 puts the cut after
    // its low half.
    return CutBefore(text, pos) == pos ? pos : pos + 1;
}

bool IsLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

} // namespace

QString ElideMiddle(const QString& text, qsizetype maxChars)
{
    if (text.size() <= maxChars)
        return text;
    // The ellipsis takes one of maxChars, a third of the rest goes before it and the remainder
    // after: 20 characters, maxChars 10 gives kept 9, head 3, tailStart 14, so 3 + 1 + 6 = 10.
    const qsizetype kept = qMax<qsizetype>(maxChars - 1, 0);
    const qsizetype head = CutBefore(text, kept / 3);
    const qsizetype tailStart = CutAfter(text, text.size() - (kept - kept / 3));
    return text.left(head) + Ellipsis + text.mid(tailStart);
}

QString CutText(const QString& text, qsizetype maxChars, qsizetype maxLines)
{
    qsizetype end = qMin(text.size(), maxChars);
    qsizetype lines = 1;
    for (qsizetype i = 0; i < end; ++i) {
        if (!IsLineBreak(text.at(i)))
            continue;
        // Each break starts a new line; once the count passes maxLines, the text ends just before
        // that break.
        if (++lines > maxLines) {
            end = i;
            break;
        }
        // "\r\n" counts as one break.
        if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() &&
            text.at(i + 1) == QLatin1Char('\n'))
            ++i;
    }
    // Nothing was left out, so no ellipsis is added.
    if (end >= text.size())
        return text;
    QString kept = text.left(CutBefore(text, end));
    while (!kept.isEmpty() && kept.back().isSpace())
        kept.chop(1);
    return kept + Ellipsis;
}

QString ElideLongWords(const QString& text, qsizetype maxChars)
{
    QString result;
    qsizetype wordStart = 0;
    // i runs to text.size() inclusive so the last word is flushed; each blank is copied as it is,
    // and adjacent blanks yield empty words that ElideMiddle returns unchanged.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text.at(i).isSpace())
            continue;
        result += ElideMiddle(text.mid(wordStart, i - wordStart), maxChars);
        if (i < text.size())
            result += text.at(i);
        wordStart = i + 1;
    }
    return result;
}
