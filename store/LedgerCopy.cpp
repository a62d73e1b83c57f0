/*
 * Copies a whole ledger from a file or server location to another one. copyLedger reads the full
 * content of the source first, then checks or prepares the target, so a source that cannot be read
 * leaves the target untouched. prepareTarget refuses a target that already holds rows unless
 * replacing. A target file that still does not exist after that check is written as a new file;
 * any other target has its content replaced through its backend. The returned summary counts
 * people, records and distinct list holders, taken from the copied content.
 */
#include "store/LedgerCopy.h"

#include "core/Errors.h"
#include "store/Backup.h"
#include "store/Ledger.h"
#include "store/LedgerBackend.h"
#include "store/PgLedger.h"
#include "store/Postgres.h"

#include <QDir>
#include <QSet>
#include <QFileInfo>

namespace {

LedgerContent readSource(const QString& from)
{
    // A server source must already hold a ledger; a database that is still empty has nothing to
    // copy and is refused before anything is read.
    if (isServerLocation(from)) {
        if (inspectServerLedger(from) == ServerLedgerState::Empty)
            throw AppError(
                QStringLiteral("%1 中还没有账本，没有可复制的内容。").arg(describeServerLocation(from)));
        return Ledger(from).backend().content();
    }
    // A file source must exist; a missing path gives a FileError rather than an empty copy.
    if (!QFileInfo::exists(from))
        throw FileError(QStringLiteral("找不到账本文件 %1。").arg(QDir::toNativeSeparators(from)));
    return readLedgerFile(from);
}

// Whether the target may take the copy; makes an empty server database a ledger first.
void prepareTarget(const QString& to, bool replace)
{
    // An empty server database is made into a ledger and accepted at once: a new ledger has no
    // rows to protect, so no counting is needed.
    if (isServerLocation(to)) {
        if (inspectServerLedger(to) == ServerLedgerState::Empty) {
            createServerLedger(to);
            return;
        }
    } else {
        // A target file that does not exist is accepted here; copyLedger then writes it as a new
        // file.
        if (!QFileInfo::exists(to))
            return;
        // An existing target file must pass ledgerProblem; a non-empty problem text refuses the
        // copy and leaves the file unchanged.
        const QString problem = ledgerProblem(to);
        if (!problem.isEmpty())
            throw AppError(problem + QStringLiteral("\n没有复制，这个文件保持不变。"));
    }
    // With replace set, existing rows do not matter, because the target's content is replaced as a
    // whole.
    if (replace)
        return;
    // Anything a person keeps there counts, not only records: accounts, lists, drafts, the bin.
    Ledger target(to);
    // The target is refused when any of these counts is non-zero. For example, 0 people and 0
    // records but one setting row still refuses the copy.
    qint64 people = 0, records = 0, other = 0;
    target.backend().transact(LedgerBackend::Access::Read, [&](SqlPort& port) {
        people = port.number("SELECT count(*) FROM people");
        records = port.number("SELECT count(*) FROM records");
        other = port.number("SELECT (SELECT count(*) FROM categories) + (SELECT count(*) FROM drafts)"
                            " + (SELECT count(*) FROM bin) + (SELECT count(*) FROM settings)");
    });
    if (people + records + other > 0)
        throw AppError(QStringLiteral("%1 中已有 %2 个账户、%3 条记录，没有复制。要用复制的内容替换它们，请加上 --replace。")
                           .arg(target.describe())
                           .arg(people)
                           .arg(records));
}

} // namespace

CopySummary copyLedger(const QString& from, const QString& to, bool replace)
{
    const LedgerContent content = readSource(from);
    prepareTarget(to, replace);
    // Reaching here, a missing file is a file target that prepareTarget accepted; server targets
    // and existing files take the content through replaceContent instead.
    if (!isServerLocation(to) && !QFileInfo::exists(to))
        writeLedgerFile(to, content);
    else
        Ledger(to).backend().replaceContent(content);
    CopySummary summary;
    summary.users = content.rows("people");
    summary.records = content.rows("records");
    // Counts distinct values of the second column among category rows whose seventh column is
    // non-zero. For example, three such rows with second-column values 4, 4 and 7 give lists = 2.
    QSet<qint64> withLists;
    for (const SqlValues& category : content.table("categories").rows) {
        if (category.value(6).integer() != 0)
            withLists.insert(category.value(1).integer());
    }
    summary.lists = withLists.size();
    return summary;
}
