// A second program saving records into a ledger, one save at a time, for the restore race test.
// Prints the note of every save the ledger acknowledged, one per line, as soon as it is stored.
// Usage: zendrel_test_saver LEDGER SAVES
//        zendrel_test_saver --hold-lock FILE   (takes the lock and waits to be killed)
//        zendrel_test_saver --drafts LEDGER    (keeps typing batches of drafts and saving them until
//                                               killed, the way an entry page does)
//        zendrel_test_saver --churn WORK LEDGER FOLDER [TIMES] (does WORK again and again until killed,
//                                               or TIMES times, printing the number of each one
//                                               acknowledged: save (a batch of five drafts), edit,
//                                               delete, account, close-account (the account tmpN made
//                                               beforehand goes, after an automatic backup, as the
//                                               window deletes one), backup, restore or upgrade
//                                               (opening a ledger of an older format); backups and
//                                               kept copies go into FOLDER)
//        zendrel_test_saver --keep-drafts LEDGER (a window with three rows typed, left open until
//                                               killed)
#include "store/AutoBackup.h"
#include "store/Ledger.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QThread>
#include <cstdio>

// Five rows typed one by one (each kept as a draft), then saved: "b<batch>-<k>" of 100 + k cents.
static void saveBatch(Ledger& ledger, int batch)
{
    QVector<Record> rows;
    QVector<qint64> drafts;
    for (int k = 0; k < 5; ++k) {
        rows << Record{0, QDate(2024, 5, 1), RecordType::Expense, QStringLiteral("饭"), Money::fromCents(100 + k),
                       QStringLiteral("b%1-%2").arg(batch).arg(k)};
        drafts << ledger.addDraft(QStringLiteral("anna"), rows.last());
    }
    ledger.insertRecords(QStringLiteral("anna"), rows, drafts);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--hold-lock") {
        QLockFile lock(QString::fromLocal8Bit(argv[2]));
        lock.setStaleLockTime(0);
        if (!lock.tryLock())
            return 1;
        std::printf("locked\n");
        std::fflush(stdout);
        QThread::sleep(600);
        return 0;
    }
    if (argc == 3 && QByteArray(argv[1]) == "--drafts") {
        Ledger ledger(QString::fromLocal8Bit(argv[2]));
        for (int batch = 0;; ++batch) {
            saveBatch(ledger, batch);
            std::printf("%d\n", batch);
            std::fflush(stdout);
        }
    }
    if ((argc == 5 || argc == 6) && QByteArray(argv[1]) == "--churn") {
        const QByteArray work = argv[2];
        const int times = argc == 6 ? QByteArray(argv[5]).toInt() : -1;
        Ledger ledger(QString::fromLocal8Bit(argv[3]));
        const QString folder = QString::fromLocal8Bit(argv[4]);
        const QString anna = QStringLiteral("anna");
        const auto record = [](int i) {
            return Record{0, QDate(2024, 5, 1), RecordType::Expense, QStringLiteral("饭"), Money::fromCents(100 + i),
                          QStringLiteral("n%1").arg(i)};
        };
        for (int i = 0; i != times; ++i) {
            if (work == "save") {
                saveBatch(ledger, i);
            } else if (work == "edit") {
                const QVector<Record> now = ledger.findRecords(anna, RecordFilter());
                ledger.replaceRecord(anna, now.first().id, record(i));
            } else if (work == "delete") {
                ledger.insertRecords(anna, {record(i)});
                ledger.deleteRecord(anna, ledger.findRecords(anna, RecordFilter()).first().id);
            } else if (work == "account") {
                const QString name = QStringLiteral("tmp%1").arg(i);
                ledger.addUser(name, QStringLiteral("pw"));
                ledger.insertRecords(name, {record(i)});
                ledger.setPreference(name, QStringLiteral("theme"), QStringLiteral("dark"));
                ledger.deleteUser(name);
            } else if (work == "close-account") {
                takeAutoBackup(ledger, QStringLiteral("delete"));
                ledger.deleteUser(QStringLiteral("tmp%1").arg(i));
            } else if (work == "upgrade") {
                ledger.counts();
            } else if (work == "backup") {
                ledger.backupTo(QStringLiteral("%1/b%2.zendb").arg(folder).arg(i));
            } else if (work == "restore") {
                ledger.restoreFrom(QStringLiteral("%1/source.zendb").arg(folder),
                                   QStringLiteral("%1/kept%2.zendb").arg(folder).arg(i));
            } else {
                return 2;
            }
            std::printf("%d\n", i);
            std::fflush(stdout);
        }
        return 0;
    }
    if (argc == 3 && QByteArray(argv[1]) == "--keep-drafts") {
        Ledger ledger(QString::fromLocal8Bit(argv[2]));
        QVector<Record> rows;
        for (int k = 0; k < 3; ++k)
            rows << Record{0, QDate(2024, 5, 1), RecordType::Expense, QStringLiteral("饭"),
                           Money::fromCents(100 + k), QStringLiteral("kept-%1").arg(k)};
        ledger.addDrafts(QStringLiteral("anna"), rows);
        std::printf("ready\n");
        std::fflush(stdout);
        QThread::sleep(600);
        return 0;
    }
    if (argc != 3)
        return 2;
    Ledger ledger(QString::fromLocal8Bit(argv[1]));
    const int saves = QByteArray(argv[2]).toInt();
    for (int i = 0; i < saves; ++i) {
        const QString note = QStringLiteral("save-%1").arg(i);
        try {
            ledger.insertRecords(QStringLiteral("anna"),
                                 {Record{0, QDate(2024, 5, 1), RecordType::Expense, QStringLiteral("饭"),
                                         Money::fromCents(100 + i), note}});
            std::printf("%s\n", qPrintable(note));
        } catch (const AppError& e) {
            std::printf("failed %s: %s\n", qPrintable(note), e.message().toUtf8().constData());
        }
        std::fflush(stdout);
    }
    return 0;
}
