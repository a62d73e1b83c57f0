/*
 * Builds the 关于 window from fixed texts and one Ledger: a header with the program icon, name and
 * version, then the licence, which ledger is in use, and the command-line help. Every text is a
 * selectable label made by textLabel, and the ledger's place is a read-only line edit. Each widget
 * is kept in m_ui under an object name so tests can find it. The size constraint fixes the window
 * to the size its layout needs.
 */
#include "app/AboutDialog.h"

#include "app/Startup.h"
#include "core/Version.h"
#include "store/Ledger.h"
#include "ui/FormKit.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Makes a wrapping label whose text can be selected with the mouse, so a version or licence can be
// copied; the caller puts it in a layout.
QLabel* textLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

AboutDialog::AboutDialog(const Ledger& ledger, QWidget* parent) : QDialog(parent, kFixedDialogFlags)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("关于 Zendrel"));
    setFont(windowFont());
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(programIcon().pixmap(48, 48));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto* name = m_ui.name =
        textLabel(this, QStringLiteral("nameLabel"), QStringLiteral("Zendrel 家庭记账本"));
    QFont bold = name->font();
    bold.setBold(true);
    // A font has either a pixel size or a point size, and pixelSize() is -1 when the point size is
    // set, so whichever is in use is scaled by 1.5: 12 px becomes 18 px, 9 pt becomes 13.5 pt.
    if (bold.pixelSize() > 0)
        bold.setPixelSize(bold.pixelSize() * 3 / 2);
    else
        bold.setPointSizeF(bold.pointSizeF() * 1.5);
    name->setFont(bold);
    auto* titles = new QVBoxLayout;
    titles->addWidget(name);
    m_ui.version =
        textLabel(this, QStringLiteral("versionLabel"), QStringLiteral("版本 ") + programVersion());
    titles->addWidget(m_ui.version);
    head->addLayout(titles, 1);
    layout->addLayout(head);

    m_ui.licence =
        textLabel(this, QStringLiteral("licenceLabel"),
                  QStringLiteral("许可证：%1（%2）。本程序不提供任何担保。").arg(licenceText(), licenceId()));
    layout->addWidget(m_ui.licence);
    layout->addSpacing(6);
    m_ui.ledgerKind = textLabel(this, QStringLiteral("ledgerKindLabel"),
                                ledger.isOnServer() ? QStringLiteral("正在使用的账本（家庭服务器）：")
                                                    : QStringLiteral("正在使用的账本（本机文件）："));
    layout->addWidget(m_ui.ledgerKind);
    // A path or a server address may be longer than any label: a read-only field shows all of it,
    // scrolls and copies.
    auto* where = m_ui.ledger = new QLineEdit(ledger.describe(), this);
    where->setObjectName(QStringLiteral("ledgerField"));
    where->setReadOnly(true);
    where->setCursorPosition(0);
    // The server's full address (never with a password) for whoever sets up another computer.
    where->setToolTip(ledger.isOnServer() ? ledger.location() : ledger.describe());
    where->setMinimumWidth(360);
    layout->addWidget(where);
    layout->addSpacing(6);
    m_ui.commands = textLabel(this, QStringLiteral("commandsLabel"),
                              QStringLiteral("命令行：zendrel --help，zendrel-cli --help；"
                                             "说明书：man zendrel，man zendrel-cli。"));
    layout->addWidget(m_ui.commands);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The box's Close button has the reject role, so a click emits rejected and the connection
    // below closes the dialog. It is also the default button and has focus, so Return closes the
    // box.
    QPushButton* close = m_ui.close = buttons->button(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setText(QStringLiteral("关闭(&C)"));
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    close->setFocus();
}
