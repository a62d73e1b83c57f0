#include "store/LedgerContent.h"

#include "store/Sqlite.h"

namespace {

const char kRowColumns[] = "id, user, date, type, cate, amount, notes";

LedgerContent::Row rowAt(const SqlStmt& q, int first)
{
    return {q.integer(first),   q.bytes(first + 1), q.bytes(first + 2), q.bytes(first + 3),
            q.bytes(first + 4), q.real(first + 5),  q.bytes(first + 6)};
}

void bindRow(SqlStmt& insert, const LedgerContent::Row& r)
{
    insert.bind(1, r.id)
        .bind(2, r.user)
        .bind(3, r.date)
        .bind(4, r.type)
        .bind(5, r.category)
        .bind(6, r.amount)
        .bind(7, r.note);
}

qint64 lastId(SqlDb& db, const char* table)
{
    SqlStmt q = db.prepare("SELECT seq FROM sqlite_sequence WHERE name = ?");
    q.bind(1, QByteArray(table));
    return q.step() ? q.integer(0) : 0;
}

void setLastId(SqlDb& db, const char* table, qint64 id)
{
    if (id <= 0)
        return;
    // The row exists once anything was inserted; otherwise it is made here.
    db.prepare("UPDATE sqlite_sequence SET seq = max(seq, ?1) WHERE name = ?2")
        .bind(1, id)
        .bind(2, QByteArray(table))
        .run();
    if (db.changes() == 0)
        db.prepare("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)")
            .bind(1, QByteArray(table))
            .bind(2, id)
            .run();
}

} // namespace

LedgerContent readLedgerContent(SqlDb& db)
{
    LedgerContent c;
    db.exec("BEGIN");
    try {
        SqlStmt users = db.prepare("SELECT rowid, name, pwd FROM users ORDER BY rowid");
        while (users.step())
            c.users.append({users.integer(0), users.bytes(1), users.bytes(2)});
        SqlStmt lists = db.prepare("SELECT rowid, user, [out], [in] FROM cates ORDER BY rowid");
        while (lists.step())
            c.lists.append({lists.integer(0), lists.bytes(1), lists.bytes(2), lists.bytes(3)});
        SqlStmt records =
            db.prepare((QByteArray("SELECT ") + kRowColumns + " FROM data ORDER BY id").constData());
        while (records.step())
            c.records.append(rowAt(records, 0));
        SqlStmt drafts =
            db.prepare((QByteArray("SELECT ") + kRowColumns + " FROM drafts ORDER BY id").constData());
        while (drafts.step())
            c.drafts.append(rowAt(drafts, 0));
        SqlStmt bin =
            db.prepare("SELECT id, user, date, type, cate, amount, notes, record, reason, replacement, "
                       "removed FROM bin ORDER BY id");
        while (bin.step()) {
            LedgerContent::Binned e{rowAt(bin, 0), bin.integer(7), bin.bytes(8), std::nullopt, bin.bytes(10)};
            if (!bin.isNull(9))
                e.replacement = bin.integer(9);
            c.bin.append(e);
        }
        SqlStmt settings = db.prepare("SELECT user, name, value FROM prefs ORDER BY user, name");
        while (settings.step())
            c.settings.append({settings.bytes(0), settings.bytes(1), settings.bytes(2)});
        c.lastRecordId = lastId(db, "data");
        c.lastDraftId = lastId(db, "drafts");
        c.lastBinId = lastId(db, "bin");
        db.exec("COMMIT");
    } catch (...) {
        try {
            db.exec("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
    return c;
}

void writeLedgerContent(SqlDb& db, const LedgerContent& c)
{
    SqlStmt users = db.prepare("INSERT INTO users (rowid, name, pwd) VALUES (?, ?, ?)");
    for (const auto& u : c.users) {
        users.reset();
        users.bind(1, u.order).bind(2, u.name).bind(3, u.password).run();
    }
    SqlStmt lists = db.prepare("INSERT INTO cates (rowid, user, [out], [in]) VALUES (?, ?, ?, ?)");
    for (const auto& l : c.lists) {
        lists.reset();
        lists.bind(1, l.order).bind(2, l.user).bind(3, l.expense).bind(4, l.income).run();
    }
    SqlStmt records = db.prepare("INSERT INTO data (id, user, date, type, cate, amount, notes) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const auto& r : c.records) {
        records.reset();
        bindRow(records, r);
        records.run();
    }
    SqlStmt drafts = db.prepare("INSERT INTO drafts (id, user, date, type, cate, amount, notes) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const auto& r : c.drafts) {
        drafts.reset();
        bindRow(drafts, r);
        drafts.run();
    }
    SqlStmt bin = db.prepare("INSERT INTO bin (id, user, date, type, cate, amount, notes, record, reason, "
                             "replacement, removed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto& e : c.bin) {
        bin.reset();
        bindRow(bin, e.row);
        bin.bind(8, e.record).bind(9, e.reason).bind(11, e.removed);
        if (e.replacement)
            bin.bind(10, *e.replacement);
        bin.run();
    }
    SqlStmt settings = db.prepare("INSERT INTO prefs (user, name, value) VALUES (?, ?, ?)");
    for (const auto& s : c.settings) {
        settings.reset();
        settings.bind(1, s.user).bind(2, s.name).bind(3, s.value).run();
    }
    setLastId(db, "data", c.lastRecordId);
    setLastId(db, "drafts", c.lastDraftId);
    setLastId(db, "bin", c.lastBinId);
}
