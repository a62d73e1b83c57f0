// The floor of a start to the login dialog: a bare Qt program that shows a dialog of the login's
// widgets and ends as soon as it is shown.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class Dialog : public QDialog {
protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Dialog dialog;
    dialog.setWindowTitle(QStringLiteral("登陆"));
    auto* form = new QFormLayout(&dialog);
    auto* names = new QComboBox;
    names->setEditable(true);
    names->addItem(QStringLiteral("张三"));
    form->addRow(new QLabel(QStringLiteral("用户名称：")), names);
    form->addRow(QStringLiteral("用户密码："), new QLineEdit);
    form->addRow(new QPushButton(QStringLiteral("登陆(&S)")));
    dialog.exec();
    return 0;
}
