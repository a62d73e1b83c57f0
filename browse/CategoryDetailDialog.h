#pragma once
// The category detail dialog: the records of one ranked category in a period. It has no buttons;
// the user closes it with the close box.
#include "core/Records.h"

#include <QDialog>

template <typename Row> class TableModel;
class ReportView;

class CategoryDetailDialog : public QDialog {
    Q_OBJECT
public:
    // The caption repeats the ranking line's count and sum; the amount column is named after its type.
    CategoryDetailDialog(const CategoryTotal& line, const QVector<Record>& records,
                         QWidget* parent = nullptr);

    ReportView* list() const { return m_list; }

private:
    ReportView* m_list = nullptr;
};
