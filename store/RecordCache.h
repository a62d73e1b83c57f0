#pragma once
// A decoded copy of one user's records, for finding them by text. Stored texts are Base64 of
// GB18030, so SQLite cannot look inside them; the copy is read once and searched in memory.
//
// The cache keeps one connection open to learn whether anyone (this program or another, on this
// computer or through the same file) has committed a change since the copy was read: SQLite's
// data_version of that connection moves with every commit of any other connection. A moved version
// makes the next search read the rows again, decoding only the texts it has not seen before.
#include "core/Search.h"
#include "store/Sqlite.h"

#include <QVector>

#include <string_view>
#include <unordered_map>

class RecordCache {
public:
    // `db` is the connection the cache keeps for the life of the cache.
    explicit RecordCache(SqlDb db);

    // The user's records that pass the filter, in the record list's order: date, income before
    // expense, then as stored.
    QVector<Record> find(const QString& user, const RecordFilter& filter);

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
    };

    bool isCurrent(const QString& user);
    void load(const QString& user);
    Record recordOf(const Row& row) const;

    SqlDb m_db;
    QString m_user;
    qint64 m_version = -1;
    int m_loads = 0;
    QVector<Row> m_rows; // by date, then id
    QVector<Text> m_texts;
    // Stored text (viewing the bytes of Text::stored) -> index into m_texts. The standard hash of a
    // string view is several times faster here than QHash's seeded one over a byte array.
    std::unordered_map<std::string_view, int> m_textIndex;
};
