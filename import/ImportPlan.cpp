#include "import/ImportPlan.h"

#include "core/Text.h"
#include "store/Ledger.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString kUncategorised = QStringLiteral("未分类");
const QString kOrderMark = QStringLiteral("单号 ");

// A cell as the bill means it: "/" stands for nothing in some apps' exports.
QString cellText(const BillRow& row, int column)
{
    if (column < 0)
        return QString();
    QString text = trimBlanks(row.cells.value(column));
    if (text == QLatin1String("/"))
        return QString();
    // A record's texts are one line, as typed into the entry pages.
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\t'))) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        for (const char breaker : {'\r', '\n', '\t'})
            text.replace(QLatin1Char(breaker), QLatin1Char(' '));
    }
    return text;
}

std::optional<RecordType> directionOf(const QString& text)
{
    static const QStringList expense = {QStringLiteral("支出"), QStringLiteral("支"), QStringLiteral("出"),
                                        QStringLiteral("付款"), QStringLiteral("expense")};
    static const QStringList income = {QStringLiteral("收入"), QStringLiteral("收"), QStringLiteral("入"),
                                       QStringLiteral("收款"), QStringLiteral("income")};
    const QString t = lowerAscii(text);
    if (expense.contains(t))
        return RecordType::Expense;
    if (income.contains(t))
        return RecordType::Income;
    return std::nullopt;
}

// Why a row is neither income nor expense; empty when it is one of them.
QString skipReason(const QString& direction, bool directionMapped, const QString& category,
                   const QString& status)
{
    const QString marks = direction + QLatin1Char(' ') + category;
    if (marks.contains(QStringLiteral("退款")) || status.contains(QStringLiteral("全额退款")) ||
        status.contains(QStringLiteral("退款成功")))
        return QStringLiteral("退款");
    if (marks.contains(QStringLiteral("转账")))
        return QStringLiteral("转账");
    if (status.contains(QStringLiteral("失败")) || status.contains(QStringLiteral("关闭")) ||
        status.contains(QStringLiteral("撤销")))
        return QStringLiteral("交易未成功（%1）").arg(status);
    if (directionMapped && !directionOf(direction))
        return direction.isEmpty() || direction.contains(QStringLiteral("不计收支"))
                   ? QStringLiteral("不计收支")
                   : QStringLiteral("不计收支（%1）").arg(direction);
    return QString();
}

QString duplicateKey(const Record& r)
{
    return QString::number(r.date.toJulianDay()) + QLatin1Char('|') + QString::number(int(r.type)) +
           QLatin1Char('|') + QString::number(r.amount.cents()) + QLatin1Char('|') + r.note;
}

// The order number a note made by the import carries, if any.
QString orderInNote(const QString& note)
{
    const qsizetype at = note.lastIndexOf(kOrderMark);
    if (at < 0)
        return QString();
    const QString rest = note.mid(at + kOrderMark.size());
    return rest.contains(QLatin1Char(' ')) ? QString() : rest;
}

QString lineList(const QVector<const ImportRow*>& rows, int listed)
{
    QString text;
    const int shown = listed < 0 ? int(rows.size()) : qMin(int(rows.size()), listed);
    for (int i = 0; i < shown; ++i)
        text += QStringLiteral("\n  第 %1 行：%2").arg(rows[i]->line).arg(rows[i]->reason);
    if (shown < rows.size())
        text += QStringLiteral("\n  ……另有 %1 行").arg(rows.size() - shown);
    return text;
}

} // namespace

int ImportPlan::count(ImportRow::Status status) const
{
    int n = 0;
    for (const ImportRow& row : rows)
        if (row.status == status)
            ++n;
    return n;
}

QVector<Record> ImportPlan::records(bool includeDuplicates) const
{
    QVector<Record> result;
    for (const ImportRow& row : rows)
        if (row.status == ImportRow::Status::New ||
            (includeDuplicates && row.status == ImportRow::Status::Duplicate))
            result << row.record;
    return result;
}

QDate ImportPlan::firstDate() const
{
    QDate first;
    for (const ImportRow& row : rows)
        if ((row.status == ImportRow::Status::New || row.status == ImportRow::Status::Duplicate) &&
            (!first.isValid() || row.record.date < first))
            first = row.record.date;
    return first;
}

QDate ImportPlan::lastDate() const
{
    QDate last;
    for (const ImportRow& row : rows)
        if ((row.status == ImportRow::Status::New || row.status == ImportRow::Status::Duplicate) &&
            (!last.isValid() || row.record.date > last))
            last = row.record.date;
    return last;
}

QDate parseBillDate(const QString& text)
{
    static const QRegularExpression separated(QStringLiteral(
        "^([0-9]{4})\\s*[-/.年]\\s*([0-9]{1,2})\\s*[-/.月]\\s*([0-9]{1,2})\\s*日?(?:[\\sT].*)?$"));
    static const QRegularExpression compact(QStringLiteral("^([0-9]{4})([0-9]{2})([0-9]{2})(?:[\\sT].*)?$"));
    const QString t = trimBlanks(text);
    auto m = separated.match(t);
    if (!m.hasMatch())
        m = compact.match(t);
    if (!m.hasMatch())
        return QDate();
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

std::optional<Money> parseBillAmount(const QString& text, bool* negative)
{
    static const QRegularExpression grouped(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,3}(,[0-9]{3})+(\\.[0-9]*)?")));
    QString t = trimBlanks(text);
    bool minus = false, signed_ = false;
    // One sign and one currency sign, in either order: "-¥12.00", "¥-12.00", "+12.00元".
    for (int pass = 0; pass < 2; ++pass) {
        if (t.startsWith(QChar(0xA5)) || t.startsWith(QChar(0xFFE5)))
            t = trimBlanks(t.mid(1));
        if (!signed_ && (t.startsWith(QLatin1Char('-')) || t.startsWith(QChar(0x2212)) ||
                         t.startsWith(QLatin1Char('+')))) {
            minus = !t.startsWith(QLatin1Char('+'));
            signed_ = true;
            t = trimBlanks(t.mid(1));
        }
    }
    if (t.endsWith(QStringLiteral("元")))
        t = trimBlanks(t.chopped(1));
    if (t.contains(QLatin1Char(','))) {
        if (!grouped.match(t).hasMatch())
            return std::nullopt; // "12,50" is not a grouping: no guessing at decimal commas
        t.remove(QLatin1Char(','));
    }
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+')))
        return std::nullopt;
    const auto amount = Money::parse(t);
    if (amount && negative)
        *negative = minus;
    return amount;
}

ImportPlan planImport(const BillTable& table, const BillMapping& mapping)
{
    ImportPlan plan;
    plan.rows.reserve(table.rows.size() + table.problems.size());
    const int dateColumn = mapping.column(BillField::Date);
    const int amountColumn = mapping.column(BillField::Amount);
    const int directionColumn = mapping.column(BillField::Direction);
    const int categoryColumn = mapping.column(BillField::Category);
    const int orderColumn = mapping.column(BillField::OrderNo);
    const int statusColumn = mapping.column(BillField::Status);
    const QVector<int> noteColumns = mapping.columns(BillField::Note);

    auto problem = table.problems.cbegin();
    for (const BillRow& row : table.rows) {
        // The table's own problems take their places among the rows, by line.
        for (; problem != table.problems.cend() && problem->line < row.line; ++problem)
            plan.rows << ImportRow{problem->line, ImportRow::Status::Bad, {}, {}, problem->reason};
        ImportRow out;
        out.line = row.line;
        const QString direction = cellText(row, directionColumn);
        const QString category = cellText(row, categoryColumn);
        out.orderNo = cellText(row, orderColumn);
        const QString skip =
            skipReason(direction, directionColumn >= 0, category, cellText(row, statusColumn));
        if (!skip.isEmpty()) {
            out.status = ImportRow::Status::Skipped;
            out.reason = skip;
            plan.rows << out;
            continue;
        }
        const QString dateText = cellText(row, dateColumn);
        const QString amountText = cellText(row, amountColumn);
        bool negative = false;
        const auto amount = parseBillAmount(amountText, &negative);
        const QDate date = parseBillDate(dateText);
        out.status = ImportRow::Status::Bad;
        if (dateColumn < 0 || amountColumn < 0)
            out.reason = QStringLiteral("没有指定日期列和金额列");
        else if (!date.isValid())
            out.reason = dateText.isEmpty() ? QStringLiteral("没有日期")
                                            : QStringLiteral("日期“%1”无法识别").arg(dateText);
        else if (!amount)
            out.reason = amountText.isEmpty()
                             ? QStringLiteral("没有金额")
                             : QStringLiteral("金额“%1”不是 0.01 以上的有效金额").arg(amountText);
        else
            out.status = ImportRow::Status::New;
        if (out.status == ImportRow::Status::New) {
            Record& r = out.record;
            r.date = date;
            r.type = directionColumn >= 0 ? *directionOf(direction)
                                          : (negative ? RecordType::Expense : RecordType::Income);
            r.amount = *amount;
            r.category = category.isEmpty() ? kUncategorised : category;
            QStringList parts;
            for (int c : noteColumns) {
                const QString part = cellText(row, c);
                if (!part.isEmpty())
                    parts << part;
            }
            if (!out.orderNo.isEmpty())
                parts << kOrderMark + out.orderNo;
            r.note = parts.join(QLatin1Char(' '));
        }
        plan.rows << out;
    }
    for (; problem != table.problems.cend(); ++problem)
        plan.rows << ImportRow{problem->line, ImportRow::Status::Bad, {}, {}, problem->reason};
    return plan;
}

void markDuplicates(ImportPlan& plan, const QVector<Record>& known)
{
    QSet<QString> keys;
    QSet<QString> orders;
    for (const Record& r : known) {
        keys.insert(duplicateKey(r));
        const QString order = orderInNote(r.note);
        if (!order.isEmpty())
            orders.insert(order);
    }
    QSet<QString> ordersInBill;
    for (ImportRow& row : plan.rows) {
        if (row.status != ImportRow::Status::New && row.status != ImportRow::Status::Duplicate)
            continue;
        row.status = ImportRow::Status::New;
        row.reason.clear();
        if (!row.orderNo.isEmpty() && orders.contains(row.orderNo))
            row.reason = QStringLiteral("单号 %1 已经记过账").arg(row.orderNo);
        else if (!row.orderNo.isEmpty() && ordersInBill.contains(row.orderNo))
            row.reason = QStringLiteral("单号 %1 在文件中出现了两次").arg(row.orderNo);
        else if (keys.contains(duplicateKey(row.record)))
            row.reason = QStringLiteral("已有日期、类别、金额和备注都相同的记录");
        if (!row.reason.isEmpty())
            row.status = ImportRow::Status::Duplicate;
        if (!row.orderNo.isEmpty())
            ordersInBill.insert(row.orderNo);
    }
}

QVector<Record> storedRecordsFor(Ledger& ledger, const QString& user, const ImportPlan& plan)
{
    const QDate first = plan.firstDate();
    const QDate last = plan.lastDate();
    if (!first.isValid())
        return {};
    return ledger.queryPeriod(user, first, last).records.toRecords();
}

QString importSummary(const ImportPlan& plan, bool includeDuplicates, ImportTarget target, int listed)
{
    QVector<const ImportRow*> skipped, duplicates, bad;
    int expense = 0, income = 0;
    for (const ImportRow& row : plan.rows) {
        switch (row.status) {
        case ImportRow::Status::Skipped: skipped << &row; break;
        case ImportRow::Status::Bad: bad << &row; break;
        case ImportRow::Status::Duplicate: duplicates << &row; break;
        case ImportRow::Status::New: break;
        }
        const bool taken = row.status == ImportRow::Status::New ||
                           (includeDuplicates && row.status == ImportRow::Status::Duplicate);
        if (taken)
            ++(row.record.type == RecordType::Income ? income : expense);
    }
    QString text = QStringLiteral("读取 %1 行。\n").arg(plan.rows.size());
    switch (target) {
    case ImportTarget::PendingLists:
        text += QStringLiteral("添加到支出记帐 %1 行，收入记帐 %2 行（保存后才记入账本）。")
                    .arg(expense)
                    .arg(income);
        break;
    case ImportTarget::Ledger:
        text += QStringLiteral("记入账本：支出 %1 笔，收入 %2 笔。").arg(expense).arg(income);
        break;
    case ImportTarget::DryRun:
        text += QStringLiteral("将记入账本：支出 %1 笔，收入 %2 笔（试运行，账本没有改变）。")
                    .arg(expense)
                    .arg(income);
        break;
    }
    if (!skipped.isEmpty())
        text += QStringLiteral("\n跳过 %1 行（既不是收入也不是支出）：").arg(skipped.size()) +
                lineList(skipped, listed);
    if (!duplicates.isEmpty())
        text += (includeDuplicates ? QStringLiteral("\n重复 %1 行，仍然导入：")
                                   : QStringLiteral("\n重复 %1 行，没有导入："))
                    .arg(duplicates.size()) +
                lineList(duplicates, listed);
    if (!bad.isEmpty())
        text += QStringLiteral("\n有误 %1 行，没有导入：").arg(bad.size()) + lineList(bad, listed);
    return text;
}
