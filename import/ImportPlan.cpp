#include "import/ImportPlan.h"

#include "core/Text.h"
#include "store/Ledger.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString kUncategorised = QStringLiteral("未分类");
const QString kOrderMark = QStringLiteral("单号 ");

// The text without the characters up to U+0020 at either end, as trimBlanks() leaves it.
QStringView withoutBlanks(QStringView text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= ' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin);
}

// A cell as the bill means it: "/" stands for nothing in some apps' exports.
QString cellText(QStringView cell)
{
    const QStringView text = withoutBlanks(cell);
    if (text == QLatin1String("/"))
        return QString();
    bool breaks = false;
    for (const QChar c : text)
        breaks = breaks || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t');
    if (!breaks)
        return text.toString();
    // A record's texts are one line, as typed into the entry pages.
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            continue;
        line += (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
                    ? QLatin1Char(' ')
                    : c;
    }
    return line;
}

std::optional<RecordType> directionOf(const QString& text)
{
    static const QStringList expense = {QStringLiteral("支出"), QStringLiteral("支"), QStringLiteral("出"),
                                        QStringLiteral("付款"), QStringLiteral("expense")};
    static const QStringList income = {QStringLiteral("收入"), QStringLiteral("收"), QStringLiteral("入"),
                                       QStringLiteral("收款"), QStringLiteral("income")};
    // A-Z count without their case; the usual texts are Chinese and need no lowered copy.
    bool upper = false;
    for (const QChar c : text)
        upper = upper || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    const QString lowered = upper ? lowerAscii(text) : QString();
    const QString& t = upper ? lowered : text;
    if (expense.contains(t))
        return RecordType::Expense;
    if (income.contains(t))
        return RecordType::Income;
    return std::nullopt;
}

// Why a row is neither income nor expense, and the cause without its values; empty when it is one
// of them.
QString skipReason(const QString& direction, bool directionMapped, const QString& category,
                   const QString& status, QString* cause)
{
    const auto marked = [&](const QString& mark) {
        return direction.contains(mark) || category.contains(mark);
    };
    if (marked(QStringLiteral("退款")) || status.contains(QStringLiteral("全额退款")) ||
        status.contains(QStringLiteral("退款成功")))
        return *cause = QStringLiteral("退款");
    if (marked(QStringLiteral("转账")))
        return *cause = QStringLiteral("转账");
    if (status.contains(QStringLiteral("失败")) || status.contains(QStringLiteral("关闭")) ||
        status.contains(QStringLiteral("撤销"))) {
        *cause = QStringLiteral("交易未成功");
        return QStringLiteral("交易未成功（%1）").arg(status);
    }
    if (directionMapped && !directionOf(direction)) {
        *cause = QStringLiteral("不计收支");
        return direction.isEmpty() || direction.contains(QStringLiteral("不计收支"))
                   ? *cause
                   : QStringLiteral("不计收支（%1）").arg(direction);
    }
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

QDate parseBillDate(QStringView text)
{
    // "yyyy-m-d", "yyyy/m/d", "yyyy.m.d" or "yyyy年m月d日" (blanks allowed around the separators), or
    // "yyyymmdd"; then the end, or a blank or T and a time that stays on the line.
    const QStringView t = withoutBlanks(text);
    const qsizetype n = t.size();
    const auto digit = [&](qsizetype i) {
        return i < n && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9');
    };
    const auto blank = [&](qsizetype i) {
        return i < n && ((t[i].unicode() >= 0x09 && t[i].unicode() <= 0x0D) || t[i] == QLatin1Char(' '));
    };
    const auto number = [&](qsizetype from, qsizetype count) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i)
            value = value * 10 + (t[i].unicode() - '0');
        return value;
    };
    // The end, or a blank or T and the rest of the line.
    const auto restOk = [&](qsizetype i) {
        if (i == n)
            return true;
        if (!blank(i) && t[i] != QLatin1Char('T'))
            return false;
        return !t.mid(i + 1).contains(QLatin1Char('\n'));
    };
    for (qsizetype i = 0; i < 4; ++i)
        if (!digit(i))
            return QDate();
    if (n >= 8 && digit(4) && digit(5) && digit(6) && digit(7))
        return restOk(8) ? QDate(number(0, 4), number(4, 2), number(6, 2)) : QDate();
    qsizetype i = 4;
    const auto skipBlanks = [&] {
        while (blank(i))
            ++i;
    };
    const auto twoDigits = [&](int* value) {
        if (!digit(i))
            return false;
        const qsizetype count = digit(i + 1) ? 2 : 1;
        *value = number(i, count);
        i += count;
        return true;
    };
    skipBlanks();
    if (i >= n || !QStringView(u"-/.年").contains(t[i]))
        return QDate();
    ++i;
    skipBlanks();
    int month = 0, day = 0;
    if (!twoDigits(&month))
        return QDate();
    skipBlanks();
    if (i >= n || !QStringView(u"-/.月").contains(t[i]))
        return QDate();
    ++i;
    skipBlanks();
    if (!twoDigits(&day))
        return QDate();
    // What follows the day: blanks, an optional 日, then the end or a blank or T and a time. A line
    // break may only come among the blanks.
    qsizetype k = i;
    while (blank(k))
        ++k;
    const auto noBreak = [&](qsizetype from) { return !t.mid(from).contains(QLatin1Char('\n')); };
    bool ok = k == n || (k > i && noBreak(k)) || (t[k] == QLatin1Char('T') && noBreak(k + 1));
    if (!ok && t[k] == QChar(0x65E5))
        ok = k + 1 == n || ((blank(k + 1) || t[k + 1] == QLatin1Char('T')) && noBreak(k + 2));
    if (!ok)
        return QDate();
    return QDate(number(0, 4), month, day);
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

namespace {

// The row rules, for the rows of a table held whole and for rows read one by one.
class RowPlanner {
public:
    explicit RowPlanner(const BillMapping& mapping)
        : m_date(mapping.column(BillField::Date)), m_amount(mapping.column(BillField::Amount)),
          m_direction(mapping.column(BillField::Direction)), m_category(mapping.column(BillField::Category)),
          m_order(mapping.column(BillField::OrderNo)), m_status(mapping.column(BillField::Status)),
          m_notes(mapping.columns(BillField::Note))
    {
    }

    template <typename Row> ImportRow plan(const Row& row, int line) const
    {
        ImportRow out;
        out.line = line;
        const QString direction = text(row, m_direction);
        const QString category = text(row, m_category);
        const QString skip =
            skipReason(direction, m_direction >= 0, category, text(row, m_status), &out.cause);
        if (!skip.isEmpty()) {
            out.status = ImportRow::Status::Skipped;
            out.reason = skip;
            return out;
        }
        const QString dateText = text(row, m_date);
        const QString amountText = text(row, m_amount);
        bool negative = false;
        const auto amount = parseBillAmount(amountText, &negative);
        const QDate date = parseBillDate(dateText);
        out.status = ImportRow::Status::Bad;
        if (m_date < 0 || m_amount < 0) {
            out.reason = out.cause = QStringLiteral("没有指定日期列和金额列");
        } else if (!date.isValid()) {
            out.cause = dateText.isEmpty() ? QStringLiteral("没有日期") : QStringLiteral("日期无法识别");
            out.reason = dateText.isEmpty() ? out.cause : QStringLiteral("日期“%1”无法识别").arg(dateText);
        } else if (!amount) {
            out.cause = amountText.isEmpty() ? QStringLiteral("没有金额")
                                             : QStringLiteral("金额不是 0.01 以上的有效金额");
            out.reason = amountText.isEmpty()
                             ? out.cause
                             : QStringLiteral("金额“%1”不是 0.01 以上的有效金额").arg(amountText);
        } else {
            out.status = ImportRow::Status::New;
        }
        if (out.status != ImportRow::Status::New)
            return out;
        out.orderNo = text(row, m_order);
        Record& r = out.record;
        r.date = date;
        r.type = m_direction >= 0 ? *directionOf(direction)
                                  : (negative ? RecordType::Expense : RecordType::Income);
        r.amount = *amount;
        r.category = category.isEmpty() ? kUncategorised : category;
        for (int c : m_notes) {
            const QString part = text(row, c);
            if (part.isEmpty())
                continue;
            if (!r.note.isEmpty())
                r.note += QLatin1Char(' ');
            r.note += part;
        }
        if (!out.orderNo.isEmpty()) {
            if (!r.note.isEmpty())
                r.note += QLatin1Char(' ');
            r.note += kOrderMark + out.orderNo;
        }
        return out;
    }

private:
    template <typename Row> static QString text(const Row& row, int column)
    {
        return column < 0 ? QString() : cellText(row.cell(column));
    }

    int m_date, m_amount, m_direction, m_category, m_order, m_status;
    QVector<int> m_notes;
};

ImportRow badRow(const BillProblem& problem)
{
    ImportRow row;
    row.line = problem.line;
    row.status = ImportRow::Status::Bad;
    row.reason = row.cause = problem.reason;
    return row;
}

} // namespace

ImportPlan planImport(const BillTable& table, const BillMapping& mapping)
{
    ImportPlan plan;
    plan.rows.reserve(table.rows.size() + table.problems.size());
    const RowPlanner planner(mapping);
    int problem = 0;
    for (int i = 0; i < table.rows.size(); ++i) {
        const int line = table.rows.line(i);
        // The table's own problems take their places among the rows, by line.
        for (; problem < table.problems.size() && table.problems.at(problem).line < line; ++problem)
            plan.rows << badRow(table.problems.at(problem));
        plan.rows << planner.plan(table.rows.view(i), line);
    }
    for (; problem < table.problems.size(); ++problem)
        plan.rows << badRow(table.problems.at(problem));
    return plan;
}

ImportPlan planImport(BillReader& bill, const BillMapping& mapping)
{
    ImportPlan plan;
    const RowPlanner planner(mapping);
    BillRow row;
    while (bill.next(row))
        plan.rows << (row.problem.isEmpty() ? planner.plan(row, row.line) : badRow({row.line, row.problem}));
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
    ordersInBill.reserve(plan.rows.size());
    for (ImportRow& row : plan.rows) {
        if (row.status != ImportRow::Status::New && row.status != ImportRow::Status::Duplicate)
            continue;
        row.status = ImportRow::Status::New;
        row.reason.clear();
        row.cause.clear();
        if (!row.orderNo.isEmpty() && orders.contains(row.orderNo)) {
            row.reason = QStringLiteral("单号 %1 已经记过账").arg(row.orderNo);
            row.cause = QStringLiteral("单号已经记过账");
        } else if (!row.orderNo.isEmpty() && ordersInBill.contains(row.orderNo)) {
            row.reason = QStringLiteral("单号 %1 在文件中出现了两次").arg(row.orderNo);
            row.cause = QStringLiteral("单号在文件中出现了两次");
        } else if (!keys.isEmpty() && keys.contains(duplicateKey(row.record))) {
            row.reason = row.cause = QStringLiteral("已有日期、类别、金额和备注都相同的记录");
        }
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
    // The rows not taken, by kind and cause in the order the causes first come.
    struct Group {
        QString cause;
        int count = 0;
        QStringList lines;
    };
    QVector<Group> groups[3]; // skipped, duplicates, bad
    QHash<QString, int> index[3];
    int counts[3] = {0, 0, 0};
    int expense = 0, income = 0;
    for (const ImportRow& row : plan.rows) {
        const bool taken = row.status == ImportRow::Status::New ||
                           (includeDuplicates && row.status == ImportRow::Status::Duplicate);
        if (taken)
            ++(row.record.type == RecordType::Income ? income : expense);
        if (row.status == ImportRow::Status::New)
            continue;
        const int kind = row.status == ImportRow::Status::Skipped     ? 0
                         : row.status == ImportRow::Status::Duplicate ? 1
                                                                      : 2;
        ++counts[kind];
        const QString& cause = row.cause.isEmpty() ? row.reason : row.cause;
        auto it = index[kind].constFind(cause);
        if (it == index[kind].constEnd()) {
            it = index[kind].insert(cause, int(groups[kind].size()));
            groups[kind].append(Group{cause, 0, {}});
        }
        Group& group = groups[kind][*it];
        ++group.count;
        if (listed < 0 || group.lines.size() < listed)
            group.lines << QString::number(row.line);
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
    const QString headings[3] = {
        QStringLiteral("跳过 %1 行（既不是收入也不是支出）："),
        includeDuplicates ? QStringLiteral("重复 %1 行，仍然导入：")
                          : QStringLiteral("重复 %1 行，没有导入："),
        QStringLiteral("有误 %1 行，没有导入："),
    };
    for (int kind = 0; kind < 3; ++kind) {
        if (counts[kind] == 0)
            continue;
        text += QLatin1Char('\n') + headings[kind].arg(counts[kind]);
        for (const Group& g : groups[kind])
            text += QStringLiteral("\n  %1：%2 行（第 %3 行%4）")
                        .arg(g.cause)
                        .arg(g.count)
                        .arg(g.lines.join(QStringLiteral("、")),
                             g.count > g.lines.size() ? QStringLiteral("等") : QString());
    }
    return text;
}
