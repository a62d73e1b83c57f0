/*
 * Loads libpq at run time with dlopen and fills a LibPq table through dlsym, one pointer per
 * function that LibPq.h redirects. libpq() runs load() once under std::call_once. When loading
 * fails, only the DbError's message is kept. That call and every later one throw a new DbError
 * with that text, and the load is never tried again. The #undefs must come before load(): with the
 * header's macros still defined, member names such as pq.PQclear in the bind calls would be
 * rewritten into calls to libpq() itself.
 */
#include "store/LibPq.h"

#include "core/Errors.h"

#include <QString>
#include <dlfcn.h>
#include <mutex>

// The names below are the library's functions, not the shorthands LibPq.h gives them.
#undef PQbackendPID
#undef PQclear
#undef PQcmdTuples
#undef PQconnectdbParams
#undef PQconsumeInput
#undef PQdb
#undef PQerrorMessage
#undef PQexec
#undef PQexecParams
#undef PQfinish
#undef PQfreemem
#undef PQgetResult
#undef PQgetisnull
#undef PQgetlength
#undef PQgetvalue
#undef PQhost
#undef PQnotifies
#undef PQntuples
#undef PQputCopyData
#undef PQputCopyEnd
#undef PQreset
#undef PQresultErrorField
#undef PQresultErrorMessage
#undef PQresultStatus
#undef PQsendQuery
#undef PQsendQueryParams
#undef PQsetSingleRowMode
#undef PQsocket
#undef PQstatus
#undef PQconnectionNeedsPassword
#undef PQconnectionUsedPassword
#undef PQparameterStatus
#undef PQserverVersion
#undef PQsetnonblocking
#undef PQisBusy
#undef PQflush
#undef PQgetCancel
#undef PQfreeCancel
#undef PQcancel
#undef PQport
#undef PQuser
#undef PQtransactionStatus
#undef PQescapeLiteral
#undef PQescapeIdentifier
#undef PQnfields
#undef PQfname
#undef PQconnectStart
#undef PQconnectPoll
#undef PQping
#undef PQpingParams
#undef PQconninfoParse
#undef PQconninfoFree
#undef PQencryptPasswordConn
#undef PQsslInUse
#undef PQresStatus

namespace {

LibPq load()
{
    // RTLD_NOW resolves all of the library's symbols here, so a missing dependency fails in dlopen
    // rather than at some later call. RTLD_LOCAL keeps libpq's symbols out of the lookup for
    // libraries loaded afterwards.
    void* lib = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    // The dlerror() text is read in the local 8-bit encoding and appended under the user's
    // message.
    if (!lib)
        throw DbError(QStringLiteral("无法连接家庭服务器：找不到 PostgreSQL 的客户端库 libpq（请安装软件包 libpq5）。\n%1")
                          .arg(QString::fromLocal8Bit(dlerror())));
    // Each field starts out null; only a table in which every lookup succeeded is returned.
    LibPq pq;
    bool complete = true;
    // bind deduces the cast target from the field it is given, so each void* from dlsym becomes
    // exactly the field's function-pointer type. Every lookup still runs after a miss, but
    // complete stays false once any of them returns null.
    const auto bind = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(lib, name));
        complete = complete && function;
    };
    bind(pq.PQbackendPID, "PQbackendPID");
    bind(pq.PQclear, "PQclear");
    bind(pq.PQcmdTuples, "PQcmdTuples");
    bind(pq.PQconnectdbParams, "PQconnectdbParams");
    bind(pq.PQconsumeInput, "PQconsumeInput");
    bind(pq.PQdb, "PQdb");
    bind(pq.PQerrorMessage, "PQerrorMessage");
    bind(pq.PQexec, "PQexec");
    bind(pq.PQexecParams, "PQexecParams");
    bind(pq.PQfinish, "PQfinish");
    bind(pq.PQfreemem, "PQfreemem");
    bind(pq.PQgetResult, "PQgetResult");
    bind(pq.PQgetisnull, "PQgetisnull");
    bind(pq.PQgetlength, "PQgetlength");
    bind(pq.PQgetvalue, "PQgetvalue");
    bind(pq.PQhost, "PQhost");
    bind(pq.PQnotifies, "PQnotifies");
    bind(pq.PQntuples, "PQntuples");
    bind(pq.PQputCopyData, "PQputCopyData");
    bind(pq.PQputCopyEnd, "PQputCopyEnd");
    bind(pq.PQreset, "PQreset");
    bind(pq.PQresultErrorField, "PQresultErrorField");
    bind(pq.PQresultErrorMessage, "PQresultErrorMessage");
    bind(pq.PQresultStatus, "PQresultStatus");
    bind(pq.PQsendQuery, "PQsendQuery");
    bind(pq.PQsendQueryParams, "PQsendQueryParams");
    bind(pq.PQsetSingleRowMode, "PQsetSingleRowMode");
    bind(pq.PQsocket, "PQsocket");
    bind(pq.PQstatus, "PQstatus");
    bind(pq.PQconnectionNeedsPassword, "PQconnectionNeedsPassword");
    bind(pq.PQconnectionUsedPassword, "PQconnectionUsedPassword");
    bind(pq.PQparameterStatus, "PQparameterStatus");
    bind(pq.PQserverVersion, "PQserverVersion");
    bind(pq.PQsetnonblocking, "PQsetnonblocking");
    bind(pq.PQisBusy, "PQisBusy");
    bind(pq.PQflush, "PQflush");
    bind(pq.PQgetCancel, "PQgetCancel");
    bind(pq.PQfreeCancel, "PQfreeCancel");
    bind(pq.PQcancel, "PQcancel");
    bind(pq.PQport, "PQport");
    bind(pq.PQuser, "PQuser");
    bind(pq.PQtransactionStatus, "PQtransactionStatus");
    bind(pq.PQescapeLiteral, "PQescapeLiteral");
    bind(pq.PQescapeIdentifier, "PQescapeIdentifier");
    bind(pq.PQnfields, "PQnfields");
    bind(pq.PQfname, "PQfname");
    bind(pq.PQconnectStart, "PQconnectStart");
    bind(pq.PQconnectPoll, "PQconnectPoll");
    bind(pq.PQping, "PQping");
    bind(pq.PQpingParams, "PQpingParams");
    bind(pq.PQconninfoParse, "PQconninfoParse");
    bind(pq.PQconninfoFree, "PQconninfoFree");
    bind(pq.PQencryptPasswordConn, "PQencryptPasswordConn");
    bind(pq.PQsslInUse, "PQsslInUse");
    bind(pq.PQresStatus, "PQresStatus");
    // A single symbol absent from the library that was found refuses the whole table, so no caller
    // can reach a null pointer through the macros.
    if (!complete)
        throw DbError(QStringLiteral("无法连接家庭服务器：PostgreSQL 的客户端库 libpq 版本太旧。"));
    return pq;
}

} // namespace

// The three statics live for the whole program, so the returned reference stays valid.
// std::call_once makes the first load thread-safe when two threads touch a server ledger at once.
const LibPq& libpq()
{
    static std::once_flag once;
    static LibPq loaded;
    static QString failure;
    std::call_once(once, [] {
        try {
            loaded = load();
        } catch (const DbError& e) {
            // Only the text is kept. The table stays all null, and the check below prevents it
            // from being returned.
            failure = e.message();
        }
    });
    if (!failure.isEmpty())
        throw DbError(failure);
    return loaded;
}
