/*
 * Tests the core helpers with Qt Test. The areas covered are one-line Base64 field encoding and
 * decoding, date parsing and formatting, text trimming, the parent-grouped category ranking, the
 * compact record table, locating the stamped files folder and the per-user data folder,
 * replace-on-commit and in-place file output, shared-folder detection, and starting child
 * programs. Each data-driven case pairs a `_data` slot, which fills named columns row by row, with
 * a slot of the same name that fetches one row per run. Several cases work on the real file
 * system, for example a FIFO read by a `cat` child and a bound Unix socket, so they need a POSIX
 * system.
 */
#include "core/Dates.h"
#include "core/Errors.h"
#include "core/Files.h"
#include "core/Paths.h"
#include "core/Process.h"
#include "core/Records.h"
#include "core/SharedFolders.h"
#include "core/Text.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Every private slot is a test. Qt Test calls initTestCase once before the first slot, and calls
// each data-driven slot once per row of its `_data` companion.
class TestCore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before any test slot, so every test sees the environment that testenv::init
    // prepares.
    void initTestCase() { testenv::init(); }

    // Expected values are the Base64 text of the encoded bytes, written out in full. A change of
    // codec therefore fails here even when it would still round-trip.
    void encodeField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // A null string must encode to nothing at all, and decode back to a null string.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("ascii") << QStringLiteral("food") << QStringLiteral("Zm9vZA==");
        // GBK bytes of 云舟: D4 C6 D6 DB
        QTest::newRow("gbk") << QStringLiteral("云舟") << QStringLiteral("1MbW2w==");
        // CR and LF inside the text are plain data. The encoded form must still contain neither,
        // as the test slot checks.
        QTest::newRow("crlf inside") << QStringLiteral("a\r\nb") << QStringLiteral("YQ0KYg==");
        // Outside the Basic Multilingual Plane GB18030 takes four bytes per character, never "?".
        // 𠮷: 95 34 B2 35, 田: CC EF; 𠀀: 95 32 82 36; 😀: 94 39 FC 36.
        QTest::newRow("extension B name") << QStringLiteral("𠮷田") << QStringLiteral("lTSyNczv");
        QTest::newRow("first of extension B") << QStringLiteral("𠀀") << QStringLiteral("lTKCNg==");
        QTest::newRow("emoji") << QStringLiteral("😀") << QStringLiteral("lDn8Ng==");
        // 60 bytes: more than one 76-character line of Base64, still one line.
        QTest::newRow("long") << QString(60, QLatin1Char('x'))
                              << QString::fromLatin1(QByteArray(60, 'x').toBase64());
    }
    // Each row is checked three ways: the exact Base64 text, the absence of any CR or LF in the
    // result, and a lossless decode back to the input.
    void encodeField()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The `::` prefix selects the free function, because this test slot has the same name.
        const QByteArray encoded = ::encodeField(text);
        QCOMPARE(QString::fromLatin1(encoded), expected);
        QVERIFY(!encoded.contains('\n') && !encoded.contains('\r'));
        QCOMPARE(decodeField(encoded), text);
    }

    void encodeField_outsideGbkRoundTrips()
    {
        // An emoji and a rare CJK extension-B character are not in GBK but are kept by GB18030.
        const QString text = QStringLiteral("备注 😀 𠀋");
        // Only the round trip is checked here; the data rows above pin the exact bytes.
        QCOMPARE(decodeField(::encodeField(text)), text);
    }

    // One decoder serves every call: a broken text must not spoil the next one.
    void decodeField_afterBrokenBytes_decodesTheNext()
    {
        // The result of this call is ignored. Only the decoder state that it may leave behind
        // matters to the next lines.
        const QByteArray broken = QByteArray("\x81\x30").toBase64(); // half a four-byte sequence
        decodeField(broken);
        // If the first call had left the decoder waiting for the rest of its sequence, these bytes
        // would be swallowed into it and the text would come back wrong.
        QCOMPARE(decodeField(::encodeField(QStringLiteral("云舟"))), QStringLiteral("云舟"));
        QCOMPARE(decodeField(QByteArray("YQ0KYg==")), QStringLiteral("a\r\nb"));
    }

    void formatYmd_writesFourDigitYears_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QDate(2009, 8, 7) << QStringLiteral("2009-08-07");
        QTest::newRow("first year") << QDate(1, 1, 1) << QStringLiteral("0001-01-01");
        QTest::newRow("last year") << QDate(9999, 12, 31) << QStringLiteral("9999-12-31");
        QTest::newRow("invalid") << QDate() << QString();
    }
    // formatYmd must zero-pad the year to four digits at both ends of the range and must give an
    // empty string for an invalid date.
    void formatYmd_writesFourDigitYears()
    {
        QFETCH(QDate, date);
        QTEST(::formatYmd(date), "expected");
        // The output is also pinned to Qt's own `yyyy-MM-dd` pattern, which gives an empty string
        // for an invalid date as well.
        QCOMPARE(::formatYmd(date), date.toString(QStringLiteral("yyyy-MM-dd")));
    }

    // The compact table gives back every record as it was given, texts exactly as they were (a
    // broken character included); notes kept as stored are decoded when asked for.
    // The page's ranking: level-1 lines hold their level-2 ones, which follow them; a ranking without
    // level 2 is shown as it is.
    void groupedRanking_data()
    {
        QTest::addColumn<QStringList>("lines"); // "category|parent|cents" in ranking order
        QTest::addColumn<QStringList>("shown"); // "text|count|cents|share"
        // With no parent field filled, the ranking comes back unchanged: 700 and 300 of 1000 cents
        // are 70.00% and 30.00%.
        QTest::newRow("one level: as given") << QStringList{"饭||700", "车||300"}
                                             << QStringList{"饭|1|700|70.00%", "车|1|300|30.00%"};
        // The total is 500 + 300 + 200 + 100 = 1100 cents. The 餐饮 group sums 300 + 200 + 100 =
        // 600, which is 54.55% with count 3, so it moves above 车 at 500. Child texts drop the
        // parent prefix and gain two ideographic spaces of indent. The parent's own 200 becomes an
        // "other" line among its children.
        QTest::newRow("children summed into their parent, the parent's own records a line of their own")
            << QStringList{"车||500", "餐饮 › 午餐|餐饮|300", "餐饮||200", "餐饮 › 早餐|餐饮|100"}
            << QStringList{"餐饮|3|600|54.55%", "\u3000\u3000午餐|1|300|27.27%", "\u3000\u3000餐饮（其他）|1|200|18.18%",
                           "\u3000\u3000早餐|1|100|9.09%", "车|1|500|45.45%"};
        // The total is 120 cents. 餐饮 has no line of its own, so its 70 cents (58.33%) come only
        // from the two children. No "other" line appears, and 70 puts the group above 书 at 50.
        QTest::newRow("a parent only its children carry")
            << QStringList{"书||50", "餐饮 › 早餐|餐饮|40", "餐饮 › 午餐|餐饮|30"}
            << QStringList{"餐饮|2|70|58.33%", "\u3000\u3000早餐|1|40|33.33%", "\u3000\u3000午餐|1|30|25.00%", "书|1|50|41.67%"};
    }

    // Builds one CategoryTotal per line with count 1 and its share of the summed total, using the
    // same shareHundredths and formatShare helpers that the ranking relies on. The parent name
    // goes in the last field.
    void groupedRanking()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, shown);
        QVector<CategoryTotal> ranking;
        Money total;
        for (const QString& line : lines)
            total += Money::fromCents(line.section(QLatin1Char('|'), 2).toLongLong());
        for (const QString& line : lines) {
            const QStringList f = line.split(QLatin1Char('|'));
            const Money sum = Money::fromCents(f[2].toLongLong());
            ranking.append({RecordType::Expense, f[0], 1, sum, shareHundredths(sum, total), f[1]});
        }
        QStringList out;
        // groupedRankingText supplies the displayed text, including the indent for child lines.
        for (const CategoryTotal& t : ::groupedRanking(ranking, total))
            out << QStringLiteral("%1|%2|%3|%4").arg(groupedRankingText(t)).arg(t.count).arg(t.sum.cents()).arg(formatShare(t.shareHundredths));
        QCOMPARE(out, shown);
    }

    void recordTable_givesBackWhatItHolds()
    {
        // The records cover a negative amount, the largest amount, an invalid date, an empty
        // category, a note outside the Basic Multilingual Plane, and a note that starts with an
        // unpaired high surrogate.
        const QVector<Record> records{{7, QDate(2024, 1, 5), RecordType::Income, QStringLiteral("工资"),
                                       Money::fromCents(100), QString()},
                                      {3, QDate(2024, 1, 5), RecordType::Expense, QString(),
                                       Money::fromCents(-5), QStringLiteral("𠮷 😀")},
                                      {9, QDate(), RecordType::Expense, QStringLiteral("饭"),
                                       Money::fromCents(Money::kMaxCents),
                                       QString(QChar(0xD800)) + QLatin1Char('x')}};
        const RecordTable table = RecordTable::fromRecords(records);
        QCOMPARE(table.size(), 3);
        QCOMPARE(table.toRecords(), records);
        // Rows keep the order given, not the order of their ids: row 1 holds the record with id 3.
        QCOMPARE(table.id(1), 3);
        QCOMPARE(table.date(1), QDate(2024, 1, 5));
        QCOMPARE(table.type(0), RecordType::Income);
        QCOMPARE(table.amount(2), Money::fromCents(Money::kMaxCents));
        QCOMPARE(table.category(1), QString());
        QCOMPARE(table.note(1), QStringLiteral("𠮷 😀"));

        // This table is filled the way stored data fills it. Dates and texts are added first, and
        // rows refer to them by the index that addDate and addText return.
        RecordTable stored;
        const int day = stored.addDate(QDate(2024, 2, 1));
        const int category = stored.addText(QStringLiteral("车"));
        stored.appendRow(1, day, RecordType::Expense, Money::fromCents(250), category,
                         stored.addStoredNote(QStringLiteral("地铁 𠀋").toUtf8()));
        // Category index 0 and an empty stored note both read back as empty strings, as the checks
        // below show.
        stored.appendRow(2, day, RecordType::Expense, Money::fromCents(1), 0, stored.addStoredNote({}));
        QCOMPARE(stored.record(0), (Record{1, QDate(2024, 2, 1), RecordType::Expense, QStringLiteral("车"),
                                           Money::fromCents(250), QStringLiteral("地铁 𠀋")}));
        QCOMPARE(stored.note(1), QString());
        QCOMPARE(stored.category(1), QString());
        QVERIFY(RecordTable().isEmpty());
    }

    // Rows and notes beyond the first pieces, a note longer than a piece, and two copies that both
    // go on growing: each reads back its own.
    void recordTable_copiesGrowApart()
    {
        // Note 70000 is 3 << 20 = 3,145,728 characters of a three-byte UTF-8 character, so about
        // 9.4 million bytes go in for that single note.
        const auto noteOf = [](int i) {
            return i == 70000 ? QString(3 << 20, QChar(u'长')) : QStringLiteral("第%1条 𠮷").arg(i);
        };
        RecordTable table;
        const int day = table.addDate(QDate(2024, 3, 1));
        // The rows checked below include 65535 and 65536, which sit either side of 1 << 16, and
        // 69999 to 70001, which sit around the long note.
        constexpr int kRows = 150000;
        for (int i = 0; i < kRows; ++i)
            table.appendRow(i, day, RecordType::Expense, Money::fromCents(i + 1), 0,
                            table.addStoredNote(noteOf(i).toUtf8()));
        // After this copy, each appendRow and addStoredNote must affect only the table it is
        // called on, so row kRows differs between the two.
        RecordTable copy = table;
        table.appendRow(-1, day, RecordType::Income, Money::fromCents(1), 0, table.addStoredNote("ours"));
        copy.appendRow(-2, day, RecordType::Expense, Money::fromCents(2), 0, copy.addStoredNote("theirs"));
        QCOMPARE(table.size(), kRows + 1);
        QCOMPARE(copy.size(), kRows + 1);
        for (int i : {0, 1, 65535, 65536, 69999, 70000, 70001, kRows - 1}) {
            QCOMPARE(table.note(i), noteOf(i));
            QCOMPARE(copy.note(i), noteOf(i));
            // Amounts were i + 1 cents, so the copy must still hold every value written before it
            // was made.
            QCOMPARE(copy.amount(i), Money::fromCents(i + 1));
        }
        QCOMPARE(table.note(kRows), QStringLiteral("ours"));
        QCOMPARE(copy.note(kRows), QStringLiteral("theirs"));
        QCOMPARE(table.id(kRows), -1);
        QCOMPARE(copy.id(kRows), -2);
    }

    void parseYmd_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("plain") << QStringLiteral("2009-08-17") << QDate(2009, 8, 17);
        QTest::newRow("leap day") << QStringLiteral("2012-02-29") << QDate(2012, 2, 29);
        QTest::newRow("no leap day") << QStringLiteral("2009-02-29") << QDate();
        QTest::newRow("30 feb") << QStringLiteral("2009-02-30") << QDate();
        QTest::newRow("dotted") << QStringLiteral("17.08.2009") << QDate();
        QTest::newRow("trailing text") << QStringLiteral("2009-08-17x") << QDate();
        QTest::newRow("empty") << QString() << QDate();
        QTest::newRow("month 13") << QStringLiteral("2009-13-01") << QDate();
        // A trailing line feed is refused here, whereas money parsing trims it.
        QTest::newRow("trailing line feed") << QStringLiteral("2024-1-5\n") << QDate();
        // Single-digit month and day are accepted, so the parts are not of fixed width.
        QTest::newRow("short parts") << QStringLiteral("2024-1-5") << QDate(2024, 1, 5);
        QTest::newRow("emoji for a digit") << QStringLiteral("2024-01-0😀") << QDate();
        QTest::newRow("extension B day") << QStringLiteral("2024-01-𠮷") << QDate();
    }
    // An invalid expected date marks a row that must throw ConversionError. No row expects an
    // invalid QDate to be returned.
    void parseYmd()
    {
        QFETCH(QString, text);
        QFETCH(QDate, expected);
        if (expected.isValid()) {
            QCOMPARE(::parseYmd(text), expected);
        } else {
            QVERIFY_THROWS_EXCEPTION(ConversionError, ::parseYmd(text));
        }
    }

    void parseDate_otherOrder()
    {
        // In this pattern lowercase `mm` is the month, unlike in Qt's own formats. The separator
        // is passed on its own.
        QCOMPARE(parseDate(QStringLiteral("17.08.2009"), QStringLiteral("dd.mm.yyyy"), QLatin1Char('.')),
                 QDate(2009, 8, 17));
        QCOMPARE(formatYmd(QDate(2009, 8, 7)), QStringLiteral("2009-08-07"));
        QCOMPARE(formatYearMonth(QDate(2009, 8, 7)), QStringLiteral("2009-08"));
    }

    void trim_removesControlsAndBlanksOnly()
    {
        // Control characters such as \x01 go along with the blanks at the ends, while the blank
        // between 饭 and 钱 stays.
        QCOMPARE(trimBlanks(QStringLiteral(" \t\r\n 饭 钱 \x01")), QStringLiteral("饭 钱"));
        // Only ASCII letters are lowered; Ä keeps its case.
        QCOMPARE(lowerAscii(QStringLiteral("FoodÄ云")), QStringLiteral("foodÄ云"));
        // Both halves of a character outside the Basic Multilingual Plane stay.
        QCOMPARE(trimBlanks(QStringLiteral(" \t𠮷田 😀\r\n")), QStringLiteral("𠮷田 😀"));
        QCOMPARE(trimBlanks(QStringLiteral("😀")), QStringLiteral("😀"));
        QCOMPARE(lowerAscii(QStringLiteral("A𠮷B😀")), QStringLiteral("a𠮷b😀"));
        // Counts characters, not UTF-16 units: 𠮷 and 😀 take two units each, so the 6 units are 4
        // characters.
        QCOMPARE(characterCount(QStringLiteral("𠮷田😀a")), 4);
        // The string is: a, an unpaired high surrogate, b, a whole 𠮷, then an unpaired low
        // surrogate. Only the unpaired halves are removed.
        const QString halves = QStringLiteral("a") + QChar(0xD842) + QStringLiteral("b𠮷") + QChar(0xDFB7);
        QCOMPARE(withoutBrokenCharacters(halves), QStringLiteral("ab𠮷"));
    }

    void parseErrors_quoteTheTextWhole()
    {
        try {
            ::parseYmd(QStringLiteral("𠮷-01-01"));
            QFAIL("no error");
        } catch (const ConversionError& e) {
            // The message must contain the whole input text, including its surrogate pair.
            QVERIFY2(e.message().contains(QStringLiteral("𠮷-01-01")), qPrintable(e.message()));
        }
    }

    void installedFiles_ofABuildAreBesideItsProgram()
    {
        // The build tree's own stamp wins over any installed copy on the machine.
        QCOMPARE(filesDir(), QDir::cleanPath(programDir()));
        // installedFile joins a name onto the folder that filesDir chose.
        QCOMPARE(installedFile(QStringLiteral("db.zendb")),
                 QDir(programDir()).filePath(QStringLiteral("db.zendb")));
    }

    void filesDir_isTheFirstFolderStampedWithTheProgramsId_data()
    {
        QTest::addColumn<QStringList>("stamps"); // one folder per entry; "-" has no stamp
        QTest::addColumn<int>("found");          // index of the folder taken, -1 for none
        // Both folders carry the matching stamp; the first in the list wins.
        QTest::newRow("own first") << QStringList{"1.0-abc", "1.0-abc"} << 0;
        QTest::newRow("unstamped skipped") << QStringList{"-", "1.0-abc"} << 1;
        QTest::newRow("other build skipped") << QStringList{"1.0-abd", "0.9-abc", "1.0-abc"} << 2;
        // The stamp is matched after its line end and blanks are trimmed.
        QTest::newRow("line end and blanks") << QStringList{"1.0-abc\r\n"} << 0;
        QTest::newRow("none of this build") << QStringList{"1.0-abd", "-"} << -1;
        // A stamp that is only a prefix of the id does not match; the whole id must be equal.
        QTest::newRow("prefix only") << QStringList{"1.0-ab"} << -1;
    }

    void filesDir_isTheFirstFolderStampedWithTheProgramsId()
    {
        QFETCH(QStringList, stamps);
        QFETCH(int, found);
        QTemporaryDir root;
        QStringList dirs;
        for (int i = 0; i < stamps.size(); ++i) {
            const QString dir = root.filePath(QString::number(i));
            QVERIFY(QDir().mkpath(dir));
            if (stamps[i] != QLatin1String("-"))
                writeFileAtomically(QDir(dir).filePath(QLatin1String(kFilesStampName)), stamps[i].toUtf8());
            dirs << dir;
        }
        // A folder that does not exist is put at position 1 and must be passed over. The data
        // indices still name folders by their number, not by their position in dirs.
        dirs.insert(1, root.filePath(QStringLiteral("missing")));
        const QString expected =
            found < 0 ? QString() : QDir::cleanPath(root.filePath(QString::number(found)));
        QCOMPARE(findFilesDir(dirs, "1.0-abc"), expected);
    }

    void dataDir_createsOnceOwnerOnly()
    {
        const QString first = dataDir(QStringLiteral("ZendrelTest"));
        QVERIFY(QFileInfo(first).isDir());
        QVERIFY(first.startsWith(testenv::dataHome()));
        // A second call returns the same folder.
        QCOMPARE(dataDir(QStringLiteral("ZendrelTest")), first);
        // Neither group nor others may read the folder.
        QCOMPARE(QFileInfo(first).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        // This changes the application name for every later test in the run. With an empty name,
        // dataDir falls back to it.
        QCoreApplication::setApplicationName(QStringLiteral("TitleName"));
        QVERIFY(dataDir(QString()).endsWith(QStringLiteral("TitleName")));
    }

    void writeAndReadFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.txt"));
        // CR LF is written and read back as raw bytes, with no line-end translation.
        writeFileAtomically(path, QByteArray("one\r\ntwo"));
        QCOMPARE(readFile(path), QByteArray("one\r\ntwo"));
        QVERIFY_THROWS_EXCEPTION(FileError, readFile(dir.filePath(QStringLiteral("missing"))));
        // A missing parent folder is not created, and the write throws FileError.
        QVERIFY_THROWS_EXCEPTION(FileError,
                                 writeFileAtomically(dir.filePath(QStringLiteral("no/such/dir/x")), "x"));
        // The extension match ignores case and looks only at the last path component.
        QVERIFY(hasExtension(QStringLiteral("a/b.ZenDB"), QStringLiteral(".zendb")));
        QVERIFY(!hasExtension(QStringLiteral("a.zendb/b"), QStringLiteral(".zendb")));
        // withExtension appends even when the name already ends in another extension.
        QCOMPARE(withExtension(QStringLiteral("b.bak"), QStringLiteral(".zendb")),
                 QStringLiteral("b.bak.zendb"));
    }

    void outputFile_fifoIsWrittenInPlace_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("the FIFO") << false;
        QTest::newRow("a symbolic link to it") << true;
    }
    void outputFile_fifoIsWrittenInPlace()
    {
        // What /dev/null and /dev/stdout are to a report: not a file to replace but one to write to.
        QFETCH(bool, throughLink);
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("pipe"));
        // mkfifo returns 0 on success. 0600 lets only the owner read and write.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString target = throughLink ? dir.filePath(QStringLiteral("link")) : fifo;
        if (throughLink)
            QVERIFY(QFile::link(fifo, target));
        QProcess reader;
        // cat must be reading before the write starts, because opening a FIFO for writing blocks
        // until a reader opens it.
        reader.start(QStringLiteral("cat"), {fifo});
        QVERIFY(reader.waitForStarted());
        // The bytes must go into the FIFO itself; cat only finishes once the writer closes it.
        writeFileAtomically(target, QByteArray("one\r\ntwo"));
        // The wait is 10 seconds. cat ends when it reads end of file after the writer closes.
        QVERIFY(reader.waitForFinished(10000));
        QCOMPARE(reader.readAllStandardOutput(), QByteArray("one\r\ntwo"));
        struct stat st;
        // The FIFO must still be a FIFO afterwards, not replaced by a regular file.
        QCOMPARE(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        // A link written through must remain a link.
        QVERIFY(QFileInfo(target).isSymLink() == throughLink);
        // Hidden and system entries are counted too, so a leftover temporary file would be caught:
        // 1 entry for the FIFO, 2 with the link.
        QCOMPARE(QDir(dir.path())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System)
                     .size(),
                 throughLink ? 2 : 1); // no temporary file left beside it
    }

    void outputFile_refusesFoldersAndSockets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder") << "folder"
                                << "文件夹";
        QTest::newRow("socket") << "socket"
                                << "不是普通文件";
    }
    void outputFile_refusesFoldersAndSockets()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target"));
        // The socket is created only for the socket row. The -1 in other rows tells the cleanup
        // below to skip close.
        const int socket = kind == QLatin1String("socket") ? ::socket(AF_UNIX, SOCK_STREAM, 0) : -1;
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(target));
        } else {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray path = QFile::encodeName(target);
            // sun_path must also hold the terminating zero, which the zeroed address supplies.
            QVERIFY(size_t(path.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            // bind creates the socket file at target, and the file stays after close.
            QCOMPARE(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        }
        try {
            writeFileAtomically(target, QByteArray("x"));
            QFAIL("written");
        } catch (const FileError& e) {
            // Each row's message must give its reason: the folder row expects the word for folder,
            // and the socket row expects "not a regular file".
            QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        }
        if (socket >= 0)
            ::close(socket);
        const QFileInfo after(target);
        QVERIFY(after.exists() && !after.isFile()); // still what it was
        // Nothing else may be left in the folder, such as a temporary file.
        QCOMPARE(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
            QStringList{QStringLiteral("target")});
    }

    void outputFile_regularFileChangesOnlyOnCommit()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.csv"));
        writeFileAtomically(path, QByteArray("old"));
        {
            // For a regular file OutputFile does not write in place: nothing reaches the path
            // until commit.
            OutputFile file(path);
            QVERIFY(file.open());
            QVERIFY(!file.inPlace());
            file.device()->write("new, but given up");
            QCOMPARE(readFile(path), QByteArray("old"));
        }
        QCOMPARE(readFile(path), QByteArray("old"));
        OutputFile file(path);
        QVERIFY(file.open());
        file.device()->write("new");
        // commit returns true, and only then does the file hold the new content.
        QVERIFY(file.commit());
        QCOMPARE(readFile(path), QByteArray("new"));
        // Only a.csv remains, so no temporary file is left after commit.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("a.csv")});
    }

    void sharedFolderKind_data()
    {
        QTest::addColumn<quint64>("fileSystem");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind"); // the start of the words; empty: a local folder
        // Each row gives a file-system type code, named by its row, and a path. An empty expected
        // kind means the result must be empty.
        const quint64 ext4 = 0xEF53;
        QTest::newRow("local") << ext4 << "/home/anna/.local/share/Zendrel/db.zendb"
                               << "";
        QTest::newRow("nfs") << quint64(0x6969) << "/home/anna/db.zendb"
                             << "NFS";
        QTest::newRow("cifs") << quint64(0xFF534D42) << "/mnt/nas/db.zendb"
                              << "SMB/CIFS";
        QTest::newRow("smb2") << quint64(0xFE534D42) << "/mnt/nas/db.zendb"
                              << "SMB/CIFS";
        QTest::newRow("fuse (sshfs, cloud mounts)") << quint64(0x65735546) << "/mnt/x/db.zendb"
                                                    << "FUSE";
        // A sync folder is recognised by a path component's name, whatever the file system.
        QTest::newRow("sync folder") << ext4 << "/home/anna/Dropbox/家/db.zendb"
                                     << "同步文件夹“Dropbox”";
        // Matching ignores case, and the message quotes the name as it appears in the path.
        QTest::newRow("sync folder, other case") << ext4 << "/home/anna/onedrive/db.zendb"
                                                 << "同步文件夹“onedrive”";
        // Only a whole path component counts. A component that merely starts with the name is not
        // taken.
        QTest::newRow("only a similar name") << ext4 << "/home/anna/Dropbox-old.txt/db.zendb"
                                             << "";
    }

    void sharedFolderKind()
    {
        QFETCH(quint64, fileSystem);
        QFETCH(QString, path);
        QFETCH(QString, kind);
        // Only the start of the message is compared, so the wording after it may vary.
        const QString found = ::sharedFolderKind(fileSystem, path);
        QVERIFY2(kind.isEmpty() ? found.isEmpty() : found.startsWith(kind), qPrintable(found));
        // The folder the tests run in is a local one.
        QCOMPARE(::sharedFolderKind(QDir::temp().filePath(QStringLiteral("db.zendb"))), QString());
    }

    void startProgram_stripsQuotesAndFallsBackToCurrentDir()
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("made by child"));
        // The quotes around the program and the argument are stripped. The working folder does not
        // exist, so the child must start in the current folder instead.
        QVERIFY(startProgram(QStringLiteral("\"/usr/bin/touch\""), QStringLiteral("\"%1\"").arg(marker),
                             QStringLiteral("/no/such/dir")));
        // QTRY_VERIFY polls until its timeout, because the child runs on its own and may not have
        // made the file yet.
        QTRY_VERIFY(QFileInfo::exists(marker));
        // A program that cannot be started gives false.
        QVERIFY(!startProgram(QStringLiteral("/no/such/program"), QString()));
    }
};

// Runs the test slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"
