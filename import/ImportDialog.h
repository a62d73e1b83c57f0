#pragma once
// The import dialog: the bill's first rows under their headers, a field chosen for each column,
// and a preview of what becomes of every row under that mapping (new, duplicate, skipped, bad).
// It never touches the ledger: the records it is told about are the duplicates' reference.
#include "import/ImportPlan.h"
#include "ui/ReportModel.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class Prompts;
class ReportView;

// The dialog's widgets, as the tests reach them.
struct ImportDialogWidgets {
    QLabel* file = nullptr;
    // The bill's first rows under their headers, a field drop-down above each column.
    QTableWidget* columns = nullptr;
    QVector<QComboBox*> fields;
    ReportView* preview = nullptr;
    QLabel* counts = nullptr;
    QLabel* summary = nullptr;
    QCheckBox* duplicates = nullptr;
    QCheckBox* skipRedPackets = nullptr;
    QPushButton* category = nullptr;
    QPushButton* import = nullptr;
    QPushButton* cancel = nullptr;
};

class ImportDialog : public QDialog {
    Q_OBJECT
public:
    // `knownRecords` gives the stored and pending records a plan's rows are compared with.
    using KnownRecords = std::function<QVector<Record>(const ImportPlan& plan)>;
    // The order numbers the ledger keeps over the plan's dates.
    using KnownOrders = std::function<QSet<QString>(const ImportPlan& plan)>;
    using SaveOptions = std::function<void(const ImportOptions& options)>;

    ImportDialog(const BillTable& table, const BillMapping& mapping, KnownRecords knownRecords,
                 QWidget* parent = nullptr, const ImportOptions& options = {}, KnownOrders knownOrders = {},
                 Prompts* prompts = nullptr, SaveOptions saveOptions = {});

    const ImportDialogWidgets& widgets() const { return m_ui; }
    const BillMapping& mapping() const { return m_mapping; }
    // Chooses a column's field, as its drop-down does.
    void setField(int column, BillField field);
    const ImportPlan& plan() const { return m_plan; }
    bool includeDuplicates() const;
    // The records the import adds: the new rows, and the duplicates when they are included.
    QVector<Record> records() const { return m_plan.records(includeDuplicates()); }
    // Puts a row of the preview into `category`; asks whether rows like it go there from now on
    // ("以后都归入 餐饮？"), and keeps the rule then.
    void setRowCategory(int row, const QString& category);
    const ImportOptions& options() const { return m_options; }
    // Leaves red packets out of the import (kept as the user's setting), or books them again.
    void setSkipRedPackets(bool skip);
    // The records recurring entries booked over a plan's dates: rows that repeat one are duplicates.
    void setRecurringRecords(KnownRecords generated);

private:
    void chooseCategory();
    void buildColumns();
    void replan();
    void showCounts();

    const BillTable& m_table;
    BillMapping m_mapping;
    KnownRecords m_knownRecords;
    KnownOrders m_knownOrders;
    KnownRecords m_recurringRecords;
    ImportOptions m_options;
    Prompts* m_prompts = nullptr;
    SaveOptions m_saveOptions;
    QHash<int, QString> m_chosen; // categories chosen for single rows, by line
    ImportPlan m_plan;
    TableModel<ImportRow>* m_previewModel = nullptr;
    ImportDialogWidgets m_ui;
};
