/*
 * Small text helpers: trimming and counting by code point, dropping lone surrogates, and lowering
 * only A-Z for name matching. Also the ledger field codec, which is Base64 over GB18030 bytes.
 */
#include "core/Text.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

QString trimBlanks(const QString& text)
{
    // Two indices close in from both ends. An all-blank text ends with begin == end and gives an
    // empty result.
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    // When nothing was trimmed, the input itself is returned rather than a copy made by mid().
    return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);
}

qsizetype characterCount(const QString& text)
{
    qsizetype count = 0;
    // Each pass counts one character, and a valid surrogate pair advances i one extra step. So
    // "a😀" (three code units) counts 2, while a lone surrogate still counts as one.
    for (qsizetype i = 0; i < text.size(); ++i, ++count) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    return count;
}

QString withoutBrokenCharacters(const QString& text)
{
    QString whole;
    whole.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A high surrogate is kept only together with the low surrogate right after it. Any other
        // surrogate unit is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            whole += c;
            whole += text.at(++i);
        } else if (!c.isSurrogate()) {
            whole += c;
        }
    }
    return whole;
}

QString lowerAscii(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return result;
}

QString findStoredName(const QStringList& names, const QString& name)
{
    // Only `name` is lowered; it is not trimmed, so a `name` with blanks around it matches no
    // stored name.
    const QString wanted = lowerAscii(name);
    for (const QString& stored : names) {
        const QString trimmed = trimBlanks(stored);
        if (!trimmed.isEmpty() && lowerAscii(trimmed) == wanted)
            return trimmed;
    }
    return QString();
}

QByteArray encodeField(const QString& text)
{
    // Empty text gives an empty field, and decodeField maps an empty field back to empty text.
    if (text.isEmpty())
        return QByteArray();
    QStringEncoder encoder("GB18030");
    const QByteArray bytes = encoder.encode(text);
    return bytes.toBase64();
}

QString decodeField(QByteArrayView field)
{
    if (field.isEmpty())
        return QString();
    // fromRawData wraps the view's bytes for Base64 decoding without copying them first.
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromRawData(field.data(), field.size()));
    // GB18030 leaves ASCII as it is.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    // Making a decoder costs more than decoding a note; each thread keeps one.
    thread_local QStringDecoder decoder("GB18030");
    QString text = decoder.decode(bytes);
    // Resetting after each decode keeps a cut-off multibyte sequence at the end of one field from
    // carrying into the next field decoded on this thread.
    decoder.resetState();
    return text;
}
