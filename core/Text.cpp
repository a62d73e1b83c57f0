#include "core/Text.h"

#include <QStringDecoder>
#include <QStringEncoder>

QString trimBlanks(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);
}

qsizetype characterCount(const QString& text)
{
    qsizetype count = 0;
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
    if (text.isEmpty())
        return QByteArray();
    QStringEncoder encoder("GB18030");
    const QByteArray bytes = encoder.encode(text);
    return bytes.toBase64();
}

QString decodeField(const QByteArray& field)
{
    if (field.isEmpty())
        return QString();
    QStringDecoder decoder("GB18030");
    return decoder.decode(QByteArray::fromBase64(field));
}
