/*
 * Builds the widgets that the windows share and sets up their fonts: labels and buttons with
 * object names, at fixed places or for a layout, sunken bevel frames, the bold total style and a
 * flat button style sheet. Every button made here gets an event filter so that Enter presses it
 * while it has the focus. setFontFallbacks is meant to run once, before windows are made, so that
 * the requested families fall back on fonts that cover the stored characters.
 */
#include "ui/FormKit.h"

#include "core/Fonts.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QStringList fallbackFamilies()
{
    // Outline fonts first: Symbola's emoji print as shapes, the colour emoji font is for screens
    // whose other fonts lack a character.
    return {QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei"),
            QStringLiteral("HanaMinA"),    QStringLiteral("HanaMinB"),
            QStringLiteral("Symbola"),     QStringLiteral("Noto Color Emoji")};
}

void setFontFallbacks()
{
    // Only a family with no substitutes yet gets the list, so a second call, or a substitution set
    // elsewhere, is left as it was.
    for (const QString& family : {QStringLiteral("Tahoma"), QStringLiteral("宋体")}) {
        if (QFont::substitutes(family).isEmpty())
            QFont::insertSubstitutions(family, fallbackFamilies());
    }
}

QFont windowFont()
{
    QFont font(QStringLiteral("Tahoma"));
    // A pixel size rather than a point size, so the text does not change with the screen's dots
    // per inch.
    font.setPixelSize(11);
    return font;
}

QLabel* addLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QLabel* addLabel(QWidget* parent, const QString& name, const QString& text, int x, int y)
{
    QLabel* label = addLabel(parent, name, text);
    label->move(x, y);
    // The position set by move() is kept; adjustSize() only makes the label as large as its text.
    label->adjustSize();
    return label;
}

namespace {
// Enter on a button that has the focus presses it, as Space does; a button that is never the
// dialog's default ignores Enter otherwise, and a button reached by Tab would do nothing.
class EnterPresses : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // qobject_cast gives null for any object that is not a push button, and that object's
            // events pass on untouched.
            auto* button = qobject_cast<QPushButton*>(watched);
            if (button && button->isEnabled() && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                // animateClick() shows the press and emits clicked() as a mouse click would;
                // returning true keeps the key from reaching the dialog.
                button->animateClick();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

QPushButton* addButton(QWidget* parent, const QString& name, const QString& text, const QRect& geometry,
                       bool tabStop)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    // An auto-default button would become the dialog's default when it gains the focus; here Enter
    // is handled by the filter instead.
    button->setAutoDefault(false);
    // The filter is parented to the button, so it is deleted together with it.
    button->installEventFilter(new EnterPresses(button));
    if (!tabStop)
        button->setFocusPolicy(Qt::ClickFocus);
    return button;
}

QPushButton* addFixedButton(QWidget* parent, const QString& name, const QString& text, const QSize& size,
                            bool tabStop)
{
    QPushButton* button = addButton(parent, name, text, QRect(QPoint(), size), tabStop);
    // The fixed size keeps a layout from stretching the button.
    button->setFixedSize(size);
    return button;
}

namespace {
QFrame* makeBevel(QWidget* parent)
{
    auto* bevel = new QFrame(parent);
    bevel->setObjectName(QStringLiteral("bevel"));
    bevel->setFrameShape(QFrame::StyledPanel);
    bevel->setFrameShadow(QFrame::Sunken);
    return bevel;
}
} // namespace

QFrame* addBevel(QWidget* parent, const QRect& geometry)
{
    QFrame* bevel = makeBevel(parent);
    bevel->setGeometry(geometry);
    return bevel;
}

QFrame* addBevel(QWidget* parent, const QMargins& inner)
{
    QFrame* bevel = makeBevel(parent);
    // A layout measures from inside the frame's lines.
    auto* layout = new QVBoxLayout(bevel);
    const int line = bevel->frameWidth();
    // The margins are measured from inside the frame's lines, so for an inner value of 10 and a
    // line width of 1 the layout gets 9.
    layout->setContentsMargins(inner - QMargins(line, line, line, line));
    layout->setSpacing(0);
    return bevel;
}

void makeTotalLabel(QLabel* label)
{
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setStyleSheet(QStringLiteral("color: #800000;"));
}

void makeButtonsFlat(QWidget* window)
{
    // Only a top-level window is styled; null or a child widget leaves everything unchanged.
    if (!window || !window->isWindow())
        return;
    // A flat two-dimensional button: a thin border and no bevel, still visibly a button.
    static const QString flat = QStringLiteral(
        "QPushButton { border: 1px solid #8c8c8c; border-radius: 0; background: #f7f7f7; padding: 2px 4px; }"
        "QPushButton:hover { background: #e5eefb; border-color: #5b7fb5; }"
        "QPushButton:pressed { background: #d4dcea; }"
        "QPushButton:focus { border-color: #3c64a0; }"
        "QPushButton:disabled { color: #9a9a9a; border-color: #c4c4c4; background: #f2f2f2; }");
    const auto buttons = window->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        button->setProperty("flat2d", true);
        // The style sheet is set on each button, not on the window, so the window's other widgets
        // keep their look.
        button->setStyleSheet(flat);
        button->update();
    }
}
