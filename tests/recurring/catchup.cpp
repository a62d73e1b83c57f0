// A second program catching up a person's recurring entries, for the test of two at once.
// Usage: zendrel_test_catchup LEDGER USER DAY. Connects, prints "ready", waits for a line on its
// input, then catches up as of DAY and prints how many occurrences it made.
#include "store/Ledger.h"
#include "store/Recurring.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    Ledger ledger(QString::fromLocal8Bit(argv[1]));
    const QString user = QString::fromLocal8Bit(argv[2]);
    const QDate today = QDate::fromString(QString::fromLatin1(argv[3]), Qt::ISODate);
    try {
        recurring::rules(ledger, user); // connected, the rules read once
        std::printf("ready\n");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 3;
        std::printf("%lld\n", static_cast<long long>(recurring::catchUp(ledger, user, today).size()));
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
