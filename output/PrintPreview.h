#pragma once
// The print preview: one page at a time over the desktop work area, paging buttons, the page
// status and printing on A4 portrait.
#include "output/ReportPages.h"

#include <QDialog>

class QLabel;
class QScrollArea;
class QToolButton;
class Prompts;

// Draws one report page at its printed size on a sheet of paper.
class PageView : public QWidget {
    Q_OBJECT
public:
    PageView(const ReportPages& doc, QWidget* parent);
    void setPageIndex(int index);
    int pageIndex() const { return m_index; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ReportPages& m_doc;
    int m_index = 0;
};

// The preview's widgets, as the tests reach them.
struct PrintPreviewWidgets {
    QToolButton* firstPage = nullptr;
    QToolButton* previousPage = nullptr;
    QToolButton* nextPage = nullptr;
    QToolButton* lastPage = nullptr;
    QToolButton* print = nullptr;
    QScrollArea* scroll = nullptr;
    PageView* page = nullptr;
    // 第 n 页 / 共 m 页
    QLabel* status = nullptr;
};

class PrintPreviewDialog : public QDialog {
    Q_OBJECT
public:
    // The pages stay owned by the caller and must outlive the dialog.
    PrintPreviewDialog(const ReportPages& pages, Prompts& prompts, QWidget* parent);

    const PrintPreviewWidgets& widgets() const { return m_ui; }
    // Current page, counting from 1, and the page count.
    int currentPage() const;
    int pageCount() const;

    // Moves to a page (pages outside 1..count are not taken) and shows the page status.
    void showPage(int number);
    // Asks for printer, copies and page range, then prints on A4 portrait.
    void print();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillWorkArea();
    void showStatus();

    const ReportPages& m_pages;
    Prompts& m_prompts;
    PrintPreviewWidgets m_ui;
};

// Opens the preview for the pages, modally, through the prompts.
void showPrintPreview(const ReportPages& pages, Prompts& prompts, QWidget* parent);
