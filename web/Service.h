#pragma once
// zendrel-web's answers, apart from the HTTP server that carries them, so the rules are tested
// without a socket: the page, the person's category lists and the entries a paired phone sends.
// Every answer is made under one lock: the ledger object is used by one request at a time.
#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class Ledger;
namespace phone {
struct Holder;
}

namespace web {

struct Answer {
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
};

class Service {
public:
    explicit Service(const QString& ledgerLocation);
    ~Service();

    // The page: the same for everyone, it holds no data; the token stays in the phone's browser.
    Answer page() const;
    // The holder's category lists, as JSON: {"user", "device", "支出": [paths], "收入": [paths]}.
    Answer categories(const QByteArray& authorization, const QByteArray& client);
    // A JSON entry {"id", "type", "category", "amount", "note", "date"}: 201 when stored, 200 when
    // that id was stored before, 4xx with {"error": "..."} otherwise.
    Answer postEntry(const QByteArray& authorization, const QByteArray& body, const QByteArray& client);

    // Bad tokens from one address: after this many within the window, each next try is refused
    // until the window has passed.
    static constexpr int kBadTokensAllowed = 5;
    static constexpr std::chrono::seconds kBadTokenWindow{60};
    // The day an entry without a date is booked on (today; tests set it).
    void setToday(const QDate& day) { m_today = day; }

private:
    struct Slowdown {
        int bad = 0;
        std::chrono::steady_clock::time_point since;
    };
    // Runs `work` for the token's holder, under the lock; an answer refusing the request when the
    // token is wrong or its address is slowed down, 503 when the ledger fails.
    Answer asHolder(const QByteArray& authorization, const QByteArray& client,
                    const std::function<Answer(const phone::Holder&)>& work);

    std::mutex m_lock;
    std::unique_ptr<Ledger> m_ledger;
    QByteArray m_page; // read once: it is the same for everyone
    QHash<QByteArray, Slowdown> m_badTokens;
    QDate m_today;
};

Answer errorAnswer(int status, const QString& message);

} // namespace web
