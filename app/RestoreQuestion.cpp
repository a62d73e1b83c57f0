/*
 * Builds and asks the question shown before a restore replaces a whole ledger. backupPeople reads
 * a backup through readLedgerFile and counts each person's records, peopleLines turns such a list
 * into text, and restoreQuestionText joins the current ledger's list, the backup's list and the
 * users that would disappear. The two confirm functions gather both lists under a BusyGuard and
 * then call Prompts::question. confirmRestore refuses on an AppError. confirmRestoreAtStart lets
 * an unreadable backup through and shows an unreadable current ledger as unknown.
 */
#include "app/RestoreQuestion.h"

#include "core/Errors.h"
#include "store/Backup.h"
#include "store/Ledger.h"
#include "store/LedgerContent.h"
#include "ui/ErrorReport.h"
#include "ui/Prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>

namespace {

// Long families are cut short; the totals still count everybody.
constexpr int kNamesShown = 12;

// Only the first kNamesShown people get a line, but records are summed over everyone. With 14
// people, 12 lines are listed, then a line saying 2 more exist, then the totals for all 14.
QString peopleLines(const PeopleCounts& people)
{
    // An empty list gives a single "no users" line and no totals line.
    if (people.isEmpty())
        return QStringLiteral("  （没有用户）\n");
    QString lines;
    qint64 records = 0;
    for (int i = 0; i < people.size(); ++i) {
        records += people[i].second;
        if (i < kNamesShown)
            lines += QStringLiteral("  %1：%2 条记录\n").arg(people[i].first).arg(people[i].second);
    }
    if (people.size() > kNamesShown)
        lines += QStringLiteral("  ……另有 %1 个用户\n").arg(people.size() - kNamesShown);
    lines += QStringLiteral("  共 %1 个用户、%2 条记录\n").arg(people.size()).arg(records);
    return lines;
}

} // namespace

PeopleCounts backupPeople(const QString& backup)
{
    const LedgerContent content = readLedgerFile(backup);
    // Counts are keyed by the integer in column 1 of each records row and looked up later by
    // column 0 of people rows. A person with no records gets 0 from value().
    QHash<qint64, qint64> perPerson;
    for (const SqlValues& row : content.table("records").rows)
        ++perPerson[row.value(1).integer()];
    struct Person {
        qint64 id;
        qint64 position;
        QString name;
    };
    QVector<Person> people;
    for (const SqlValues& row : content.table("people").rows)
        people.append({row.value(0).integer(), row.value(3).integer(),
                       QString::fromUtf8(row.value(1).text()).trimmed()});
    // As the login lists them: the most recently used first.
    std::sort(people.begin(), people.end(), [](const Person& a, const Person& b) {
        // Higher position comes first, and ties go to the higher id. For example, (position 5, id
        // 3), (5, 7) and (2, 1) sort as (5, 7), (5, 3), (2, 1).
        return a.position != b.position ? a.position > b.position : a.id > b.id;
    });
    PeopleCounts result;
    // A record whose person id matches no people row is counted for nobody.
    for (const Person& p : people)
        result.append({p.name, perPerson.value(p.id)});
    return result;
}

QString restoreQuestionText(const QString& ledger, const std::optional<PeopleCounts>& goes,
                            const QString& backup, const PeopleCounts& comes)
{
    QString text = QStringLiteral("恢复会用备份替换整个账本：全家所有用户的账户和记录，不只是您自己的。\n\n");
    if (goes) {
        text += QStringLiteral("现在的账本（%1）将被替换：\n").arg(ledger);
        text += peopleLines(*goes);
    } else {
        text += QStringLiteral("现在的账本（%1）将被替换；它的内容无法读出。\n").arg(ledger);
    }
    text += QStringLiteral("\n恢复后是备份 %1 的内容：\n").arg(QDir::toNativeSeparators(backup));
    text += peopleLines(comes);
    QStringList vanishing;
    // When goes is empty or unknown, nobody is listed as vanishing. People are matched by name
    // only, so a name kept under another id still counts as kept.
    for (const auto& person : goes.value_or(PeopleCounts())) {
        const bool kept = std::any_of(comes.cbegin(), comes.cend(),
                                      [&](const auto& other) { return other.first == person.first; });
        if (!kept)
            vanishing << person.first;
    }
    if (!vanishing.isEmpty())
        text += QStringLiteral("\n备份中没有的用户将不再存在：%1。\n").arg(vanishing.join(QStringLiteral("、")));
    text += QStringLiteral("\n替换前的账本会先另存为一份自动备份，以后可以用菜单中的“从自动备份恢复…”找回。"
                           "\n\n要恢复吗？");
    return text;
}

bool confirmRestore(Prompts& prompts, QWidget* parent, Ledger& ledger, const QString& backup)
{
    PeopleCounts goes;
    PeopleCounts comes;
    try {
        // The BusyGuard lives inside the try, so it is gone before the warning is shown.
        BusyGuard busy;
        goes = ledger.recordsPerUser();
        comes = backupPeople(backup);
    } catch (const AppError& e) {
        prompts.message(parent, Prompts::Icon::Warning, QStringLiteral("恢复"),
                        e.message() + QStringLiteral("\n\n没有恢复任何数据，账本保持不变。"));
        return false;
    }
    return prompts.question(parent, QStringLiteral("确认"),
                            restoreQuestionText(ledger.describe(), goes, backup, comes));
}

bool confirmRestoreAtStart(Prompts& prompts, QWidget* parent, const QString& ledgerFile, const QString& backup)
{
    PeopleCounts comes;
    std::optional<PeopleCounts> goes;
    {
        BusyGuard busy;
        try {
            comes = backupPeople(backup);
        } catch (const std::exception&) {
            // Any std::exception from reading the backup skips the question entirely.
            return true;
        }
        try {
            // A missing file gives an empty list, which the text shows as "no users". A throw
            // leaves goes empty, which the text shows as unreadable.
            goes = QFileInfo(ledgerFile).isFile() ? Ledger(ledgerFile).recordsPerUser() : PeopleCounts();
        } catch (const std::exception&) {
            // A damaged or older ledger is still replaced when the user wants that.
        }
    }
    return prompts.question(parent, QStringLiteral("确认"),
                            restoreQuestionText(QDir::toNativeSeparators(ledgerFile), goes, backup, comes));
}

QString keptLedgerNote(const QString& kept)
{
    return QStringLiteral("替换前的账本另存为：\n%1\n\n要找回它，请用菜单中的“从自动备份恢复…”。")
        .arg(QDir::toNativeSeparators(kept));
}
