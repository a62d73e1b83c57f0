/*
 * Keeps the row being typed and a copy of this type's rows from the session's pending list.
 * Commands never edit that copy directly. They go to the pending list or the session, and the copy
 * is refreshed only when the pending list's or session's signals arrive for this type. Setters
 * emit typedChanged only on a real change, so the page can redraw on every signal. Adding stores a
 * new category before queuing the record.
 */
#include "booking/EntryModel.h"

#include "booking/AddRule.h"
#include "booking/CategoryList.h"
#include "budget/BudgetMonth.h"
#include "core/Text.h"
#include "store/Ledger.h"
#include "ui/PendingList.h"
#include "ui/Session.h"

#include <algorithm>
#include <utility>

// Both signal sources serve the expense and income pages alike, so each handler first checks that
// the type is this model's own.
EntryModel::EntryModel(Session& session, RecordType type, QObject* parent)
    : QObject(parent), m_session(session), m_type(type), m_date(QDate::currentDate())
{
    connect(&m_session.pending(), &PendingList::changed, this, [this](RecordType changed) {
        if (changed == m_type)
            followPending();
    });
    connect(&m_session.pending(), &PendingList::restored, this, [this](RecordType restored, int count) {
        if (restored != m_type)
            return;
        // A count of 0 clears the notice instead of showing a zero.
        setNotice(count == 0 ? QString()
                             : QStringLiteral("上次没有保存的 %1 条记录已经恢复，请检查后保存。").arg(count));
    });
    // Whoever stored the list (this page, the editor, another command), the page lists it.
    connect(&m_session, &Session::categoriesChanged, this, [this](RecordType changed, const QString& text) {
        if (changed == m_type)
            showCategories(text);
    });
    // Rows already pending when the model is built are copied without a signal, since nothing is
    // connected yet. The page draws them itself.
    m_rows = m_session.pending().rows(m_type);
}

void EntryModel::setDate(const QDate& date)
{
    // An unchanged value emits nothing. The same check is in each setter below.
    if (date == m_date)
        return;
    m_date = date;
    Q_EMIT typedChanged();
}

void EntryModel::setCategory(const QString& category)
{
    if (category == m_category)
        return;
    m_category = category;
    Q_EMIT typedChanged();
}

void EntryModel::setAmount(const QString& amount)
{
    if (amount == m_amount)
        return;
    m_amount = amount;
    Q_EMIT typedChanged();
}

void EntryModel::setNote(const QString& note)
{
    if (note == m_note)
        return;
    m_note = note;
    Q_EMIT typedChanged();
}

void EntryModel::setOutsideBudget(bool outside)
{
    if (outside == m_outsideBudget)
        return;
    m_outsideBudget = outside;
    Q_EMIT typedChanged();
}

void EntryModel::clearTyped()
{
    // Already empty: no signal, so the page is not redrawn for nothing.
    if (m_category.isEmpty() && m_amount.isEmpty() && m_note.isEmpty() && !m_outsideBudget)
        return;
    m_category.clear();
    m_amount.clear();
    m_note.clear();
    m_outsideBudget = false;
    Q_EMIT typedChanged();
}

bool EntryModel::hasTypedInput() const
{
    // Only blanks counts as empty, and the 不计入预算 box alone does not count as typed input.
    return !trimBlanks(m_category).isEmpty() || !trimBlanks(m_amount).isEmpty() ||
           !trimBlanks(m_note).isEmpty();
}

bool EntryModel::canAdd() const
{
    return addRuleHolds(m_category, m_amount);
}

QString EntryModel::addHint() const
{
    // Nothing is said before anything is typed.
    if (trimBlanks(m_category).isEmpty() && trimBlanks(m_amount).isEmpty())
        return QString();
    return addRuleHint(m_category, m_amount);
}

EntryModel::Input EntryModel::afterEnter(Input input)
{
    switch (input) {
    case Input::Date: return Input::Category;
    case Input::Category: return Input::Amount;
    case Input::Amount: return Input::Note;
    case Input::Note:
    case Input::Add: return Input::Add;
    }
    // Reached only for a value outside the enum; it falls back to adding.
    return Input::Add;
}

void EntryModel::loadCategories()
{
    showCategories(m_session.ledger().categories(m_session.user(), m_type));
}

void EntryModel::showCategories(const QString& text)
{
    // The raw text is kept so that a later store can pass it as the list this page last saw.
    m_listedCategories = text;
    m_categories = splitCategoryText(text);
    Q_EMIT categoriesChanged();
}

void EntryModel::addCategoryIfNew(const QString& category)
{
    // Matching uses sameCategory, so " Food" against a listed "food" counts as listed and nothing
    // is stored.
    if (findCategory(m_categories, category) >= 0)
        return;
    QStringList entries = m_categories;
    // The new category goes to the top: with [A, B] listed, adding C stores [C, A, B].
    entries.prepend(category);
    // Stored before the list changes: when storing fails, both stay as they were. The session
    // announces the list as stored, which lists it here (see the constructor).
    m_session.saveCategories(m_type, joinCategoryText(entries), m_listedCategories);
}

void EntryModel::selectRow(int row)
{
    // An out-of-range row means no choice: row 5 with 3 rows becomes -1, and so does any negative
    // row.
    if (row < 0 || row >= m_rows.size())
        row = -1;
    if (row == m_selected)
        return;
    m_selected = row;
    Q_EMIT commandStatesChanged();
}

Money EntryModel::total() const
{
    Money sum;
    // Sums every pending row of this type.
    for (const Record& r : m_rows)
        sum += r.amount;
    return sum;
}

QString EntryModel::totalText() const
{
    return QStringLiteral("合计：") + total().toString();
}

void EntryModel::setNotice(const QString& text)
{
    if (text == m_notice)
        return;
    m_notice = text;
    Q_EMIT noticeChanged();
}

void EntryModel::followPending()
{
    QVector<Record> rows = m_session.pending().rows(m_type);
    if (rows == m_rows)
        return;
    // The old rows are a prefix of the new ones, so only additions happened. With 3 rows before
    // and 5 after, whose first 3 are equal, rowsAppended(3) is sent and the choice is kept.
    if (rows.size() > m_rows.size() && std::equal(m_rows.cbegin(), m_rows.cend(), rows.cbegin())) {
        const int first = int(m_rows.size());
        m_rows = std::move(rows);
        Q_EMIT rowsAppended(first);
    } else {
        // Nothing is chosen afterwards: a Delete would otherwise ask about a row the user never picked.
        m_rows = std::move(rows);
        m_selected = -1;
        Q_EMIT rowsReset();
    }
    // Sent in both branches, since the row count decides whether Save may run.
    Q_EMIT commandStatesChanged();
}

bool EntryModel::add()
{
    // Both the Add rule and the parse must pass; if either fails, nothing is stored and the inputs
    // stay.
    const auto amount = Money::parse(m_amount);
    if (!canAdd() || !amount)
        return false;
    Record record;
    record.date = m_date;
    record.type = m_type;
    record.category = trimBlanks(m_category);
    record.amount = *amount;
    record.note = trimBlanks(m_note);
    record.outsideBudget = m_outsideBudget;
    // The category goes first: if storing the list fails, nothing is listed and the inputs stay.
    addCategoryIfNew(record.category);
    // The new row reaches m_rows only through the pending list's changed signal handled in the
    // constructor, not here.
    m_session.pending().add(record);
    // Any restored-drafts notice goes as soon as the user adds a record.
    setNotice(QString());
    clearTyped();
    return true;
}

void EntryModel::addPending(const QVector<Record>& records)
{
    QVector<Record> mine;
    // Records of the other type are dropped here, so each page adds only its own.
    for (const Record& r : records) {
        if (r.type == m_type)
            mine << r;
    }
    m_session.pending().addAll(mine);
}

void EntryModel::removeSelected()
{
    // With no choice, nothing is removed. The choice is reset only when followPending sees the
    // list change.
    if (m_selected < 0)
        return;
    // The row stays when its draft cannot be dropped.
    m_session.pending().remove(m_rows.at(m_selected).id);
}

void EntryModel::editSelected()
{
    if (m_selected < 0)
        return;
    // A copy is taken before the row is removed, because the removal can replace m_rows and reset
    // m_selected through followPending.
    const Record record = m_rows.at(m_selected);
    // The fields are written directly and one typedChanged covers all five, so the page redraws
    // once.
    m_date = record.date;
    m_category = record.category;
    m_amount = record.amount.toString();
    m_note = record.note;
    m_outsideBudget = record.outsideBudget;
    Q_EMIT typedChanged();
    m_session.pending().remove(record.id);
}

QVector<Record> EntryModel::save()
{
    if (m_rows.isEmpty())
        return {};
    // Copied before saving, since the save empties this type's pending rows and followPending then
    // replaces m_rows.
    const QVector<Record> saved = m_rows;
    // Through the session, which announces the new records to every page that shows them.
    m_session.pending().save(m_type);
    // A line the saved records took to near or over says so.
    setNotice(budgets::noteAfterSave(m_session.ledger(), m_session.user(), saved, QDate::currentDate()));
    return saved;
}
