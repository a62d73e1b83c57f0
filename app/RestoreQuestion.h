#pragma once
// The question before a restore replaces the whole ledger: who and how much goes, who and how much
// comes, and where the replaced ledger will be kept.
#include <QString>
#include <QVector>
#include <optional>
#include <utility>

class Ledger;
class Prompts;
class QWidget;

// Account names with their record counts, in the order the login lists them.
using PeopleCounts = QVector<std::pair<QString, qint64>>;

// What the ledger file `backup` holds (checked as a restore checks it; throws when it is no ledger).
PeopleCounts backupPeople(const QString& backup);

// The question's text: the ledger named `ledger` holding `goes` (nothing when it cannot be read) is
// replaced by `backup` holding `comes`.
QString restoreQuestionText(const QString& ledger, const std::optional<PeopleCounts>& goes,
                            const QString& backup, const PeopleCounts& comes);

// Asks before `ledger` is replaced by `backup`; true when the user agrees. A backup that cannot be
// read is said so and refused (false).
bool confirmRestore(Prompts& prompts, QWidget* parent, Ledger& ledger, const QString& backup);

// The same question before the ledger file `ledgerFile` is replaced at start-up; true when the user
// agrees, and when the backup cannot be read (the restore then refuses it with the reason).
bool confirmRestoreAtStart(Prompts& prompts, QWidget* parent, const QString& ledgerFile, const QString& backup);

// Said after a restore: where the replaced ledger is kept and how it comes back.
QString keptLedgerNote(const QString& kept);

// Given to the new instance along with the backup when the question was asked already.
constexpr const char* kRestoreAskedOption = "--restore-asked";
