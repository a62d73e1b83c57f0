#pragma once
// The recycle bin: the user's deleted and replaced records, newest first. Chosen ones go back among
// the records; the bin can be emptied after a question.
#include "core/Records.h"

#include <QDialog>

template <typename Row> class TableModel;
class QPushButton;
class ReportView;
class Session;

// The bin's list and buttons, as the tests reach them.
struct RecycleBinWidgets {
    ReportView* list = nullptr;
    QPushButton* restore = nullptr;
    QPushButton* empty = nullptr;
    QPushButton* close = nullptr;
};

class RecycleBinDialog : public QDialog {
    Q_OBJECT
public:
    RecycleBinDialog(Session& session, QWidget* parent = nullptr);

    const RecycleBinWidgets& widgets() const { return m_ui; }

    // Puts the chosen entries back among the records.
    void restoreChosen();
    // Empties the bin after a question.
    void emptyBin();

private:
    void reload();
    void updateButtons();

    Session& m_session;
    TableModel<BinEntry>* m_model = nullptr;
    RecycleBinWidgets m_ui;
};
