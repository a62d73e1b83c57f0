/*
 * Turns requests from a paired phone into Answers (status, content type, body) with no socket
 * involved: the page read from a compiled-in resource, the holder's category paths, and posted
 * entries put into the ledger. Both token-guarded calls go through asHolder. It takes the single
 * mutex, applies the per-address slowdown kept in m_badTokens, and resolves the bearer token to a
 * phone::Holder before running the request's own work. Ledger failures thrown as AppError become
 * 503 answers, and bad input becomes a 400 answer; errorAnswer builds both as JSON with one
 * "error" field.
 */
#include "web/Service.h"

#include "core/Errors.h"
#include "core/Records.h"
#include "store/Ledger.h"
#include "store/PhoneInbox.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The page is a resource of this library, which a program links statically.
static void loadPage()
{
    // Q_INIT_RESOURCE is kept in a file-scope function because Qt's macro cannot be used inside a
    // namespace; without this call a statically linked program would not find ":/web/page.html".
    Q_INIT_RESOURCE(web);
}

namespace web {

namespace {

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString tokenOf(const QByteArray& authorization)
{
    // The scheme must match exactly, case included, with one space after it; anything else yields
    // an empty token, which asHolder counts as a bad try.
    const QByteArray prefix = "Bearer ";
    if (!authorization.startsWith(prefix))
        return QString();
    return QString::fromLatin1(authorization.mid(prefix.size()).trimmed());
}

QJsonArray paths(Ledger& ledger, const QString& user, RecordType type)
{
    QJsonArray list;
    // One path string per category entry, in the order the ledger returns them.
    for (const CategoryEntry& e : ledger.categoryEntries(user, type))
        list.append(e.path());
    return list;
}

} // namespace

Answer errorAnswer(int status, const QString& message)
{
    return {status, "application/json; charset=utf-8", json({{QStringLiteral("error"), message}})};
}

Service::Service(const QString& ledgerLocation) : m_ledger(std::make_unique<Ledger>(ledgerLocation))
{
    loadPage();
    // If the resource cannot be opened, m_page stays empty and page() answers 500 instead of
    // construction failing.
    QFile file(QStringLiteral(":/web/page.html"));
    if (file.open(QIODevice::ReadOnly))
        m_page = file.readAll();
}

Service::~Service() = default;

Answer Service::page() const
{
    if (m_page.isEmpty())
        return errorAnswer(500, QStringLiteral("页面缺失。"));
    return {200, "text/html; charset=utf-8", m_page};
}

Answer Service::asHolder(const QByteArray& authorization, const QByteArray& client,
                         const std::function<Answer(const phone::Holder&)>& work)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    try {
        const auto now = std::chrono::steady_clock::now();
        // operator[] creates a default Slowdown for a new address; its since is the clock's epoch,
        // so the window test below resets it to start now.
        Slowdown& slow = m_badTokens[client];
        // The window starts at the first request after the previous window expired, not at the
        // first bad token: with five bad tokens between 0s and 10s, every request gets 429 until
        // 60s, then the count restarts.
        if (now - slow.since > kBadTokenWindow)
            slow = {0, now};
        // Checked before the token is looked at, so during a slowdown even a correct token is
        // refused.
        if (slow.bad >= kBadTokensAllowed)
            return errorAnswer(429, QStringLiteral("令牌错误的次数太多，请一分钟后再试。"));
        const QString token = tokenOf(authorization);
        // An empty token is not looked up but still counts as a bad try.
        const auto found = token.isEmpty() ? std::nullopt : phone::holderOf(*m_ledger, token);
        if (!found) {
            ++slow.bad;
            return errorAnswer(401, QStringLiteral("令牌无效或已取消配对：请在电脑上重新配对这部手机。"));
        }
        // A good token drops the address's record entirely.
        m_badTokens.remove(client);
        // work runs while the lock is held, so ledger use by all requests is serialized; only
        // AppError is caught here, other exceptions pass to the caller.
        return work(*found);
    } catch (const AppError& e) {
        return errorAnswer(503, e.message());
    }
}

Answer Service::categories(const QByteArray& authorization, const QByteArray& client)
{
    return asHolder(authorization, client, [this](const phone::Holder& holder) {
        const QJsonObject object{{QStringLiteral("user"), holder.user},
                                 {QStringLiteral("device"), holder.device},
                                 {typeText(RecordType::Expense), paths(*m_ledger, holder.user, RecordType::Expense)},
                                 {typeText(RecordType::Income), paths(*m_ledger, holder.user, RecordType::Income)}};
        return Answer{200, "application/json; charset=utf-8", json(object)};
    });
}

Answer Service::postEntry(const QByteArray& authorization, const QByteArray& body, const QByteArray& client)
{
    return asHolder(authorization, client, [&](const phone::Holder& holder) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            return errorAnswer(400, QStringLiteral("请求的内容不是 JSON 对象。"));
        const QJsonObject o = document.object();
        const auto text = [&o](const char* key) {
            const QJsonValue v = o.value(QLatin1String(key));
            // Strings pass as they are, numbers become two-decimal text (12.5 becomes "12.50", so
            // an amount may be sent as a number), and booleans, null, arrays, objects or missing
            // keys give an empty string.
            return v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble(), 'f', 2) : QString();
        };
        phone::Entry entry;
        entry.id = text("id").trimmed();
        // An unrecognized or empty type rejects the whole entry before category or amount are
        // read.
        const auto type = typeFromText(text("type"));
        if (!type)
            return errorAnswer(400, QStringLiteral("类型应为“支出”或“收入”。"));
        entry.type = *type;
        entry.category = text("category").trimmed();
        const auto amount = Money::parse(text("amount"));
        if (!amount)
            return errorAnswer(400, QStringLiteral("金额“%1”无效。").arg(text("amount")));
        entry.amount = *amount;
        entry.note = text("note");
        const QString date = text("date").trimmed();
        // No date means the day set by setToday, or the current date when none was set; a date not
        // in yyyy-MM-dd form yields an invalid QDate that is handed to entryProblem like any
        // other.
        entry.date = date.isEmpty() ? (m_today.isValid() ? m_today : QDate::currentDate())
                                    : QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
        const QString problem = phone::entryProblem(entry);
        if (!problem.isEmpty())
            return errorAnswer(400, problem);
        const phone::Stored stored = phone::put(*m_ledger, holder, entry);
        const QJsonObject answer{{QStringLiteral("id"), entry.id},
                                 {QStringLiteral("stored"), stored == phone::Stored::New}};
        // A repeated id is not an error: put reports it as already stored and the answer is 200
        // with stored false, so a phone may resend the same entry.
        return Answer{stored == phone::Stored::New ? 201 : 200, "application/json; charset=utf-8", json(answer)};
    });
}

} // namespace web
