#pragma once
// Colours of the charts. They come from the Okabe-Ito palette, whose colours stay apart for people
// with any of the common forms of colour blindness, in three shades (the colour, a darker and a
// lighter one) that also differ in lightness, so they stay apart in grey too.
#include <QRgb>
#include <QStringList>
#include <QVector>

// How many colours slices can have ("其他" has its own grey besides).
constexpr int kSliceColours = 21;

QRgb sliceColour(int index);
QRgb gatheredColour(); // the grey of "其他"
QRgb incomeColour();   // blue
QRgb expenseColour();  // orange
QRgb balanceColour();  // black

// The colour a category asks for: worked out from its text alone, so it is the same in every period.
int preferredColour(const QString& category);

// Colours for the categories of one pie, in their order. Each gets the colour it asks for unless a
// category before it in the order of asked colours took that one already; then it takes the next
// free one. What a category gets depends only on which categories the pie holds, never on their
// amounts or ranks. Beyond kSliceColours categories, colours repeat.
QVector<QRgb> categoryColours(const QStringList& categories);
