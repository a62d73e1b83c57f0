/* The least work a CSV report of one person's period can be: a fresh process stepping one
 * statement over the person's rows of the range (with the category's full name, the amount in its
 * income or expense column) and writing each as a CSV line, quoted where needed, then ending.
 * Usage: floor_report LEDGER NAME FROM TO OUTPUT */
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

static void field(FILE* out, const unsigned char* text)
{
    if (!text)
        return;
    if (!strpbrk((const char*)text, ",\"\r\n")) {
        fputs((const char*)text, out);
        return;
    }
    fputc('"', out);
    for (const unsigned char* p = text; *p; ++p) {
        if (*p == '"')
            fputc('"', out);
        fputc(*p, out);
    }
    fputc('"', out);
}

int main(int argc, char** argv)
{
    if (argc != 6) {
        fputs("usage: floor_report LEDGER NAME FROM TO OUTPUT\n", stderr);
        return 2;
    }
    sqlite3* db = NULL;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) {
        fprintf(stderr, "open: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_stmt* st = NULL;
    if (sqlite3_prepare_v2(db,
                           "SELECT r.date, coalesce(p.name || ' › ', '') || c.name,"
                           " iif(r.type = '收入', printf('%d.%02d', r.amount / 100, r.amount % 100), NULL),"
                           " iif(r.type = '支出', printf('%d.%02d', r.amount / 100, r.amount % 100), NULL),"
                           " r.note"
                           " FROM records r JOIN categories c ON c.id = r.category"
                           " LEFT JOIN categories p ON p.id = c.parent"
                           " WHERE r.person = (SELECT id FROM people WHERE name = ?1)"
                           " AND r.date >= ?2 AND r.date <= ?3 ORDER BY r.date, r.type DESC, r.id",
                           -1, &st, NULL) != SQLITE_OK) {
        fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    for (int i = 0; i < 3; ++i)
        sqlite3_bind_text(st, i + 1, argv[i + 2], (int)strlen(argv[i + 2]), SQLITE_STATIC);
    FILE* out = fopen(argv[5], "w");
    if (!out) {
        perror(argv[5]);
        return 1;
    }
    fputs("\xEF\xBB\xBF日期,项目,收入,支出,备注\r\n", out);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < 5; ++c) {
            if (c)
                fputc(',', out);
            field(out, sqlite3_column_text(st, c));
        }
        fputs("\r\n", out);
    }
    if (rc != SQLITE_DONE) {
        fprintf(stderr, "step: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return fclose(out) == 0 ? 0 : 1;
}
