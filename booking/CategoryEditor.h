#pragma once
// The category editor: a whole category list as plain text, one category per line.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class CategoryEditor : public QDialog {
    Q_OBJECT
public:
    explicit CategoryEditor(QWidget* parent = nullptr);

    // The list text: set before the dialog is shown, the edited text after Save.
    void setText(const QString& text);
    const QString& text() const { return m_text; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillEditor();
    void save();

    QString m_text;
    QPlainTextEdit* m_edit = nullptr;
    QPushButton* m_save = nullptr;
};
