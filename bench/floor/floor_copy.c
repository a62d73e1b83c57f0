/* The least work a copy of a ledger's records to a server can be: a fresh process reading the
 * records of the ledger file with one statement and sending them with one COPY, in one transaction
 * that first empties the table, then ANALYZE, as a copy that replaces does. The table has the
 * records' columns, key and indexes, without the checks and references.
 * Usage: floor_copy LEDGER CONNINFO */
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void must(PGconn* conn, const char* sql, ExecStatusType wanted)
{
    PGresult* r = PQexec(conn, sql);
    if (PQresultStatus(r) != wanted) {
        fprintf(stderr, "%s: %s", sql, PQerrorMessage(conn));
        exit(1);
    }
    PQclear(r);
}

/* Appends `text` to the line in COPY's text form: backslash, tab and line breaks escaped. */
static size_t escaped(char* out, const unsigned char* text)
{
    size_t n = 0;
    for (; *text; ++text) {
        switch (*text) {
        case '\\': out[n++] = '\\'; out[n++] = '\\'; break;
        case '\t': out[n++] = '\\'; out[n++] = 't'; break;
        case '\n': out[n++] = '\\'; out[n++] = 'n'; break;
        case '\r': out[n++] = '\\'; out[n++] = 'r'; break;
        default: out[n++] = (char)*text;
        }
    }
    return n;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fputs("usage: floor_copy LEDGER CONNINFO\n", stderr);
        return 2;
    }
    sqlite3* db = NULL;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) {
        fprintf(stderr, "open: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    PGconn* conn = PQconnectdb(argv[2]);
    if (PQstatus(conn) != CONNECTION_OK) {
        fprintf(stderr, "connect: %s", PQerrorMessage(conn));
        return 1;
    }
    must(conn,
         "CREATE TABLE IF NOT EXISTS floor_records (id bigint PRIMARY KEY, person bigint NOT NULL,"
         " date date NOT NULL, type text COLLATE \"C\" NOT NULL, category bigint NOT NULL,"
         " amount bigint NOT NULL, note text COLLATE \"C\" NOT NULL);"
         "CREATE INDEX IF NOT EXISTS floor_records_person_date ON floor_records (person, date, type DESC, id);"
         "CREATE INDEX IF NOT EXISTS floor_records_category ON floor_records (category)",
         PGRES_COMMAND_OK);
    must(conn, "BEGIN", PGRES_COMMAND_OK);
    must(conn, "TRUNCATE floor_records", PGRES_COMMAND_OK);
    must(conn, "COPY floor_records FROM STDIN", PGRES_COPY_IN);
    sqlite3_stmt* st = NULL;
    if (sqlite3_prepare_v2(db, "SELECT id, person, date, type, category, amount, note FROM records", -1, &st,
                           NULL) != SQLITE_OK) {
        fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    size_t capacity = 1 << 16;
    char* line = malloc(capacity);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* type = sqlite3_column_text(st, 3);
        const unsigned char* note = sqlite3_column_text(st, 6);
        const size_t need = 128 + 2 * (strlen((const char*)type) + strlen((const char*)note));
        if (need > capacity) {
            capacity = need;
            line = realloc(line, capacity);
        }
        size_t n = (size_t)sprintf(line, "%lld\t%lld\t%s\t", (long long)sqlite3_column_int64(st, 0),
                                   (long long)sqlite3_column_int64(st, 1), (const char*)sqlite3_column_text(st, 2));
        n += escaped(line + n, type);
        n += (size_t)sprintf(line + n, "\t%lld\t%lld\t", (long long)sqlite3_column_int64(st, 4),
                             (long long)sqlite3_column_int64(st, 5));
        n += escaped(line + n, note);
        line[n++] = '\n';
        if (PQputCopyData(conn, line, (int)n) != 1) {
            fprintf(stderr, "copy: %s", PQerrorMessage(conn));
            return 1;
        }
    }
    free(line);
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (PQputCopyEnd(conn, NULL) != 1) {
        fprintf(stderr, "copy end: %s", PQerrorMessage(conn));
        return 1;
    }
    PGresult* r = PQgetResult(conn);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        fprintf(stderr, "copy: %s", PQerrorMessage(conn));
        return 1;
    }
    PQclear(r);
    while ((r = PQgetResult(conn)))
        PQclear(r);
    must(conn, "COMMIT", PGRES_COMMAND_OK);
    must(conn, "ANALYZE floor_records", PGRES_COMMAND_OK);
    PQfinish(conn);
    return 0;
}
