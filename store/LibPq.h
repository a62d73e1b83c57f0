/*
 * Declares LibPq, one function pointer per libpq function the server code calls. Each field is
 * typed as decltype(&::Name) of the real declaration in <libpq-fe.h>, so a field's type follows
 * the installed headers' signature. After the struct, each name is redefined as the macro
 * (libpq().Name). A call written PQexec(conn, sql) therefore becomes (libpq().PQexec)(conn, sql):
 * the first such call loads the library, and every call goes through the pointer found then. The
 * macros must come after the struct, because the decltype expressions inside it have to name the
 * library's own declarations rather than the macros.
 */
#pragma once
// libpq, loaded when a server ledger is first used instead of at every start: a program that
// never talks to a server does not pay for loading libpq and the two dozen libraries behind it.
// Included after <libpq-fe.h> in the one file that talks to the server; the calls there read as
// libpq's own.
#include <libpq-fe.h>

// All fields are null until load() in LibPq.cpp assigns them. libpq() hands out a table only after
// every one of them has been found.
struct LibPq {
    // The field's type is exactly the type of the function's address, which lets bind in LibPq.cpp
    // take its cast target from the field itself. Adding a function means adding a field here, a
    // macro below, and an #undef and a bind call in LibPq.cpp.
    decltype(&::PQbackendPID) PQbackendPID = nullptr;
    decltype(&::PQclear) PQclear = nullptr;
    decltype(&::PQcmdTuples) PQcmdTuples = nullptr;
    decltype(&::PQconnectdbParams) PQconnectdbParams = nullptr;
    decltype(&::PQconsumeInput) PQconsumeInput = nullptr;
    decltype(&::PQdb) PQdb = nullptr;
    decltype(&::PQerrorMessage) PQerrorMessage = nullptr;
    decltype(&::PQexec) PQexec = nullptr;
    decltype(&::PQexecParams) PQexecParams = nullptr;
    decltype(&::PQfinish) PQfinish = nullptr;
    // Memory that the library returns for the caller to release, such as the strings from
    // PQescapeLiteral and PQescapeIdentifier, is freed through this same loaded pointer.
    decltype(&::PQfreemem) PQfreemem = nullptr;
    decltype(&::PQgetResult) PQgetResult = nullptr;
    decltype(&::PQgetisnull) PQgetisnull = nullptr;
    decltype(&::PQgetlength) PQgetlength = nullptr;
    decltype(&::PQgetvalue) PQgetvalue = nullptr;
    decltype(&::PQhost) PQhost = nullptr;
    decltype(&::PQnotifies) PQnotifies = nullptr;
    decltype(&::PQntuples) PQntuples = nullptr;
    decltype(&::PQputCopyData) PQputCopyData = nullptr;
    decltype(&::PQputCopyEnd) PQputCopyEnd = nullptr;
    decltype(&::PQreset) PQreset = nullptr;
    decltype(&::PQresultErrorField) PQresultErrorField = nullptr;
    decltype(&::PQresultErrorMessage) PQresultErrorMessage = nullptr;
    decltype(&::PQresultStatus) PQresultStatus = nullptr;
    decltype(&::PQsendQuery) PQsendQuery = nullptr;
    decltype(&::PQsendQueryParams) PQsendQueryParams = nullptr;
    decltype(&::PQsetSingleRowMode) PQsetSingleRowMode = nullptr;
    decltype(&::PQsocket) PQsocket = nullptr;
    decltype(&::PQstatus) PQstatus = nullptr;
    decltype(&::PQconnectionNeedsPassword) PQconnectionNeedsPassword = nullptr;
    decltype(&::PQconnectionUsedPassword) PQconnectionUsedPassword = nullptr;
    decltype(&::PQparameterStatus) PQparameterStatus = nullptr;
    decltype(&::PQserverVersion) PQserverVersion = nullptr;
    decltype(&::PQsetnonblocking) PQsetnonblocking = nullptr;
    decltype(&::PQisBusy) PQisBusy = nullptr;
    decltype(&::PQflush) PQflush = nullptr;
    // PQgetCancel, PQcancel and PQfreeCancel work on a separate cancel object taken from the
    // connection; each is reached through the table like every other call.
    decltype(&::PQgetCancel) PQgetCancel = nullptr;
    decltype(&::PQfreeCancel) PQfreeCancel = nullptr;
    decltype(&::PQcancel) PQcancel = nullptr;
    decltype(&::PQport) PQport = nullptr;
    decltype(&::PQuser) PQuser = nullptr;
    decltype(&::PQtransactionStatus) PQtransactionStatus = nullptr;
    decltype(&::PQescapeLiteral) PQescapeLiteral = nullptr;
    decltype(&::PQescapeIdentifier) PQescapeIdentifier = nullptr;
    decltype(&::PQnfields) PQnfields = nullptr;
    decltype(&::PQfname) PQfname = nullptr;
    decltype(&::PQconnectStart) PQconnectStart = nullptr;
    decltype(&::PQconnectPoll) PQconnectPoll = nullptr;
    decltype(&::PQping) PQping = nullptr;
    decltype(&::PQpingParams) PQpingParams = nullptr;
    decltype(&::PQconninfoParse) PQconninfoParse = nullptr;
    decltype(&::PQconninfoFree) PQconninfoFree = nullptr;
    decltype(&::PQencryptPasswordConn) PQencryptPasswordConn = nullptr;
    decltype(&::PQsslInUse) PQsslInUse = nullptr;
    decltype(&::PQresStatus) PQresStatus = nullptr;
};

// The loaded library; throws DbError, in words a user reads, when it cannot be loaded.
const LibPq& libpq();

// Every expansion calls libpq(), so any use of these names can throw DbError when the library
// cannot be loaded. That includes a use as a plain value, for example passing PQclear as a
// deleter. Used as a value, the name yields the pointer already loaded, not the library's own
// symbol. A file that includes this header cannot declare anything by these names without first
// undefining them.
#define PQbackendPID (libpq().PQbackendPID)
#define PQclear (libpq().PQclear)
#define PQcmdTuples (libpq().PQcmdTuples)
#define PQconnectdbParams (libpq().PQconnectdbParams)
#define PQconsumeInput (libpq().PQconsumeInput)
#define PQdb (libpq().PQdb)
#define PQerrorMessage (libpq().PQerrorMessage)
#define PQexec (libpq().PQexec)
#define PQexecParams (libpq().PQexecParams)
#define PQfinish (libpq().PQfinish)
#define PQfreemem (libpq().PQfreemem)
#define PQgetResult (libpq().PQgetResult)
#define PQgetisnull (libpq().PQgetisnull)
#define PQgetlength (libpq().PQgetlength)
#define PQgetvalue (libpq().PQgetvalue)
#define PQhost (libpq().PQhost)
#define PQnotifies (libpq().PQnotifies)
#define PQntuples (libpq().PQntuples)
#define PQputCopyData (libpq().PQputCopyData)
#define PQputCopyEnd (libpq().PQputCopyEnd)
#define PQreset (libpq().PQreset)
#define PQresultErrorField (libpq().PQresultErrorField)
#define PQresultErrorMessage (libpq().PQresultErrorMessage)
#define PQresultStatus (libpq().PQresultStatus)
#define PQsendQuery (libpq().PQsendQuery)
#define PQsendQueryParams (libpq().PQsendQueryParams)
#define PQsetSingleRowMode (libpq().PQsetSingleRowMode)
#define PQsocket (libpq().PQsocket)
#define PQstatus (libpq().PQstatus)
#define PQconnectionNeedsPassword (libpq().PQconnectionNeedsPassword)
#define PQconnectionUsedPassword (libpq().PQconnectionUsedPassword)
#define PQparameterStatus (libpq().PQparameterStatus)
#define PQserverVersion (libpq().PQserverVersion)
#define PQsetnonblocking (libpq().PQsetnonblocking)
#define PQisBusy (libpq().PQisBusy)
#define PQflush (libpq().PQflush)
#define PQgetCancel (libpq().PQgetCancel)
#define PQfreeCancel (libpq().PQfreeCancel)
#define PQcancel (libpq().PQcancel)
#define PQport (libpq().PQport)
#define PQuser (libpq().PQuser)
#define PQtransactionStatus (libpq().PQtransactionStatus)
#define PQescapeLiteral (libpq().PQescapeLiteral)
#define PQescapeIdentifier (libpq().PQescapeIdentifier)
#define PQnfields (libpq().PQnfields)
#define PQfname (libpq().PQfname)
#define PQconnectStart (libpq().PQconnectStart)
#define PQconnectPoll (libpq().PQconnectPoll)
#define PQping (libpq().PQping)
#define PQpingParams (libpq().PQpingParams)
#define PQconninfoParse (libpq().PQconninfoParse)
#define PQconninfoFree (libpq().PQconninfoFree)
#define PQencryptPasswordConn (libpq().PQencryptPasswordConn)
#define PQsslInUse (libpq().PQsslInUse)
#define PQresStatus (libpq().PQresStatus)
