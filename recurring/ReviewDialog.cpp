/*
 * Shows what a catch-up made and lets the user decide on each pending (Drafted) row; rows booked
 * by their rules are listed but have no decision. Every row starts as Later; choose() records a
 * decision in the model's rows and moves the selection to the next waiting row. Nothing touches
 * the ledger until apply(), which the caller runs only when the dialog was accepted: skips are
 * written one by one, and books go to the session in a single insertRecords() call.
 * catchUpAndReview() ties catch-up, review and apply together and ends with remindOnce(), which
 * shows upcoming reminders at most once a day, remembering the day in a per-user preference.
 */
#include "recurring/ReviewDialog.h"

#include "core/Dates.h"
#include "recurring/RuleTexts.h"
#include "store/Ledger.h"
#include "ui/ErrorReport.h"
#include "ui/FormKit.h"
#include "ui/Prompts.h"
#include "ui/ReportModel.h"
#include "ui/ReportView.h"
#include "ui/Session.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString choiceText(const ReviewDialog::Row& row)
{
    // A row its rule already booked shows as booked, whatever its choice holds.
    if (row.made.outcome == recurring::Outcome::Booked)
        return QStringLiteral("已记账");
    switch (row.choice) {
    case ReviewDialog::Choice::Book: return QStringLiteral("记账");
    case ReviewDialog::Choice::Skip: return QStringLiteral("跳过");
    // Later breaks to the shared return below, so every enumerator is handled without a default.
    case ReviewDialog::Choice::Later: break;
    }
    return QStringLiteral("推迟（留在待保存列表）");
}

// Column 0 is the untitled zero-width column and gets no text.
QString reviewCell(const ReviewDialog::Row& row, int column)
{
    const Record& r = row.made.record;
    switch (column) {
    case 1: return formatYmd(r.date);
    case 2: return typeText(r.type);
    case 3: return r.category;
    case 4: return r.amount.toString();
    case 5: return r.note;
    case 6: return choiceText(row);
    default: return QString();
    }
}

} // namespace

ReviewDialog::ReviewDialog(Session& session, const QVector<recurring::Made>& made, QWidget* parent)
    : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("recurringReviewDialog"));
    setWindowTitle(QStringLiteral("周期记账：已到期"));
    setFont(windowFont());
    auto* layout = new QVBoxLayout(this);
    int booked = 0;
    QVector<Row> rows;
    for (const recurring::Made& m : made) {
        // Every row starts as Later, so accepting without deciding leaves the pending rows in the
        // pending list.
        rows.append({m, Choice::Later});
        booked += m.outcome == recurring::Outcome::Booked ? 1 : 0;
    }
    auto* summary = new QLabel(QStringLiteral("自动记账 %1 笔；待确认 %2 笔：请选择记账、推迟或跳过。")
                                   .arg(booked)
                                   .arg(made.size() - booked),
                               this);
    summary->setObjectName(QStringLiteral("summaryLabel"));
    layout->addWidget(summary);
    m_model = new TableModel<Row>({{QString(), 0},
                                   {QStringLiteral("日期"), 90},
                                   {QStringLiteral("类型"), 40},
                                   {QStringLiteral("类别"), 100},
                                   {QStringLiteral("金额"), 90, Qt::AlignRight},
                                   {QStringLiteral("备注"), 180},
                                   {QStringLiteral("处理"), 150}},
                                  reviewCell, this);
    m_model->setRows(rows);
    m_ui.list = new ReportView(QStringLiteral("reviewList"), m_model, this);
    m_ui.list->setSelectionShownWithoutFocus(true);
    layout->addWidget(m_ui.list, 1);

    auto* commands = new QHBoxLayout;
    const auto button = [this, commands](const QString& name, const QString& text, Choice choice) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        // A button only records a choice in the model; the ledger is written later by apply().
        connect(b, &QPushButton::clicked, this, [this, choice] { choose(choice); });
        commands->addWidget(b);
        return b;
    };
    m_ui.book = button(QStringLiteral("bookButton"), QStringLiteral("记账(&B)"), Choice::Book);
    m_ui.later = button(QStringLiteral("laterButton"), QStringLiteral("推迟(&L)"), Choice::Later);
    m_ui.skip = button(QStringLiteral("skipButton"), QStringLiteral("跳过(&S)"), Choice::Skip);
    commands->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    m_ui.ok = buttons->button(QDialogButtonBox::Ok);
    m_ui.ok->setObjectName(QStringLiteral("okButton"));
    m_ui.ok->setText(QStringLiteral("确定"));
    commands->addWidget(buttons);
    layout->addLayout(commands);
    // OK only accepts; closing any other way rejects, and then no choice is carried out.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui.list, &ReportView::rowSelectionChanged, this, &ReviewDialog::updateStates);
    // The first row that waits is selected, so the keys decide at once.
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].made.outcome == recurring::Outcome::Drafted) {
            m_ui.list->selectRow(i);
            break;
        }
    }
    resize(680, 360);
    updateStates();
}

const QVector<ReviewDialog::Row>& ReviewDialog::rows() const
{
    return m_model->rows();
}

void ReviewDialog::updateStates()
{
    const int row = m_ui.list->selectedRow();
    // Only a pending row waits for a decision; a booked row or no selection disables all three
    // buttons.
    const bool waits = row >= 0 && rows()[row].made.outcome == recurring::Outcome::Drafted;
    // Book and Skip change the ledger, so they need it writable; Later stores nothing.
    m_ui.book->setEnabled(waits && !m_session.ledger().isReadOnly());
    m_ui.later->setEnabled(waits);
    m_ui.skip->setEnabled(waits && !m_session.ledger().isReadOnly());
}

void ReviewDialog::choose(Choice choice)
{
    const int row = m_ui.list->selectedRow();
    // Does nothing without a selection or for a row already booked.
    if (row < 0 || rows()[row].made.outcome != recurring::Outcome::Drafted)
        return;
    // The model's rows are read-only through rows(), so a changed copy replaces them.
    QVector<Row> changed = rows();
    changed[row].choice = choice;
    m_model->setRows(changed);
    // On to the next row that waits.
    int next = row;
    // When no later row waits, next stays on the current row and the selection does not move.
    for (int i = row + 1; i < changed.size(); ++i) {
        if (changed[i].made.outcome == recurring::Outcome::Drafted) {
            next = i;
            break;
        }
    }
    m_ui.list->selectRow(next);
    updateStates();
}

int ReviewDialog::apply()
{
    Ledger& ledger = m_session.ledger();
    const QString& user = m_session.user();
    QVector<Record> book;
    QVector<qint64> drafts;
    for (const Row& row : rows()) {
        if (row.made.outcome != recurring::Outcome::Drafted)
            continue;
        if (row.choice == Choice::Skip) {
            // Skips are written at once, row by row; only the books are gathered.
            recurring::skip(ledger, user, row.made.rule, row.made.due);
        } else if (row.choice == Choice::Book) {
            Record r = row.made.record;
            // Id 0 so the record is saved as a new one, carrying the occurrence's own note.
            r.id = 0;
            r.note = row.made.note;
            book << r;
            // drafts holds the pending row's id at the same index as its record in book.
            drafts << row.made.made;
        }
    }
    // With nothing to book, the pending list and the session are left alone.
    if (book.isEmpty())
        return 0;
    // The pending rows become this window's, then go as their records are saved.
    ledger.drafts(user);
    m_session.insertRecords(book, drafts);
    return int(book.size());
}

recurring::CatchUpResult recurring::catchUpAndReview(Session& session, const QDate& today, QWidget* parent)
{
    CatchUpResult result;
    const QVector<Made> made = catchUp(session.ledger(), session.user(), today);
    if (!made.isEmpty()) {
        for (const Made& m : made)
            (m.outcome == Outcome::Booked ? result.booked : result.drafted) += 1;
        ReviewDialog review(session, made, parent);
        if (session.prompts().exec(&review) == QDialog::Accepted)
            result.booked += review.apply();
    }
    // Runs whether or not the catch-up made anything.
    remindOnce(session, today, parent);
    return result;
}

void recurring::remindOnce(Session& session, const QDate& today, QWidget* parent)
{
    Ledger& ledger = session.ledger();
    const QVector<Rule> all = rules(ledger, session.user());
    QStringList lines;
    // Occurrences from tomorrow up to the longest reminder a rule may have; remindsOn() decides
    // which of them are reminded today.
    for (const Upcoming& u : upcoming(all, today.addDays(1), today.addDays(kLongestReminder))) {
        if (remindsOn(u.rule, u.due, today))
            lines << QStringLiteral("%1（%2 天后）  %3  %4  %5")
                         .arg(formatYmd(u.due))
                         .arg(today.daysTo(u.due))
                         .arg(typeText(u.rule.type), u.rule.category, u.rule.amount.toString());
    }
    const QString key = QStringLiteral("recurring/remindedOn");
    // No message when nothing is due for a reminder, when the ledger is read-only, or when today's
    // date is already stored for this user.
    if (lines.isEmpty() || ledger.isReadOnly() || ledger.preference(session.user(), key) == formatYmd(today))
        return;
    // Stored before the message, so a second call on the same day returns early.
    ledger.setPreference(session.user(), key, formatYmd(today));
    session.prompts().message(parent, Prompts::Icon::Information, QStringLiteral("周期记账提醒"),
                              QStringLiteral("即将到期：\n") + lines.join(QLatin1Char('\n')));
}
