#pragma once
// Adding or editing one recurring entry: what it books (type, category, amount, note), how often,
// from when, until when, and whether it books by itself or waits to be confirmed.
#include "store/Recurring.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class Session;

class RuleDialog : public QDialog {
    Q_OBJECT
public:
    // Shows `rule` (a new one when its id is 0).
    RuleDialog(Session& session, const recurring::Rule& rule, QWidget* parent);

    // The rule as the fields give it (the id and the state it was opened with kept).
    recurring::Rule rule() const;

    // Closes with Accepted when the fields make a sound rule; otherwise says what is wrong.
    void accept() override;

    QComboBox* typeBox() const { return m_type; }
    QComboBox* categoryBox() const { return m_category; }
    QLineEdit* amountEdit() const { return m_amount; }
    QLineEdit* noteEdit() const { return m_note; }
    QSpinBox* everyBox() const { return m_every; }
    QComboBox* unitBox() const { return m_unit; }
    QComboBox* dayBox() const { return m_day; }
    QDateEdit* startEdit() const { return m_start; }
    QRadioButton* endNever() const { return m_never; }
    QRadioButton* endOnDate() const { return m_onDate; }
    QRadioButton* endAfterTimes() const { return m_afterTimes; }
    QDateEdit* untilEdit() const { return m_until; }
    QSpinBox* timesBox() const { return m_times; }
    QComboBox* modeBox() const { return m_mode; }
    QSpinBox* remindBox() const { return m_remind; }
    QPushButton* okButton() const { return m_ok; }

private:
    void loadCategories();
    void updateStates();

    Session& m_session;
    recurring::Rule m_rule;
    QComboBox* m_type = nullptr;
    QComboBox* m_category = nullptr;
    QLineEdit* m_amount = nullptr;
    QLineEdit* m_note = nullptr;
    QSpinBox* m_every = nullptr;
    QComboBox* m_unit = nullptr;
    QComboBox* m_day = nullptr;
    QDateEdit* m_start = nullptr;
    QRadioButton* m_never = nullptr;
    QRadioButton* m_onDate = nullptr;
    QRadioButton* m_afterTimes = nullptr;
    QDateEdit* m_until = nullptr;
    QSpinBox* m_times = nullptr;
    QComboBox* m_mode = nullptr;
    QSpinBox* m_remind = nullptr;
    QPushButton* m_ok = nullptr;
};
