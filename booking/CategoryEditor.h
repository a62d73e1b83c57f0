#pragma once
// The category editor: a person's list of one type in two levels. Categories are added, renamed,
// moved up and down, put under the category above them and taken out again, and removed from the
// list (records keep the categories they carry). Renaming a stored category renames it on its
// records too, after a question that says how many carry it.
#include "core/CategoryText.h"

#include <QDialog>

class Prompts;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CategoryEditor : public QDialog {
    Q_OBJECT
public:
    explicit CategoryEditor(Prompts& prompts, QWidget* parent = nullptr);

    // The list to edit, in list order; `records` of each entry says how many records carry it.
    void setEntries(const QVector<CategoryEntry>& entries);
    // The edited list, in list order, each level-2 entry after its parent; valid after Save.
    QVector<CategoryEntry> entries() const;

    QTreeWidget* tree() const { return m_tree; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* addUnderButton() const { return m_addUnder; }
    QPushButton* renameButton() const { return m_rename; }
    QPushButton* upButton() const { return m_up; }
    QPushButton* downButton() const { return m_down; }
    QPushButton* indentButton() const { return m_indent; }
    QPushButton* outdentButton() const { return m_outdent; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

    // The editing steps, as the buttons and keys run them on the current category.
    void addCategory(bool underCurrent);
    void renameCurrent();
    void moveCurrent(int step);
    void indentCurrent();
    void outdentCurrent();
    void removeCurrent();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTreeWidgetItem* itemFor(const CategoryEntry& entry) const;
    void updateButtons();
    void changed();
    // Empty when the list can be stored; else why not.
    QString problem() const;
    void save();

    Prompts& m_prompts;
    QTreeWidget* m_tree = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_addUnder = nullptr;
    QPushButton* m_rename = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_indent = nullptr;
    QPushButton* m_outdent = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};
