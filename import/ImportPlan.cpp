/*
 * Turns a bill, held whole as a table or read row by row, into an import plan: each row becomes
 * new, skipped, bad, netted or duplicate, with a record, a reason and any order number. planImport
 * runs RowPlanner over every row and then nets refunds against their purchases. markDuplicates and
 * markRecurringMatches then compare the plan with records that the caller fetches for the plan's
 * date span through the Ledger helpers here. markDuplicates resets every new or duplicate row
 * before it marks them, so recurring matches must be marked after it. importSummary turns a
 * finished plan into the report text, and the rule helpers store, read and describe the user's
 * category rules and red-packet setting as ledger preferences.
 */
#include "import/ImportPlan.h"

#include "core/Dates.h"
#include "core/Text.h"
#include "store/Ledger.h"
#include "store/Recurring.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QVarLengthArray>

#include <cstdlib>

namespace {

// The category a row gets when no rule fits and the bill gives no category; ruleFor treats it as
// having no bill category to learn from.
const QString kUncategorised = QStringLiteral("未分类");
// Goes before a row's order number at the end of its note; markDuplicates looks for it in known
// notes to collect the order numbers already booked.
const QString kOrderMark = QStringLiteral("单号 ");
// The reason a refund row keeps while no purchase is found for it; markDuplicates puts it back
// after resetting a row.
const QString kRefundIncome = QStringLiteral("退款的原支出不在这个账单中，记为收入");
// Preference keys, per user: the rules as rulesText lines, and the red-packet choice as "1" or
// "0".
const QString kRulesSetting = QStringLiteral("import/categoryRules");
const QString kRedPacketSetting = QStringLiteral("import/skipRedPackets");
// How many days a bank may book a recurring payment before or after its day.
constexpr int kRecurringSlack = 3;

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
    // The cell is trimmed first, so a "/" with blanks around it also counts as nothing.
    const QStringView text = withoutBlanks(cell);
    if (text == QLatin1String("/"))
        return QString();
    // A first scan finds whether any break or tab is present; most cells have none and are
    // returned as they are, without building a new string.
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
        // The CR of a CR LF pair is dropped so the pair becomes one blank, not two: "a\r\nb\tc"
        // gives "a b c".
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            continue;
        line += (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
                    ? QLatin1Char(' ')
                    : c;
    }
    return line;
}

// The type a 收/支 cell says: income, expense, or neither (nullopt with `neither` set: "/", empty,
// 不计收支); nullopt without it for a text that is none of them.
std::optional<RecordType> directionOf(const QString& text, bool* neither = nullptr)
{
    // A cell must match an entry whole, not merely contain it. The Latin entries are lower case,
    // which is why a cell with capitals is lowered below.
    static const QStringList expense = {
        QStringLiteral("支出"), QStringLiteral("支"), QStringLiteral("出"),     QStringLiteral("付款"),
        QStringLiteral("借"),   QStringLiteral("借方"), QStringLiteral("支取"), QStringLiteral("取"),
        QStringLiteral("转出"), QStringLiteral("d"),  QStringLiteral("dr"),   QStringLiteral("debit"),
        QStringLiteral("expense")};
    static const QStringList income = {
        QStringLiteral("收入"), QStringLiteral("收"),   QStringLiteral("入"),   QStringLiteral("收款"),
        QStringLiteral("贷"),   QStringLiteral("贷方"), QStringLiteral("存入"), QStringLiteral("存"),
        QStringLiteral("转入"), QStringLiteral("c"),    QStringLiteral("cr"),   QStringLiteral("credit"),
        QStringLiteral("income")};
    // These cases still return nullopt, since none of their texts is in the lists; only `neither`
    // tells them apart from an unknown text.
    if (neither)
        *neither = text.isEmpty() || text == QLatin1String("/") || text.contains(QStringLiteral("不计收支"));
    // A-Z count without their case; the usual texts are Chinese and need no lowered copy.
    bool upper = false;
    for (const QChar c : text)
        upper = upper || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    // Example: "DR" holds capitals, is lowered to "dr" and matches expense; "Dr" does the same.
    const QString lowered = upper ? lowerAscii(text) : QString();
    const QString& t = upper ? lowered : text;
    if (expense.contains(t))
        return RecordType::Expense;
    if (income.contains(t))
        return RecordType::Income;
    return std::nullopt;
}

// Moves between one's own balances, by the texts the payment apps and banks give them.
bool ownTransfer(const QString& text)
{
    static const QStringList marks = {QStringLiteral("零钱提现"), QStringLiteral("零钱充值"),
                                      QStringLiteral("零钱通"),   QStringLiteral("信用卡还款"),
                                      QStringLiteral("余额宝"),   QStringLiteral("余利宝"),
                                      QStringLiteral("还信用卡")};
    // The scan stops at the first character that can begin a mark. At that point all marks are
    // searched for in the whole text, so the answer returned there is final.
    for (const QChar c : text) {
        // Each mark starts with one of these: most texts need no further look.
        if (c == QChar(0x96F6) || c == QChar(0x4FE1) || c == QChar(0x4F59) || c == QChar(0x8FD8)) {
            for (const QString& m : marks)
                if (text.contains(m))
                    return true;
            return false;
        }
    }
    return false;
}

bool isRefundText(const QString& text)
{
    return text.contains(QStringLiteral("退款"));
}

// What a purchase's status says was refunded: all of it (-1), an amount in cents, or nothing (0).
qint64 refundInStatus(const QString& status)
{
    // Example: a status holding "退款5.00" has no 全额退款, so the pattern captures "5.00" and the
    // result is 500 cents. A status with 退款 but no digits after it gives 0, as if nothing was
    // refunded.
    if (!status.contains(QStringLiteral("退款")))
        return 0;
    if (status.contains(QStringLiteral("全额退款")))
        return -1;
    // Takes the first number after 退款, with any non-digits between them; commas in the capture go
    // through parseBillAmount's grouping check.
    static const QRegularExpression amount(QStringLiteral("退款[^0-9]*([0-9][0-9,]*(?:\\.[0-9]+)?)"));
    const auto m = amount.match(status);
    if (!m.hasMatch())
        return 0;
    const auto money = parseBillAmount(m.captured(1));
    return money ? money->cents() : 0;
}


} // namespace

// Walks all the rows on each call; nothing is cached.
int ImportPlan::count(ImportRow::Status status) const
{
    int n = 0;
    for (const ImportRow& row : rows)
        if (row.status == status)
            ++n;
    return n;
}

// Rows come in plan order. Netted, skipped and bad rows are never included, and duplicates only on
// request.
QVector<Record> ImportPlan::records(bool includeDuplicates) const
{
    QVector<Record> result;
    for (const ImportRow& row : rows)
        if (row.status == ImportRow::Status::New ||
            (includeDuplicates && row.status == ImportRow::Status::Duplicate))
            result << row.record;
    return result;
}

// Only rows that could be imported set the span. With none, the result is an invalid QDate, which
// the *For helpers below take as nothing to fetch.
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
    // digit and blank return false past the end, so the checks below need no separate length
    // tests.
    const auto digit = [&](qsizetype i) {
        return i < n && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9');
    };
    const auto blank = [&](qsizetype i) {
        // Tab through carriage return, which takes in the line feed, and the space count as
        // blanks.
        return i < n && ((t[i].unicode() >= 0x09 && t[i].unicode() <= 0x0D) || t[i] == QLatin1Char(' '));
    };
    // Callers check each digit first; number only adds the digits up.
    const auto number = [&](qsizetype from, qsizetype count) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i)
            value = value * 10 + (t[i].unicode() - '0');
        return value;
    };
    // The end, or a blank or T and the rest of the line.
    const auto restOk = [&](qsizetype i) {
        // Used only by the compact eight-digit form; the separated form checks what follows the
        // day by hand below.
        if (i == n)
            return true;
        if (!blank(i) && t[i] != QLatin1Char('T'))
            return false;
        // A line break right after the date may serve as the blank, but none may come after it: a
        // cell that runs over several lines is no date.
        return !t.mid(i + 1).contains(QLatin1Char('\n'));
    };
    // Every accepted form starts with four year digits; anything else is no date.
    for (qsizetype i = 0; i < 4; ++i)
        if (!digit(i))
            return QDate();
    // Eight digits in a row take the compact form. QDate gives an invalid date for a month or day
    // out of range. Twelve digits in a row fail restOk, because the ninth is neither a blank nor
    // T.
    if (n >= 8 && digit(4) && digit(5) && digit(6) && digit(7))
        return restOk(8) ? QDate(number(0, 4), number(4, 2), number(6, 2)) : QDate();
    qsizetype i = 4;
    const auto skipBlanks = [&] {
        while (blank(i))
            ++i;
    };
    // Reads a one- or two-digit month or day. A third digit is left in place, where the separator
    // or end check after it then fails.
    const auto twoDigits = [&](int* value) {
        if (!digit(i))
            return false;
        const qsizetype count = digit(i + 1) ? 2 : 1;
        *value = number(i, count);
        i += count;
        return true;
    };
    skipBlanks();
    // Each separator may be any of its set, independently, so a mixed form such as a dash then a
    // slash is accepted too.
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
    // k == n means nothing follows the day. k > i means at least one blank followed, and the rest
    // must stay on one line. A T right after the day starts a time.
    bool ok = k == n || (k > i && noBreak(k)) || (t[k] == QLatin1Char('T') && noBreak(k + 1));
    // Only 日 is allowed after the day besides blanks, and it must end the text or be followed by a
    // blank or T, with no later line break.
    if (!ok && t[k] == QChar(0x65E5))
        ok = k + 1 == n || ((blank(k + 1) || t[k + 1] == QLatin1Char('T')) && noBreak(k + 2));
    if (!ok)
        return QDate();
    // Month and day are not range-checked here; QDate returns an invalid date for a month such as
    // 13, and the row then becomes bad.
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
        // Two passes let the currency sign and the sign come in either order, each at most once.
        // For "¥-12.00" the first pass drops ¥ and then the minus. For "-¥12.00" the first pass
        // drops the minus and the second drops the ¥. minus is set for either minus character, and
        // not for +.
        if (t.startsWith(QChar(0xA5)) || t.startsWith(QChar(0xFFE5)))
            t = trimBlanks(t.mid(1));
        if (!signed_ && (t.startsWith(QLatin1Char('-')) || t.startsWith(QChar(0x2212)) ||
                         t.startsWith(QLatin1Char('+')))) {
            minus = !t.startsWith(QLatin1Char('+'));
            signed_ = true;
            t = trimBlanks(t.mid(1));
        }
    }
    // A trailing 元 is dropped after the signs: "+12.00元" gives 12.00 with negative false.
    if (t.endsWith(QStringLiteral("元")))
        t = trimBlanks(t.chopped(1));
    // Example: "1,234.50" fits the grouping and becomes "1234.50". Commas in any other place
    // reject the amount.
    if (t.contains(QLatin1Char(','))) {
        if (!grouped.match(t).hasMatch())
            return std::nullopt; // "12,50" is not a grouping: no guessing at decimal commas
        t.remove(QLatin1Char(','));
    }
    // A second sign left after the passes, as in "--5", makes the text no amount.
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+')))
        return std::nullopt;
    const auto amount = Money::parse(t);
    // negative is written only when parsing succeeds, so callers must start it at false, as plan()
    // does.
    if (amount && negative)
        *negative = minus;
    return amount;
}

namespace {

// An amount cell of a separate income or expense column: empty, "0.00" or a dash is no amount.
bool blankAmount(const QString& text)
{
    // A cell made only of zeros, points, dashes, blanks and the two currency signs is blank:
    // "¥0.00" and "-" are blank, "0.01" is not.
    for (const QChar c : text)
        if (c != QLatin1Char('0') && c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char(' ') &&
            c != QChar(0xA5) && c != QChar(0xFFE5))
            return false;
    return true;
}

bool ruleFits(const CategoryRule& rule, const QString& text)
{
    // An empty field never fits, so a rule never applies to a row that lacks that text. With
    // equals the texts must be the same; otherwise the rule's text may sit anywhere in the field.
    return !text.isEmpty() && (rule.equals ? text == rule.text : text.contains(rule.text));
}

// The category of the first rule that fits, or nothing.
std::optional<QString> ruleCategory(const QVector<CategoryRule>& rules, RecordType type, const QString& party,
                                    const QString& noteText, const QString& billCategory)
{
    // Rules are tried in stored order and the first fit wins; a rule of the other record type, or
    // one with empty text, is passed over.
    for (const CategoryRule& rule : rules) {
        if (rule.type != type || rule.text.isEmpty())
            continue;
        // Party and bill-category rules read those columns; any other field reads the joined note
        // text.
        const QString& text = rule.field == CategoryRule::Field::Party          ? party
                              : rule.field == CategoryRule::Field::BillCategory ? billCategory
                                                                                : noteText;
        if (ruleFits(rule, text))
            return rule.category;
    }
    return std::nullopt;
}

// The row rules, for the rows of a table held whole and for rows read one by one.
class RowPlanner {
public:
    // Each field's column is looked up once; a field without a column is held as a negative
    // number, which text() turns into an empty cell. The options are held by reference, so they
    // must outlive the planner, as they do inside planImport.
    RowPlanner(const BillMapping& mapping, const ImportOptions& options)
        : m_date(mapping.column(BillField::Date)), m_time(mapping.column(BillField::Time)),
          m_amount(mapping.column(BillField::Amount)), m_income(mapping.column(BillField::Income)),
          m_expense(mapping.column(BillField::Expense)), m_direction(mapping.column(BillField::Direction)),
          m_category(mapping.column(BillField::Category)), m_order(mapping.column(BillField::OrderNo)),
          m_status(mapping.column(BillField::Status)), m_refund(mapping.column(BillField::Refund)),
          m_options(options)
    {
        // Note and counterparty columns in column order; the counterparty is among them, so it
        // also becomes part of the record's note.
        for (int c = 0; c < mapping.size(); ++c)
            if (mapping.field(c) == BillField::Note || mapping.field(c) == BillField::Counterparty)
                m_notes << c;
        m_party = mapping.column(BillField::Counterparty);
    }

    // Classifies one row with checks in a fixed order: failed status, own transfer or 不计收支,
    // unreadable direction, red packets, then date and amount. The first check that applies
    // decides, so a failed red-packet row gets the failure reason. Row is anything with cell(int),
    // such as a table view or a BillRow.
    template <typename Row> ImportRow plan(const Row& row, int line) const
    {
        ImportRow out;
        out.line = line;
        const QString direction = text(row, m_direction);
        const QString category = text(row, m_category);
        const QString status = text(row, m_status);
        const QString party = text(row, m_party);
        // The note columns' texts, read once: the counterparty's place among them stays known.
        QVarLengthArray<QString, 6> parts;
        // parts keeps one entry per note column, empty ones included, so its indices line up with
        // m_notes when the note is built below. noteText joins only the non-empty parts other than
        // the counterparty, with blanks between them.
        QString noteText;
        for (int c : m_notes) {
            parts.append(c == m_party ? party : text(row, c));
            const QString& part = parts.back();
            if (c == m_party || part.isEmpty())
                continue;
            if (noteText.isEmpty())
                noteText = part; // shared, not copied, when it is the only one
            else
                noteText += QLatin1Char(' ') + part;
        }
        bool neither = false;
        std::optional<RecordType> marked;
        if (m_direction >= 0)
            marked = directionOf(direction, &neither);
        const RecordType markedType = marked.value_or(RecordType::Income);
        // A row marked expense is never a refund. A row marked income, or not marked at all, is a
        // refund when its category mentions 退款, its note text starts with it, or its status says
        // 退款成功.
        const bool refundRow = (!marked || markedType != RecordType::Expense) &&
                               (isRefundText(category) || noteText.startsWith(QStringLiteral("退款")) ||
                                status.contains(QStringLiteral("退款成功")));

        // Refund rows are exempt, so a refund whose status mentions 关闭 still goes on to be booked.
        if (!refundRow && (status.contains(QStringLiteral("失败")) || status.contains(QStringLiteral("关闭")) ||
                           status.contains(QStringLiteral("撤销")))) {
            // An older bill closes a payment that was refunded in full: netted, not failed.
            if (m_refund < 0 || blankAmount(text(row, m_refund))) {
                out.status = ImportRow::Status::Skipped;
                out.cause = QStringLiteral("交易未成功");
                out.reason = QStringLiteral("交易未成功（%1）").arg(status);
                return out;
            }
        }
        // Own moves, and rows whose direction says neither, are skipped as transfers unless they
        // are refunds: a 退款成功 row with a "/" direction still counts.
        const bool ownMove = !refundRow && (ownTransfer(category) || ownTransfer(party) || ownTransfer(noteText));
        if (ownMove || (!refundRow && neither)) {
            out.status = ImportRow::Status::Skipped;
            out.kind = ImportRow::Kind::Transfer;
            out.reason = out.cause = ownMove ? QStringLiteral("自己的余额之间") : QStringLiteral("账单注明不计收支");
            return out;
        }
        // A mapped direction column holding an unknown text skips the row. Refunds go on anyway
        // and become income below.
        if (m_direction >= 0 && !marked && !refundRow) {
            out.status = ImportRow::Status::Skipped;
            out.cause = QStringLiteral("收/支无法识别");
            out.reason = QStringLiteral("收/支“%1”无法识别").arg(direction);
            return out;
        }
        // Checked before the date and amount, so a red-packet row with a broken date is reported
        // as skipped, not bad.
        if (m_options.skipRedPackets && (category.contains(QStringLiteral("红包")) ||
                                         party.contains(QStringLiteral("红包")) ||
                                         noteText.contains(QStringLiteral("红包")))) {
            out.status = ImportRow::Status::Skipped;
            out.reason = out.cause = QStringLiteral("红包（设置为不导入）");
            return out;
        }

        // The date, joined with the time column's text.
        QString dateText = text(row, m_date);
        const QString timeText = text(row, m_time);
        // The time is added only when the date text has no colon of its own; parseBillDate accepts
        // a time after a blank and ignores it.
        if (!timeText.isEmpty() && !dateText.isEmpty() && !dateText.contains(QLatin1Char(':')))
            dateText += QLatin1Char(' ') + timeText;
        const QDate date = parseBillDate(dateText);

        // The amount: the signed column, or whichever of the income and expense columns is filled.
        QString amountText = text(row, m_amount);
        std::optional<RecordType> filled;
        // The signed column wins when it has text. Otherwise the expense column is tried before
        // the income column, so a row with both filled is read as an expense.
        if (m_amount < 0 || amountText.isEmpty()) {
            const QString income = text(row, m_income), expense = text(row, m_expense);
            if (!blankAmount(expense)) {
                amountText = expense;
                filled = RecordType::Expense;
            } else if (!blankAmount(income)) {
                amountText = income;
                filled = RecordType::Income;
            }
        }
        bool negative = false;
        const auto amount = parseBillAmount(amountText, &negative);
        // The row stays bad until both values are known. A missing mapping is reported first, then
        // the date, then the amount, so only the first problem shows.
        out.status = ImportRow::Status::Bad;
        if (m_date < 0 || (m_amount < 0 && m_income < 0 && m_expense < 0)) {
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

        const QString order = text(row, m_order);
        // A rounded spreadsheet number is not kept as the order. The row is marked odd instead,
        // which markDuplicates and importSummary handle apart.
        if (isRealOrderNo(order))
            out.orderNo = order;
        else
            out.odd = !order.isEmpty();
        Record& r = out.record;
        r.date = date;
        // The type comes from the direction column, then from which amount column was filled, then
        // from the amount's sign; an unsigned amount with neither of the first two is an income.
        r.type = marked ? markedType : filled ? *filled : (negative ? RecordType::Expense : RecordType::Income);
        r.amount = *amount;
        // The suffix keeps a refund's order apart from its purchase's in the duplicate checks;
        // netRefunds strips it again to find the purchase.
        if (refundRow) {
            // Money back: an income unless its purchase is in the bill (then netted there).
            out.kind = ImportRow::Kind::Refund;
            r.type = RecordType::Income;
            if (!out.orderNo.isEmpty())
                out.orderNo += QStringLiteral("-退款");
        } else if (r.type == RecordType::Expense) {
            // The larger of the status's figure and the refund column's is kept: 全额退款 on a 50.00
            // expense gives 5000, and a refund column of 20.00 then leaves it at 5000.
            const qint64 reported = refundInStatus(status);
            if (reported != 0)
                out.refunded = reported < 0 ? r.amount.cents() : reported;
            if (m_refund >= 0) {
                const auto back = parseBillAmount(text(row, m_refund));
                if (back)
                    out.refunded = qMax(out.refunded, back->cents());
            }
        }
        // A user rule beats the bill's own category; ruled records this, so ruleFor does not learn
        // a rule from a category that a rule set.
        const auto own = m_options.rules.isEmpty()
                             ? std::nullopt
                             : ruleCategory(m_options.rules, r.type, party, noteText, category);
        out.ruled = own.has_value();
        r.category = own ? *own : category.isEmpty() ? kUncategorised : shared(category);
        // The note is made at its size: a bill's many notes keep no room to grow.
        qsizetype length = out.orderNo.isEmpty() ? 0 : kOrderMark.size() + out.orderNo.size() + 1;
        for (const QString& part : parts)
            length += part.isEmpty() ? 0 : part.size() + 1;
        r.note.reserve(length);
        for (int i = 0; i < m_notes.size(); ++i) {
            const int c = m_notes[i];
            const QString& part = parts[i];
            if (part.isEmpty())
                continue;
            if (!r.note.isEmpty())
                r.note += QLatin1Char(' ');
            // partyAt and partyLength locate the counterparty inside the finished note.
            if (c == m_party) {
                out.partyAt = int(r.note.size());
                out.partyLength = int(part.size());
            }
            r.note += part;
        }
        // textLength marks where the column texts end and the order mark, if any, begins.
        out.textLength = int(r.note.size());
        if (!out.orderNo.isEmpty()) {
            if (!r.note.isEmpty())
                r.note += QLatin1Char(' ');
            r.note += kOrderMark;
            r.note += out.orderNo;
        }
        return out;
    }

private:
    template <typename Row> static QString text(const Row& row, int column)
    {
        // A negative column stands for an unmapped field and reads as an empty cell.
        return column < 0 ? QString() : cellText(row.cell(column));
    }

    // A category text as one string for all the rows that have it: a bill has few of them.
    QString shared(const QString& category) const
    {
        // Once 4096 distinct texts are pooled, further ones are returned unshared, so a bill full
        // of different categories cannot grow the pool without end.
        if (m_categories.size() >= 4096)
            return category;
        return *m_categories.insert(category);
    }
    // mutable so that the const plan() can pool category texts.
    mutable QSet<QString> m_categories;

    int m_date, m_time, m_amount, m_income, m_expense, m_direction, m_category, m_order, m_status, m_refund;
    int m_party = -1;
    QVector<int> m_notes;
    const ImportOptions& m_options;
};

// A problem from the table or the reader becomes a bad row that keeps the problem's line and
// reason.
ImportRow badRow(const BillProblem& problem)
{
    ImportRow row;
    row.line = problem.line;
    row.status = ImportRow::Status::Bad;
    row.reason = row.cause = problem.reason;
    return row;
}

void setNetted(ImportRow& row, const QString& reason)
{
    row.status = ImportRow::Status::Netted;
    row.reason = row.cause = reason;
}

// Takes the refunds off their purchases: a purchase's own report of a refund (its status or refund
// column), then the refund rows, by order number ("<purchase>" or "<purchase>_<n>") or, for a refund
// the purchase's status already reports, by amount and counterparty.
void netRefunds(ImportPlan& plan)
{
    QHash<QString, int> purchaseByOrder;
    // reporting lists purchases whose status or refund column reported a refund. reportLeft holds
    // how much of that report refund rows have not yet claimed, so those rows are not taken off
    // twice.
    QVector<int> reporting; // purchases whose own report of a refund has refund rows left to take
    QHash<int, qint64> reportLeft;
    bool anyRefund = false;
    // Only new refund rows are ever matched; without one, the order index is not built and the
    // second half is skipped.
    for (const ImportRow& row : plan.rows)
        anyRefund = anyRefund || (row.status == ImportRow::Status::New && row.kind == ImportRow::Kind::Refund);
    for (int i = 0; i < plan.rows.size(); ++i) {
        ImportRow& row = plan.rows[i];
        // Only new expense purchases are candidates; refund rows and incomes are never netted
        // against.
        if (row.status != ImportRow::Status::New || row.kind == ImportRow::Kind::Refund ||
            row.record.type != RecordType::Expense)
            continue;
        // Order numbers are looked up only for refund rows: a bill without any keeps no index of them.
        if (anyRefund && !row.orderNo.isEmpty())
            purchaseByOrder.insert(row.orderNo, i);
        if (row.refunded > 0) {
            reportLeft.insert(i, row.refunded);
            reporting << i;
        }
    }
    // Example: a 100.00 purchase whose status reports 30.00 refunded becomes 70.00 here, and
    // reportLeft keeps 3000, so a later 30.00 refund row is matched without being taken off again.
    for (int i : reporting) {
        ImportRow& row = plan.rows[i];
        const qint64 left = row.record.amount.cents() - row.refunded;
        // A report as large as the amount or larger nets the purchase, and refunded is capped at
        // the amount.
        if (left <= 0) {
            row.refunded = row.record.amount.cents();
            setNetted(row, QStringLiteral("全额退款，不记账"));
        } else {
            row.record.amount = Money::fromCents(left);
        }
    }
    if (!anyRefund)
        return;
    const QString suffix = QStringLiteral("-退款");
    for (ImportRow& refund : plan.rows) {
        if (refund.status != ImportRow::Status::New || refund.kind != ImportRow::Kind::Refund)
            continue;
        const qint64 cents = refund.record.amount.cents();
        int purchase = -1;
        if (!refund.orderNo.isEmpty()) {
            // Refund rows with an order always carry the suffix added in plan(), so chopping it
            // recovers the bill's own refund order.
            const QString order = refund.orderNo.chopped(suffix.size());
            purchase = purchaseByOrder.value(order, -1);
            // Failing the whole order, the part before the last _, then *, then - is tried, and
            // the first hit stays: "<purchase>_1" finds "<purchase>". at > 0 keeps a leading
            // separator from giving an empty key.
            for (const QChar sep : {QLatin1Char('_'), QLatin1Char('*'), QLatin1Char('-')}) {
                const qsizetype at = order.lastIndexOf(sep);
                if (purchase < 0 && at > 0)
                    purchase = purchaseByOrder.value(order.left(at), -1);
            }
        }
        if (purchase < 0) {
            // Without an order match, the first reporting purchase with enough report left, the
            // same counterparty and a date no later than the refund's is taken.
            for (int i : reporting) {
                if (reportLeft.value(i) >= cents && plan.rows[i].party() == refund.party() &&
                    plan.rows[i].record.date <= refund.record.date) {
                    purchase = i;
                    break;
                }
            }
        }
        // An unmatched refund stays a new income, and its reason says so.
        if (purchase < 0) {
            refund.reason = kRefundIncome;
            continue;
        }
        ImportRow& bought = plan.rows[purchase];
        if (reportLeft.value(purchase) >= cents) {
            // Already taken off by the purchase's own report.
            reportLeft[purchase] -= cents;
        } else if (bought.status == ImportRow::Status::New) {
            const qint64 left = bought.record.amount.cents() - cents;
            bought.refunded += cents;
            if (left <= 0)
                setNetted(bought, QStringLiteral("全额退款，不记账"));
            else
                bought.record.amount = Money::fromCents(left);
        }
        setNetted(refund, QStringLiteral("退款已从原支出中扣除"));
    }
}

ImportPlan finished(ImportPlan plan)
{
    // Every planned bill is netted before anyone sees it, whichever planImport made it.
    netRefunds(plan);
    return plan;
}

} // namespace

bool isRealOrderNo(const QString& orderNo)
{
    // "4.20E+27", "4.2e27": a long number a spreadsheet rounded; many orders look the same then.
    if (orderNo.isEmpty())
        return false;
    qsizetype e = -1;
    for (qsizetype i = 0; i < orderNo.size(); ++i) {
        const QChar c = orderNo[i];
        if (c == QLatin1Char('e') || c == QLatin1Char('E')) {
            if (e >= 0 || i == 0)
                return true;
            e = i;
        } else if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('+') || c == QLatin1Char('-'))) {
            return true;
        }
    }
    // Example: "4.20E+27" has one E at index 4 with more after it, so it is not a real order.
    // "12345", "AB12" and "12E" count as real, as does any text with two e's or a leading e.
    return e < 0 || e + 1 == orderNo.size();
}

QStringList ordersInNote(const QString& note)
{
    return billOrdersInNote(note);
}

ImportPlan planImport(const BillTable& table, const BillMapping& mapping, const ImportOptions& options)
{
    ImportPlan plan;
    // Room for every row and every problem, since each becomes exactly one plan row.
    plan.rows.reserve(table.rows.size() + table.problems.size());
    plan.summaryLines = table.summaryLines;
    const RowPlanner planner(mapping, options);
    int problem = 0;
    for (int i = 0; i < table.rows.size(); ++i) {
        // Problems on lines before a row's line go in before it; a problem on the same line goes
        // after it.
        const int line = table.rows.line(i);
        // The table's own problems take their places among the rows, by line.
        for (; problem < table.problems.size() && table.problems.at(problem).line < line; ++problem)
            plan.rows << badRow(table.problems.at(problem));
        plan.rows << planner.plan(table.rows.view(i), line);
    }
    // Problems after the last row's line are appended at the end.
    for (; problem < table.problems.size(); ++problem)
        plan.rows << badRow(table.problems.at(problem));
    return finished(std::move(plan));
}

ImportPlan planImport(BillReader& bill, const BillMapping& mapping, const ImportOptions& options)
{
    ImportPlan plan;
    const RowPlanner planner(mapping, options);
    BillRow row;
    // Rows are planned as they are read. The reader's count of summary lines is taken only after
    // the last row.
    while (bill.next(row))
        plan.rows << (row.problem.isEmpty() ? planner.plan(row, row.line) : badRow({row.line, row.problem}));
    plan.summaryLines = bill.summaryLines();
    return finished(std::move(plan));
}

// Can run again on the same plan: every new or duplicate row is reset first, so a changed known
// list gives a fresh result. Netted, skipped and bad rows are left alone.
void markDuplicates(ImportPlan& plan, const QVector<Record>& known, const QSet<QString>& knownOrders)
{
    // Known records by date, type and amount; each stands for one bill row at most.
    // Day and type, and amount: as a pair, since any date a bill may name times the amounts overflows.
    const auto keyOf = [](const Record& r) {
        // Example: the same day keys as 2J for an expense and 2J+1 for an income, J being its
        // Julian day, so the type needs no key of its own.
        return std::pair<qint64, qint64>(qint64(r.date.toJulianDay()) * 2 + (r.type == RecordType::Income ? 1 : 0),
                                         r.amount.cents());
    };
    QHash<std::pair<qint64, qint64>, QVector<int>> byKey;
    // Booked orders come from the caller's set and from any known note that holds the order mark.
    QSet<QString> orders = knownOrders;
    for (int i = 0; i < known.size(); ++i) {
        byKey[keyOf(known[i])] << i;
        if (known[i].note.contains(kOrderMark))
            for (const QString& order : ordersInNote(known[i].note))
                orders.insert(order);
    }
    // used lets each known record match one row at most: two equal bill rows against one stored
    // record give one duplicate and one new row.
    QVector<bool> used(known.size(), false);
    QSet<QString> ordersInBill;
    ordersInBill.reserve(plan.rows.size());
    for (ImportRow& row : plan.rows) {
        if (row.status != ImportRow::Status::New && row.status != ImportRow::Status::Duplicate)
            continue;
        row.status = ImportRow::Status::New;
        // A refund row gets back its refund-income reason, since the reset would otherwise lose
        // it.
        row.reason = row.kind == ImportRow::Kind::Refund ? kRefundIncome : QString();
        row.cause.clear();
        bool duplicate = false;
        // Checks in order: an order already booked, an order seen earlier in this bill, then the
        // same date, type and amount with the same note.
        if (!row.orderNo.isEmpty() && orders.contains(row.orderNo)) {
            row.reason = QStringLiteral("单号 %1 已经记过账").arg(row.orderNo);
            row.cause = QStringLiteral("单号已经记过账");
            duplicate = true;
        } else if (!row.orderNo.isEmpty() && ordersInBill.contains(row.orderNo)) {
            row.reason = QStringLiteral("单号 %1 在文件中出现了两次").arg(row.orderNo);
            row.cause = QStringLiteral("单号在文件中出现了两次");
            duplicate = true;
        } else if (!byKey.isEmpty()) {
            const auto it = byKey.constFind(keyOf(row.record));
            if (it != byKey.constEnd()) {
                const QString party = row.party();
                for (int i : *it) {
                    if (used[i])
                        continue;
                    // A normal row needs the whole note to match. An odd row matches when the
                    // known note starts with its counterparty, or with its note text when it has
                    // none.
                    const bool same = known[i].note == row.record.note ||
                                      (row.odd && (party.isEmpty() ? known[i].note.startsWith(row.noteText())
                                                                   : known[i].note.startsWith(party)));
                    if (same) {
                        used[i] = true;
                        duplicate = true;
                        if (row.odd) {
                            row.reason = row.cause = QStringLiteral("已有日期、金额和交易对方都相同的记录");
                        } else {
                            row.reason = row.cause = QStringLiteral("已有日期、类别、金额和备注都相同的记录");
                        }
                        break;
                    }
                }
            }
        }
        if (duplicate)
            row.status = ImportRow::Status::Duplicate;
        // Recorded even for duplicate rows, so a later row with the same order is reported as
        // repeating within the file.
        if (!row.orderNo.isEmpty())
            ordersInBill.insert(row.orderNo);
    }
}

// Only new rows are tried. A generated record matches at most one row, the first in plan order
// with the same type and amount and a date at most kRecurringSlack days away either way; a payment
// booked two days early still matches. markDuplicates resets duplicates, so this must run after
// it.
void markRecurringMatches(ImportPlan& plan, const QVector<Record>& generated)
{
    QVector<bool> used(generated.size(), false);
    for (ImportRow& row : plan.rows) {
        if (row.status != ImportRow::Status::New)
            continue;
        for (int i = 0; i < generated.size(); ++i) {
            const Record& g = generated[i];
            if (used[i] || g.type != row.record.type || g.amount != row.record.amount ||
                std::abs(g.date.daysTo(row.record.date)) > kRecurringSlack)
                continue;
            used[i] = true;
            row.status = ImportRow::Status::Duplicate;
            row.reason = QStringLiteral("与周期记账 %1 %2 的记录相符").arg(formatYmd(g.date), g.category);
            row.cause = QStringLiteral("与周期记账的记录相符");
            break;
        }
    }
}

QVector<Record> recurringRecordsFor(Ledger& ledger, const QString& user, const ImportPlan& plan)
{
    // The span is widened by the slack on both sides, so an entry just outside the bill's dates
    // can still meet a row it is close to.
    const QDate first = plan.firstDate();
    if (!first.isValid())
        return {};
    return recurring::generatedRecords(ledger, user, first.addDays(-kRecurringSlack),
                                       plan.lastDate().addDays(kRecurringSlack));
}

QVector<Record> storedRecordsFor(Ledger& ledger, const QString& user, const ImportPlan& plan)
{
    const QDate first = plan.firstDate();
    const QDate last = plan.lastDate();
    if (!first.isValid())
        return {};
    // No slack here: stored records are compared only within the plan's own days.
    return ledger.queryPeriod(user, first, last).records.toRecords();
}

QSet<QString> storedOrdersFor(Ledger& ledger, const QString& user, const ImportPlan& plan)
{
    const QDate first = plan.firstDate();
    const QDate last = plan.lastDate();
    if (!first.isValid())
        return {};
    // Same span as storedRecordsFor, for the order numbers the ledger keeps apart from notes.
    return ledger.billOrders(user, first, last);
}

// listed caps how many line numbers each cause shows, negative for all; a cause with more rows
// than shown ends in 等.
QString importSummary(const ImportPlan& plan, bool includeDuplicates, ImportTarget target, int listed)
{
    // The rows not taken, by kind and cause in the order the causes first come.
    struct Group {
        QString cause;
        int count = 0;
        QStringList lines;
    };
    enum { Transfer, Skipped, Duplicate, Bad, Netted, Kinds };
    QVector<Group> groups[Kinds];
    QHash<QString, int> index[Kinds];
    int counts[Kinds] = {};
    int expense = 0, income = 0, partial = 0, refundIncome = 0, odd = 0;
    qint64 refundedCents = 0;
    // taken follows records(): new rows, and duplicates when they are included. Odd rows are
    // counted when new or duplicate, whatever includeDuplicates says.
    for (const ImportRow& row : plan.rows) {
        const bool taken = row.status == ImportRow::Status::New ||
                           (includeDuplicates && row.status == ImportRow::Status::Duplicate);
        if (taken) {
            ++(row.record.type == RecordType::Income ? income : expense);
            if (row.refunded > 0) {
                ++partial;
                refundedCents += row.refunded;
            }
            if (row.kind == ImportRow::Kind::Refund)
                ++refundIncome;
        }
        if (row.odd && (row.status == ImportRow::Status::New || row.status == ImportRow::Status::Duplicate))
            ++odd;
        if (row.status == ImportRow::Status::New)
            continue;
        // Skipped rows split into transfers and the rest; any status not named here, Bad among
        // them, falls into Bad.
        const int kind = row.status == ImportRow::Status::Skipped
                             ? (row.kind == ImportRow::Kind::Transfer ? Transfer : Skipped)
                         : row.status == ImportRow::Status::Duplicate ? Duplicate
                         : row.status == ImportRow::Status::Netted    ? Netted
                                                                      : Bad;
        ++counts[kind];
        // Rows group by cause, falling back to the full reason; each cause keeps the place where
        // it first appeared.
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
    if (partial > 0)
        text += QStringLiteral("\n其中 %1 笔支出已扣除部分退款，共 %2 元。")
                    .arg(partial)
                    .arg(Money::fromCents(refundedCents).toString());
    if (refundIncome > 0)
        text += QStringLiteral("\n其中 %1 笔是退款，原支出不在这个账单中，记为收入。").arg(refundIncome);
    const QString headings[Kinds] = {
        QStringLiteral("转账 %1 行，不记账："),
        QStringLiteral("跳过 %1 行："),
        includeDuplicates ? QStringLiteral("重复 %1 行，仍然导入：")
                          : QStringLiteral("重复 %1 行，没有导入："),
        QStringLiteral("有误 %1 行，没有导入："),
        QStringLiteral("退款冲抵 %1 行，不记账："),
    };
    // Netted rows are listed first, although they come fourth in the enum; headings and counts are
    // indexed by the enum, not by this order.
    for (const int kind : {Netted, Transfer, Skipped, Duplicate, Bad}) {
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
    if (odd > 0)
        text += QStringLiteral("\n%1 行的单号是表格软件改写的科学计数法（如 4.20E+27），不是真正的单号："
                               "这些行按日期、金额和交易对方查重。")
                    .arg(odd);
    if (plan.summaryLines > 0)
        text += QStringLiteral("\n账单末尾的合计、说明行 %1 行不是交易，没有读入。").arg(plan.summaryLines);
    return text;
}

// --- Options -------------------------------------------------------------------------------------

namespace {

// Indexed by int(CategoryRule::Field), so the names must stay in that enum's order; they are also
// the words stored in the preference text.
const char* const kRuleFields[] = {"对方", "商品", "分类", "摘要"};

} // namespace

// Tabs and line breaks inside the texts become blanks, so each rule stays one line of five
// tab-separated fields and rulesFromText reads it back unchanged.
QString rulesText(const QVector<CategoryRule>& rules)
{
    QStringList lines;
    for (const CategoryRule& r : rules) {
        QString text = r.text, category = r.category;
        text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        category.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines << QStringList{typeText(r.type), QString::fromUtf8(kRuleFields[int(r.field)]),
                             r.equals ? QStringLiteral("等于") : QStringLiteral("包含"), text, category}
                     .join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

QVector<CategoryRule> rulesFromText(const QString& text)
{
    QVector<CategoryRule> rules;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.size() != 5 || parts[3].isEmpty() || parts[4].isEmpty())
            continue; // a line this version cannot read stays out
        CategoryRule r;
        // Any type text other than the income one reads as expense, and below, any match word
        // other than 等于 reads as contains.
        r.type = parts[0] == typeText(RecordType::Income) ? RecordType::Income : RecordType::Expense;
        // A field name that is none of the four skips the whole line.
        int field = -1;
        for (int f = 0; f < 4; ++f)
            if (parts[1] == QString::fromUtf8(kRuleFields[f]))
                field = f;
        if (field < 0)
            continue;
        r.field = CategoryRule::Field(field);
        r.equals = parts[2] == QStringLiteral("等于");
        r.text = parts[3];
        r.category = parts[4];
        rules << r;
    }
    return rules;
}

QString describeRule(const CategoryRule& rule)
{
    // Display names in the same field order as kRuleFields.
    static const char* const names[] = {"交易对方", "商品", "交易分类", "摘要"};
    return QStringLiteral("%1：%2%3“%4” → %5")
        .arg(typeText(rule.type), QString::fromUtf8(names[int(rule.field)]),
             rule.equals ? QStringLiteral("等于") : QStringLiteral("包含"), rule.text, rule.category);
}

std::optional<CategoryRule> ruleFor(const ImportRow& row, const QString& category)
{
    // Offers the most specific text the row has: its counterparty as an exact match, else its note
    // text, else its bill category when that came from the bill and is not 未分类. With none of these
    // there is no rule to offer.
    CategoryRule rule;
    rule.type = row.record.type;
    rule.category = category;
    if (row.partyLength > 0) {
        rule.field = CategoryRule::Field::Party;
        rule.equals = true;
        rule.text = row.party();
    } else if (!row.noteText().isEmpty()) {
        rule.field = CategoryRule::Field::Goods;
        rule.text = row.noteText();
    } else if (!row.ruled && row.record.category != kUncategorised) {
        rule.field = CategoryRule::Field::BillCategory;
        rule.equals = true;
        rule.text = row.record.category;
    } else {
        return std::nullopt;
    }
    return rule;
}

ImportOptions loadImportOptions(Ledger& ledger, const QString& user)
{
    ImportOptions options;
    options.rules = rulesFromText(ledger.preference(user, kRulesSetting));
    // Only the stored text "1" turns red-packet skipping on; anything else leaves it off.
    options.skipRedPackets = ledger.preference(user, kRedPacketSetting) == QLatin1String("1");
    return options;
}

void saveCategoryRules(Ledger& ledger, const QString& user, const QVector<CategoryRule>& rules)
{
    // The whole rule list is written at once, replacing the stored one.
    ledger.setPreference(user, kRulesSetting, rulesText(rules));
}

void setSkipRedPackets(Ledger& ledger, const QString& user, bool skip)
{
    ledger.setPreference(user, kRedPacketSetting, skip ? QStringLiteral("1") : QStringLiteral("0"));
}
