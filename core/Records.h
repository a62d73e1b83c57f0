#pragma once
// What the cash book is made of: records, and the summary of a period that the transactions page
// shows, prints and exports. Texts for display are made where something is shown or written out.
#include "core/Money.h"

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVector>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>

enum class RecordType { Expense, Income };

// "支出" or "收入": how a type is stored and shown.
QString typeText(RecordType type);
// The type a stored text names; blanks around it and the letter case of A-Z do not count.
std::optional<RecordType> typeFromText(const QString& text);

struct Record {
    qint64 id = 0; // 0 for a record not stored yet
    QDate date;
    RecordType type = RecordType::Expense;
    QString category;
    Money amount;
    QString note;
    bool outsideBudget = false; // 不计入预算: a budget's spent leaves it out
    qint64 account = 0;         // the money account it moved; 0: none named (未指定)

    bool operator==(const Record& o) const
    {
        return id == o.id && date == o.date && type == o.type && category == o.category &&
               amount == o.amount && note == o.note && outsideBudget == o.outsideBudget && account == o.account;
    }
    bool operator!=(const Record& o) const { return !(*this == o); }
};

// Income and expense of one day, or of one month (then `date` is its first day).
struct DateTotal {
    QDate date;
    Money income;
    Money expense;

    bool operator==(const DateTotal& o) const
    {
        return date == o.date && income == o.income && expense == o.expense;
    }
};

// One line of a category ranking: a category as records carry it (a level-2 one by its path).
struct CategoryTotal {
    RecordType type = RecordType::Expense;
    QString category;
    qint64 count = 0;
    Money sum;
    qint64 shareHundredths = 0; // of the type's total, in hundredths of a percent
    QString parent;             // for a level-2 category, the level-1 category it is under

    bool operator==(const CategoryTotal& o) const
    {
        return type == o.type && category == o.category && count == o.count && sum == o.sum &&
               shareHundredths == o.shareHundredths && parent == o.parent;
    }
};

// A ranking as the page shows it: each level-1 category with the sums of its level-2 categories
// included, largest first, its level-2 lines under it, largest first, and a line for the records
// booked on the level-1 category itself (its `parent` is its own name). Without level-2 categories
// it is the ranking as given. Shares of the type's `total`, from cents.
QVector<CategoryTotal> groupedRanking(const QVector<CategoryTotal>& lines, Money total);
// The text of a grouped line's category: level-1 ones as they are, the lines under them indented by
// their own name ("餐饮（其他）" for records booked on the level-1 category itself).
QString groupedRankingText(const CategoryTotal& line);

// A stored record that was deleted, or replaced by an edit, as the recycle bin keeps it.
struct BinEntry {
    enum class Reason { Deleted, Replaced };
    qint64 id = 0; // its place in the bin
    Record record; // as it was stored; record.id is the id it had
    Reason reason = Reason::Deleted;
    qint64 replacement = 0; // for a replaced record: the record that took its place
    QDateTime removed;
};

// Records in list order, held compactly: a row is a few integers. Dates and categories, which
// repeat, are kept once each and referred to by index; notes, which mostly do not, are kept as the
// ledger stores them (UTF-8) and made text only when asked for. A period of a million records stays small, and
// the display text of a row is made only where it is shown, printed or written out.
// A list that grows in pieces of its own instead of moving everything it holds to a larger block:
// a search of a million rows writes each row's memory once. Copies share the pieces; a copy that
// grows takes its own last piece first.
// Memory for a block that is filled at once and read often: a block of 2 MiB or more is aligned and
// advised to use large pages, so filling it does not fault a page at a time. Freed with
// freeLargeBlock. Throws std::bad_alloc when there is no memory.
void* largeBlock(size_t bytes);
void freeLargeBlock(void* block);
// Advises the large-page-sized parts of a block the program just grew to use large pages.
void adviseLargePages(void* block, size_t bytes);

template <typename T> class ChunkedList {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const T& at(qsizetype i) const
    {
        Q_ASSERT(i >= 0 && i < m_size);
        return m_chunks.at(i / kChunk).data[i % kChunk];
    }
    void append(const T& value)
    {
        const qsizetype place = m_size % kChunk;
        if (place == 0)
            m_chunks.append(Chunk{});
        Chunk& last = m_chunks.last();
        // Small lists stay small: the first piece grows to its full size before the next starts;
        // the pieces after it are taken whole at once.
        if (place == last.capacity || last.data.use_count() > 1) {
            const qsizetype capacity = place < last.capacity ? last.capacity
                                       : m_chunks.size() > 1 ? kChunk
                                                             : std::clamp<qsizetype>(2 * last.capacity, 64, kChunk);
            regrow(last, capacity, place);
        }
        last.data[place] = value;
        ++m_size;
    }

private:
    static constexpr qsizetype roundedUp(qsizetype n)
    {
        qsizetype p = 1;
        while (p < n)
            p *= 2;
        return p;
    }
    // A whole piece is 2 MiB: one large page where the system gives them.
    static constexpr qsizetype kChunk = (qsizetype(2) << 20) / roundedUp(qsizetype(sizeof(T)));
    struct Chunk {
        std::shared_ptr<T[]> data;
        qsizetype capacity = 0;
    };
    static void regrow(Chunk& chunk, qsizetype capacity, qsizetype used)
    {
        std::shared_ptr<T[]> grown(static_cast<T*>(largeBlock(size_t(capacity) * sizeof(T))), freeLargeBlock);
        if (used > 0)
            std::memcpy(grown.get(), chunk.data.get(), size_t(used) * sizeof(T));
        chunk = Chunk{std::move(grown), capacity};
    }
    QVector<Chunk> m_chunks;
    qsizetype m_size = 0;
};

class RecordTable {
public:
    qsizetype size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }

    qint64 id(qsizetype row) const { return m_rows.at(row).id; }
    QDate date(qsizetype row) const { return m_dates.at(m_rows.at(row).date); }
    RecordType type(qsizetype row) const { return RecordType(m_rows.at(row).type); }
    bool outsideBudget(qsizetype row) const { return m_rows.at(row).outsideBudget; }
    qint64 account(qsizetype row) const { return m_accounts.value(m_rows.at(row).account); }
    Money amount(qsizetype row) const { return Money::fromCents(m_rows.at(row).cents); }
    QString category(qsizetype row) const { return text(m_rows.at(row).category); }
    QString note(qsizetype row) const;
    // The whole row as a record.
    Record record(qsizetype row) const;
    QVector<Record> toRecords() const;
    static RecordTable fromRecords(const QVector<Record>& records);

    // Building: dates, texts and notes are added and then referred to by the index these return.
    // Text 0 and note 0 are the empty text, always there.
    int addDate(const QDate& date);
    int addText(QStringView text);
    QString text(int index) const;
    // A note as the ledger stores it (UTF-8), made text when asked for.
    int addStoredNote(QByteArrayView stored);
    // A note given as text.
    int addNote(QStringView text) { return -addText(text); }
    void appendRow(qint64 id, int date, RecordType type, Money amount, int category, int note,
                   bool outsideBudget = false, qint64 account = 0);
    // Appends a record with its own date, category and note (the date shared with the row before
    // when equal).
    void append(const Record& record);

    bool operator==(const RecordTable& o) const { return toRecords() == o.toRecords(); }

private:
    struct Row {
        qint64 id;
        qint64 cents;
        qint32 date;
        qint32 category;
        qint32 note; // a stored note; below 0: text -note
        quint8 type; // a RecordType
        bool outsideBudget;
        quint16 account; // index into m_accounts; 0: none
    };
    quint16 accountIndex(qint64 account);
    // Piece i + 1 of `bytes` ends at ends[i] and starts where piece i ends; piece 0 is empty.
    template <typename Bytes> struct Pieces {
        Bytes bytes;
        ChunkedList<qsizetype> ends;
        qsizetype start(int index) const { return index <= 1 ? 0 : ends.at(index - 2); }
        qsizetype end(int index) const { return index <= 0 ? 0 : ends.at(index - 1); }
    };
    // Stored notes, one after the other in blocks that double up to 2 MiB (a longer note has a
    // block of its own); a note never spans two blocks and never moves. Copies share the blocks; a
    // copy that adds a note while a block is shared starts a new one, so no copy writes where
    // another reads.
    struct NoteBytes {
        static constexpr qsizetype kBlock = qsizetype(2) << 20;
        struct Block {
            std::shared_ptr<char[]> data;
            qsizetype size = 0;
        };
        QVector<Block> blocks;
        qsizetype used = 0; // in the last block
        // Note i + 1 ends at place ends[i] & 0xffffffff of block ends[i] >> 32 and starts where
        // note i ends when that is in the same block, else at the block's start; note 0 is empty.
        ChunkedList<quint64> ends;
    };
    ChunkedList<Row> m_rows;
    QVector<qint64> m_accounts{0}; // the accounts rows name, few; 0 first
    QVector<QDate> m_dates;
    Pieces<QString> m_texts;
    NoteBytes m_notes;
};

// Everything one search of a user's period yields, in display order.
struct PeriodSummary {
    QDate from;
    QDate to;
    Money income;
    Money expense;
    QVector<DateTotal> days;
    QVector<DateTotal> months;
    RecordTable records;                   // by date, income before expense, then as stored
    QVector<CategoryTotal> expenseRanking; // largest sum first
    QVector<CategoryTotal> incomeRanking;

    Money balance() const { return income - expense; }
    const QVector<CategoryTotal>& ranking(RecordType type) const
    {
        return type == RecordType::Income ? incomeRanking : expenseRanking;
    }
};

Q_DECLARE_METATYPE(RecordType)
Q_DECLARE_METATYPE(Record)
Q_DECLARE_METATYPE(PeriodSummary)
