/*
 * Shows the bill's columns, each with a few sample rows and a box for choosing its field, and
 * below them a preview of how every row would be imported. Each change ends in replan: moving a
 * field, toggling the red-packet option or giving a row a category. replan plans the whole table
 * again from the mapping and options, puts back the categories chosen per line, and marks
 * duplicates and recurring matches through the caller's callbacks. The save callback stores
 * options as soon as they change. showCounts enables Import only for a complete mapping that
 * yields at least one expense or income record.
 */
#include "import/ImportDialog.h"

#include "core/Dates.h"
#include "ui/FormKit.h"
#include "ui/Prompts.h"
#include "ui/ReportView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// At most this many bill rows are shown under the field boxes; a shorter table shows all of its
// rows.
constexpr int kSampleRows = 8;

// New rows with a refund show the deducted amount, which is kept in cents, instead of the reason.
// Skipped rows of kind Transfer are labelled as transfers rather than as skipped.
QString statusText(const ImportRow& row)
{
    switch (row.status) {
    case ImportRow::Status::New:
        if (row.refunded > 0)
            return QStringLiteral("新增（已扣除退款 %1）").arg(Money::fromCents(row.refunded).toString());
        return row.reason.isEmpty() ? QStringLiteral("新增") : QStringLiteral("新增：") + row.reason;
    case ImportRow::Status::Netted: return QStringLiteral("冲抵：") + row.reason;
    case ImportRow::Status::Duplicate: return QStringLiteral("重复：") + row.reason;
    case ImportRow::Status::Skipped:
        return (row.kind == ImportRow::Kind::Transfer ? QStringLiteral("转账：") : QStringLiteral("跳过：")) +
               row.reason;
    case ImportRow::Status::Bad: return QStringLiteral("有误：") + row.reason;
    }
    // Reached only for a status value outside the cases above.
    return QString();
}

// Only New and Duplicate rows carry a record, so the record columns stay empty for the other
// statuses. Transfer rows still name their kind in column 4. Column 0 is the untitled zero-width
// column and falls to the default.
QString previewCell(const ImportRow& row, int column)
{
    const bool record = row.status == ImportRow::Status::New || row.status == ImportRow::Status::Duplicate;
    switch (column) {
    case 1: return QString::number(row.line);
    case 2: return statusText(row);
    case 3: return record ? formatYmd(row.record.date) : QString();
    case 4:
        if (row.kind == ImportRow::Kind::Transfer)
            return QStringLiteral("转账");
        return record ? typeText(row.record.type) : QString();
    case 5: return record ? row.record.category : QString();
    case 6: return record ? row.record.amount.toString() : QString();
    case 7: return record ? row.record.note : QString();
    default: return QString();
    }
}

// Semicolon and tab are named; any other separator is described as comma-separated.
QString separatorName(QChar separator)
{
    if (separator == QLatin1Char(';'))
        return QStringLiteral("分号分隔");
    if (separator == QLatin1Char('\t'))
        return QStringLiteral("制表符分隔");
    return QStringLiteral("逗号分隔");
}

} // namespace

ImportDialog::ImportDialog(const BillTable& table, const BillMapping& mapping, KnownRecords knownRecords,
                           QWidget* parent, const ImportOptions& options, KnownOrders knownOrders,
                           Prompts* prompts, SaveOptions saveOptions)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      m_table(table), m_mapping(mapping), m_knownRecords(std::move(knownRecords)),
      m_knownOrders(std::move(knownOrders)), m_options(options), m_prompts(prompts),
      m_saveOptions(std::move(saveOptions))
{
    setObjectName(QStringLiteral("importDialog"));
    setWindowTitle(QStringLiteral("导入账单"));
    setFont(windowFont());
    resize(780, 560);
    // A remembered mapping can cover fewer columns than this bill has. Padding with Ignore keeps
    // field(c) valid for every column that gets a box: with 5 headers and a 3-field mapping,
    // columns 4 and 5 become Ignore.
    if (m_mapping.size() < m_table.headers.size()) {
        QVector<BillField> fields = m_mapping.fields();
        fields.resize(m_table.headers.size(), BillField::Ignore);
        m_mapping = BillMapping(fields);
    }

    auto* layout = new QVBoxLayout(this);
    // A workbook has no separator, so only text formats name one.
    const QString how = m_table.format == QLatin1String("xlsx")
                            ? QStringLiteral("Excel 工作簿")
                            : QStringLiteral("%1，%2").arg(m_table.format, separatorName(m_table.separator));
    auto* file = m_ui.file =
        new QLabel(QStringLiteral("文件：%1（%2，表头在第 %3 行）")
                       .arg(QDir::toNativeSeparators(QFileInfo(m_table.fileName).fileName()), how)
                       .arg(m_table.headerLine),
                   this);
    file->setObjectName(QStringLiteral("fileLabel"));
    // Plain text keeps a file name from being read as markup.
    file->setTextFormat(Qt::PlainText);
    layout->addWidget(file);
    auto* hint = new QLabel(QStringLiteral("请为每一列选择它的用途（必须有日期，和金额或收入、支出金额）。"
                                           "没有“收/支”列时，负数金额为支出，正数为收入。"),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    m_ui.columns = new QTableWidget(this);
    m_ui.columns->setObjectName(QStringLiteral("columnsTable"));
    layout->addWidget(m_ui.columns, 2);
    buildColumns();

    m_previewModel = new TableModel<ImportRow>({{QString(), 0},
                                                {QStringLiteral("行"), 50, Qt::AlignRight},
                                                {QStringLiteral("结果"), 230},
                                                {QStringLiteral("日期"), 80},
                                                {QStringLiteral("类别"), 40},
                                                {QStringLiteral("项目"), 90},
                                                {QStringLiteral("金额"), 70, Qt::AlignRight},
                                                {QStringLiteral("备注"), 200}},
                                               previewCell, this);
    m_ui.preview = new ReportView(QStringLiteral("previewList"), m_previewModel, this);
    // Strong focus lets the preview take a selection from keyboard or click; chooseCategory acts
    // on that selection.
    m_ui.preview->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(m_ui.preview, 3);

    m_ui.counts = new QLabel(this);
    m_ui.counts->setObjectName(QStringLiteral("countsLabel"));
    makeTotalLabel(m_ui.counts);
    layout->addWidget(m_ui.counts);
    m_ui.summary = new QLabel(this);
    m_ui.summary->setObjectName(QStringLiteral("summaryLabel"));
    m_ui.summary->setTextFormat(Qt::PlainText);
    m_ui.summary->setWordWrap(true);
    m_ui.summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_ui.summary);

    auto* buttons = new QHBoxLayout;
    m_ui.duplicates = new QCheckBox(QStringLiteral("也导入重复的行(&D)"), this);
    m_ui.duplicates->setObjectName(QStringLiteral("duplicatesBox"));
    buttons->addWidget(m_ui.duplicates);
    m_ui.skipRedPackets = new QCheckBox(QStringLiteral("红包不导入(&R)"), this);
    m_ui.skipRedPackets->setObjectName(QStringLiteral("skipRedPacketsBox"));
    m_ui.skipRedPackets->setChecked(m_options.skipRedPackets);
    buttons->addWidget(m_ui.skipRedPackets);
    buttons->addStretch();
    m_ui.category = new QPushButton(QStringLiteral("归入类别(&G)…"), this);
    m_ui.category->setObjectName(QStringLiteral("categoryButton"));
    // Choosing a category needs the prompts to ask for it, so the button stays disabled without
    // them.
    m_ui.category->setEnabled(m_prompts != nullptr);
    buttons->addWidget(m_ui.category);
    m_ui.import = new QPushButton(QStringLiteral("导入(&I)"), this);
    m_ui.import->setObjectName(QStringLiteral("importButton"));
    m_ui.import->setDefault(true);
    auto* cancel = m_ui.cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(m_ui.import);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // Including duplicates changes only the counts and the summary, not the plan, so a recount is
    // enough here.
    connect(m_ui.duplicates, &QCheckBox::toggled, this, [this] { showCounts(); });
    connect(m_ui.category, &QPushButton::clicked, this, &ImportDialog::chooseCategory);
    connect(m_ui.skipRedPackets, &QCheckBox::toggled, this, &ImportDialog::setSkipRedPackets);
    connect(m_ui.import, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The first plan runs last, once every widget that showCounts touches exists.
    replan();
}

// Row 0 holds the field boxes, and the rows below are labelled with the line numbers the sample
// rows had in the file.
void ImportDialog::buildColumns()
{
    const int columns = int(m_table.headers.size());
    const int samples = int(qMin<qsizetype>(m_table.rows.size(), kSampleRows));
    m_ui.columns->setColumnCount(columns);
    m_ui.columns->setRowCount(samples + 1);
    m_ui.columns->setHorizontalHeaderLabels(m_table.headers);
    QStringList rowLabels{QStringLiteral("用途")};
    for (int r = 0; r < samples; ++r)
        rowLabels << QString::number(m_table.rows.line(r));
    m_ui.columns->setVerticalHeaderLabels(rowLabels);
    m_ui.columns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ui.columns->setSelectionMode(QAbstractItemView::NoSelection);
    for (int c = 0; c < columns; ++c) {
        auto* box = new QComboBox(m_ui.columns);
        box->setObjectName(QStringLiteral("fieldBox%1").arg(c + 1));
        for (const BillField field : allFields())
            box->addItem(fieldName(field), int(field));
        // findData selects the entry whose data is the field currently mapped to this column.
        box->setCurrentIndex(box->findData(int(m_mapping.field(c))));
        // activated fires only on a user's choice and not on setCurrentIndex, so the resyncing in
        // setField does not call back here.
        connect(box, &QComboBox::activated, this,
                [this, c, box] { setField(c, BillField(box->currentData().toInt())); });
        m_ui.columns->setCellWidget(0, c, box);
        m_ui.fields << box;
        for (int r = 0; r < samples; ++r) {
            auto* item = new QTableWidgetItem(m_table.rows.cell(r, c).toString());
            item->setToolTip(item->text());
            m_ui.columns->setItem(r + 1, c, item);
        }
    }
    m_ui.columns->resizeColumnsToContents();
    for (int c = 0; c < columns; ++c)
        m_ui.columns->setColumnWidth(c, qBound(90, m_ui.columns->columnWidth(c), 220));
}

void ImportDialog::setField(int column, BillField field)
{
    m_mapping.setField(column, field);
    // A field that moved here left its old column.
    for (int c = 0; c < m_ui.fields.size(); ++c)
        m_ui.fields[c]->setCurrentIndex(m_ui.fields[c]->findData(int(m_mapping.field(c))));
    replan();
}

bool ImportDialog::includeDuplicates() const
{
    return m_ui.duplicates->isChecked();
}

// The plan is rebuilt from scratch each time, so choices made per row are kept apart in m_chosen
// and put back by line number. They go only onto rows that carry a record. The caller's callbacks
// fetch stored data again only when the plan's date range moves, so calling them on every replan
// stays cheap.
void ImportDialog::replan()
{
    m_plan = planImport(m_table, m_mapping, m_options);
    for (ImportRow& row : m_plan.rows) {
        const auto it = m_chosen.constFind(row.line);
        if (it != m_chosen.constEnd() &&
            (row.status == ImportRow::Status::New || row.status == ImportRow::Status::Duplicate))
            row.record.category = *it;
    }
    if (m_knownRecords)
        markDuplicates(m_plan, m_knownRecords(m_plan), m_knownOrders ? m_knownOrders(m_plan) : QSet<QString>());
    if (m_recurringRecords)
        markRecurringMatches(m_plan, m_recurringRecords(m_plan));
    m_previewModel->setRows(m_plan.rows);
    showCounts();
}

void ImportDialog::setRecurringRecords(KnownRecords generated)
{
    m_recurringRecords = std::move(generated);
    // The constructor has already planned without recurring records, so the plan is made again to
    // mark those matches.
    replan();
}

// Called both by the box's toggled signal and directly. A direct call with a changed value checks
// the box, which re-enters through the signal and does the save and replan. Back in the outer
// call, the options already match, so it returns without doing them twice.
void ImportDialog::setSkipRedPackets(bool skip)
{
    if (m_ui.skipRedPackets->isChecked() != skip)
        m_ui.skipRedPackets->setChecked(skip); // comes back here through the signal
    if (m_options.skipRedPackets == skip)
        return;
    m_options.skipRedPackets = skip;
    if (m_saveOptions)
        m_saveOptions(m_options);
    replan();
}

// Acts only on a selected row that carries a record. A cancelled or blank answer changes nothing,
// and the name is trimmed before use.
void ImportDialog::chooseCategory()
{
    const int row = m_ui.preview->selectedRow();
    if (row < 0 || !m_prompts)
        return;
    const ImportRow& r = m_plan.rows.at(row);
    if (r.status != ImportRow::Status::New && r.status != ImportRow::Status::Duplicate)
        return;
    const auto category = m_prompts->input(this, QStringLiteral("归入类别"),
                                           QStringLiteral("第 %1 行归入哪个%2类别：").arg(r.line).arg(typeText(r.record.type)),
                                           r.record.category);
    if (category && !category->trimmed().isEmpty())
        setRowCategory(row, category->trimmed());
}

void ImportDialog::setRowCategory(int row, const QString& category)
{
    // r refers into m_plan.rows, which replan replaces, so it is used only before replan.
    const ImportRow& r = m_plan.rows.at(row);
    m_chosen.insert(r.line, category);
    // ruleFor may offer no rule, and then only this row gets the category.
    const auto rule = ruleFor(r, category);
    if (rule && m_prompts &&
        m_prompts->question(this, QStringLiteral("确认"),
                            QStringLiteral("以后都归入 %1？\n（%2）").arg(category, describeRule(*rule)))) {
        // The rule is saved at once, so it holds even when the import is cancelled.
        m_options.rules.prepend(*rule); // the newest rule wins over older ones
        if (m_saveOptions)
            m_saveOptions(m_options);
    }
    const int selected = row;
    // replan hands the preview fresh rows, so the edited row is selected again by its index.
    replan();
    m_ui.preview->selectRow(selected);
}

void ImportDialog::showCounts()
{
    // Without a date column and an amount column, there is nothing to count and Import stays off.
    if (!m_mapping.isComplete()) {
        m_ui.summary->clear();
        m_ui.counts->setText(QStringLiteral("请指定日期列和金额列（或收入、支出金额列）。"));
        m_ui.import->setEnabled(false);
        return;
    }
    int expense = 0, income = 0;
    for (const Record& r : records())
        ++(r.type == RecordType::Income ? income : expense);
    int transfers = 0;
    for (const ImportRow& row : m_plan.rows)
        transfers += row.status == ImportRow::Status::Skipped && row.kind == ImportRow::Kind::Transfer;
    m_ui.counts->setText(
        QStringLiteral(
            "将添加：支出 %1 行，收入 %2 行；退款冲抵 %3 行；转账 %4 行；跳过 %5 行；重复 %6 行；有误 %7 行")
            .arg(expense)
            .arg(income)
            .arg(m_plan.count(ImportRow::Status::Netted))
            .arg(transfers)
            .arg(m_plan.count(ImportRow::Status::Skipped) - transfers)
            .arg(m_plan.count(ImportRow::Status::Duplicate))
            .arg(m_plan.count(ImportRow::Status::Bad)));
    // The same account of the bill as the command line's import gives.
    m_ui.summary->setText(importSummary(m_plan, includeDuplicates(), ImportTarget::PendingLists, 5));
    // Import needs at least one expense or income record; duplicates, netted, skipped and bad rows
    // alone leave it disabled.
    m_ui.import->setEnabled(expense + income > 0);
}
