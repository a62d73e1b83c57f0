/*
 * Works out which bill column holds which ledger field, and remembers the choice for each header
 * set. One table lists each field's key, display name and the headers that name it, in order of
 * preference. recognise matches normalised headers against that table, and applyMappingText lets a
 * user override columns with "field=column" text. MappingMemory stores a mapping in an INI file
 * under a hash of the headers, and startingMapping prefers a remembered mapping over recognition.
 */
#include "import/BillMapping.h"

#include "core/Errors.h"
#include "core/Text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace {

// key is the ASCII name used in mapping text and in the INI file; name is the text shown to a
// user.
struct FieldInfo {
    BillField field;
    const char* key;
    const char* name;
    // The headers that name the field, the preferred first; written as normalised by headerKey().
    QStringList headers;
};

const QVector<FieldInfo>& fieldTable()
{
    // Table order is priority order in recognise: a column claimed by an earlier field is not
    // offered to a later one. So a header both Date and Time list becomes Date. Ignore must stay
    // last for infoOf.
    static const QVector<FieldInfo> table = {
        {BillField::Date,
         "date",
         "日期",
         {"交易时间", "交易创建时间", "交易日期", "日期", "时间", "记账日期", "记账时间", "入账日期",
          "入账时间", "交易发生时间", "创建时间", "付款时间"}},
        {BillField::Amount,
         "amount",
         "金额",
         {"金额(元)", "金额", "交易金额", "交易金额(元)", "收支金额", "收支金额(元)", "金额(人民币)",
          "发生额", "交易额"}},
        {BillField::Direction,
         "direction",
         "收/支",
         {"收/支", "收支", "收支类型", "收入/支出", "资金方向", "借贷标志", "借/贷", "借贷", "借贷方向",
          "收支标志", "存/取", "存取", "交易方向", "d/c", "dc", "方向"}},
        {BillField::Income,
         "income",
         "收入金额",
         {"收入金额", "收入金额(元)", "收入", "存入金额", "存入", "贷方金额", "贷方发生额", "贷方",
          "收入(元)"}},
        {BillField::Expense,
         "expense",
         "支出金额",
         {"支出金额", "支出金额(元)", "支出", "支取金额", "支取", "借方金额", "借方发生额", "借方",
          "支出(元)"}},
        {BillField::Refund, "refund", "退款金额", {"成功退款(元)", "成功退款", "退款金额", "退款金额(元)"}},
        {BillField::Category,
         "category",
         "分类",
         {"交易分类", "分类", "类别", "消费类型", "交易类型", "类型", "项目"}},
        {BillField::Counterparty,
         "party",
         "交易对方",
         {"交易对方", "对方", "对方户名", "对手信息", "对方户名称", "对方账户名称", "对方名称", "交易对手",
          "对手户名", "收/付款方", "对方信息"}},
        {BillField::Note,
         "note",
         "备注",
         {"商品", "商品名称", "商品说明", "说明", "摘要", "交易摘要", "用途", "附言", "交易附言", "备注",
          "交易说明", "交易备注"}},
        {BillField::OrderNo,
         "order",
         "单号",
         {"交易单号", "交易订单号", "交易号", "订单号", "交易流水号", "流水号"}},
        {BillField::Status, "status", "状态", {"当前状态", "交易状态", "状态"}},
        {BillField::Time, "time", "时间", {"交易时间", "时间", "记账时间", "入账时间", "交易时刻"}},
        {BillField::Ignore, "ignore", "不导入", {}},
    };
    return table;
}

const FieldInfo& infoOf(BillField field)
{
    for (const FieldInfo& info : fieldTable())
        if (info.field == field)
            return info;
    // Any value not in the table falls back to the last entry, Ignore.
    return fieldTable().back();
}

// A header as compared: no blanks, brackets of either width, A-Z lowered.
QString headerKey(const QString& header)
{
    QString key;
    // Trimming and dropping every space, with fullwidth brackets and slash made ASCII, give "金额
    // （元）" and "金额(元)" the same key.
    for (const QChar c : trimBlanks(header)) {
        if (c.isSpace())
            continue;
        if (c == QChar(0xFF08))
            key += QLatin1Char('(');
        else if (c == QChar(0xFF09))
            key += QLatin1Char(')');
        else if (c == QChar(0xFF0F))
            key += QLatin1Char('/');
        else
            key += c;
    }
    return lowerAscii(key);
}

// Where a header stands among a field's names; -1 when it is not one of them.
int headerRank(const FieldInfo& info, const QString& key)
{
    // A lower rank is a better name, since the list position is the preference.
    return int(info.headers.indexOf(key));
}

QString memoryKey(const QStringList& headers)
{
    QStringList keys;
    for (const QString& h : headers)
        keys << headerKey(h);
    // The hash covers the normalised headers in order. Renaming, reordering or adding a column
    // gives a different key, while blanks and bracket widths do not.
    return QString::fromLatin1(
        QCryptographicHash::hash(keys.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

QString fieldName(BillField field)
{
    return QString::fromUtf8(infoOf(field).name);
}

QString fieldKey(BillField field)
{
    return QString::fromLatin1(infoOf(field).key);
}

std::optional<BillField> fieldFromKey(const QString& key)
{
    // Keys compare trimmed and ignoring case, so " Date" finds Date; "ignore" is found too.
    for (const FieldInfo& info : fieldTable())
        if (key.trimmed().compare(QLatin1String(info.key), Qt::CaseInsensitive) == 0)
            return info.field;
    return std::nullopt;
}

QVector<BillField> allFields()
{
    QVector<BillField> fields;
    for (const FieldInfo& info : fieldTable())
        fields << info.field;
    return fields;
}

BillField recogniseHeader(const QString& header)
{
    const QString key = headerKey(header);
    // The first matching field in table order wins, as in recognise.
    for (const FieldInfo& info : fieldTable())
        if (headerRank(info, key) >= 0)
            return info.field;
    return BillField::Ignore;
}

BillMapping BillMapping::recognise(const QStringList& headers)
{
    // Every column starts as Ignore. Each field takes at most one column, except Note.
    QVector<BillField> fields(headers.size(), BillField::Ignore);
    QStringList keys;
    for (const QString& h : headers)
        keys << headerKey(h);
    for (const FieldInfo& info : fieldTable()) {
        if (info.field == BillField::Ignore)
            continue;
        // Note may take several columns: every column still unclaimed that has a note header
        // becomes Note.
        if (info.field == BillField::Note) {
            for (int c = 0; c < keys.size(); ++c)
                if (fields[c] == BillField::Ignore && headerRank(info, keys[c]) >= 0)
                    fields[c] = BillField::Note;
            continue;
        }
        int best = -1;
        for (int c = 0; c < keys.size(); ++c) {
            const int rank = headerRank(info, keys[c]);
            // Among unclaimed columns the best-ranked header wins. On equal ranks the leftmost
            // stays, since the comparison is strict.
            if (fields[c] == BillField::Ignore && rank >= 0 &&
                (best < 0 || rank < headerRank(info, keys[best])))
                best = c;
        }
        if (best >= 0)
            fields[best] = info.field;
    }
    // "交易日期" and "交易时间" side by side: the date is in the one, the time of day in the other.
    const int date = int(fields.indexOf(BillField::Date));
    // With headers 交易日期 and 交易时间, Date first takes 交易时间 (rank 0 against 2). The unclaimed 日期
    // column then becomes Date, and the first becomes Time.
    if (date >= 0 && keys[date].endsWith(QStringLiteral("时间"))) {
        for (int c = 0; c < keys.size(); ++c) {
            if (fields[c] == BillField::Ignore && keys[c].endsWith(QStringLiteral("日期")) &&
                headerRank(infoOf(BillField::Date), keys[c]) >= 0) {
                fields[c] = BillField::Date;
                fields[date] = BillField::Time;
                break;
            }
        }
    }
    return BillMapping(fields);
}

void BillMapping::setField(int column, BillField field)
{
    if (column < 0)
        return;
    // Setting a column past the end grows the mapping with Ignore columns.
    if (column >= m_fields.size())
        m_fields.resize(column + 1, BillField::Ignore);
    // Any field other than Note and Ignore holds one column at most, so setting it moves it from
    // wherever it was.
    if (field != BillField::Note && field != BillField::Ignore) {
        for (BillField& f : m_fields)
            if (f == field)
                f = BillField::Ignore;
    }
    m_fields[column] = field;
}

QVector<int> BillMapping::columns(BillField field) const
{
    QVector<int> found;
    for (int c = 0; c < m_fields.size(); ++c)
        if (m_fields[c] == field)
            found << c;
    return found;
}

BillMapping applyMappingText(const BillMapping& base, const QStringList& headers, const QString& text)
{
    BillMapping mapping = base;
    // A base shorter than the headers is padded with Ignore, so every header column can be set.
    if (mapping.size() < headers.size()) {
        QVector<BillField> fields = mapping.fields();
        fields.resize(headers.size(), BillField::Ignore);
        mapping = BillMapping(fields);
    }
    QVector<BillField> cleared;
    // "note=" names every column of the note, the counterparty's too, unless "party=" names that.
    const bool partyNamed = text.contains(QRegularExpression(QStringLiteral("(^|,)\\s*party\\s*="),
                                                             QRegularExpression::CaseInsensitiveOption));
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const auto field = fieldFromKey(eq < 0 ? part : part.left(eq));
        // A part without '=', an unknown key, or "ignore" stops the whole mapping with an error.
        if (eq < 0 || !field || *field == BillField::Ignore)
            throw ConversionError(
                QStringLiteral("映射“%1”无效：应写成 字段=列名，字段为 date、time、amount、income、expense、"
                               "direction、category、party、note、order、status 或 refund。")
                    .arg(part));
        // The first mention of a field replaces the columns it had.
        if (!cleared.contains(*field)) {
            // Later mentions only add to the field: "note=#1,note=#2" keeps two note columns,
            // while "amount=#1,amount=#2" leaves amount on column 2.
            for (int c : mapping.columns(*field))
                mapping.setField(c, BillField::Ignore);
            if (*field == BillField::Note && !partyNamed)
                for (int c : mapping.columns(BillField::Counterparty))
                    mapping.setField(c, BillField::Ignore);
            cleared << *field;
        }
        const QString name = trimBlanks(part.mid(eq + 1));
        // An empty name, as in "note=", only clears the field's columns.
        if (name.isEmpty())
            continue;
        int column = -1;
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            // "#3" names the third column, index 2. A number outside 1 to headers.size() counts as
            // not found.
            const int number = name.mid(1).toInt(&ok);
            if (ok && number >= 1 && number <= headers.size())
                column = number - 1;
        } else {
            // A name is matched by header key, so blanks and bracket widths don't matter, and the
            // leftmost match is taken.
            for (int c = 0; c < headers.size() && column < 0; ++c)
                if (headerKey(headers[c]) == headerKey(name))
                    column = c;
        }
        if (column < 0)
            throw ConversionError(QStringLiteral("映射“%1”无效：文件中没有列“%2”。").arg(part, name));
        mapping.setField(column, *field);
    }
    return mapping;
}

QString MappingMemory::defaultFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Zendrel/import.ini"));
}

MappingMemory::MappingMemory(const QString& settingsFile) : m_file(settingsFile) {}

std::optional<BillMapping> MappingMemory::recall(const QStringList& headers) const
{
    // Each call reads the file anew.
    const QSettings settings(m_file, QSettings::IniFormat);
    const QStringList keys =
        settings.value(QStringLiteral("mappings/") + memoryKey(headers)).toString().split(QLatin1Char(','));
    // A missing entry splits into one empty key, and that fails either the count check or
    // fieldFromKey.
    if (keys.size() != headers.size())
        return std::nullopt;
    QVector<BillField> fields;
    for (const QString& key : keys) {
        const auto field = fieldFromKey(key);
        if (!field)
            return std::nullopt;
        fields << *field;
    }
    return BillMapping(fields);
}

void MappingMemory::remember(const QStringList& headers, const BillMapping& mapping)
{
    QStringList keys;
    for (int c = 0; c < headers.size(); ++c)
        keys << fieldKey(mapping.field(c));
    QSettings settings(m_file, QSettings::IniFormat);
    settings.setValue(QStringLiteral("mappings/") + memoryKey(headers), keys.join(QLatin1Char(',')));
    // sync writes the file now instead of when the settings object is destroyed.
    settings.sync();
}

BillMapping startingMapping(const QStringList& headers, const MappingMemory& memory)
{
    // A remembered mapping for these normalised headers wins over recognition.
    if (const auto remembered = memory.recall(headers))
        return *remembered;
    return BillMapping::recognise(headers);
}
