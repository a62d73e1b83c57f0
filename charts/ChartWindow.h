#pragma once
// The chart window: the pies and bars of the searched period, laid out for the window's width,
// printed through the preview and saved as a PNG picture or a PDF file.
#include "charts/ChartSheet.h"

#include <QDialog>

class Prompts;
class QPushButton;
class QScrollArea;
class Session;

// Paints the sheet laid out for its width; its height follows.
class ChartView : public QWidget {
    Q_OBJECT
public:
    ChartView(const ChartSet& set, const QString& userName, QWidget* parent);
    // Lays the charts out again for a width and takes the height they need.
    void fitWidth(int width);
    const ChartSheet& sheet() const { return m_sheet; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ChartSet& m_set;
    QString m_userName;
    ChartSheet m_sheet;
};

// The chart window's widgets, as the tests reach them.
struct ChartWindowWidgets {
    QPushButton* print = nullptr;
    QPushButton* picture = nullptr;
    QPushButton* pdf = nullptr;
    QPushButton* close = nullptr;
    QScrollArea* scroll = nullptr;
    ChartView* view = nullptr;
};

class ChartWindow : public QDialog {
    Q_OBJECT
public:
    ChartWindow(const PeriodSummary& period, const QString& userName, Prompts& prompts, QWidget* parent);

    const ChartSet& charts() const { return m_set; }
    const ChartWindowWidgets& widgets() const { return m_ui; }
    ChartView* view() const { return m_ui.view; }

    // The print preview of the charts on A4 pages.
    void print();
    // Ask for the file (the extension is added when missing), write it and say where it went.
    void savePicture();
    void savePdf();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString chooseFile(const QString& extension);
    void reportSaved(const QString& fileName);

    ChartSet m_set;
    QString m_userName;
    Prompts& m_prompts;
    ChartWindowWidgets m_ui;
};

// Opens the chart window for the session's last searched period, modally, through the prompts.
void showCharts(Session& session, QWidget* parent);
