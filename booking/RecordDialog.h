#pragma once
// The record edit dialog: date, category, amount, note and 不计入预算 of one stored record. It never touches
// the ledger; the id and type of the record it is given pass through unchanged.
#include "core/Records.h"

#include <QDialog>

class Prompts;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

// The edit dialog's inputs and buttons, as the tests reach them.
struct RecordDialogWidgets {
    QDateEdit* date = nullptr;
    QLineEdit* category = nullptr;
    QLineEdit* amount = nullptr;
    QLineEdit* note = nullptr;
    QCheckBox* outsideBudget = nullptr;
    QPushButton* save = nullptr;
    QPushButton* cancel = nullptr;
};

class RecordDialog : public QDialog {
    Q_OBJECT
public:
    // The most characters a user can type into an edit; a longer stored text is still shown whole.
    static constexpr int kMaxTyped = 100;

    explicit RecordDialog(QWidget* parent = nullptr);
    // Escape with changes made asks through these before they are dropped; without them Escape
    // closes only a dialog with nothing changed.
    void setPrompts(Prompts* prompts) { m_prompts = prompts; }
    // Something differs from the record set.
    bool changed() const;

    // Set before showing; throws ConversionError for a record without a valid date.
    void setRecord(const Record& record);
    // After Save: the edited date, trimmed category and note, and the amount as parsed.
    // Cancel leaves it as it was set.
    const Record& record() const { return m_record; }

    const RecordDialogWidgets& widgets() const { return m_ui; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fillInputs();
    void applySaveRule();
    void save();

    Record m_record;
    RecordDialogWidgets m_ui;
    Prompts* m_prompts = nullptr;
};
