// zendrel-web: what a paired phone may do (book into its person's inbox, once per entry id, and read
// that person's category lists) and what it may not (another's book, a revoked token, guessing
// tokens), on both back-ends; and the real program answering over HTTP.
#include "core/Paths.h"
#include "store/Ledger.h"
#include "store/PhoneInbox.h"
#include "tests/store/LedgerUnderTest.h"
#include "tests/support/TestEnv.h"
#include "web/Service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The two people of every test's ledger; init() gives each of them one paired phone.
const QString anna = QStringLiteral("anna");
const QString ben = QStringLiteral("ben");

// The value of an Authorization header for a token, in the form that both the service and the HTTP
// server are given.
QByteArray bearer(const QString& token)
{
    return "Bearer " + token.toLatin1();
}

// An entry as a phone would post it, as compact JSON with every field. The amount is passed as a
// string, so rows can send malformed ones such as "12.345". The date is fixed, so only rows that
// write their own JSON can test a missing or impossible date. The default category is the first of
// anna's expense categories.
QByteArray entryJson(const QString& id, const QString& amount, const QString& category = QStringLiteral("餐饮"),
                     const QString& note = QString(), const QString& type = QStringLiteral("支出"))
{
    return QJsonDocument(QJsonObject{{"id", id},
                                     {"type", type},
                                     {"category", category},
                                     {"amount", amount},
                                     {"note", note},
                                     {"date", "2026-12-01"}})
        .toJson(QJsonDocument::Compact);
}

// The "error" text of an answer, or an empty string when the body is no JSON object or has no such
// field, which is what the rows of stored entries expect.
QString errorOf(const web::Answer& answer)
{
    return QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("error")).toString();
}

// What request() read back: the status from the status line, the headers up to the blank line, and
// the body after it. It stays zero and empty when the connection fails.
struct Reply {
    int status = 0;
    QByteArray headers;
    QByteArray body;
};

// One request on a connection of its own, as a phone's browser sends it.
Reply request(quint16 port, const QByteArray& method, const QByteArray& path, const QByteArray& body = {},
              const QByteArray& authorization = {})
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return {};
    // Connection: close makes the server end the connection after its reply, so the read loop
    // below ends on disconnect instead of on its timeout.
    QByteArray text = method + ' ' + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n";
    if (!authorization.isEmpty())
        text += "Authorization: " + authorization + "\r\n";
    // A POST always carries a Content-Length, even 0, so the server does not wait for a body that
    // never comes.
    if (!body.isEmpty() || method == "POST")
        text += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    socket.write(text + "\r\n" + body);
    QByteArray all;
    // Reads until the server closes the connection or 5 seconds pass with nothing new; the
    // readAll() after the loop collects bytes that arrived together with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        all += socket.readAll();
    all += socket.readAll();
    Reply reply;
    const int end = all.indexOf("\r\n\r\n");
    reply.headers = all.left(end);
    reply.body = all.mid(end + 4);
    // The status is the three digits after "HTTP/1.1 ", which is 9 characters, so "HTTP/1.1 201
    // Created" gives 201.
    reply.status = all.mid(9, 3).toInt();
    return reply;
}

} // namespace

// Every test gets a fresh ledger in the same temporary directory through init(). The token members
// hold the clear tokens that pair() returned, since the ledger keeps only their hashes.
class TestWeb : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_ledger;
    QString m_annaToken;
    QString m_benToken;

    // Opens a Ledger of its own on each call, so it sees what the service's requests wrote.
    int waitingOf(const QString& user) { Ledger l(m_ledger); return int(phone::waiting(l, user).size()); }

private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    void init()
    {
        // Runs before every test function, so the counts of waiting entries always start at zero.
        m_ledger = storetest::freshLedger(m_dir.path());
        Ledger ledger(m_ledger);
        ledger.addUser(anna, QStringLiteral("pw"));
        ledger.addUser(ben, QStringLiteral("pw"));
        // anna's expense list holds a sub-category line and markup characters, separated by CRLF;
        // tokens_reachOnlyTheirOwnBook expects these three items back unchanged.
        ledger.saveCategories(anna, RecordType::Expense, QStringLiteral("餐饮\r\n餐饮 › 早餐\r\n<b>&\"'</b>"));
        ledger.saveCategories(anna, RecordType::Income, QStringLiteral("工资"));
        ledger.saveCategories(ben, RecordType::Expense, QStringLiteral("交通"));
        // This device name is also what waiting() reports for anna's entries and what revoke() is
        // given.
        m_annaToken = phone::pair(ledger, anna, QStringLiteral("妈妈的手机"));
        m_benToken = phone::pair(ledger, ben, QStringLiteral("ben's phone"));
    }

    void pairing_keepsOnlyAHashAndRefusesATakenName()
    {
        Ledger ledger(m_ledger);
        QCOMPARE(m_annaToken.size(), 43); // 32 random bytes
        QVERIFY(m_annaToken != m_benToken);
        // Two devices give two stored hashes, and the clear token is not among them.
        const QStringList stored = storetest::column(m_ledger, "SELECT token_hash FROM phone_devices");
        QCOMPARE(stored.size(), 2);
        QVERIFY(!stored.contains(m_annaToken));
        // The taken name with spaces around it is refused, as is a name of blanks only.
        QVERIFY_THROWS_EXCEPTION(AppError, phone::pair(ledger, anna, QStringLiteral(" 妈妈的手机 ")));
        QVERIFY_THROWS_EXCEPTION(AppError, phone::pair(ledger, anna, QStringLiteral("  ")));
        // holderOf() finds the person and the device from the clear token alone.
        QCOMPARE(phone::holderOf(ledger, m_annaToken)->user, anna);
        QCOMPARE(phone::holderOf(ledger, m_annaToken)->device, QStringLiteral("妈妈的手机"));
        // A token one character short finds no holder, so a prefix of a token is not accepted.
        QVERIFY(!phone::holderOf(ledger, m_annaToken.left(42)));
        QCOMPARE(phone::devices(ledger, anna).size(), 1);
    }

    // Each row holds a body, the expected status (201 stored, 400 refused) and the exact error
    // text; a refused row must leave both inboxes empty.
    void entries_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("stored") << entryJson("a1", "12.50") << 201 << QString();
        // The amount may also be a JSON number rather than a string.
        QTest::newRow("number amount") << QByteArray(R"({"id":"a2","type":"收入","category":"工资","amount":3000,"date":"2026-12-01"})")
                                       << 201 << QString();
        // With no date field the entry is still stored; the date then comes from setToday() in
        // entries().
        QTest::newRow("no date: today") << QByteArray(R"({"id":"a3","type":"支出","category":"餐饮","amount":"1"})")
                                        << 201 << QString();
        // Three decimal places are refused, while "12.50" is stored.
        QTest::newRow("bad amount") << entryJson("a4", "12.345") << 400 << QStringLiteral("金额“12.345”无效。");
        QTest::newRow("zero") << entryJson("a5", "0") << 400 << QStringLiteral("金额“0”无效。");
        QTest::newRow("no category") << entryJson("a6", "1", QString()) << 400 << QStringLiteral("请选择项目。");
        QTest::newRow("bad type") << entryJson("a7", "1", QStringLiteral("餐饮"), QString(), QStringLiteral("转账"))
                                  << 400 << QStringLiteral("类型应为“支出”或“收入”。");
        // The id field is present but empty.
        QTest::newRow("no id") << entryJson(QString(), "1") << 400 << QStringLiteral("记录的编号无效。");
        QTest::newRow("not json") << QByteArray("amount=1") << 400 << QStringLiteral("请求的内容不是 JSON 对象。");
        QTest::newRow("bad date") << QByteArray(R"({"id":"a8","type":"支出","category":"餐饮","amount":"1","date":"2026-02-30"})")
                                  << 400 << QStringLiteral("日期无效。");
    }
    void entries()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        web::Service service(m_ledger);
        // Fixes today, so the "no date" row does not depend on the clock.
        service.setToday(QDate(2026, 12, 13));
        // The last argument is the client address, which the service uses to count bad tokens; any
        // value works here.
        const web::Answer answer = service.postEntry(bearer(m_annaToken), body, "10.0.0.2");
        QCOMPARE(errorOf(answer), error);
        QCOMPARE(answer.status, status);
        // A 201 leaves exactly one waiting entry and a 400 leaves none; ben's inbox stays empty in
        // every row.
        QCOMPARE(waitingOf(anna), status == 201 ? 1 : 0);
        QCOMPARE(waitingOf(ben), 0);
    }

    void entrySentAgain_isStoredOnce()
    {
        web::Service service(m_ledger);
        QCOMPARE(service.postEntry(bearer(m_annaToken), entryJson("same", "8"), "a").status, 201);
        // The repeat of an id answers 200, not 201, and stores nothing: the first amount of 8,
        // that is 800 cents, is kept rather than 9.
        QCOMPARE(service.postEntry(bearer(m_annaToken), entryJson("same", "9"), "a").status, 200);
        Ledger ledger(m_ledger);
        const auto waiting = phone::waiting(ledger, anna);
        QCOMPARE(waiting.size(), 1);
        QCOMPARE(waiting.first().entry.amount, Money::fromCents(800));
        QCOMPARE(waiting.first().device, QStringLiteral("妈妈的手机"));
        // Another person's phone may use the same id: it is another book.
        QCOMPARE(service.postEntry(bearer(m_benToken), entryJson("same", "7", QStringLiteral("交通")), "b").status, 201);
        QCOMPARE(waitingOf(ben), 1);
        QCOMPARE(waitingOf(anna), 1);
    }

    void tokens_reachOnlyTheirOwnBook()
    {
        web::Service service(m_ledger);
        const QJsonObject annas = QJsonDocument::fromJson(service.categories(bearer(m_annaToken), "a").body).object();
        QCOMPARE(annas.value("user").toString(), anna);
        // The markup line comes back as the same text in JSON, with nothing escaped or dropped.
        QCOMPARE(annas.value("支出").toVariant().toStringList(),
                 (QStringList{"餐饮", "餐饮 › 早餐", "<b>&\"'</b>"}));
        const QJsonObject bens = QJsonDocument::fromJson(service.categories(bearer(m_benToken), "b").body).object();
        QCOMPARE(bens.value("支出").toVariant().toStringList(), QStringList{"交通"});
        // Nothing in the request names a person: the token does.
        QCOMPARE(service.postEntry(bearer(m_benToken), entryJson("x", "1"), "b").status, 201);
        QCOMPARE(waitingOf(anna), 0);
        QCOMPARE(waitingOf(ben), 1);
    }

    void revokedToken_isRefusedAtOnce()
    {
        web::Service service(m_ledger);
        QCOMPARE(service.postEntry(bearer(m_annaToken), entryJson("r1", "1"), "a").status, 201);
        {
            Ledger ledger(m_ledger);
            // revoke() returns true while the device exists and false once it is gone.
            QVERIFY(phone::revoke(ledger, anna, QStringLiteral("妈妈的手机")));
            QVERIFY(!phone::revoke(ledger, anna, QStringLiteral("妈妈的手机")));
        }
        // The same Service object answers without a restart, so the token is looked up again on
        // this request.
        const web::Answer refused = service.postEntry(bearer(m_annaToken), entryJson("r2", "1"), "a");
        QCOMPARE(refused.status, 401);
        QCOMPARE(service.categories(bearer(m_annaToken), "a").status, 401);
        // The entry posted before the revocation stays waiting.
        QCOMPARE(waitingOf(anna), 1);
    }

    void badTokens_slowDownThatAddressOnly()
    {
        web::Service service(m_ledger);
        // Each of the kBadTokensAllowed failures from "evil" still answers 401. Only the request
        // after them is held back with 429, even with a valid token.
        for (int i = 0; i < web::Service::kBadTokensAllowed; ++i)
            QCOMPARE(service.postEntry("Bearer guess" + QByteArray::number(i), entryJson("g", "1"), "evil").status, 401);
        // Even the right token waits now, from that address; others are not held up.
        QCOMPARE(service.postEntry(bearer(m_annaToken), entryJson("g", "1"), "evil").status, 429);
        // From another address the same token is served, and id "g" is stored once because the
        // refused requests stored nothing.
        QCOMPARE(service.postEntry(bearer(m_annaToken), entryJson("g", "1"), "home").status, 201);
        // A request with no Authorization header from an address without failures gets 401, not
        // 429.
        QCOMPARE(service.categories(QByteArray(), "nobody").status, 401);
    }

    void hostileTexts_comeBackAsTheyWere()
    {
        web::Service service(m_ledger);
        // Markup, a character outside the Basic Multilingual Plane, an emoji, quotes and an
        // ampersand, all of which must be stored unchanged.
        const QString note = QStringLiteral("</script><img src=x onerror=alert(1)> 𠮷😀 \"'&");
        QCOMPARE(service.postEntry(bearer(m_annaToken), entryJson("h", "1", QStringLiteral("<b>&\"'</b>"), note), "a").status,
                 201);
        Ledger ledger(m_ledger);
        const auto waiting = phone::waiting(ledger, anna);
        QCOMPARE(waiting.size(), 1);
        QCOMPARE(waiting.first().entry.note, note);
        QCOMPARE(waiting.first().entry.category, QStringLiteral("<b>&\"'</b>"));
        // The page holds no data: what a phone sent reaches a browser only as JSON, put into the
        // page as text.
        const QByteArray page = service.page().body;
        // The page must not insert text as HTML, which is checked by the absence of innerHTML.
        QVERIFY(!page.contains("innerHTML"));
        QVERIFY(page.size() < 50 * 1024);
    }

    // The real program: the page, an entry, the same entry again, a stranger, a path it does not
    // serve, a request too large, and a clean stop.
    void program_answersOverHttp()
    {
        QProcess web;
        // The program's stderr goes to the test's own, leaving stdout for the line that announces
        // the address.
        web.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        web.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zendrel-web"),
                  {QStringLiteral("--ledger"), m_ledger, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
        QVERIFY(web.waitForStarted());
        QVERIFY(web.waitForReadyRead(10000));
        const QString line = QString::fromUtf8(web.readLine());
        // The port is the run of digits after the last colon, at the end of the first line of
        // output.
        const auto match = QRegularExpression(QStringLiteral(":(\\d+)\\s*$")).match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        const quint16 port = quint16(match.captured(1).toUInt());

        const Reply page = request(port, "GET", "/");
        QCOMPARE(page.status, 200);
        QVERIFY(page.headers.contains("text/html"));
        QVERIFY(page.body.contains("手机记账"));
        // The same entry twice over HTTP gives 201 and then 200, as with the Service directly.
        QCOMPARE(request(port, "POST", "/api/entries", entryJson("p1", "3.5"), bearer(m_annaToken)).status, 201);
        QCOMPARE(request(port, "POST", "/api/entries", entryJson("p1", "3.5"), bearer(m_annaToken)).status, 200);
        const Reply stranger = request(port, "POST", "/api/entries", entryJson("p2", "1"), "Bearer nobody");
        QCOMPARE(stranger.status, 401);
        QVERIFY(QString::fromUtf8(stranger.body).contains(QStringLiteral("令牌无效")));
        QCOMPARE(request(port, "GET", "/api/categories", {}, bearer(m_benToken)).status, 200);
        // Only the paths the program serves are answered; anything else, including a path with
        // "..", gives 404.
        QCOMPARE(request(port, "GET", "/etc/passwd").status, 404);
        QCOMPARE(request(port, "GET", "/../db.zendb").status, 404);
        // A 100 KiB body is refused with 413 and stores nothing, so anna's inbox still holds only
        // p1.
        QCOMPARE(request(port, "POST", "/api/entries", QByteArray(100 * 1024, 'x'), bearer(m_annaToken)).status, 413);
        QCOMPARE(waitingOf(anna), 1);

        // The program must treat terminate() as a request to stop and exit normally with code 0.
        web.terminate();
        QVERIFY(web.waitForFinished(10000));
        QCOMPARE(web.exitStatus(), QProcess::NormalExit);
        QCOMPARE(web.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWeb)
#include "tst_web.moc"
