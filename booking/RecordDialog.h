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

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fillInputs();
    void applySaveRule();
    void save();

    Record m_record;
    QDateEdit* m_date = nullptr;
    QLineEdit* m_category = nullptr;
    QLineEdit* m_amount = nullptr;
    QLineEdit* m_note = nullptr;
    QCheckBox* m_outsideBudget = nullptr;
    QPushButton* m_save = nullptr;
    Prompts* m_prompts = nullptr;
};
