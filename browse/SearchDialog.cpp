/*
 * Builds the search window, turns its inputs into a RecordFilter, runs that filter through the
 * session's ledger and lists the records found with their count and totals. find checks the inputs
 * through filterFromInputs, keeps the filter in m_lastFilter and fills the table model through
 * showFound. editFound and deleteFound hand the selected row to the shared stored-record commands.
 * When one of them reports that the ledger changed, refreshAfterChange runs the kept filter again.
 * The edit and delete buttons follow the list's selection through updateCommandStates, which runs
 * again after each search.
 */
#include "browse/SearchDialog.h"

#include "browse/RecordListColumns.h"
#include "browse/StoredRecordCommands.h"
#include "budget/BudgetMonth.h"
#include "core/Dates.h"
#include "core/Text.h"
#include "output/ReportRows.h"
#include "store/Ledger.h"
#include "ui/ErrorReport.h"
#include "ui/FormKit.h"
#include "ui/Prompts.h"
#include "ui/ReportView.h"
#include "ui/Session.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <tuple>

namespace {

// The cells of the record list: the hidden id, then date, category, income, expense and note.
QString foundCell(const Record& r, int column)
{
    if (column == 1)
        return QString::number(r.id);
    if (column == 6)
        return budgets::shownNote(r);
    // Columns 2 to 5 map to recordCells indexes 0 to 3, so column 3 reads index 1. Column 0 fails
    // the test and shows nothing, as does any index past the end of recordCells, where value()
    // gives an empty string.
    return column >= 2 ? recordCells(r).value(column - 2) : QString();
}

// Each input gets an object name, by which the tests find it, and a hint that shows while it is
// empty.
QLineEdit* lineEdit(QWidget* parent, const QString& name, const QString& placeholder)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    return edit;
}

} // namespace

SearchDialog::SearchDialog(Session& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("searchDialog"));
    setWindowTitle(QStringLiteral("查找记录"));
    setFont(windowFont());
    buildLayout();

    // The find button and Enter in any of the three text inputs run the same search.
    connect(m_ui.find, &QPushButton::clicked, this, guardedSlot([this] { find(); }));
    for (QLineEdit* edit : {m_ui.text, m_ui.least, m_ui.most})
        connect(edit, &QLineEdit::returnPressed, this, guardedSlot([this] { find(); }));
    connect(m_ui.edit, &QPushButton::clicked, this, guardedSlot([this] { editFound(); }));
    connect(m_ui.deleteButton, &QPushButton::clicked, this, guardedSlot([this] { deleteFound(); }));
    // A change of selection only enables or disables the edit and delete buttons.
    connect(m_ui.found, &ReportView::rowSelectionChanged, this, [this] { updateCommandStates(); });
    // Delete acts on key release, and only while a row is selected, as in the page's record list.
    connect(m_ui.found, &ReportView::keyReleased, this, [this](int key) {
        if (key == Qt::Key_Delete && m_ui.found->hasSelection())
            guarded([this] { deleteFound(); });
    });
    // Runs once here so that edit and delete start disabled while the list is still empty.
    updateCommandStates();
}

void SearchDialog::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    auto* inputs = new QGridLayout;
    layout->addLayout(inputs);

    // Each label is the buddy of its input, so the label's mnemonic moves the focus to that input.
    auto label = [this](const QString& name, const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setBuddy(buddy);
        return l;
    };
    m_ui.text = lineEdit(this, QStringLiteral("textEdit"), QStringLiteral("项目或备注中的文字，不分大小写"));
    inputs->addWidget(label(QStringLiteral("textLabel"), QStringLiteral("文字(&T)："), m_ui.text), 0, 0);
    // The text input spans grid columns 1 to 4, the full width of the rows below it.
    inputs->addWidget(m_ui.text, 0, 1, 1, 4);

    m_ui.least = lineEdit(this, QStringLiteral("leastEdit"), QStringLiteral("不限"));
    m_ui.most = lineEdit(this, QStringLiteral("mostEdit"), QStringLiteral("不限"));
    // The amount row holds the lower bound in column 1, the word between in column 2, the upper
    // bound in column 3 and the type chooser in column 4. The amount label's mnemonic goes to the
    // lower bound.
    inputs->addWidget(label(QStringLiteral("amountLabel"), QStringLiteral("金额(&A)："), m_ui.least), 1, 0);
    inputs->addWidget(m_ui.least, 1, 1);
    inputs->addWidget(new QLabel(QStringLiteral("至"), this), 1, 2, Qt::AlignCenter);
    inputs->addWidget(m_ui.most, 1, 3);
    m_ui.type = new QComboBox(this);
    m_ui.type->setObjectName(QStringLiteral("typeBox"));
    // The first item carries no data, so it stands for no type filter; filterFromInputs checks
    // currentData for exactly that.
    m_ui.type->addItem(QStringLiteral("收入和支出"));
    m_ui.type->addItem(typeText(RecordType::Expense), QVariant::fromValue(RecordType::Expense));
    m_ui.type->addItem(typeText(RecordType::Income), QVariant::fromValue(RecordType::Income));
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(label(QStringLiteral("typeLabel"), QStringLiteral("类别(&Y)："), m_ui.type));
    typeRow->addWidget(m_ui.type, 1);
    inputs->addLayout(typeRow, 1, 4);

    const PeriodSummary& period = m_session.period();
    // A period counts as searched only when both of its dates are valid. Otherwise the period
    // choice is offered disabled, with a text saying why, and all dates stays checked.
    const bool searched = period.from.isValid() && period.to.isValid();
    m_ui.inPeriod = new QRadioButton(
        searched
            ? QStringLiteral("所查看的期间（%1 至 %2）").arg(formatYmd(period.from), formatYmd(period.to))
            : QStringLiteral("所查看的期间（还没有查看）"),
        this);
    m_ui.inPeriod->setObjectName(QStringLiteral("inPeriodChoice"));
    m_ui.inPeriod->setEnabled(searched);
    m_ui.allDates = new QRadioButton(QStringLiteral("全部日期"), this);
    m_ui.allDates->setObjectName(QStringLiteral("allDatesChoice"));
    m_ui.allDates->setChecked(true);
    auto* datesRow = new QHBoxLayout;
    datesRow->addWidget(m_ui.allDates);
    datesRow->addWidget(m_ui.inPeriod);
    datesRow->addStretch(1);
    m_ui.find = new QPushButton(QStringLiteral("查找(&F)"), this);
    m_ui.find->setObjectName(QStringLiteral("findButton"));
    // Find is the default button, so Enter elsewhere in the dialog runs the search. The bottom
    // buttons turn autoDefault off so that they do not take Enter away from it.
    m_ui.find->setDefault(true);
    datesRow->addWidget(m_ui.find);
    inputs->addWidget(new QLabel(QStringLiteral("日期："), this), 2, 0);
    inputs->addLayout(datesRow, 2, 1, 1, 4);
    // The two amount inputs share extra width equally, and the type column gets twice as much.
    inputs->setColumnStretch(1, 1);
    inputs->setColumnStretch(3, 1);
    inputs->setColumnStretch(4, 2);

    // The found list uses the record list's columns, filled by foundCell from the Record rows.
    m_model = new TableModel<Record>(recordListColumns(), foundCell, this);
    m_ui.found = new ReportView(QStringLiteral("foundList"), m_model, this);
    m_ui.found->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(m_ui.found, 1);

    auto* bottom = new QHBoxLayout;
    m_ui.total = new QLabel(this);
    m_ui.total->setObjectName(QStringLiteral("foundTotal"));
    m_ui.total->setTextFormat(Qt::PlainText);
    makeTotalLabel(m_ui.total);
    bottom->addWidget(m_ui.total, 1);
    auto button = [this, bottom](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        b->setFixedWidth(74);
        bottom->addWidget(b);
        return b;
    };
    m_ui.deleteButton = button(QStringLiteral("deleteButton"), QStringLiteral("删除(&D)"));
    m_ui.edit = button(QStringLiteral("editButton"), QStringLiteral("编辑(&E)"));
    m_ui.close = button(QStringLiteral("closeButton"), QStringLiteral("关闭"));
    // Close only rejects the dialog; nothing in it is kept.
    connect(m_ui.close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(bottom);

    resize(700, 480);
}

std::optional<RecordFilter> SearchDialog::filterFromInputs()
{
    RecordFilter filter;
    // Blanks are trimmed before the text goes into the filter, so text made only of blanks
    // searches for no text.
    filter.text = trimBlanks(m_ui.text->text());
    // Both bounds go through one loop: each tuple pairs an input, the filter field it fills and
    // the bound's name for the message. An empty input leaves its bound unset.
    for (auto [edit, bound, name] : {std::tuple{m_ui.least, &filter.least, QStringLiteral("下限")},
                                     std::tuple{m_ui.most, &filter.most, QStringLiteral("上限")}}) {
        const QString text = trimBlanks(edit->text());
        if (text.isEmpty())
            continue;
        *bound = Money::parse(text);
        // A text that Money::parse cannot read leaves the bound empty and stops the search. The
        // message names the bound and repeats the text, and the text is selected in its input so
        // it can be typed over.
        if (!*bound) {
            m_session.prompts().message(
                this, Prompts::Icon::Warning, QStringLiteral("查找"),
                QStringLiteral("金额的%1“%2”不是有效的金额（至少 0.01）。").arg(name, text));
            edit->setFocus();
            edit->selectAll();
            return std::nullopt;
        }
    }
    // Equal bounds are allowed. Only a lower bound above the upper one is refused, for example
    // 50.00 to 20.00, and the focus then goes to the lower bound.
    if (filter.least && filter.most && *filter.least > *filter.most) {
        m_session.prompts().message(this, Prompts::Icon::Warning, QStringLiteral("查找"),
                                    QStringLiteral("金额的下限 %1 大于上限 %2。")
                                        .arg(filter.least->toString(), filter.most->toString()));
        m_ui.least->setFocus();
        return std::nullopt;
    }
    if (m_ui.type->currentData().isValid())
        filter.type = m_ui.type->currentData().value<RecordType>();
    // The period's dates are copied into the filter when it is made. A later search of another
    // period on the page therefore does not change the filter kept in m_lastFilter.
    if (m_ui.inPeriod->isChecked()) {
        filter.from = m_session.period().from;
        filter.to = m_session.period().to;
    }
    return filter;
}

void SearchDialog::find()
{
    const std::optional<RecordFilter> filter = filterFromInputs();
    if (!filter)
        return;
    {
        BusyGuard busy(m_ui.find);
        // The filter is kept before the query, so refreshAfterChange reruns it even when this
        // query throws.
        m_lastFilter = filter;
        // The list is emptied first. If the query throws, no rows from the previous search stay
        // under the new inputs, and the count reads 0.
        showFound({});
        showFound(m_session.ledger().findRecords(m_session.user(), *filter));
    }
    // The edit and delete buttons are set again for the rows now shown.
    updateCommandStates();
}

void SearchDialog::showFound(const QVector<Record>& records)
{
    // Each record adds its amount to income or to expense according to its type, and the balance
    // is their difference. Incomes of 100.00 and one expense of 30.00 show a balance of 70.00.
    Money income, expense;
    for (const Record& r : records)
        (r.type == RecordType::Income ? income : expense) += r.amount;
    m_model->setRows(records);
    m_ui.total->setText(QStringLiteral("找到 %1 条记录    收入合计：%2    支出合计：%3    结余合计：%4")
                            .arg(records.size())
                            .arg(income.toString(), expense.toString(), (income - expense).toString()));
}

void SearchDialog::updateCommandStates()
{
    // Edit and delete each work on one selected row, so both buttons follow whether the list has a
    // selection.
    m_ui.edit->setEnabled(m_ui.found->hasSelection());
    m_ui.deleteButton->setEnabled(m_ui.found->hasSelection());
}

void SearchDialog::editFound()
{
    // A negative row means nothing is selected, which can happen when a button or key calls here.
    // The list is searched again only when the command returns true, meaning the ledger changed.
    const int selected = m_ui.found->selectedRow();
    if (selected >= 0 && editStoredRecord(m_session, this, m_model->row(selected), m_ui.edit))
        refreshAfterChange();
}

void SearchDialog::deleteFound()
{
    // Same rule as editing: nothing happens without a selected row, and there is no refresh when
    // the question is declined.
    const int selected = m_ui.found->selectedRow();
    if (selected >= 0 && deleteStoredRecord(m_session, this, m_model->row(selected), m_ui.deleteButton))
        refreshAfterChange();
}

void SearchDialog::refreshAfterChange()
{
    // The transactions page reads its period again itself: the session says records changed.
    if (m_lastFilter) {
        // Runs only after a search has been made; the kept filter runs again with its period dates
        // as they were then.
        BusyGuard busy;
        showFound(m_session.ledger().findRecords(m_session.user(), *m_lastFilter));
    }
    updateCommandStates();
}
