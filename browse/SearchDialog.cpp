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
    return column >= 2 ? recordCells(r).value(column - 2) : QString();
}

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
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("查找记录"));
    setFont(windowFont());
    buildLayout();

    connect(m_find, &QPushButton::clicked, this, guardedSlot([this] { find(); }));
    for (QLineEdit* edit : {m_text, m_least, m_most})
        connect(edit, &QLineEdit::returnPressed, this, guardedSlot([this] { find(); }));
    connect(m_edit, &QPushButton::clicked, this, guardedSlot([this] { editFound(); }));
    connect(m_delete, &QPushButton::clicked, this, guardedSlot([this] { deleteFound(); }));
    connect(m_found, &ReportView::rowSelectionChanged, this, [this] { updateCommandStates(); });
    connect(m_found, &ReportView::keyReleased, this, [this](int key) {
        if (key == Qt::Key_Delete && m_found->hasSelection())
            guarded([this] { deleteFound(); });
    });
    updateCommandStates();
}

void SearchDialog::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    auto* inputs = new QGridLayout;
    layout->addLayout(inputs);

    auto label = [this](const QString& name, const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setBuddy(buddy);
        return l;
    };
    m_text = lineEdit(this, QStringLiteral("edtFindText"), QStringLiteral("项目或备注中的文字，不分大小写"));
    inputs->addWidget(label(QStringLiteral("lblFindText"), QStringLiteral("文字(&T)："), m_text), 0, 0);
    inputs->addWidget(m_text, 0, 1, 1, 4);

    m_least = lineEdit(this, QStringLiteral("edtFindLeast"), QStringLiteral("不限"));
    m_most = lineEdit(this, QStringLiteral("edtFindMost"), QStringLiteral("不限"));
    inputs->addWidget(label(QStringLiteral("lblFindAmount"), QStringLiteral("金额(&A)："), m_least), 1, 0);
    inputs->addWidget(m_least, 1, 1);
    inputs->addWidget(new QLabel(QStringLiteral("至"), this), 1, 2, Qt::AlignCenter);
    inputs->addWidget(m_most, 1, 3);
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("cboFindType"));
    m_type->addItem(QStringLiteral("收入和支出"));
    m_type->addItem(typeText(RecordType::Expense), QVariant::fromValue(RecordType::Expense));
    m_type->addItem(typeText(RecordType::Income), QVariant::fromValue(RecordType::Income));
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(label(QStringLiteral("lblFindType"), QStringLiteral("类别(&Y)："), m_type));
    typeRow->addWidget(m_type, 1);
    inputs->addLayout(typeRow, 1, 4);

    const PeriodSummary& period = m_session.period();
    const bool searched = period.from.isValid() && period.to.isValid();
    m_inPeriod = new QRadioButton(
        searched
            ? QStringLiteral("所查看的期间（%1 至 %2）").arg(formatYmd(period.from), formatYmd(period.to))
            : QStringLiteral("所查看的期间（还没有查看）"),
        this);
    m_inPeriod->setObjectName(QStringLiteral("rdoFindPeriod"));
    m_inPeriod->setEnabled(searched);
    m_allDates = new QRadioButton(QStringLiteral("全部日期"), this);
    m_allDates->setObjectName(QStringLiteral("rdoFindAll"));
    m_allDates->setChecked(true);
    auto* datesRow = new QHBoxLayout;
    datesRow->addWidget(m_allDates);
    datesRow->addWidget(m_inPeriod);
    datesRow->addStretch(1);
    m_find = new QPushButton(QStringLiteral("查找(&F)"), this);
    m_find->setObjectName(QStringLiteral("btnFind"));
    m_find->setDefault(true);
    datesRow->addWidget(m_find);
    inputs->addWidget(new QLabel(QStringLiteral("日期："), this), 2, 0);
    inputs->addLayout(datesRow, 2, 1, 1, 4);
    inputs->setColumnStretch(1, 1);
    inputs->setColumnStretch(3, 1);
    inputs->setColumnStretch(4, 2);

    m_model = new TableModel<Record>(recordListColumns(), foundCell, this);
    m_found = new ReportView(QStringLiteral("lvwFound"), m_model, this);
    m_found->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(m_found, 1);

    auto* bottom = new QHBoxLayout;
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("lblFoundTotal"));
    m_total->setTextFormat(Qt::PlainText);
    makeTotalLabel(m_total);
    bottom->addWidget(m_total, 1);
    auto button = [this, bottom](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        b->setFixedWidth(74);
        bottom->addWidget(b);
        return b;
    };
    m_delete = button(QStringLiteral("btnFoundDelete"), QStringLiteral("删除(&D)"));
    m_edit = button(QStringLiteral("btnFoundEdit"), QStringLiteral("编辑(&E)"));
    QPushButton* close = button(QStringLiteral("btnFindClose"), QStringLiteral("关闭"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(bottom);

    resize(700, 480);
}

std::optional<RecordFilter> SearchDialog::filterFromInputs()
{
    RecordFilter filter;
    filter.text = trimBlanks(m_text->text());
    for (auto [edit, bound, name] : {std::tuple{m_least, &filter.least, QStringLiteral("下限")},
                                     std::tuple{m_most, &filter.most, QStringLiteral("上限")}}) {
        const QString text = trimBlanks(edit->text());
        if (text.isEmpty())
            continue;
        *bound = Money::parse(text);
        if (!*bound) {
            m_session.prompts().message(
                this, Prompts::Icon::Warning, QStringLiteral("查找"),
                QStringLiteral("金额的%1“%2”不是有效的金额（至少 0.01）。").arg(name, text));
            edit->setFocus();
            edit->selectAll();
            return std::nullopt;
        }
    }
    if (filter.least && filter.most && *filter.least > *filter.most) {
        m_session.prompts().message(this, Prompts::Icon::Warning, QStringLiteral("查找"),
                                    QStringLiteral("金额的下限 %1 大于上限 %2。")
                                        .arg(filter.least->toString(), filter.most->toString()));
        m_least->setFocus();
        return std::nullopt;
    }
    if (m_type->currentData().isValid())
        filter.type = m_type->currentData().value<RecordType>();
    if (m_inPeriod->isChecked()) {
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
        BusyGuard busy(m_find);
        m_lastFilter = filter;
        showFound({});
        showFound(m_session.ledger().findRecords(m_session.user(), *filter));
    }
    updateCommandStates();
}

void SearchDialog::showFound(const QVector<Record>& records)
{
    Money income, expense;
    for (const Record& r : records)
        (r.type == RecordType::Income ? income : expense) += r.amount;
    m_model->setRows(records);
    m_total->setText(QStringLiteral("找到 %1 条记录    收入合计：%2    支出合计：%3    结余合计：%4")
                         .arg(records.size())
                         .arg(income.toString(), expense.toString(), (income - expense).toString()));
}

void SearchDialog::updateCommandStates()
{
    m_edit->setEnabled(m_found->hasSelection());
    m_delete->setEnabled(m_found->hasSelection());
}

void SearchDialog::editFound()
{
    const int selected = m_found->selectedRow();
    if (selected >= 0 && editStoredRecord(m_session, this, m_model->row(selected), m_edit))
        refreshAfterChange();
}

void SearchDialog::deleteFound()
{
    const int selected = m_found->selectedRow();
    if (selected >= 0 && deleteStoredRecord(m_session, this, m_model->row(selected), m_delete))
        refreshAfterChange();
}

void SearchDialog::refreshAfterChange()
{
    // The transactions page reads its period again itself: the session says records changed.
    if (m_lastFilter) {
        BusyGuard busy;
        showFound(m_session.ledger().findRecords(m_session.user(), *m_lastFilter));
    }
    updateCommandStates();
}
