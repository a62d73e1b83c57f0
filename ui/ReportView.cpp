/*
 * Sets up a QTreeView as a flat, read-only list that selects one whole row. applyColumns() hides
 * columns and sets widths from the model's column list, and it runs again on every resize once
 * growColumns() has named columns to widen. Selection, key-release and focus events are passed on
 * as signals. Where the screen's pixel ratio is fractional, event() paints the right and bottom
 * frame lines again after the base class has painted.
 */
#include "ui/ReportView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <utility>

ReportView::ReportView(const QString& objectName, ReportModel* model, QWidget* parent)
    : QTreeView(parent), m_model(model)
{
    setObjectName(objectName);
    // Takes ownership only of a model with no parent, so that model is deleted with the view.
    if (!model->parent())
        model->setParent(this);
    setModel(model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setFocusPolicy(Qt::ClickFocus);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    applyColumns();
    connect(model, &QAbstractItemModel::headerDataChanged, this, [this] { header()->viewport()->update(); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Q_EMIT rowSelectionChanged(); });
    // A reset drops the selection without a selection signal; say so, so buttons follow.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { Q_EMIT rowSelectionChanged(); });
}

void ReportView::applyColumns()
{
    const auto& columns = m_model->columns();
    // The width beyond the design width, or 0 when the view is narrower or no columns grow.
    const int extra = m_growing.isEmpty() ? 0 : std::max(0, width() - m_designWidth);
    for (int c = 0; c < columns.size(); ++c) {
        // Column 0 is always hidden, as is any column of width 0.
        const bool hidden = c == 0 || columns[c].hidden || columns[c].width == 0;
        setColumnHidden(c, hidden);
        if (hidden)
            continue;
        int w = columns[c].width;
        const int share = int(m_growing.indexOf(c));
        if (share >= 0) {
            // Shared out evenly, what cannot be shared to the last of them.
            const int n = int(m_growing.size());
            // Example: 50 extra pixels over 3 columns gives 16, 16 and 18.
            w += extra / n + (share == n - 1 ? extra % n : 0);
        }
        setColumnWidth(c, w);
    }
}

void ReportView::growColumns(int designWidth, const QVector<int>& columns)
{
    m_designWidth = designWidth;
    m_growing = columns;
    applyColumns();
}

void ReportView::resizeEvent(QResizeEvent* event)
{
    // Widths are applied again only when some columns grow. Otherwise they stay fixed.
    QTreeView::resizeEvent(event);
    if (!m_growing.isEmpty())
        applyColumns();
}

int ReportView::selectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    // Selection is single-row, so the first selected row is the only one.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ReportView::selectRow(int row)
{
    selectionModel()->select(m_model->index(row, 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Moves the current index without touching the selection, so the arrow keys start from this
    // row.
    selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
}

void ReportView::clearSelectedRow()
{
    selectionModel()->clearSelection();
}

void ReportView::setSelectionShownWithoutFocus(bool shown)
{
    QPalette p = palette();
    if (shown) {
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   p.color(QPalette::Active, QPalette::HighlightedText));
    } else {
        // With a transparent highlight and normal text colour, the selected row looks unselected
        // while the view lacks focus.
        p.setColor(QPalette::Inactive, QPalette::Highlight, Qt::transparent);
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::Text));
    }
    setPalette(p);
}

void ReportView::keyReleaseEvent(QKeyEvent* event)
{
    QTreeView::keyReleaseEvent(event);
    // Sent for every key release, after the base class has handled it.
    Q_EMIT keyReleased(event->key());
}

void ReportView::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    Q_EMIT focusEntered();
}

bool ReportView::event(QEvent* event)
{
    // The base class paints first, so the lines drawn below land on top of its frame.
    const bool handled = QTreeView::event(event);
    const qreal ratio = devicePixelRatioF();
    // Integer ratios such as 1 or 2 are left alone.
    if (event->type() == QEvent::Paint && frameShape() != QFrame::NoFrame && !qFuzzyCompare(ratio, qRound(ratio))) {
        // On a screen of a fractional ratio (1.25, 1.5) the style's frame lines on the right and at
        // the bottom fall beyond the last whole device pixel and vanish: they are drawn again there.
        QPainter painter(this);
        // darker(140) divides the window colour's value by 1.4.
        const QColor line = palette().color(QPalette::Window).darker(140);
        // The last device pixel whose centre lies inside, and the one before it where the widget
        // ends on a pixel's edge; what the viewport covers of them stays covered.
        const auto lastPixels = [ratio](int extent) {
            // Example: ratio 1.5 and extent 101 give end 151.5, first 150 and last max(150, 151) =
            // 151. The result is (100, 1.333), covering device pixels 150 and 151. Extent 100
            // gives end 150 and first = last = 149, so the result is (99.333, 0.667).
            const qreal end = extent * ratio;
            const int first = qFloor(end) - 1;
            const int last = qMax(first, qFloor(end - 0.5));
            return std::pair<qreal, qreal>(first / ratio, (last + 1 - first) / ratio);
        };
        const auto [right, across] = lastPixels(width());
        const auto [bottom, down] = lastPixels(height());
        painter.fillRect(QRectF(right, 0, across, height()), line);
        painter.fillRect(QRectF(0, bottom, width(), down), line);
    }
    return handled;
}
