// zendrel-web: the page a phone books on, served on the home network, its entries put into the
// person's inbox in the ledger. Off until started:
//   zendrel-web [--ledger LOCATION] [--listen HOST:PORT]
#include "core/Errors.h"
#include "store/Location.h"
#include "store/Provision.h"
#include "store/PhoneInbox.h"
#include "web/Service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

namespace {

// The largest request taken: an entry is a few hundred bytes.
constexpr size_t kLargestRequest = 64 * 1024;

void send(httplib::Response& response, const web::Answer& answer)
{
    response.status = answer.status;
    // The body is passed with its explicit size, so bytes after a zero byte are kept.
    response.set_content(answer.body.constData(), size_t(answer.body.size()), answer.contentType.constData());
    // Every answer, the page and error answers included, gets the same headers: no caching, no
    // content sniffing, and a policy allowing only inline script and style plus requests back to
    // this server.
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Content-Security-Policy",
                        "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'");
}

QByteArray header(const httplib::Request& request, const char* name)
{
    // A missing header gives an empty string, which asHolder treats as no token.
    return QByteArray::fromStdString(request.get_header_value(name));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zendrel-web"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("手机记账的网页服务"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("ledger"), QStringLiteral("账本文件或 postgresql:// 地址"), QStringLiteral("location")});
    parser.addOption({QStringLiteral("listen"), QStringLiteral("监听的地址和端口（默认 0.0.0.0:8765）"),
                      QStringLiteral("host:port")});
    parser.process(app);

    // The --ledger option wins over ZENDREL_LEDGER, which wins over ledgerPath(); the environment
    // value is trimmed, the option is not.
    QString location = parser.isSet(QStringLiteral("ledger")) ? parser.value(QStringLiteral("ledger"))
                                                              : qEnvironmentVariable("ZENDREL_LEDGER").trimmed();
    if (location.isEmpty())
        location = ledgerPath();
    // Server locations are passed on as they are; a file must already exist and is made absolute,
    // so it does not depend on the working directory.
    if (!isServerLocation(location)) {
        if (!QFileInfo(location).isFile()) {
            std::fprintf(stderr, "zendrel-web: 账本文件 %s 不存在。\n", qPrintable(location));
            return 1;
        }
        location = QFileInfo(location).absoluteFilePath();
    }
    const QString listen = parser.isSet(QStringLiteral("listen"))
                               ? parser.value(QStringLiteral("listen"))
                               : QStringLiteral("0.0.0.0:%1").arg(phone::kDefaultWebPort);
    const int colon = listen.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    // Everything after the last colon is the port, so "[::1]:8080" gives port 8080 and host
    // "[::1]"; colon <= 0 rejects a value with no colon or with nothing before it, such as
    // ":8080".
    const int port = listen.mid(colon + 1).toInt(&portOk);
    if (colon <= 0 || !portOk || port < 0 || port > 65535) {
        std::fprintf(stderr, "zendrel-web: --listen 应为 主机:端口，而不是“%s”。\n", qPrintable(listen));
        return 2;
    }
    // Brackets around an IPv6 host are removed, giving "::1" in the example above.
    const std::string host = listen.left(colon).remove(QLatin1Char('[')).remove(QLatin1Char(']')).toStdString();

    // SIGINT and SIGTERM are taken by one thread that stops the server; the others never see them.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    // Blocked before the Service, the server and any thread exist, so every thread created
    // afterwards inherits the mask and the signals stay pending until sigwait takes them.
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

    try {
        web::Service service(location);
        httplib::Server server;
        // Bodies larger than this are refused with 413 before postEntry sees them.
        server.set_payload_max_length(kLargestRequest);
        server.set_read_timeout(10, 0);
        server.set_write_timeout(10, 0);
        server.Get("/", [&](const httplib::Request&, httplib::Response& response) { send(response, service.page()); });
        server.Get("/api/categories", [&](const httplib::Request& request, httplib::Response& response) {
            // remote_addr is the key for the bad-token slowdown, so phones reaching the server
            // from one address share a count.
            send(response, service.categories(header(request, "Authorization"),
                                              QByteArray::fromStdString(request.remote_addr)));
        });
        server.Post("/api/entries", [&](const httplib::Request& request, httplib::Response& response) {
            send(response, service.postEntry(header(request, "Authorization"), QByteArray::fromStdString(request.body),
                                             QByteArray::fromStdString(request.remote_addr)));
        });
        // Only the paths above are answered.
        server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
            // The handler only replaces the answer for 404 and 413; other error statuses keep what
            // the server set.
            if (response.status == 404)
                send(response, web::errorAnswer(404, QStringLiteral("没有这个页面。")));
            else if (response.status == 413)
                send(response, web::errorAnswer(413, QStringLiteral("请求太大。")));
        });
        // Port 0 lets the system pick a free port, which bind_to_any_port returns (or -1 on
        // failure), and that number is what gets printed.
        const int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
        if (bound < 0) {
            std::fprintf(stderr, "zendrel-web: 无法在 %s 上监听。\n", qPrintable(listen));
            return 1;
        }
        std::thread stopper([&] {
            int signal = 0;
            // Returns once SIGINT or SIGTERM is pending, which works because every thread blocks
            // both.
            sigwait(&stopping, &signal);
            server.stop();
        });
        // Flushed so a parent reading stdout through a pipe sees the bound port right away.
        std::printf("zendrel-web: listening on %s:%d\n", host.c_str(), bound);
        std::fflush(stdout);
        // Blocks, serving requests, until stop() is called from the stopper thread.
        server.listen_after_bind();
        // If listening ended for another reason, the stopper would still wait in sigwait; sending
        // it SIGTERM wakes it so join() returns, and if it has already finished, the signal is
        // simply left pending.
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
        return 0;
    } catch (const AppError& e) {
        std::fprintf(stderr, "zendrel-web: %s\n", qPrintable(e.message()));
        return 1;
    }
}
