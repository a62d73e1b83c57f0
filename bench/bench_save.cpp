// Saving a pending list of 1,000 records through Ledger::insertRecords (one transaction), into a
// ledger already in use: in WAL mode, as the program leaves a ledger after its first operation, and
// holding earlier saves; against the floor, the same rows inserted by one prepared statement in one
// transaction over a connection kept open (durable as ours: WAL, synchronous=FULL). In pairs, in
// turns; prints each pair and the medians.
// Usage: bench_save [folder for the ledger, default a temporary one]
// The syncs of a save can be counted with: strace -f -c -e trace=fsync,fdatasync build/bin/bench_save
#include "core/Paths.h"
#include "store/Ledger.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

namespace {

// The floor's connection and statement, kept between saves.
struct Floor {
    // The SQLite connection, opened once and used for every save.
    sqlite3* db = nullptr;
    // The INSERT is prepared once and reused across saves, reset after each row.
    sqlite3_stmt* insert = nullptr;
    // The user's id; it stays 0 if no person has the name.
    qint64 person = 0;
    // Maps top-level category names to ids. An unknown name looks up as 0, and 0 is bound.
    QHash<QString, qint64> categories;

    explicit Floor(const QString& file, const QString& user)
    {
        // Opened without SQLITE_OPEN_CREATE, so the ledger file must already exist.
        sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // synchronous is a per-connection setting, so it is set here. WAL mode belongs to the file
        // and was already set by the ledger's first operation.
        sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        const QByteArray name = user.toUtf8();
        sqlite3_prepare_v2(db, "SELECT id FROM people WHERE name = ?1", -1, &st, nullptr);
        // SQLITE_TRANSIENT makes SQLite copy the text, so the QByteArray may go out of scope
        // before the step.
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            person = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "SELECT name, id FROM categories WHERE person = ?1 AND parent IS NULL", -1, &st,
                           nullptr);
        sqlite3_bind_int64(st, 1, person);
        while (sqlite3_step(st) == SQLITE_ROW)
            categories.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                              sqlite3_column_int64(st, 1));
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db,
                           "INSERT INTO records (person, date, type, category, amount, note)"
                           " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                           -1, &insert, nullptr);
    }
    // The statement is finalized before closing, because sqlite3_close returns SQLITE_BUSY while a
    // prepared statement is still open.
    ~Floor()
    {
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }

    void save(const QVector<Record>& rows)
    {
        // BEGIN IMMEDIATE takes the write lock at once. All the rows share one commit, and with it
        // one sync.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const Record& r : rows) {
            const QByteArray date = r.date.toString(Qt::ISODate).toUtf8();
            // Income maps to the first type text; every other type maps to the second.
            const QByteArray type = (r.type == RecordType::Income ? QStringLiteral("收入") : QStringLiteral("支出")).toUtf8();
            const QByteArray note = r.note.toUtf8();
            sqlite3_bind_int64(insert, 1, person);
            sqlite3_bind_text(insert, 2, date.constData(), int(date.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, type.constData(), int(type.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 4, categories.value(r.category));
            sqlite3_bind_int64(insert, 5, r.amount.cents());
            sqlite3_bind_text(insert, 6, note.constData(), int(note.size()), SQLITE_TRANSIENT);
            // Any result other than SQLITE_DONE ends the program with SQLite's message.
            if (sqlite3_step(insert) != SQLITE_DONE) {
                std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
                std::exit(1);
            }
            // Reset allows the statement to step again. The next row rebinds all six parameters.
            sqlite3_reset(insert);
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
    }
};

double medianOf(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    // With an even count this takes the upper middle value. With 15 runs it is the 8th of the
    // sorted values.
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int records = 1000;
    const int runs = 15;
    const QString user = QStringLiteral("bench");

    QVector<Record> pending;
    const QStringList categories{QStringLiteral("医疗药品费"), QStringLiteral("饭"), QStringLiteral("Rent"),
                                 QStringLiteral("交通"), QStringLiteral("书")};
    // Dates cycle over the 366 days of leap year 2024, and categories cycle over the five names.
    // Amounts are 100 + 37·i cents, so i = 999 gives 37063. A note is empty when i is a multiple
    // of 3: 334 of the 1000.
    for (int i = 0; i < records; ++i)
        pending << Record{0,
                          QDate(2024, 1, 1).addDays(i % 366),
                          RecordType::Expense,
                          categories[i % categories.size()],
                          Money::fromCents(100 + i * 37),
                          i % 3 ? QStringLiteral("家庭常用药 %1").arg(i) : QString()};

    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    // Created fresh under the chosen base folder, and removed on exit together with the ledger.
    QTemporaryDir dir(QDir(base).filePath(QStringLiteral("bench-XXXXXX")));
    const QString ledger = QDir(dir.path()).filePath(QStringLiteral("save.zendb"));
    if (!QFile::copy(installedFile(QStringLiteral("db.zendb")), ledger)) {
        std::fprintf(stderr, "no ledger template beside the program\n");
        return 1;
    }
    QFile::setPermissions(ledger, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Ledger db(ledger);
    db.addUser(user, QStringLiteral("pw")); // the first operation turns the fresh template to WAL mode
    // One untimed save, so the ledger already holds earlier saves when timing starts.
    db.insertRecords(user, pending);
    // Opened after that save, so the user's row and the categories it left can be looked up.
    Floor floor(ledger, user);
    QVector<double> ours, floors, ratios;
    for (int run = 0; run < runs; ++run) {
        double a = 0, b = 0;
        const auto timeOurs = [&] {
            QElapsedTimer timer;
            timer.start();
            db.insertRecords(user, pending);
            a = timer.nsecsElapsed() / 1e6;
        };
        const auto timeFloor = [&] {
            QElapsedTimer timer;
            timer.start();
            floor.save(pending);
            b = timer.nsecsElapsed() / 1e6;
        };
        // The order alternates so that neither save always comes first.
        if (run % 2 == 0) {
            timeOurs();
            timeFloor();
        } else {
            timeFloor();
            timeOurs();
        }
        ours << a;
        floors << b;
        // The ledger grows every run by 2000 rows. After 15 runs it holds 1000 + 15 × 2000 = 31000
        // records.
        ratios << a / b;
        std::printf("run %d: ours %.1f ms, floor %.1f ms\n", run + 1, a, b);
    }
    std::printf("saving %d pending records (one transaction): median %.1f ms; floor (connection kept) %.1f ms; "
                "ratio %.2f (median of %d pairs)\n",
                records, medianOf(ours), medianOf(floors), medianOf(ratios), runs);
    return 0;
}
