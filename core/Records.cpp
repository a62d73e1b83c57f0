#include "core/Records.h"

#include "core/Text.h"

#include <QHash>

#include <algorithm>
#include <cstring>

QString typeText(RecordType type)
{
    return type == RecordType::Income ? QStringLiteral("收入") : QStringLiteral("支出");
}

std::optional<RecordType> typeFromText(const QString& text)
{
    for (const RecordType type : {RecordType::Expense, RecordType::Income}) {
        if (text == typeText(type) || lowerAscii(trimBlanks(text)) == typeText(type))
            return type;
    }
    return std::nullopt;
}

QString RecordTable::note(qsizetype row) const
{
    const int index = m_rows.at(row).note;
    if (index < 0)
        return text(-index);
    const qsizetype start = m_notes.start(index);
    return QString::fromUtf8(m_notes.bytes.constData() + start, m_notes.end(index) - start);
}

Record RecordTable::record(qsizetype row) const
{
    const Row& r = m_rows.at(row);
    return {r.id, m_dates.at(r.date), RecordType(r.type), text(r.category), Money::fromCents(r.cents), note(row),
            r.outsideBudget};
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
    return int(m_dates.size() - 1);
}

int RecordTable::addText(QStringView text)
{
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

int RecordTable::addStoredNote(QByteArrayView stored)
{
    if (stored.isEmpty())
        return 0;
    // The buffer is sized in large steps and filled up to the last note's end, so a period of a
    // million notes does not resize it a million times.
    QByteArray& bytes = m_notes.bytes;
    const qsizetype at = m_notes.end(int(m_notes.ends.size()));
    if (at + stored.size() > bytes.size())
        bytes.resize(std::max<qsizetype>({2 * bytes.size(), at + stored.size(), 1 << 16}));
    std::memcpy(bytes.data() + at, stored.data(), size_t(stored.size()));
    m_notes.ends.append(at + stored.size());
    return int(m_notes.ends.size());
}

void RecordTable::appendRow(qint64 id, int date, RecordType type, Money amount, int category, int note,
                            bool outsideBudget)
{
    m_rows.append({id, amount.cents(), date, category, note, quint8(type), outsideBudget});
}

void RecordTable::append(const Record& record)
{
    const int date = !m_dates.isEmpty() && m_dates.constLast() == record.date ? int(m_dates.size() - 1)
                                                                              : addDate(record.date);
    const int category = addText(record.category);
    appendRow(record.id, date, record.type, record.amount, category, addNote(record.note), record.outsideBudget);
}

QVector<CategoryTotal> groupedRanking(const QVector<CategoryTotal>& lines, Money total)
{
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
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        if (a.head.sum != b.head.sum)
            return a.head.sum > b.head.sum;
        if (a.head.count != b.head.count)
            return a.head.count > b.head.count;
        return a.first < b.first;
    });
    QVector<CategoryTotal> out;
    for (Group& g : groups) {
        g.head.shareHundredths = shareHundredths(g.head.sum, total);
        out.append(g.head);
        if (g.children.isEmpty())
            continue;
        QVector<CategoryTotal> under = g.children;
        if (g.own) {
            CategoryTotal own = *g.own;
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
    return indent + (line.category.startsWith(prefix) ? line.category.mid(prefix.size()) : line.category);
}
