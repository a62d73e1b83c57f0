#pragma once
// The ledger's tables on a PostgreSQL server: those of the ledger file (store/schema.sql), in the
// server's words, with the mark that says which format they are.

// The tables of the format as first made; kServerAddedSchema is run after it.
extern const char* const kServerSchema;
// Tables added to the format later, made where a ledger lacks them.
extern const char* const kServerAddedSchema;
// Every table of the ledger, comma-separated, for statements that take them all (LOCK, TRUNCATE).
extern const char* const kServerTables;
