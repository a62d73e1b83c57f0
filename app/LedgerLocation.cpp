/*
 * Decides which ledger the program uses and stores that choice. chooseLedger reads the command
 * line, then ZENDREL_LEDGER, then the settings. rememberLedger and rememberedLedger keep a URI
 * without its password under one settings key. acceptedLedgerLocation checks a location a person
 * typed, and ledgerArguments builds the option again for a new instance.
 */
#include "app/LedgerLocation.h"

#include "core/Errors.h"
#include "core/Text.h"
#include "store/Location.h"

#include <QSettings>

namespace {
const QString kSettingsKey = QStringLiteral("ledger/location");

QSettings settings()
{
    return QSettings(QStringLiteral("Zendrel"), QStringLiteral("Zendrel"));
}

// Returns the value unchanged when it is a server location; otherwise it throws, naming the source
// (the option or the environment variable) and the value.
QString checkedUri(const QString& value, const QString& where)
{
    if (!isServerLocation(value))
        throw AppError(
            QStringLiteral("%1 的值必须是一个 postgresql:// 地址，例如 postgresql://用户@服务器/数据库：%2")
                .arg(where, value));
    return value;
}
} // namespace

LedgerChoice chooseLedger(QStringList* arguments)
{
    const QString option = QLatin1String(kLedgerOption);
    QString given;
    // Each match is removed from the list, two entries for the separate form and one for the "="
    // form, and i steps back so the entry that moved into its place is examined next. A later
    // occurrence overwrites an earlier one, so the last one given wins.
    for (int i = 0; i < arguments->size(); ++i) {
        const QString& argument = arguments->at(i);
        if (argument == option) {
            if (i + 1 >= arguments->size())
                throw AppError(QStringLiteral("%1 后面缺少账本的地址。").arg(option));
            given = checkedUri(arguments->at(i + 1), option);
            arguments->remove(i, 2);
            --i;
        } else if (argument.startsWith(option + QLatin1Char('='))) {
            given = checkedUri(argument.mid(option.size() + 1), option);
            arguments->removeAt(i);
            --i;
        }
    }
    if (!given.isEmpty())
        return {given, false};
    const QString fromEnvironment = qEnvironmentVariable("ZENDREL_LEDGER").trimmed();
    if (!fromEnvironment.isEmpty())
        return {checkedUri(fromEnvironment, QStringLiteral("ZENDREL_LEDGER")), false};
    return {rememberedLedger(), true};
}

QString rememberedLedger()
{
    const QString stored = settings().value(kSettingsKey).toString();
    // Only a URI is ever written; anything else there is not ours to follow.
    return isServerLocation(stored) ? withoutPassword(stored) : QString();
}

// An empty URI deletes the key, so the local file is chosen next time; sync() writes the settings
// at once.
void rememberLedger(const QString& uri)
{
    QSettings s = settings();
    if (uri.isEmpty())
        s.remove(kSettingsKey);
    else
        s.setValue(kSettingsKey, withoutPassword(uri));
    s.sync();
}

QString acceptedLedgerLocation(const QString& typed, bool* hadPassword)
{
    const QString value = trimBlanks(typed);
    if (hadPassword)
        *hadPassword = false;
    if (value.isEmpty())
        return QString();
    if (!isServerLocation(value))
        throw AppError(
            QStringLiteral("账本位置要么留空（使用本机的账本文件），要么是一个 postgresql:// 地址，"
                           "例如 postgresql://anna@家里的电脑/zendrel。"));
    const QString kept = withoutPassword(value);
    if (hadPassword)
        *hadPassword = kept != value;
    return kept;
}

// Each double quote becomes three and the whole URI is wrapped in quotes: a"b gives --ledger
// "a"""b".
QString ledgerArguments(const QString& uri)
{
    if (uri.isEmpty())
        return QString();
    QString quoted = uri;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\"\""));
    return QLatin1String(kLedgerOption) + QStringLiteral(" \"") + quoted + QLatin1Char('"');
}
