/* The least work a search of one person's period can be: a fresh process opening the ledger,
 * stepping one statement over the person's rows of the range and reading each column, then ending.
 * Prints the rows, a checksum and the milliseconds from opening the ledger to closing it (what the
 * window's search is set against, the process's start being long past there).
 * Usage: floor_search LEDGER NAME FROM TO */
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static double nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv)
{
    if (argc != 5) {
        fputs("usage: floor_search LEDGER NAME FROM TO\n", stderr);
        return 2;
    }
    const double start = nowMs();
    sqlite3* db = NULL;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) {
        fprintf(stderr, "open: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_stmt* st = NULL;
    if (sqlite3_prepare_v2(db,
                           "SELECT id, date, type, category, amount, note FROM records"
                           " WHERE person = (SELECT id FROM people WHERE name = ?1)"
                           " AND date >= ?2 AND date <= ?3",
                           -1, &st, NULL) != SQLITE_OK) {
        fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    for (int i = 0; i < 3; ++i)
        sqlite3_bind_text(st, i + 1, argv[i + 2], (int)strlen(argv[i + 2]), SQLITE_STATIC);
    long long touched = 0, rows = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ++rows;
        touched += sqlite3_column_int64(st, 0) + sqlite3_column_int64(st, 3) + sqlite3_column_int64(st, 4);
        for (int c = 1; c <= 5; c += 2) {
            const unsigned char* text = sqlite3_column_text(st, c == 3 ? 2 : c);
            touched += text ? text[0] : 0;
        }
        const unsigned char* note = sqlite3_column_text(st, 5);
        touched += note ? note[0] : 0;
    }
    if (rc != SQLITE_DONE) {
        fprintf(stderr, "step: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    printf("%lld %lld %.3f\n", rows, touched, nowMs() - start);
    return 0;
}
