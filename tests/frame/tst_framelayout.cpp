// The frame's piece layout and caption button cells, computed without painting.
#include "frame/FrameLayout.h"

#include <QTest>

using frame::Copy;
using frame::FrameImage;

// Registering both enums as metatypes lets the data rows carry them as column values for QFETCH
// and QTEST.
Q_DECLARE_METATYPE(frame::FrameImage)
Q_DECLARE_METATYPE(frame::Copy)

namespace {
// Columns and rows of the frame bitmap that hold pictures; everything else is guide lines.
const QVector<QPair<int, int>> kTitleColumns = {{0, 8},     {10, 125},  {127, 189},
                                                {191, 316}, {318, 427}, {429, 442}};
// Both ends of each pair are inclusive columns, since insideOneOf tests right(). The title ranges
// leave single guide columns 9, 126, 190, 317 and 428. The bottom ranges leave the same 126 and
// 317 and run to column 442.
const QVector<QPair<int, int>> kBottomColumns = {{0, 125}, {127, 316}, {318, 442}};

// True when the source's span, from left() through the inclusive right(), falls within one range.
// A rectangle that straddles a guide column fails even though each half lies in some range.
// Example: QRect(10, 0, 116, 36) has right() 125, so it fits {10, 125}.
bool insideOneOf(const QRect& source, const QVector<QPair<int, int>>& columns)
{
    for (const auto& c : columns) {
        if (source.left() >= c.first && source.right() <= c.second)
            return true;
    }
    return false;
}
} // namespace

class TestFrameLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row picks one piece by its index into frame::pieces(width, height). It gives the image
    // the piece is painted into, where it lands in that image, which bitmap rectangle feeds it,
    // and whether that rectangle is copied or stretched.
    void pieces_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("index");
        QTest::addColumn<FrameImage>("image");
        QTest::addColumn<QRect>("target");
        QTest::addColumn<QRect>("source");
        QTest::addColumn<Copy>("copy");

        // The main window: d1 = 225, d2 = 226, both stretch sections take their whole source.
        QTest::newRow("700 left corner")
            << 700 << 525 << 0 << FrameImage::Top << QRect(0, 0, 9, 36) << QRect(0, 0, 9, 36) << Copy::Plain;
        // At width 700 the top pieces are 9, 116, 225, 226, 110 and 14 wide, adding up to 700; the
        // two stretches share the 451 columns the four fixed pieces leave. The target starts at 9
        // while the source starts at 10, which skips guide column 9.
        QTest::newRow("700 left section") << 700 << 525 << 1 << FrameImage::Top << QRect(9, 0, 116, 36)
                                          << QRect(10, 0, 116, 36) << Copy::Plain;
        QTest::newRow("700 first stretch") << 700 << 525 << 2 << FrameImage::Top << QRect(125, 0, 225, 36)
                                           << QRect(127, 0, 63, 36) << Copy::Stretched;
        QTest::newRow("700 second stretch") << 700 << 525 << 3 << FrameImage::Top << QRect(350, 0, 226, 36)
                                            << QRect(191, 0, 126, 36) << Copy::Stretched;
        QTest::newRow("700 right section") << 700 << 525 << 4 << FrameImage::Top << QRect(576, 0, 110, 36)
                                           << QRect(318, 0, 110, 36) << Copy::Plain;
        QTest::newRow("700 right corner") << 700 << 525 << 5 << FrameImage::Top << QRect(686, 0, 14, 36)
                                          << QRect(429, 0, 14, 36) << Copy::Plain;
        // The edge targets are 483 high: 525 minus the 36-pixel bar and the 6-pixel bottom. They
        // are stretched from a 12-row source at rows 37..48. Each edge image has its own origin,
        // so both targets start at x 0.
        QTest::newRow("700 left edge") << 700 << 525 << 6 << FrameImage::Left << QRect(0, 0, 2, 483)
                                       << QRect(0, 37, 2, 12) << Copy::Stretched;
        QTest::newRow("700 right edge") << 700 << 525 << 7 << FrameImage::Right << QRect(0, 0, 2, 483)
                                        << QRect(441, 37, 2, 12) << Copy::Stretched;
        QTest::newRow("700 bottom left") << 700 << 525 << 8 << FrameImage::Bottom << QRect(0, 0, 126, 6)
                                         << QRect(0, 50, 126, 6) << Copy::Plain;
        // The bottom stretch fills 700 - 126 - 125 = 449 columns from a 190-column source.
        QTest::newRow("700 bottom stretch") << 700 << 525 << 9 << FrameImage::Bottom << QRect(126, 0, 449, 6)
                                            << QRect(127, 50, 190, 6) << Copy::Stretched;
        QTest::newRow("700 bottom right") << 700 << 525 << 10 << FrameImage::Bottom << QRect(575, 0, 125, 6)
                                          << QRect(318, 50, 125, 6) << Copy::Plain;

        // The smallest window: one column of each stretch source, at the ends that meet the fixed pieces.
        QTest::newRow("251 first stretch") << 251 << 189 << 2 << FrameImage::Top << QRect(125, 0, 1, 36)
                                           << QRect(127, 0, 1, 36) << Copy::Stretched;
        // At width 251 the four fixed top pieces take 249 columns and leave 2. The first stretch
        // takes column 127, the start of its source, and the second takes column 316, the end of
        // its own.
        QTest::newRow("251 second stretch") << 251 << 189 << 3 << FrameImage::Top << QRect(126, 0, 1, 36)
                                            << QRect(316, 0, 1, 36) << Copy::Stretched;
        QTest::newRow("251 right section") << 251 << 189 << 4 << FrameImage::Top << QRect(127, 0, 110, 36)
                                           << QRect(318, 0, 110, 36) << Copy::Plain;
        // Height 189 leaves 189 - 42 = 147 rows for the edges.
        QTest::newRow("251 left edge") << 251 << 189 << 6 << FrameImage::Left << QRect(0, 0, 2, 147)
                                       << QRect(0, 37, 2, 12) << Copy::Stretched;
        // The fixed bottom pieces take 126 + 125 = 251 columns, so this stretch is zero wide in
        // both target and source, and the right piece starts right at 126.
        QTest::newRow("251 bottom stretch") << 251 << 189 << 9 << FrameImage::Bottom << QRect(126, 0, 0, 6)
                                            << QRect(127, 50, 0, 6) << Copy::Stretched;
        QTest::newRow("251 bottom right") << 251 << 189 << 10 << FrameImage::Bottom << QRect(126, 0, 125, 6)
                                          << QRect(318, 50, 125, 6) << Copy::Plain;

        // Narrow sections take part of their source; from the widths where they fit, all of it.
        QTest::newRow("252 second stretch") << 252 << 189 << 3 << FrameImage::Top << QRect(126, 0, 2, 36)
                                            << QRect(315, 0, 2, 36) << Copy::Stretched;
        // Here the stretches share 374 - 249 = 125 columns and the first gets 62. A stretch
        // narrower than its source takes only that many of its source columns. At 252 the 3
        // columns split 1 and 2, and the second's source 315..316 ends at column 316.
        QTest::newRow("374 first stretch") << 374 << 300 << 2 << FrameImage::Top << QRect(125, 0, 62, 36)
                                           << QRect(127, 0, 62, 36) << Copy::Stretched;
        // At 375 the first stretch is 63 wide, exactly the 63 columns 127..189 of its source.
        QTest::newRow("375 first stretch") << 375 << 300 << 2 << FrameImage::Top << QRect(125, 0, 63, 36)
                                           << QRect(127, 0, 63, 36) << Copy::Stretched;
        // From 377 on, the first stretch is 64 wide, more than its 63-column source, so it
        // stretches all of it. The second is 377 - 249 - 64 = 64 wide and still takes the last 64
        // columns of its source, 253..316.
        QTest::newRow("377 first stretch") << 377 << 300 << 2 << FrameImage::Top << QRect(125, 0, 64, 36)
                                           << QRect(127, 0, 63, 36) << Copy::Stretched;
        QTest::newRow("377 second stretch") << 377 << 300 << 3 << FrameImage::Top << QRect(189, 0, 64, 36)
                                            << QRect(253, 0, 64, 36) << Copy::Stretched;
        // At 500 the stretches share 251 columns as 125 and 126, so the second matches its whole
        // 126-column source. At 502 it is 127 wide and stretches all of 191..316.
        QTest::newRow("500 second stretch") << 500 << 300 << 3 << FrameImage::Top << QRect(250, 0, 126, 36)
                                            << QRect(191, 0, 126, 36) << Copy::Stretched;
        QTest::newRow("502 second stretch") << 502 << 300 << 3 << FrameImage::Top << QRect(251, 0, 127, 36)
                                            << QRect(191, 0, 126, 36) << Copy::Stretched;
        // At 440 the bottom stretch is 440 - 251 = 189 wide and takes the first 189 columns of its
        // source. At 442 it is 191 wide and stretches all 190 columns of 127..316.
        QTest::newRow("440 bottom stretch") << 440 << 300 << 9 << FrameImage::Bottom << QRect(126, 0, 189, 6)
                                            << QRect(127, 50, 189, 6) << Copy::Stretched;
        QTest::newRow("442 bottom stretch") << 442 << 300 << 9 << FrameImage::Bottom << QRect(126, 0, 191, 6)
                                            << QRect(127, 50, 190, 6) << Copy::Stretched;
    }

    // QTEST compares each field with the same-named column of the current row. The size check runs
    // first, so the at() call is always in range.
    void pieces()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, index);
        const QVector<frame::Piece> pieces = frame::pieces(width, height);
        // Eleven pieces: six for the top, one per edge and three for the bottom.
        QCOMPARE(pieces.size(), 11);
        const frame::Piece& p = pieces.at(index);
        QTEST(p.image, "image");
        QTEST(p.target, "target");
        QTEST(p.source, "source");
        QTEST(p.copy, "copy");
    }

    // For every accepted width the pieces tile each image without gaps or overlaps, plain pieces keep
    // their size, and no source reaches into a guide column or row.
    void piecesTileTheFrame_data()
    {
        QTest::addColumn<int>("height");
        QTest::newRow("smallest") << 189;
        QTest::newRow("main window") << 525;
        QTest::newRow("tall") << 1200;
    }

    // Walks every width from the minimum up to 1400, so the split of odd and even stretch totals
    // is checked at each width.
    void piecesTileTheFrame()
    {
        QFETCH(int, height);
        for (int width = frame::kMinWidth; width <= 1400; ++width) {
            const QString where = QStringLiteral("width %1").arg(width);
            // Keeps one running x per image, indexed by the FrameImage value. Each piece must
            // start exactly where the previous piece of the same image ended. This rules out gaps
            // and overlaps, and it also requires the pieces to come in left-to-right order.
            QVector<int> nextX(4, 0);
            for (const frame::Piece& p : frame::pieces(width, height)) {
                const int i = static_cast<int>(p.image);
                QVERIFY2(p.target.left() == nextX[i], qPrintable(where));
                nextX[i] = p.target.left() + p.target.width();
                // Plain pieces are copied one to one, so their target and source sizes must match.
                if (p.copy == Copy::Plain)
                    QCOMPARE(p.target.size(), p.source.size());
                // A nonzero target needs at least one source column to stretch from. Zero-width
                // targets, such as the bottom stretch at the smallest width, may have empty
                // sources.
                if (p.target.width() > 0)
                    QVERIFY2(p.source.width() > 0, qPrintable(where));
                switch (p.image) {
                case FrameImage::Top:
                    QVERIFY2(p.source.top() == 0 && p.source.height() == 36, qPrintable(where));
                    QVERIFY2(p.target.height() == 36, qPrintable(where));
                    QVERIFY2(insideOneOf(p.source, kTitleColumns), qPrintable(where));
                    break;
                case FrameImage::Left:
                case FrameImage::Right:
                    // Edge sources must stay within rows 37..48, and their targets must fill the
                    // whole height between the bar and the bottom.
                    QVERIFY2(p.source.top() == 37 && p.source.bottom() == 48, qPrintable(where));
                    QVERIFY2(p.target.height() == height - 42, qPrintable(where));
                    break;
                case FrameImage::Bottom:
                    QVERIFY2(p.source.top() == 50 && p.source.bottom() == 55, qPrintable(where));
                    // An empty bottom source copies no columns, so it is accepted wherever it
                    // sits.
                    QVERIFY2(p.source.width() == 0 || insideOneOf(p.source, kBottomColumns),
                             qPrintable(where));
                    break;
                }
            }
            // At the end, the two images whose pieces tile the full width must have reached width,
            // and the two edge images 2.
            QVERIFY2(nextX == QVector<int>({width, 2, 2, width}), qPrintable(where));
        }
    }

    // fits and pieces must agree: any size that fails fits yields no pieces, zero and negative
    // sizes included.
    void tooSmallGivesNoPieces_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("fits");
        QTest::newRow("smallest") << 251 << 189 << true;
        // One column below the smallest accepted width, at a height that otherwise fits.
        QTest::newRow("one too narrow") << 250 << 525 << false;
        // One row below the smallest accepted height, 189.
        QTest::newRow("one too low") << 700 << 188 << false;
        QTest::newRow("empty") << 0 << 0 << false;
        QTest::newRow("negative") << -700 << 525 << false;
    }

    void tooSmallGivesNoPieces()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, fits);
        QCOMPARE(frame::fits(width, height), fits);
        QCOMPARE(frame::pieces(width, height).isEmpty(), !fits);
    }

    // Cells are 20x20 squares on one row of the title bitmap. Name and state match regardless of
    // case but with no trimming. An unknown or swapped pair, or a padded name, gets the null
    // QRect.
    void buttonCell_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QRect>("cell");
        // A default-constructed QRect is null; rows that expect no cell compare against it.
        const QRect none;
        // Minimize has its up cell at x 0 and its down cell at 20. Close has its up cell at 60 and
        // its down cell at 80.
        QTest::newRow("minimize up") << "minimize"
                                     << "up" << QRect(0, 0, 20, 20);
        QTest::newRow("minimize down") << "minimize"
                                       << "down" << QRect(20, 0, 20, 20);
        QTest::newRow("close up") << "close"
                                  << "up" << QRect(60, 0, 20, 20);
        QTest::newRow("close down") << "close"
                                    << "down" << QRect(80, 0, 20, 20);
        QTest::newRow("upper case") << "CLOSE"
                                    << "DOWN" << QRect(80, 0, 20, 20);
        QTest::newRow("mixed case") << "MiNiMiZe"
                                    << "Up" << QRect(0, 0, 20, 20);
        QTest::newRow("unknown name") << "maximize"
                                      << "up" << none;
        QTest::newRow("unknown state") << "close"
                                       << "pressed" << none;
        QTest::newRow("swapped") << "up"
                                 << "close" << none;
        QTest::newRow("padded name") << " close"
                                     << "up" << none;
        QTest::newRow("empty") << ""
                               << "" << none;
    }

    void buttonCell()
    {
        QFETCH(QString, name);
        QFETCH(QString, state);
        // The comparison with the row's cell also checks that rejected input gives the null QRect.
        QTEST(frame::buttonCell(name, state), "cell");
    }
};

// A main without a GUI is enough here, because the layout is computed from numbers alone and no
// widgets are built.
QTEST_GUILESS_MAIN(TestFrameLayout)
#include "tst_framelayout.moc"
