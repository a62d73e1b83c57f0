#pragma once
// A report-style list over a ReportModel: read-only, whole rows, one selected row, no sorting,
// not a tab stop, the empty first column and hidden columns not shown.
#include "ui/ReportModel.h"

#include <QTreeView>

class ReportView : public QTreeView {
    Q_OBJECT
public:
    ReportView(const QString& objectName, ReportModel* model, QWidget* parent);

    ReportModel* reportModel() const { return m_model; }
    // Index of the selected row, or -1.
    int selectedRow() const;
    bool hasSelection() const { return selectedRow() >= 0; }
    void selectRow(int row);
    void clearSelectedRow();
    // Whether the selected row stays marked while the list does not have the focus.
    void setSelectionShownWithoutFocus(bool shown);
    // Where the view is wider than `designWidth` (its width in the smallest window), `columns`
    // share the extra width; at that width every column keeps the width its model gives it.
    void growColumns(int designWidth, const QVector<int>& columns);

Q_SIGNALS:
    // A row's selection changed (also when the selection was cleared).
    void rowSelectionChanged();
    void keyReleased(int key);
    void focusEntered();

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyColumns();
    ReportModel* m_model;
    int m_designWidth = 0;
    QVector<int> m_growing;
};
