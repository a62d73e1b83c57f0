#pragma once
// A copy of one person's records, for finding them by text whatever the letter case in every script
// (which neither back-end's own comparison does alike): read once and searched in memory.
//
// The back-end tells whether anyone (this program or another) has committed a change since the copy
// was read: a moved version makes the next search read the rows again, making text only of the
// notes and categories it has not seen before.
#include "core/Search.h"

#include <QByteArrayView>
#include <QHash>
#include <QVector>
#include <functional>
#include <memory>

#include <string_view>
#include <unordered_map>

// Where the cache reads a user's rows, and how it learns that they may have changed.
class RecordRows {
public:
    virtual ~RecordRows() = default;
    // A number that moves whenever the ledger changes.
    virtual qint64 version() = 0;
    using Row = std::function<void(qint64 id, QByteArrayView date, QByteArrayView type, qint64 cents,
                                   qint64 category, QByteArrayView note, bool outsideBudget, qint64 account)>;
    // Hands over the person's category paths by key, then the records in list order (date, income
    // first, id), all read in one view of the ledger; returns the version that view belongs to.
    virtual qint64 read(qint64 person, QHash<qint64, QString>& categories, const Row& row) = 0;
};

class RecordCache {
public:
    explicit RecordCache(std::unique_ptr<RecordRows> rows);

    // The person's records that pass the filter, in the record list's order: date, income before
    // expense, then as stored.
    QVector<Record> find(qint64 person, const RecordFilter& filter);

    // How many times the rows were read from the ledger (for tests and the benchmark).
    int loads() const { return m_loads; }

private:
    struct Text {
        QByteArray stored;
        QString shown;
        QString folded;
    };
    struct Row {
        qint64 id;
        QDate date;
        RecordType type;
        Money amount;
        int category; // index into m_texts
        int note;
        bool outsideBudget;
        qint64 account;
    };

    bool isCurrent(qint64 person);
    void load(qint64 person);
    Record recordOf(const Row& row) const;

    std::unique_ptr<RecordRows> m_source;
    qint64 m_person = 0;
    qint64 m_version = -1;
    int m_loads = 0;
    QVector<Row> m_rows; // by date, income first, then id
    QVector<Text> m_texts;
    // Stored text (viewing the bytes of Text::stored) -> index into m_texts. The standard hash of a
    // string view is several times faster here than QHash's seeded one over a byte array.
    std::unordered_map<std::string_view, int> m_textIndex;
};
