/*
 * Turns a slice index or a category name into one of kSliceColours colours. sliceColour picks a
 * hue and a shade from the index, preferredColour hashes a name to an index, and categoryColours
 * settles clashes within one pie.
 */
#include "charts/ChartColours.h"

#include <QColor>

#include <algorithm>
#include <numeric>

namespace {

// Okabe-Ito without black: orange, sky blue, bluish green, yellow, blue, vermillion, reddish purple.
constexpr QRgb kHues[] = {0xE69F00, 0x56B4E9, 0x009E73, 0xF0E442, 0x0072B2, 0xD55E00, 0xCC79A7};
constexpr int kHueCount = int(sizeof(kHues) / sizeof(kHues[0]));
// The shade row is index / kHueCount, so the count must be exactly three rows of hues for every
// index to fall in a row.
static_assert(kHueCount * 3 == kSliceColours, "three shades of each hue");

QRgb mix(QRgb colour, QRgb with, double amount)
{
    // Each channel moves `amount` of the way towards `with`, rounded to nearest: 200 towards 0 by
    // 0.45 gives 110.
    const auto channel = [amount](int a, int b) { return int(a + (b - a) * amount + 0.5); };
    return qRgb(channel(qRed(colour), qRed(with)), channel(qGreen(colour), qGreen(with)),
                channel(qBlue(colour), qBlue(with)));
}

} // namespace

QRgb sliceColour(int index)
{
    // Wraps any index, negatives too, into 0..20: -1 gives 20, which is hue 6 in the lighter row.
    const int i = ((index % kSliceColours) + kSliceColours) % kSliceColours;
    const QRgb hue = kHues[i % kHueCount] | 0xff000000;
    switch (i / kHueCount) {
    case 1: return mix(hue, qRgb(0, 0, 0), 0.45);
    case 2: return mix(hue, qRgb(255, 255, 255), 0.55);
    default: return hue;
    }
}

QRgb gatheredColour()
{
    return qRgb(0x99, 0x99, 0x99);
}

QRgb incomeColour()
{
    return qRgb(0x00, 0x72, 0xB2);
}

QRgb expenseColour()
{
    return qRgb(0xE6, 0x9F, 0x00);
}

QRgb balanceColour()
{
    return qRgb(0, 0, 0);
}

int preferredColour(const QString& category)
{
    // FNV-1a over the UTF-16 units: the same in every run, unlike the hashes of Qt's containers.
    quint32 hash = 2166136261u;
    for (const QChar c : category) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return int(hash % kSliceColours);
}

QVector<QRgb> categoryColours(const QStringList& categories)
{
    QVector<int> asked(categories.size());
    for (int i = 0; i < categories.size(); ++i)
        asked[i] = preferredColour(categories[i]);
    QVector<int> order(categories.size());
    std::iota(order.begin(), order.end(), 0);
    // Categories that ask for the same colour are ordered by name, so which one keeps it does not
    // depend on the order they were passed in.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return asked[a] != asked[b] ? asked[a] < asked[b] : categories[a] < categories[b];
    });
    QVector<QRgb> colours(categories.size());
    // Once every colour is taken, free is 0 and the search is skipped, so later categories keep
    // the colour they asked for.
    bool taken[kSliceColours] = {};
    int free = kSliceColours;
    for (int i : order) {
        int chosen = asked[i];
        for (int step = 0; free > 0 && step < kSliceColours; ++step) {
            const int c = (asked[i] + step) % kSliceColours;
            if (!taken[c]) {
                chosen = c;
                taken[c] = true;
                --free;
                break;
            }
        }
        colours[i] = sliceColour(chosen);
    }
    return colours;
}
