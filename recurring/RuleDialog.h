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

// The rule's fields and the OK button, as the tests reach them.
struct RuleDialogWidgets {
    QComboBox* type = nullptr;
    QComboBox* category = nullptr;
    QLineEdit* amount = nullptr;
    QLineEdit* note = nullptr;
    QSpinBox* every = nullptr;
    QComboBox* unit = nullptr;
    QComboBox* day = nullptr;
    QDateEdit* start = nullptr;
    QRadioButton* endNever = nullptr;
    QRadioButton* endOnDate = nullptr;
    QRadioButton* endAfterTimes = nullptr;
    QDateEdit* until = nullptr;
    QSpinBox* times = nullptr;
    QComboBox* mode = nullptr;
    QSpinBox* remind = nullptr;
    QPushButton* ok = nullptr;
};

class RuleDialog : public QDialog {
    Q_OBJECT
public:
    // Shows `rule` (a new one when its id is 0).
    RuleDialog(Session& session, const recurring::Rule& rule, QWidget* parent);

    const RuleDialogWidgets& widgets() const { return m_ui; }

    // The rule as the fields give it (the id and the state it was opened with kept).
    recurring::Rule rule() const;

    // Closes with Accepted when the fields make a sound rule; otherwise says what is wrong.
    void accept() override;

private:
    void loadCategories();
    void updateStates();

    Session& m_session;
    recurring::Rule m_rule;
    RuleDialogWidgets m_ui;
};
