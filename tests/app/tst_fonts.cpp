// Every character a user can store has a glyph in the fonts the windows, the lists, the title bar,
// the preview and the printed pages use: rare name characters (CJK Extension B) and emoji included.
#include "app/MainWindow.h"
#include "booking/EntryPage.h"
#include "frame/WindowFrame.h"
#include "output/ReportPages.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"
#include "ui/FormKit.h"
#include "ui/ReportView.h"

#include <QGlyphRun>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTreeView>

namespace {

// The characters of `text` for which no font the given one falls back on has a glyph.
QStringList missingGlyphs(const QString& text, const QFont& font)
{
    // The text is laid out as one line so that the font's fallback chain picks a font for each
    // character. Glyph index 0 in a run is the font's notdef glyph, which means no font in the
    // chain had that character.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList missing;
    int glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (quint32 index : run.glyphIndexes()) {
            ++glyphs;
            if (index == 0)
                missing << QStringLiteral("a glyph of %1 in %2").arg(text, run.rawFont().familyName());
        }
    }
    // An empty run list would otherwise pass as nothing missing, so a text that produced no glyphs
    // at all counts as a failure.
    if (glyphs == 0)
        missing << QStringLiteral("no glyphs for ") + text;
    return missing;
}

// These are rare Extension B name characters, emoji, ideographs beside an amount, and the
// title-bar pattern with a price.
const QStringList kTexts{QStringLiteral("𠮷田"), QStringLiteral("𠀀"), QStringLiteral("😀"),
                         QStringLiteral("🥑 饭钱"), QStringLiteral("Zendrel - 用户名称：12.50")};

// The font is taken by value, so the caller's font keeps its weight.
QFont bold(QFont font)
{
    font.setBold(true);
    return font;
}

} // namespace

class TestFonts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        testenv::init();
        setFontFallbacks();
    }

    void everyCharacterHasAGlyph_data()
    {
        QTest::addColumn<QFont>("font");
        // The step hints use a family set by name at 12 pixels, so that family's fallbacks are
        // tested apart from windowFont().
        QFont song(QStringLiteral("宋体"));
        song.setPixelSize(12);
        QTest::newRow("windows and lists") << windowFont();
        QTest::newRow("title bar") << bold(windowFont());
        QTest::newRow("step hints") << song;
        QTest::newRow("report rows and preview") << reportFont({QStringLiteral("Tahoma"), 8, false});
        QTest::newRow("report title") << reportFont({QStringLiteral("Tahoma"), 14, true});
    }
    void everyCharacterHasAGlyph()
    {
        QFETCH(QFont, font);
        for (const QString& text : kTexts) {
            const QStringList missing = missingGlyphs(text, font);
            // On failure the message lists each missing glyph with the family of the run that
            // lacked it, one per line.
            QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
        }
    }

    void titleBarAndList_showAUserNamedWithARareCharacter()
    {
        QTemporaryDir dir;
        // The user is named with the rare pair, so the title carries it as real window text.
        auto m = fixtures::openMain(fixtures::freshLedger(dir.path()), QStringLiteral("𠮷田"));
        const QLabel* title = m->window->frame()->title();
        QCOMPARE(title->text(), QStringLiteral("Zendrel - 用户名称：𠮷田"));
        // The title is checked with the text and font it actually shows, not with the sample
        // strings.
        QVERIFY(missingGlyphs(title->text(), title->font()).isEmpty());
        const auto* list = m->window->expensePage()->widgets().list;
        QVERIFY(missingGlyphs(QStringLiteral("𠀀 𠮷 😀"), list->font()).isEmpty());
    }
};

QTEST_MAIN(TestFonts)
#include "tst_fonts.moc"
