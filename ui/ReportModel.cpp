/*
 * A flat table model. The row count comes from the subclass's count() and the columns from the
 * stored ReportColumn list. data() asks cellText() for display and tooltip text, adds vertical
 * centring to each column's alignment, and takes row tints from an optional callback.
 */
#include "ui/ReportModel.h"

ReportModel::ReportModel(const QVector<ReportColumn>& columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(columns)
{
}

int ReportModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : count();
}

int ReportModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ReportModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    // Column 0 always shows nothing. The tooltip repeats the cell's text.
    case Qt::ToolTipRole: return index.column() == 0 ? QString() : cellText(index.row(), index.column());
    case Qt::TextAlignmentRole: return int(m_columns[index.column()].align | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // With no callback, or when it returns an invalid colour, the view paints its own
        // background.
        if (m_background) {
            const QColor c = m_background(index.row());
            if (c.isValid())
                return c;
        }
        return {};
    default: return {};
    }
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[section].caption;
    if (role == Qt::TextAlignmentRole)
        return int(m_columns[section].align | Qt::AlignVCenter);
    return {};
}

void ReportModel::setColumnCaption(int column, const QString& caption)
{
    m_columns[column].caption = caption;
    // Lets views repaint just this header section.
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void ReportModel::setRowBackground(std::function<QColor(int)> background)
{
    m_background = std::move(background);
    refreshBackgrounds();
}

void ReportModel::refreshBackgrounds()
{
    // With no rows, index(count() - 1, …) would be invalid, so nothing is sent. Otherwise one
    // signal covers the whole table, for the background role only.
    if (count() > 0)
        Q_EMIT dataChanged(index(0, 0), index(count() - 1, int(m_columns.size()) - 1), {Qt::BackgroundRole});
}
