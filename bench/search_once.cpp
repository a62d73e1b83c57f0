// One period search in a process of its own, as bench_period times it whole: the ledger opened, the
// person's range searched (the record list, the day and month totals and both rankings), the result
// freed, the process ended.
// Usage: bench_search_once LEDGER NAME FROM TO
#include "core/Dates.h"
#include "store/Ledger.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fputs("usage: bench_search_once LEDGER NAME FROM TO\n", stderr);
        return 2;
    }
    const QStringList args = app.arguments();
    try {
        Ledger db(args[1]);
        const PeriodSummary result = db.queryPeriod(args[2], parseYmd(args[3]), parseYmd(args[4]));
        std::printf("%lld\n", static_cast<long long>(result.records.size()));
        return result.records.isEmpty() ? 1 : 0;
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}
