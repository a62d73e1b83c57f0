#pragma once
// Building blocks shared by the program's windows: the window font, the dialog frames, and labels,
// buttons and bevels, at fixed places or for a layout to place.
#include <QFont>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <Qt>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

// A dialog of fixed size with a close box only.
constexpr Qt::WindowFlags kFixedDialogFlags =
    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint;

// A dialog the user can make larger (its smallest size is its size of old) with a close box and a
// maximise box.
constexpr Qt::WindowFlags kGrowingDialogFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                                Qt::WindowMaximizeButtonHint;

// Makes the families the windows ask for by name ("Tahoma", "宋体") fall back on fonts that
// together show every character a user can store (core/Fonts.h). Set once at start.
void setFontFallbacks();

// Tahoma 8 point at 96 dots per inch, in pixels: the windows do not scale with the system font.
QFont windowFont();

// A label sized to its text with its top left corner at x, y.
QLabel* addLabel(QWidget* parent, const QString& name, const QString& text, int x, int y);
// A label for a layout to place.
QLabel* addLabel(QWidget* parent, const QString& name, const QString& text);
// A push button that is never the default button; `tabStop` false leaves it out of the Tab chain.
QPushButton* addButton(QWidget* parent, const QString& name, const QString& text, const QRect& geometry,
                       bool tabStop = true);
// A push button of a fixed size for a layout to place; otherwise as addButton.
QPushButton* addFixedButton(QWidget* parent, const QString& name, const QString& text,
                            const QSize& size = QSize(74, 23), bool tabStop = true);
// The sunken frame around a dialog's contents.
QFrame* addBevel(QWidget* parent, const QRect& geometry);
// The same frame for a layout to place; `inner` are the distances of its contents to its outer
// edges (the frame's own lines included).
QFrame* addBevel(QWidget* parent, const QMargins& inner);
// The bold dark red of total lines.
void makeTotalLabel(QLabel* label);
// Gives every push button of a top-level window the flat look; anything else is left alone.
void makeButtonsFlat(QWidget* window);
