/*
 * A widget page for entering one record type. It lays out step hints, inputs, the pending list and
 * command buttons, then passes the user's typing to an EntryModel and redraws from that model's
 * signals. While the page writes model values into its inputs, m_showing is set so their change
 * signals are not sent back to the model. Enter moves through the inputs by way of an event filter
 * and adds from the note or the Add button. Commands ask for confirmation through the session's
 * prompts before calling the model, and the category editor dialog stores its list through the
 * session.
 */
#include "booking/EntryPage.h"
#include "budget/BudgetMonth.h"

#include "booking/Calculator.h"
#include "booking/CategoryEditor.h"
#include "core/Dates.h"
#include "core/Process.h"
#include "store/Ledger.h"
#include "ui/ErrorReport.h"
#include "ui/FormKit.h"
#include "ui/Prompts.h"
#include "ui/ReportView.h"
#include "ui/Session.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <optional>
#include <utility>

namespace {

// Six lines per type, one label each in buildLayout, whose loop runs to 6.
const char* const kExpenseSteps[6] = {
    "第1步，选择日期，例如：2099-12-31。", "第2步，填写项目，例如：医疗药品费。",
    "第3步，填写金额，例如：1000009.95。", "第4步，填写备注，例如：家庭常用药。",
    "第5步，确认无误，请点添加按钮即可。", "第6步，添加完所有支出请点保存按钮。"};
const char* const kIncomeSteps[6] = {
    "第1步，选择日期，例如：2099-01-31。", "第2步，填写项目，例如：亲属赠与金。",
    "第3步，填写金额，例如：8000008.88。", "第4步，填写备注，例如：宝宝压岁钱。",
    "第5步，确认无误，请点添加按钮即可。", "第6步，添加完所有收入请点保存按钮。"};

// Column 0 is the zero-width first column of the table. Columns 1 to 5 follow its headers, and
// column 2 shows the record type.
QString pendingCell(const Record& r, int column)
{
    switch (column) {
    case 1: return formatYmd(r.date);
    case 2: return typeText(r.type);
    case 3: return r.category;
    case 4: return r.amount.toString();
    case 5: return budgets::shownNote(r);
    default: return QString();
    }
}

QString helpText(RecordType type)
{
    // Each type has its own help resource. If the resource is missing, AppError is thrown, and
    // showHelp runs inside the guarded click handler set up in connectCommands.
    QFile file(type == RecordType::Expense ? QStringLiteral(":/RES_HELP1") : QStringLiteral(":/RES_HELP2"));
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("找不到帮助文本。"));
    return QString::fromUtf8(file.readAll());
}

} // namespace

EntryPage::~EntryPage() = default;

EntryPage::EntryPage(Session& session, RecordType type, QWidget* parent)
    : QWidget(parent), m_session(session), m_type(type), m_model(new EntryModel(session, type, this))
{
    setObjectName(type == RecordType::Expense ? QStringLiteral("expensePage") : QStringLiteral("incomePage"));
    // The widgets must exist before anything is connected. buildLayout fills them from the model
    // before connectModel, so that first fill sends no model signals to the page.
    buildLayout();
    connectCommands();
    connectModel();
    // The model's own commandStatesChanged is forwarded to this signal in connectModel, so both
    // routes end in updateCommandStates.
    connect(this, &EntryPage::commandStatesChanged, this, &EntryPage::updateCommandStates);
    // Draws the rows the model copied from the pending list when it was built.
    showRows();
    Q_EMIT commandStatesChanged();
}

void EntryPage::buildLayout()
{
    // Step hints: 宋体, 12 pixels, black.
    QFont song(QStringLiteral("宋体"));
    song.setPixelSize(12);
    // The hint texts for this page's type, picked once for the loop below.
    const char* const* steps = m_type == RecordType::Expense ? kExpenseSteps : kIncomeSteps;
    auto* hints = new QVBoxLayout;
    hints->setContentsMargins(6, 1, 2, 0);
    hints->setSpacing(6);
    for (int n = 0; n < 6; ++n) {
        auto* hint = new QLabel(QString::fromUtf8(steps[n]), this);
        hint->setObjectName(QStringLiteral("stepHint%1").arg(n + 1));
        m_ui.steps << hint;
        hint->setFont(song);
        // Up to the input labels, so the longest hint keeps its last character whatever the font.
        hint->setFixedSize(230, 14);
        hints->addWidget(hint);
    }
    hints->addStretch(1);

    m_ui.date = new QDateEdit(this);
    m_ui.date->setObjectName(QStringLiteral("dateEdit"));
    m_ui.date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_ui.date->setCalendarPopup(true);
    m_ui.category = new QComboBox(this);
    m_ui.category->setObjectName(QStringLiteral("categoryBox"));
    m_ui.category->setEditable(true);
    // With no completer and NoInsert, typed text never enters the drop-down. The list changes only
    // when the model's categories change.
    m_ui.category->setCompleter(nullptr);
    m_ui.category->setInsertPolicy(QComboBox::NoInsert);
    m_ui.category->setMaxVisibleItems(32);
    m_ui.amount = new QLineEdit(this);
    m_ui.amount->setObjectName(QStringLiteral("amountEdit"));
    m_ui.note = new QLineEdit(this);
    m_ui.note->setObjectName(QStringLiteral("noteEdit"));
    // Off again after each record: a record left out of budgets is the exception.
    m_ui.outsideBudget = new QCheckBox(QStringLiteral("不计入预算(&B)"), this);
    m_ui.outsideBudget->setObjectName(QStringLiteral("outsideBudgetBox"));
    m_ui.outsideBudget->setToolTip(QStringLiteral("勾选后，这条记录不算进预算的已用金额"));
    m_ui.outsideBudget->setFixedSize(96, 21);

    // The inputs, each with its label; the gap above the last is a pixel wider.
    auto* fields = new QVBoxLayout;
    fields->setContentsMargins(0, 1, 0, 0);
    fields->setSpacing(0);
    // Object names and captions are parallel arrays indexed by n, in typing order.
    const std::pair<const char*, QWidget*> inputs[] = {{"dateLabel", m_ui.date},
                                                       {"categoryLabel", m_ui.category},
                                                       {"amountLabel", m_ui.amount},
                                                       {"noteLabel", m_ui.note}};
    const QString captions[] = {QStringLiteral("日期："), QStringLiteral("项目："), QStringLiteral("金额："),
                                QStringLiteral("备注：")};
    for (int n = 0; n < 4; ++n) {
        QLabel* label = addLabel(this, QLatin1String(inputs[n].first), captions[n]);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setContentsMargins(0, 4, 0, 0);
        label->setFixedSize(43, 21);
        inputs[n].second->setFixedHeight(21);
        auto* line = new QHBoxLayout;
        line->setSpacing(0);
        line->addWidget(label);
        line->addWidget(inputs[n].second, 1);
        // The note shares its line with 不计入预算, which reaches a little further right.
        if (inputs[n].second == m_ui.note) {
            line->addSpacing(6);
            line->addWidget(m_ui.outsideBudget);
        } else {
            // Lines other than the note's keep a 4-pixel right margin; the note's line ends at the
            // checkbox instead.
            line->setContentsMargins(0, 0, 4, 0);
        }
        if (n > 0)
            fields->addSpacing(n == 3 ? 10 : 9);
        fields->addLayout(line);
    }

    // In the gap between the inputs and the list, small and dark red.
    m_ui.addHint = new QLabel(this);
    m_ui.addHint->setObjectName(QStringLiteral("addHint"));
    m_ui.addHint->setTextFormat(Qt::PlainText);
    QFont small = font();
    small.setPixelSize(11);
    m_ui.addHint->setFont(small);
    QPalette red = m_ui.addHint->palette();
    red.setColor(QPalette::WindowText, QColor(160, 0, 0));
    m_ui.addHint->setPalette(red);
    m_ui.addHint->setFixedHeight(13);
    // A long reason is cut at the page's edge rather than widening the page.
    m_ui.addHint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* hintLine = new QHBoxLayout;
    // The 43-pixel left margin matches the input labels' width, so the hint starts under the
    // inputs.
    hintLine->setContentsMargins(43, 0, 4, 0);
    hintLine->addWidget(m_ui.addHint, 1);
    fields->addLayout(hintLine);

    auto button = [&](const char* name, const QString& text) {
        return addFixedButton(this, QLatin1String(name), text);
    };
    m_ui.help = button("helpButton", QStringLiteral("帮助"));
    m_ui.editCategories = button("editCategoriesButton", QStringLiteral("编辑"));
    m_ui.calculator = button("calculatorButton", QStringLiteral("计算器"));
    m_ui.add = button("addButton", QStringLiteral("添加(&A)"));
    // Beside the inputs, a pixel above each.
    auto* side = new QVBoxLayout;
    side->setSpacing(0);
    int n = 0;
    for (QPushButton* b : {m_ui.help, m_ui.editCategories, m_ui.calculator, m_ui.add}) {
        if (n > 0)
            side->addSpacing(n == 3 ? 8 : 7);
        side->addWidget(b);
        ++n;
    }
    side->addStretch(1);

    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    top->addLayout(hints);
    top->addLayout(fields, 1);
    top->addSpacing(2);
    top->addLayout(side);

    // The empty first column has width 0. pendingCell fills the other five.
    m_pending = new TableModel<Record>({{QString(), 0},
                                        {QStringLiteral("日期"), 80},
                                        {QStringLiteral("类别"), 80},
                                        {QStringLiteral("项目"), 180},
                                        {QStringLiteral("金额"), 80, Qt::AlignRight},
                                        {QStringLiteral("备注"), 220}},
                                       pendingCell, this);
    m_ui.list = new ReportView(QStringLiteral("pendingList"), m_pending, this);
    m_ui.list->growColumns(672, {5});

    // Under the list: the total and the note about restored drafts at the left, the buttons at
    // the right; the texts sit a little lower than the buttons.
    m_ui.total = new QLabel(this);
    m_ui.total->setObjectName(QStringLiteral("totalLabel"));
    makeTotalLabel(m_ui.total);
    // Said once when the drafts of the last session come back; gone with the next change.
    m_ui.draftsNote = new QLabel(this);
    m_ui.draftsNote->setObjectName(QStringLiteral("draftsNote"));
    m_ui.draftsNote->setTextFormat(Qt::PlainText);
    for (QLabel* text : {m_ui.total, m_ui.draftsNote}) {
        text->setContentsMargins(0, 5, 0, 2);
        text->setFixedHeight(23);
    }
    m_ui.total->setFixedWidth(150);
    m_ui.draftsNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_ui.draftsNote->setMinimumWidth(280);
    m_ui.deleteButton = button("deleteButton", QStringLiteral("删除(&D)"));
    m_ui.edit = button("editButton", QStringLiteral("编辑(&E)"));
    m_ui.save = button("saveButton", QStringLiteral("保存(&S)"));
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(0);
    bottom->addWidget(m_ui.total);
    bottom->addSpacing(3);
    bottom->addWidget(m_ui.draftsNote, 1);
    bottom->addSpacing(5);
    bottom->addWidget(m_ui.deleteButton);
    bottom->addSpacing(6);
    bottom->addWidget(m_ui.edit);
    bottom->addSpacing(6);
    bottom->addWidget(m_ui.save);

    // Designed for 696 x 445, its smallest size: the inputs and the list take the room the window
    // gives.
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 9, 12, 12);
    page->setSpacing(0);
    page->addLayout(top);
    page->addWidget(m_ui.list, 1);
    page->addSpacing(8);
    page->addLayout(bottom);

    // Typing order first, then the buttons beside the inputs, the list and the buttons under it.
    setTabOrder(m_ui.date, m_ui.category);
    setTabOrder(m_ui.category, m_ui.amount);
    setTabOrder(m_ui.amount, m_ui.note);
    setTabOrder(m_ui.note, m_ui.add);
    // After Add, so Tab from the note still reaches Add at once.
    setTabOrder(m_ui.add, m_ui.outsideBudget);
    setTabOrder(m_ui.outsideBudget, m_ui.help);
    setTabOrder(m_ui.help, m_ui.editCategories);
    setTabOrder(m_ui.editCategories, m_ui.calculator);
    setTabOrder(m_ui.calculator, m_ui.deleteButton);
    setTabOrder(m_ui.deleteButton, m_ui.edit);
    setTabOrder(m_ui.edit, m_ui.save);

    // The model takes the date the date edit shows, then showTyped writes all model values into
    // the inputs.
    m_model->setDate(m_ui.date->date());
    showTyped();
    updateCommandStates();
}

void EntryPage::connectCommands()
{
    // What the user types goes to the model, whoever changes the inputs.
    auto hand = [this](auto&& set) {
        return [this, set](const auto& value) {
            if (!m_showing)
                set(value);
        };
    };
    connect(m_ui.date, &QDateEdit::dateChanged, this, hand([this](const QDate& d) { m_model->setDate(d); }));
    connect(m_ui.category, &QComboBox::editTextChanged, this,
            hand([this](const QString& t) { m_model->setCategory(t); }));
    connect(m_ui.amount, &QLineEdit::textChanged, this,
            hand([this](const QString& t) { m_model->setAmount(t); }));
    connect(m_ui.note, &QLineEdit::textChanged, this,
            hand([this](const QString& t) { m_model->setNote(t); }));
    connect(m_ui.outsideBudget, &QCheckBox::toggled, this,
            hand([this](bool on) { m_model->setOutsideBudget(on); }));

    auto onClick = [this](QPushButton* button, void (EntryPage::*command)()) {
        // Each command runs through guardedSlot.
        connect(button, &QPushButton::clicked, this, guardedSlot([this, command] { (this->*command)(); }));
    };
    onClick(m_ui.add, &EntryPage::addRecord);
    onClick(m_ui.deleteButton, &EntryPage::deletePending);
    onClick(m_ui.edit, &EntryPage::editPending);
    onClick(m_ui.save, &EntryPage::saveRecords);
    onClick(m_ui.help, &EntryPage::showHelp);
    onClick(m_ui.calculator, &EntryPage::startCalculator);
    onClick(m_ui.editCategories, &EntryPage::editCategories);
    connect(m_ui.list, &ReportView::rowSelectionChanged, this, [this] {
        // The page signal is sent even when selectRow finds no change, so the button states are
        // refreshed either way.
        m_model->selectRow(m_ui.list->selectedRow());
        Q_EMIT commandStatesChanged();
    });
    connect(m_ui.list, &ReportView::keyReleased, this, [this](int key) {
        // Delete acts only when a row is selected; deletePending still checks canDelete and asks
        // before removing.
        if (key == Qt::Key_Delete && m_ui.list->hasSelection())
            guarded([this] { deletePending(); });
    });

    // The Enter chain: the key may arrive at an input or at the line edit inside it.
    m_ui.date->installEventFilter(this);
    // The date edit's inner line edit is found by type and is skipped if there is none.
    if (auto* dateLine = m_ui.date->findChild<QLineEdit*>())
        dateLine->installEventFilter(this);
    m_ui.category->installEventFilter(this);
    if (m_ui.category->lineEdit())
        m_ui.category->lineEdit()->installEventFilter(this);
    m_ui.amount->installEventFilter(this);
    m_ui.note->installEventFilter(this);
    m_ui.add->installEventFilter(this);
}

void EntryPage::connectModel()
{
    connect(m_model, &EntryModel::typedChanged, this, &EntryPage::showTyped);
    connect(m_model, &EntryModel::rowsAppended, this, &EntryPage::showAppended);
    connect(m_model, &EntryModel::rowsReset, this, &EntryPage::showRows);
    connect(m_model, &EntryModel::commandStatesChanged, this, &EntryPage::commandStatesChanged);
    connect(m_model, &EntryModel::categoriesChanged, this, &EntryPage::showCategories);
    connect(m_model, &EntryModel::noticeChanged, this,
            [this] { m_ui.draftsNote->setText(m_model->notice()); });
}

QWidget* EntryPage::inputWidget(EntryModel::Input input) const
{
    switch (input) {
    case EntryModel::Input::Date: return m_ui.date;
    case EntryModel::Input::Category: return m_ui.category;
    case EntryModel::Input::Amount: return m_ui.amount;
    case EntryModel::Input::Note: return m_ui.note;
    case EntryModel::Input::Add: return m_ui.add;
    }
    return nullptr;
}

bool EntryPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            std::optional<EntryModel::Input> from;
            // The inner line edit's parent is the date edit. interpretText commits half-typed text
            // first, so dateChanged reaches the model before the focus moves.
            if (watched == m_ui.date || watched->parent() == m_ui.date) {
                m_ui.date->interpretText();
                from = EntryModel::Input::Date;
            } else if (watched == m_ui.category || watched == m_ui.category->lineEdit()) {
                from = EntryModel::Input::Category;
            } else if (watched == m_ui.amount) {
                from = EntryModel::Input::Amount;
            } else if (watched == m_ui.note) {
                from = EntryModel::Input::Note;
            } else if (watched == m_ui.add) {
                // Add reached with Tab.
                from = EntryModel::Input::Add;
            }
            if (from) {
                const EntryModel::Input next = EntryModel::afterEnter(*from);
                // Enter in the note, or on Add reached by Tab, adds the record; anywhere else it
                // only moves the focus.
                if (next == EntryModel::Input::Add)
                    guarded([this] { addRecord(); });
                else
                    inputWidget(next)->setFocus(Qt::TabFocusReason);
                // The key is consumed so that the widget's own Enter handling does not act as
                // well.
                return true;
            }
        }
    }
    // Other keys and events, and Enter on unwatched objects, pass on.
    return QWidget::eventFilter(watched, event);
}

void EntryPage::setDate(const QDate& date)
{
    // Goes through dateChanged, so the model follows as if the user had picked the date.
    m_ui.date->setDate(date);
}

void EntryPage::focusFirstInput()
{
    m_ui.date->setFocus();
}

void EntryPage::updateCommandStates()
{
    m_ui.save->setEnabled(m_model->canSave());
    m_ui.edit->setEnabled(m_model->canEdit());
    m_ui.deleteButton->setEnabled(m_model->canDelete());
}

int EntryPage::pendingCount() const
{
    return int(m_model->rows().size());
}

QVector<Record> EntryPage::pendingRecords() const
{
    return m_model->rows();
}

void EntryPage::showAppended(int first)
{
    // The choice stays; the last row is scrolled to.
    for (qsizetype i = first; i < m_model->rows().size(); ++i)
        m_pending->append(m_model->rows().at(i));
    // Scrolls to column 1 of the last row, since column 0 has no width.
    m_ui.list->scrollTo(m_pending->index(m_pending->rowCount() - 1, 1));
    m_ui.total->setText(m_model->totalText());
}

void EntryPage::showRows()
{
    // No row is selected afterwards: the view would otherwise select a neighbour.
    m_ui.list->selectionModel()->clear();
    // The table is reloaded only when its rows differ from the model's.
    if (m_pending->rows() != m_model->rows())
        m_pending->setRows(m_model->rows());
    m_ui.total->setText(m_model->totalText());
}

void EntryPage::showTyped()
{
    {
        // The rollback restores the earlier value of m_showing at the end of the block, so a call
        // nested inside another show keeps the guard set.
        QScopedValueRollback<bool> showing(m_showing, true);
        // Each input is written only when it differs from the model. When the model echoes what
        // the user just typed, nothing is rewritten, and rewriting the same text would move the
        // cursor.
        if (m_ui.date->date() != m_model->date())
            m_ui.date->setDate(m_model->date());
        if (m_ui.category->currentText() != m_model->category())
            m_ui.category->setEditText(m_model->category());
        if (m_ui.amount->text() != m_model->amount())
            m_ui.amount->setText(m_model->amount());
        if (m_ui.note->text() != m_model->note())
            m_ui.note->setText(m_model->note());
        m_ui.outsideBudget->setChecked(m_model->outsideBudget());
    }
    // Runs after the guard ends, so the Add button and hint follow the model's current text.
    applyAddRule();
}

void EntryPage::applyAddRule()
{
    m_ui.add->setEnabled(m_model->canAdd());
    m_ui.addHint->setText(m_model->addHint());
}

bool EntryPage::ask(const QString& text)
{
    return m_session.prompts().question(window(), QStringLiteral("确认"), text);
}

void EntryPage::loadCategories()
{
    m_model->loadCategories();
}

void EntryPage::showCategories()
{
    // The typed text stays.
    QScopedValueRollback<bool> showing(m_showing, true);
    m_ui.category->clear();
    m_ui.category->addItems(m_model->categories());
    m_ui.category->setEditText(m_model->category());
}

bool EntryPage::hasTypedInput() const
{
    return m_model->hasTypedInput();
}

bool EntryPage::typedInputAddable() const
{
    return m_model->canAdd();
}

QString EntryPage::typedInputHint() const
{
    return m_model->addHint();
}

void EntryPage::clearTypedInput()
{
    m_model->clearTyped();
}

void EntryPage::addRecord()
{
    // Enter reaches this method even while the button is disabled, so both the button state and
    // the Add rule are checked. On failure, focus returns to the category.
    if (!m_ui.add->isEnabled() || !m_model->canAdd()) {
        m_ui.category->setFocus();
        return;
    }
    {
        BusyGuard busy(m_ui.add);
        // The returned flag is not used; the button state and hint are refreshed from the model
        // below either way.
        m_model->add();
    }
    // The busy button is given back as it was: its state follows the emptied inputs only now.
    applyAddRule();
    m_ui.category->setFocus();
    Q_EMIT commandStatesChanged();
}

void EntryPage::addPending(const QVector<Record>& records)
{
    m_model->addPending(records);
}

void EntryPage::deletePending()
{
    // Asks only when the command can run, so a disabled command shows no question.
    if (!m_model->canDelete() || !ask(QStringLiteral("您真的想要删除它吗？")))
        return;
    m_model->removeSelected();
}

void EntryPage::editPending()
{
    if (!m_model->canEdit() || !ask(QStringLiteral("您真的想要编辑它吗？")))
        return;
    m_model->editSelected();
}

void EntryPage::saveRecords()
{
    if (!m_model->canSave() || !ask(QStringLiteral("您真的想要保存吗？")))
        return;
    {
        BusyGuard busy(m_ui.save);
        m_model->save();
    }
    // The busy button is given back as it was: its state follows the emptied list only now.
    Q_EMIT commandStatesChanged();
    // Shown after the busy state ends and the buttons reflect the emptied list.
    m_session.prompts().message(window(), Prompts::Icon::Information, QStringLiteral("Zendrel"),
                                QStringLiteral("成功！\r\n\r\n想查看收支记录明细，请点击“收支目录”。"));
}

void EntryPage::showHelp()
{
    m_session.prompts().message(window(), Prompts::Icon::Information, QStringLiteral("帮助"),
                                helpText(m_type));
}

void EntryPage::startCalculator()
{
    // Like the system calculator command: whether it starts is not reported.
    const QString program = findCalculator();
    if (!program.isEmpty())
        startProgram(program, QString());
}

void EntryPage::editCategories()
{
    bool saved = false;
    {
        BusyGuard busy(m_ui.editCategories);
        CategoryEditor dialog(m_session.prompts(), window());
        // The editor starts from the stored list, not from the drop-down, with how many records
        // carry each category (for the question before a rename).
        const QVector<CategoryEntry> loaded =
            m_session.ledger().categoryEntries(m_session.user(), m_type, false, true);
        dialog.setEntries(loaded);
        // Only an accepted dialog is stored. The list it was loaded from is passed along as the
        // previous list.
        if (m_session.prompts().exec(&dialog) == QDialog::Accepted) {
            // The dialog is hidden and the window repainted before storing, while user input is
            // held back so no click lands during the store.
            dialog.hide();
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            m_session.saveCategoryEntries(m_type, dialog.entries(), loaded);
            saved = true;
        }
        // The success message is shown only when the editor's list was stored, not when the dialog
        // is cancelled.
        if (saved)
            m_session.prompts().message(window(), Prompts::Icon::Information, QStringLiteral("Zendrel"),
                                        QStringLiteral("成功！"));
    }
    // Focus returns to the Edit button once the dialog and any message are gone.
    m_ui.editCategories->setFocus();
}
