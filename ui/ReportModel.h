#pragma once
// The table model behind every report-style list: column captions, widths and alignment, and the
// display text of each cell made from the typed row only when a view asks for it. Column 0 is the
// empty zero-width column the views hide.
#include "core/Records.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QVector>
#include <functional>

struct ReportColumn {
    QString caption;
    int width = 80;
    Qt::Alignment align = Qt::AlignLeft;
    bool hidden = false;
};

class ReportModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReportModel(const QVector<ReportColumn>& columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const QVector<ReportColumn>& columns() const { return m_columns; }
    void setColumnCaption(int column, const QString& caption);

    // The text a view shows in a cell.
    virtual QString cellText(int row, int column) const = 0;

    // Background of a row (for tints); an invalid colour paints the view's own background.
    void setRowBackground(std::function<QColor(int row)> background);
    // Repaints the backgrounds after what decides them changed.
    void refreshBackgrounds();

protected:
    virtual int count() const = 0;

private:
    QVector<ReportColumn> m_columns;
    std::function<QColor(int)> m_background;
};

// A report model over rows of one type; `text` makes a cell's text from its row and column.
template <typename Row> class TableModel : public ReportModel {
public:
    using CellText = std::function<QString(const Row& row, int column)>;

    TableModel(const QVector<ReportColumn>& columns, CellText text, QObject* parent = nullptr)
        : ReportModel(columns, parent), m_text(std::move(text))
    {
    }

    const QVector<Row>& rows() const { return m_rows; }
    const Row& row(int index) const { return m_rows.at(index); }

    // Replaces all rows in one step (a view refreshes once).
    void setRows(QVector<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    void append(const Row& row)
    {
        const int at = int(m_rows.size());
        beginInsertRows({}, at, at);
        m_rows.append(row);
        endInsertRows();
    }
    void removeAt(int index)
    {
        beginRemoveRows({}, index, index);
        m_rows.removeAt(index);
        endRemoveRows();
    }
    void clear() { setRows({}); }

    QString cellText(int row, int column) const override { return m_text(m_rows.at(row), column); }

protected:
    int count() const override { return int(m_rows.size()); }

private:
    CellText m_text;
    QVector<Row> m_rows;
};

// A report model over a record table: a cell's text is made from the table's row only when a view
// asks for it, so a list of a million records holds no text of its own.
class RecordTableModel : public ReportModel {
public:
    using CellText = std::function<QString(const RecordTable& table, int row, int column)>;

    RecordTableModel(const QVector<ReportColumn>& columns, CellText text, QObject* parent = nullptr)
        : ReportModel(columns, parent), m_text(std::move(text))
    {
    }

    const RecordTable& table() const { return m_table; }
    // Replaces all rows in one step (a view refreshes once).
    void setTable(RecordTable table)
    {
        beginResetModel();
        m_table = std::move(table);
        endResetModel();
    }

    QString cellText(int row, int column) const override { return m_text(m_table, row, column); }

protected:
    int count() const override { return int(m_table.size()); }

private:
    CellText m_text;
    RecordTable m_table;
};
