#pragma once
// An entry page: the expense page and the income page are this one class. Records are collected in the
// session's pending list, each page showing the rows of its type, and saved in one go. The page shows
// its model (booking/EntryModel) and hands it what is typed and chosen; it asks the questions.
#include "booking/EntryModel.h"
#include "core/Records.h"
#include "ui/ReportModel.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class ReportView;
class Session;

// An entry page's inputs, buttons and lists, as the window's keyboard paths and the tests reach them.
struct EntryPageWidgets {
    QDateEdit* date = nullptr;
    QComboBox* category = nullptr;
    QLineEdit* amount = nullptr;
    QLineEdit* note = nullptr;
    QCheckBox* outsideBudget = nullptr;
    QPushButton* add = nullptr;
    QPushButton* editCategories = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* edit = nullptr;
    QPushButton* save = nullptr;
    QPushButton* help = nullptr;
    QPushButton* calculator = nullptr;
    ReportView* list = nullptr;
    QLabel* total = nullptr;
    QLabel* draftsNote = nullptr;
    // Why 添加 is off, under the inputs, once something is typed.
    QLabel* addHint = nullptr;
    // The six step hints at the left, top to bottom.
    QVector<QLabel*> steps;
};

class EntryPage : public QWidget {
    Q_OBJECT
public:
    EntryPage(Session& session, RecordType type, QWidget* parent);
    ~EntryPage() override;

    RecordType type() const { return m_type; }
    const EntryPageWidgets& widgets() const { return m_ui; }
    EntryModel& model() const { return *m_model; }
    // This page's rows of the session's pending list, in list order.
    int pendingCount() const;
    QVector<Record> pendingRecords() const;
    // Puts the records of this page's type (others are left for the other page) into the pending
    // list. They are reviewed, edited, deleted and saved like typed ones; the category list is not
    // changed.
    void addPending(const QVector<Record>& records);

    // Something is typed in the category, amount or note and not added yet.
    bool hasTypedInput() const;
    // Whether what is typed can be added as it is.
    bool typedInputAddable() const;
    // Why it cannot (the hint under the fields); empty when it can or nothing is typed.
    QString typedInputHint() const;
    // Empties the inputs (the date stays) and clears 不计入预算.
    void clearTypedInput();

    void setDate(const QDate& date);
    // Fills the category box from the user's stored list; the typed text stays.
    void loadCategories();
    // Save while the pending list has rows; Edit and Delete while one is selected.
    void updateCommandStates();
    // Puts the focus on the first input.
    void focusFirstInput();

    // The page's commands, each as its button runs it.
    void addRecord();
    void deletePending();
    void editPending();
    void saveRecords();
    void showHelp();
    void startCalculator();
    void editCategories();

Q_SIGNALS:
    // The pending list or its selection changed: command states are to be recomputed.
    void commandStatesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void connectCommands();
    void connectModel();
    // The row being typed, as the model holds it, into the inputs; the Add rule's state and hint.
    void showTyped();
    void applyAddRule();
    bool ask(const QString& text);
    void showAppended(int first);
    void showRows();
    void showCategories();
    QWidget* inputWidget(EntryModel::Input input) const;

    Session& m_session;
    RecordType m_type;
    EntryModel* m_model = nullptr;
    TableModel<Record>* m_pending = nullptr;
    EntryPageWidgets m_ui;
    // True while the page fills its inputs from the model: their signals are not handed back.
    bool m_showing = false;
};
