#pragma once
// Text rules shared by every layer: trimming, the letter case the program folds, and the codec of
// the ledger's stored fields.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Removes leading and trailing characters up to U+0020 (blanks and control characters).
QString trimBlanks(const QString& text);

// Characters as a person counts them: a character outside the Basic Multilingual Plane (a rare
// name character, an emoji) is one, though it takes two UTF-16 code units.
qsizetype characterCount(const QString& text);
// The text without halves of characters (lone surrogates), which no encoding can store.
QString withoutBrokenCharacters(const QString& text);

// Lowers A-Z only; every other character stays as it is.
QString lowerAscii(const QString& text);

// The stored spelling of a user `name` among `names`: the first that equals it when trimmed and with
// A-Z lowered; empty when none does. Every login finds its user this way.
QString findStoredName(const QStringList& names, const QString& name);

// How a free text stands in the ledger: Base64 (one line) of its GB18030 bytes. GB18030 gives
// exactly the GBK bytes for what GBK can hold and keeps every other character too.
QByteArray encodeField(const QString& text);
QString decodeField(QByteArrayView field);
