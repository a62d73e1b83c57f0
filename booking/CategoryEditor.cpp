/*
 * Edits a category list of at most two levels, held in a QTreeWidget. setEntries builds the tree
 * from a flat list in which level-2 entries follow their level-1 entry, and entries() flattens it
 * back in display order. Each item carries its stored id, its stored name and its record count in
 * data roles. Every edit method changes the tree and then calls changed(), which enables Save and
 * refreshes the buttons through updateButtons. save() checks the names with problem(), asks before
 * renaming stored categories that have records, and then accepts.
 */
#include "booking/CategoryEditor.h"

#include "ui/FormKit.h"
#include "ui/Prompts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// What an item remembers of the stored category it shows.
constexpr int kIdRole = Qt::UserRole;
// The name the item had when it was loaded; save() compares it with the shown text to find
// renames.
constexpr int kStoredNameRole = Qt::UserRole + 1;
// How many records use the category; save() sums these for the rename question.
constexpr int kRecordsRole = Qt::UserRole + 2;

// The shown text, which differs from kStoredNameRole once the item is renamed.
QString nameOf(const QTreeWidgetItem* item)
{
    return item->text(0);
}

} // namespace

CategoryEditor::CategoryEditor(Prompts& prompts, QWidget* parent) : QDialog(parent), m_prompts(prompts)
{
    setObjectName(QStringLiteral("categoryEditor"));
    setWindowTitle(QStringLiteral("编辑"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The parent's font is copied so the dialog's text matches the window that opened it.
    if (parent)
        setFont(parent->font());
    setMinimumSize(330, 380);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("categoryTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setRootIsDecorated(true);
    // The user cannot collapse items; setEntries and the edit methods expand parents themselves,
    // so level-2 items stay visible.
    m_tree->setItemsExpandable(false);
    // In-place editing is off, so every rename goes through renameCurrent's prompt and therefore
    // reaches changed().
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    const auto button = [this](const char* name, const QString& text, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        return b;
    };
    m_add = button("addButton", QStringLiteral("添加(&A)"), QStringLiteral("在当前项目之后添加一个一级项目（Insert）"));
    m_addUnder = button("addUnderButton", QStringLiteral("添加下级(&B)"), QStringLiteral("在当前一级项目下添加二级项目"));
    m_rename = button("renameButton", QStringLiteral("改名(&R)"), QStringLiteral("修改当前项目的名称（F2）"));
    m_remove = button("removeButton", QStringLiteral("移除(&X)"),
                      QStringLiteral("从列表中移除（Delete）；已有记录仍保留这个项目"));
    m_up = button("upButton", QStringLiteral("上移(&U)"), QStringLiteral("Ctrl+↑"));
    m_down = button("downButton", QStringLiteral("下移(&D)"), QStringLiteral("Ctrl+↓"));
    m_indent = button("indentButton", QStringLiteral("归入上一项(&I)"), QStringLiteral("作为上面一级项目的二级项目（Ctrl+→）"));
    m_outdent = button("outdentButton", QStringLiteral("移出(&O)"), QStringLiteral("改为一级项目（Ctrl+←）"));
    m_save = button("saveButton", QStringLiteral("保存(&S)"), QString());
    m_cancel = button("cancelButton", QStringLiteral("取消(&C)"), QString());

    auto* edits = new QGridLayout;
    edits->addWidget(m_add, 0, 0);
    edits->addWidget(m_addUnder, 0, 1);
    edits->addWidget(m_rename, 0, 2);
    edits->addWidget(m_remove, 0, 3);
    edits->addWidget(m_up, 1, 0);
    edits->addWidget(m_down, 1, 1);
    edits->addWidget(m_indent, 1, 2);
    edits->addWidget(m_outdent, 1, 3);
    auto* closing = new QHBoxLayout;
    closing->addStretch(1);
    closing->addWidget(m_save);
    closing->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_tree, 1);
    layout->addLayout(edits);
    layout->addLayout(closing);

    // Tab moves from the tree through the edit buttons row by row as the grid lays them out, then
    // to Save and Cancel.
    QWidget* order[] = {m_tree, m_add, m_addUnder, m_rename, m_remove, m_up, m_down, m_indent, m_outdent, m_save, m_cancel};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(m_add, &QPushButton::clicked, this, [this] { addCategory(false); });
    connect(m_addUnder, &QPushButton::clicked, this, [this] { addCategory(true); });
    connect(m_rename, &QPushButton::clicked, this, [this] { renameCurrent(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { removeCurrent(); });
    connect(m_up, &QPushButton::clicked, this, [this] { moveCurrent(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveCurrent(1); });
    connect(m_indent, &QPushButton::clicked, this, [this] { indentCurrent(); });
    connect(m_outdent, &QPushButton::clicked, this, [this] { outdentCurrent(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The buttons' states depend on the current item, so they are recomputed whenever it changes.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { updateButtons(); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { renameCurrent(); });
    makeButtonsFlat(this);
    // Save starts disabled and only changed() turns it on, so an unedited list cannot be saved.
    m_save->setEnabled(false);
    updateButtons();
}

// Makes an item with no parent that holds the entry's id, its name (shown and stored) and its
// record count; the caller puts it into the tree.
QTreeWidgetItem* CategoryEditor::itemFor(const CategoryEntry& entry) const
{
    auto* item = new QTreeWidgetItem(QStringList{entry.name});
    item->setData(0, kIdRole, entry.id);
    item->setData(0, kStoredNameRole, entry.name);
    item->setData(0, kRecordsRole, entry.records);
    return item;
}

void CategoryEditor::setEntries(const QVector<CategoryEntry>& entries)
{
    // Signals are blocked while the tree is rebuilt, so currentItemChanged does not fire for each
    // item; updateButtons runs once at the end instead.
    const QSignalBlocker quiet(m_tree);
    m_tree->clear();
    QTreeWidgetItem* top = nullptr;
    for (const CategoryEntry& e : entries) {
        QTreeWidgetItem* item = itemFor(e);
        // A level-2 entry attaches to the latest level-1 item, so each parent must come before its
        // children: A, A1, A2, B gives A with two children, then B. A level-2 entry with no
        // level-1 item before it becomes level 1.
        if (e.isLevel2() && top)
            top->addChild(item);
        else {
            m_tree->addTopLevelItem(item);
            top = item;
        }
    }
    m_tree->expandAll();
    if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    // Loading is not an edit, so Save is disabled again.
    m_save->setEnabled(false);
    updateButtons();
}

// Each level-1 entry is followed by its children, which take the parent's id and current name;
// record counts are not copied back.
QVector<CategoryEntry> CategoryEditor::entries() const
{
    QVector<CategoryEntry> list;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = m_tree->topLevelItem(i);
        CategoryEntry parent;
        parent.id = top->data(0, kIdRole).toLongLong();
        parent.name = nameOf(top);
        list.append(parent);
        for (int j = 0; j < top->childCount(); ++j) {
            const QTreeWidgetItem* child = top->child(j);
            CategoryEntry e;
            e.id = child->data(0, kIdRole).toLongLong();
            e.name = nameOf(child);
            e.parent = parent.id;
            e.parentName = parent.name;
            list.append(e);
        }
    }
    return list;
}

// Every edit method ends here.
void CategoryEditor::changed()
{
    m_save->setEnabled(true);
    updateButtons();
}

void CategoryEditor::updateButtons()
{
    QTreeWidgetItem* current = m_tree->currentItem();
    QTreeWidgetItem* parent = current ? current->parent() : nullptr;
    // The item's position among its siblings: inside its parent for a level-2 item, among the
    // level-1 items otherwise, and -1 when nothing is current.
    const int index = !current ? -1 : parent ? parent->indexOfChild(current) : m_tree->indexOfTopLevelItem(current);
    const int siblings = !current ? 0 : parent ? parent->childCount() : m_tree->topLevelItemCount();
    m_addUnder->setEnabled(current != nullptr);
    m_rename->setEnabled(current != nullptr);
    m_remove->setEnabled(current != nullptr);
    m_up->setEnabled(current && index > 0);
    // Down is disabled on the last sibling; for example, with 3 siblings, index 2 gives 3 < 3,
    // which is false.
    m_down->setEnabled(current && index + 1 < siblings);
    // Only a level-1 category without level-2 ones goes under the one above it: two levels at most.
    m_indent->setEnabled(current && !parent && index > 0 && current->childCount() == 0);
    // Only a level-2 item can be moved out.
    m_outdent->setEnabled(parent != nullptr);
}

// Names are not checked here; problem() rejects blank, duplicate or separator-containing names
// when Save is pressed.
void CategoryEditor::addCategory(bool underCurrent)
{
    const auto name = m_prompts.input(this, underCurrent ? QStringLiteral("添加下级") : QStringLiteral("添加"),
                                      QStringLiteral("项目名称："), QString());
    // A cancelled prompt or an empty name changes nothing.
    if (!name || name->isEmpty())
        return;
    QTreeWidgetItem* current = m_tree->currentItem();
    CategoryEntry fresh;
    fresh.name = *name;
    QTreeWidgetItem* item = itemFor(fresh);
    if (underCurrent && current) {
        QTreeWidgetItem* top = current->parent() ? current->parent() : current;
        // If the current item is level 2, the new item goes right after it: the child at index 1
        // puts the new one at 2. If the current item is level 1, the new item goes after its last
        // child.
        const int at = current->parent() ? top->indexOfChild(current) + 1 : top->childCount();
        top->insertChild(at, item);
        top->setExpanded(true);
    } else {
        // A new level-1 item goes after the current item's level-1 ancestor, or at the end when
        // nothing is current.
        QTreeWidgetItem* top = current && current->parent() ? current->parent() : current;
        m_tree->insertTopLevelItem(top ? m_tree->indexOfTopLevelItem(top) + 1 : m_tree->topLevelItemCount(), item);
    }
    m_tree->setCurrentItem(item);
    changed();
}

void CategoryEditor::renameCurrent()
{
    QTreeWidgetItem* current = m_tree->currentItem();
    if (!current)
        return;
    const auto name = m_prompts.input(this, QStringLiteral("改名"), QStringLiteral("项目名称："), current->text(0));
    // Cancelling, clearing the name or keeping it unchanged leaves the tree and Save as they were.
    if (!name || name->isEmpty() || *name == current->text(0))
        return;
    current->setText(0, *name);
    changed();
}

// step is -1 or 1 and moves the item only among its siblings, never across parents; a move past
// either end is ignored.
void CategoryEditor::moveCurrent(int step)
{
    QTreeWidgetItem* current = m_tree->currentItem();
    if (!current)
        return;
    QTreeWidgetItem* parent = current->parent();
    const int index = parent ? parent->indexOfChild(current) : m_tree->indexOfTopLevelItem(current);
    const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
    const int to = index + step;
    if (to < 0 || to >= count)
        return;
    // The expanded state is saved before the item is taken out and restored after it is
    // reinserted, so a moved level-1 item keeps showing its children; the item is then made
    // current again.
    const bool expanded = current->isExpanded();
    if (parent) {
        parent->takeChild(index);
        parent->insertChild(to, current);
    } else {
        m_tree->takeTopLevelItem(index);
        m_tree->insertTopLevelItem(to, current);
    }
    current->setExpanded(expanded);
    m_tree->setCurrentItem(current);
    changed();
}

void CategoryEditor::indentCurrent()
{
    QTreeWidgetItem* current = m_tree->currentItem();
    // The checks repeat the rule in updateButtons because the Ctrl+→ shortcut calls this whatever
    // state the button is in.
    if (!current || current->parent() || current->childCount() > 0)
        return;
    const int index = m_tree->indexOfTopLevelItem(current);
    if (index <= 0)
        return;
    // The item becomes the last child of the level-1 item above it.
    QTreeWidgetItem* above = m_tree->topLevelItem(index - 1);
    m_tree->takeTopLevelItem(index);
    above->addChild(current);
    above->setExpanded(true);
    m_tree->setCurrentItem(current);
    changed();
}

void CategoryEditor::outdentCurrent()
{
    QTreeWidgetItem* current = m_tree->currentItem();
    QTreeWidgetItem* parent = current ? current->parent() : nullptr;
    if (!parent)
        return;
    // The item becomes a level-1 item placed right after its former parent; its siblings stay
    // under that parent.
    parent->takeChild(parent->indexOfChild(current));
    m_tree->insertTopLevelItem(m_tree->indexOfTopLevelItem(parent) + 1, current);
    m_tree->setCurrentItem(current);
    changed();
}

void CategoryEditor::removeCurrent()
{
    QTreeWidgetItem* current = m_tree->currentItem();
    if (!current)
        return;
    // Deleting a level-1 item also takes its level-2 items out of the tree, and nothing asks
    // first.
    delete current;
    changed();
}

// Insert, F2 and Delete act only while the tree has focus, while the Ctrl+arrow keys are checked
// wherever the key reaches the dialog. Keys handled here are accepted.
void CategoryEditor::keyPressEvent(QKeyEvent* event)
{
    const bool control = event->modifiers() & Qt::ControlModifier;
    const bool inTree = m_tree->hasFocus();
    if (inTree && event->key() == Qt::Key_Insert)
        addCategory(false);
    else if (inTree && event->key() == Qt::Key_F2)
        renameCurrent();
    else if (inTree && event->key() == Qt::Key_Delete)
        removeCurrent();
    else if (control && event->key() == Qt::Key_Up)
        moveCurrent(-1);
    else if (control && event->key() == Qt::Key_Down)
        moveCurrent(1);
    else if (control && event->key() == Qt::Key_Right)
        indentCurrent();
    else if (control && event->key() == Qt::Key_Left)
        outdentCurrent();
    else if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape cancels, but edits are dropped only when the user says so.
        if (!m_save->isEnabled() ||
            m_prompts.question(this, QStringLiteral("确认"), QStringLiteral("放弃对项目列表的修改吗？")))
            reject();
    } else {
        // Other keys go to QDialog, and the early return leaves the decision to accept them to
        // QDialog.
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Returns the first broken rule in display order, or an empty string. A name must not be blank
// after trimming, must not contain the category path separator, and must be unique among its
// siblings; a child may share a name with a level-1 item or with a child of another item.
// Duplicates are compared exactly, so names that differ only in spaces are distinct.
QString CategoryEditor::problem() const
{
    const auto check = [](const QTreeWidgetItem* item, QSet<QString>& seen) -> QString {
        const QString name = nameOf(item);
        if (name.trimmed().isEmpty())
            return QStringLiteral("项目名称不能为空。");
        if (name.contains(categoryPathSeparator()))
            return QStringLiteral("项目名称“%1”中不能有“%2”。").arg(name, categoryPathSeparator().trimmed());
        if (seen.contains(name))
            return QStringLiteral("同一级中有两个“%1”，请改名或移除一个。").arg(name);
        seen.insert(name);
        return QString();
    };
    QSet<QString> tops;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = m_tree->topLevelItem(i);
        QString why = check(top, tops);
        QSet<QString> children;
        // Children are checked only when their parent passed, and each parent's children start
        // with a fresh set.
        for (int j = 0; why.isEmpty() && j < top->childCount(); ++j)
            why = check(top->child(j), children);
        if (!why.isEmpty())
            return why;
    }
    return QString();
}

void CategoryEditor::save()
{
    const QString why = problem();
    if (!why.isEmpty()) {
        m_prompts.message(this, Prompts::Icon::Warning, QStringLiteral("编辑"), why);
        return;
    }
    // A stored category renamed: its records show the new name too, so the person is asked first.
    QStringList renamed;
    qint64 records = 0;
    // The iterator visits the items of both levels.
    QTreeWidgetItemIterator it(m_tree);
    for (; *it; ++it) {
        const QTreeWidgetItem* item = *it;
        const QString stored = item->data(0, kStoredNameRole).toString();
        // Items with id 0 are not stored ones and never count as renamed; an item renamed back to
        // its stored name does not count either.
        if (item->data(0, kIdRole).toLongLong() != 0 && stored != nameOf(item)) {
            renamed << QStringLiteral("“%1”改为“%2”（%3 条记录）")
                           .arg(stored, nameOf(item))
                           .arg(item->data(0, kRecordsRole).toLongLong());
            records += item->data(0, kRecordsRole).toLongLong();
        }
    }
    // The question appears only when the renamed categories have records. Declining keeps the
    // dialog open with the edits intact.
    if (!renamed.isEmpty() && records > 0 &&
        !m_prompts.question(this, QStringLiteral("确认"),
                            QStringLiteral("%1\n\n共有 %2 条记录使用这些项目，它们也会显示新的名称。要改名吗？")
                                .arg(renamed.join(QLatin1Char('\n')))
                                .arg(records)))
        return;
    // accept() only closes the dialog, so the tree stays readable through entries().
    accept();
}
