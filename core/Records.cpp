/*
 * Builds and reads RecordTable, the compact store behind a period's records, along with the block
 * allocator it fills and the grouping of category rankings for display. A row holds integers: a
 * date index into m_dates, a category index into m_texts, and a note index that points into
 * m_notes when positive or into m_texts when negative. record() turns a row back into a Record.
 * Note blocks and ChunkedList pieces take memory from largeBlock. groupedRanking reorders ranking
 * lines under their level-1 categories, and groupedRankingText makes each line's display text.
 */
#include "core/Records.h"

#include "core/Text.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

QString typeText(RecordType type)
{
    // Any type other than Income reads as "支出"; typeFromText compares against these same two
    // strings.
    return type == RecordType::Income ? QStringLiteral("收入") : QStringLiteral("支出");
}

std::optional<RecordType> typeFromText(const QString& text)
{
    for (const RecordType type : {RecordType::Expense, RecordType::Income}) {
        // The text is tried as given, then trimmed with A-Z lowered, so " 收入 " still gives Income;
        // anything else, the empty text included, gives nullopt.
        if (text == typeText(type) || lowerAscii(trimBlanks(text)) == typeText(type))
            return type;
    }
    return std::nullopt;
}

QString RecordTable::note(qsizetype row) const
{
    const int index = m_rows.at(row).note;
    // A negative index names a note added as text (addNote stores -addText), 0 is the empty note,
    // and a positive one is a stored UTF-8 note.
    if (index < 0)
        return text(-index);
    if (index == 0)
        return QString();
    // Say note 1 ends at 10 and note 2 at 25, both in block 0: note 2 spans bytes 10 to 25. If
    // note 3 ends at 7 in block 1, the block differs from the one before, so it starts at 0.
    const quint64 end = m_notes.ends.at(index - 1);
    const quint64 before = index > 1 ? m_notes.ends.at(index - 2) : 0;
    const qsizetype block = qsizetype(end >> 32);
    const qsizetype start = index > 1 && qsizetype(before >> 32) == block ? qsizetype(before & 0xffffffffu) : 0;
    return QString::fromUtf8(m_notes.blocks.at(block).data.get() + start, qsizetype(end & 0xffffffffu) - start);
}

Record RecordTable::record(qsizetype row) const
{
    const Row& r = m_rows.at(row);
    // Account index 0 reads m_accounts[0], which is 0, so a row naming no account gives account 0.
    return {r.id,           m_dates.at(r.date), RecordType(r.type), text(r.category), Money::fromCents(r.cents),
            note(row),      r.outsideBudget,    m_accounts.value(r.account)};
}

QVector<Record> RecordTable::toRecords() const
{
    QVector<Record> records;
    records.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        records.append(record(i));
    return records;
}

RecordTable RecordTable::fromRecords(const QVector<Record>& records)
{
    RecordTable table;
    for (const Record& r : records)
        table.append(r);
    return table;
}

int RecordTable::addDate(const QDate& date)
{
    m_dates.append(date);
    // Dates are not looked up, so an equal date added twice gets two indexes; append shares only
    // with the last one.
    return int(m_dates.size() - 1);
}

int RecordTable::addText(QStringView text)
{
    // Empty text takes no space and is index 0. Adding "ab" then "cde" leaves bytes "abcde" and
    // ends [2, 5], and returns 1 and 2; text 2 then spans 2 to 5.
    if (text.isEmpty())
        return 0;
    m_texts.bytes.append(text);
    m_texts.ends.append(m_texts.bytes.size());
    return int(m_texts.ends.size());
}

QString RecordTable::text(int index) const
{
    const qsizetype start = m_texts.start(index);
    return QString(m_texts.bytes.constData() + start, m_texts.end(index) - start);
}

namespace {
constexpr size_t kLargePage = size_t(2) << 20;
}

void* largeBlock(size_t bytes)
{
    void* block = nullptr;
    if (bytes >= kLargePage) {
        // aligned_alloc wants a size that is a whole multiple of the alignment, so 3 MiB rounds up
        // to 4 MiB.
        const size_t whole = (bytes + kLargePage - 1) / kLargePage * kLargePage;
        block = std::aligned_alloc(kLargePage, whole);
        if (block)
            adviseLargePages(block, whole);
    } else {
        block = std::malloc(bytes);
    }
    if (!block)
        throw std::bad_alloc();
    return block;
}

void freeLargeBlock(void* block)
{
    // Both branches of largeBlock come from the malloc family, so one free serves either.
    std::free(block);
}

void adviseLargePages(void* block, size_t bytes)
{
#ifdef Q_OS_LINUX
    // Only whole 2 MiB pages inside the block are advised: a 4 MiB block at 3 MiB has its start
    // rounded up to 4 MiB and its end (7 MiB) down to 6 MiB, which advises one page.
    const auto start = (reinterpret_cast<quintptr>(block) + kLargePage - 1) / kLargePage * kLargePage;
    const auto end = (reinterpret_cast<quintptr>(block) + bytes) / kLargePage * kLargePage;
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    Q_UNUSED(block);
    Q_UNUSED(bytes);
#endif
}

int RecordTable::addStoredNote(QByteArrayView stored)
{
    if (stored.isEmpty())
        return 0;
    // Notes go one after the other into blocks filled once, so a period of a million notes neither
    // resizes nor moves what it holds.
    NoteBytes& notes = m_notes;
    // A last block that a copy of the table still shares is never written to; a new block is
    // started instead, so the copy's notes stay as they were.
    const bool fits = !notes.blocks.isEmpty() && notes.blocks.constLast().data.use_count() == 1 &&
                      notes.used + stored.size() <= notes.blocks.constLast().size;
    if (!fits) {
        // A few notes take little: blocks start small and double up to their full size.
        const qsizetype grown = notes.blocks.isEmpty() ? 4096 : 2 * notes.blocks.constLast().size;
        // Block sizes go 4096, 8192 and so on up to 2 MiB, and a note longer than that gets a
        // block of exactly its own size.
        const qsizetype size = std::max(std::min(NoteBytes::kBlock, grown), stored.size());
        notes.blocks.append({std::shared_ptr<char[]>(static_cast<char*>(largeBlock(size_t(size))), freeLargeBlock),
                             size});
        notes.used = 0;
    }
    std::memcpy(notes.blocks.last().data.get() + notes.used, stored.data(), size_t(stored.size()));
    notes.used += stored.size();
    // Each entry packs the block number in the high 32 bits and the note's end in that block in
    // the low 32 bits.
    notes.ends.append(quint64(notes.blocks.size() - 1) << 32 | quint64(notes.used));
    return int(notes.ends.size());
}

quint16 RecordTable::accountIndex(qint64 account)
{
    // m_accounts starts as {0}, so rows naming no account share index 0 without a search.
    if (account == 0)
        return 0;
    // A linear search, since a table names few accounts.
    const qsizetype found = m_accounts.indexOf(account);
    if (found >= 0)
        return quint16(found);
    // Once 65536 accounts are held, a new one's index would not fit a quint16.
    if (m_accounts.size() > std::numeric_limits<quint16>::max())
        throw std::length_error("too many accounts in one list");
    m_accounts.append(account);
    return quint16(m_accounts.size() - 1);
}

void RecordTable::appendRow(qint64 id, int date, RecordType type, Money amount, int category, int note,
                            bool outsideBudget, qint64 account)
{
    m_rows.append({id, amount.cents(), date, category, note, quint8(type), outsideBudget, accountIndex(account)});
}

void RecordTable::append(const Record& record)
{
    // Only a date equal to the previous row's is shared, so records added in date order store each
    // date once.
    const int date = !m_dates.isEmpty() && m_dates.constLast() == record.date ? int(m_dates.size() - 1)
                                                                              : addDate(record.date);
    const int category = addText(record.category);
    // Each record adds its own category text and note; neither is looked up among earlier ones.
    appendRow(record.id, date, record.type, record.amount, category, addNote(record.note), record.outsideBudget,
              record.account);
}

QVector<CategoryTotal> groupedRanking(const QVector<CategoryTotal>& lines, Money total)
{
    // Lines that carry no parent are returned unchanged, with the shares they already have.
    const bool levels = std::any_of(lines.cbegin(), lines.cend(), [](const CategoryTotal& l) { return !l.parent.isEmpty(); });
    if (!levels)
        return lines;
    struct Group {
        CategoryTotal head;
        int first = 0; // the place of its first line in `lines`: ties keep the ranking's order
        QVector<CategoryTotal> children;
        const CategoryTotal* own = nullptr;
    };
    QVector<Group> groups;
    QHash<QString, int> index;
    // Finds or creates the group for a level-1 name; a new group takes the type and the position
    // of the first line that names it.
    const auto groupOf = [&](const QString& name, RecordType type, int at) -> Group& {
        auto it = index.constFind(name);
        if (it == index.constEnd()) {
            it = index.insert(name, int(groups.size()));
            Group g;
            g.head.type = type;
            g.head.category = name;
            g.first = at;
            groups.append(g);
        }
        return groups[it.value()];
    };
    for (int i = 0; i < lines.size(); ++i) {
        const CategoryTotal& line = lines[i];
        Group& g = groupOf(line.parent.isEmpty() ? line.category : line.parent, line.type, i);
        g.head.count += line.count;
        g.head.sum += line.sum;
        if (line.parent.isEmpty())
            g.own = &line;
        else
            g.children.append(line);
    }
    // Groups sort by larger sum, then more records, then earlier first line. For example, 交通 50
    // goes before 餐饮 whose 30 + 10 make 40.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        if (a.head.sum != b.head.sum)
            return a.head.sum > b.head.sum;
        if (a.head.count != b.head.count)
            return a.head.count > b.head.count;
        return a.first < b.first;
    });
    QVector<CategoryTotal> out;
    for (Group& g : groups) {
        // Only heads get a share computed here; the lines under them keep the shares they came
        // with.
        g.head.shareHundredths = shareHundredths(g.head.sum, total);
        out.append(g.head);
        if (g.children.isEmpty())
            continue;
        QVector<CategoryTotal> under = g.children;
        if (g.own) {
            CategoryTotal own = *g.own;
            // Setting parent to its own name marks the level-1 category's own records, which
            // groupedRankingText shows as "（其他）".
            own.parent = own.category;
            under.append(own);
        }
        std::stable_sort(under.begin(), under.end(), [](const CategoryTotal& a, const CategoryTotal& b) {
            if (a.sum != b.sum)
                return a.sum > b.sum;
            return a.count > b.count;
        });
        out.append(under);
    }
    return out;
}

QString groupedRankingText(const CategoryTotal& line)
{
    if (line.parent.isEmpty())
        return line.category;
    const QString indent = QStringLiteral("\u3000\u3000");
    if (line.parent == line.category)
        return indent + line.category + QStringLiteral("（其他）");
    const QString prefix = line.parent + QStringLiteral(" › ");
    // With parent 餐饮, "餐饮 › 午餐" shows as two ideographic spaces followed by "午餐"; a category
    // without the prefix is shown whole.
    return indent + (line.category.startsWith(prefix) ? line.category.mid(prefix.size()) : line.category);
}
