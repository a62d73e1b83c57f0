// A second program saving records into a ledger, one save at a time, for the restore race test.
// Prints the note of every save the ledger acknowledged, one per line, as soon as it is stored.
// Usage: zendrel_test_saver LEDGER SAVES
//        zendrel_test_saver --hold-lock FILE   (takes the lock and waits to be killed)
//        zendrel_test_saver --drafts LEDGER    (keeps typing batches of drafts and saving them until
//                                               killed, the way an entry page does)
//        zendrel_test_saver --keep-drafts LEDGER (a window with three rows typed, left open until
//                                               killed)
#include "store/Ledger.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QThread>
#include <cstdio>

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
            QVector<Record> rows;
            for (int k = 0; k < 5; ++k)
                rows << Record{0,
                               QDate(2024, 5, 1),
                               RecordType::Expense,
                               QStringLiteral("饭"),
                               Money::fromCents(100 + k),
                               QStringLiteral("b%1-%2").arg(batch).arg(k)};
            QVector<qint64> drafts;
            for (const Record& r : rows)
                drafts << ledger.addDraft(QStringLiteral("anna"), r);
            ledger.insertRecords(QStringLiteral("anna"), rows, drafts);
            std::printf("%d\n", batch);
            std::fflush(stdout);
        }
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
