-- The ledger: every free text is stored as Base64 of its GB18030 bytes.
PRAGMA application_id = 1514491460; -- 'ZEND'
PRAGMA user_version = 2;

CREATE TABLE users (
    name TEXT NOT NULL,
    pwd  TEXT NOT NULL
);

CREATE TABLE cates (
    user  TEXT NOT NULL,
    [out] TEXT NOT NULL DEFAULT '',
    [in]  TEXT NOT NULL DEFAULT ''
);

CREATE TABLE data (
    id     INTEGER PRIMARY KEY AUTOINCREMENT,
    user   TEXT NOT NULL,
    date   TEXT NOT NULL,
    type   TEXT NOT NULL,
    cate   TEXT NOT NULL,
    amount REAL NOT NULL,
    notes  TEXT NOT NULL DEFAULT ''
);

CREATE INDEX data_user_date ON data (user, date);

-- Format 2: nothing typed or deleted is lost.

-- Rows typed on an entry page and not saved yet, so a crash loses none of them; in the order typed.
CREATE TABLE drafts (
    id     INTEGER PRIMARY KEY AUTOINCREMENT,
    user   TEXT NOT NULL,
    date   TEXT NOT NULL,
    type   TEXT NOT NULL,
    cate   TEXT NOT NULL,
    amount REAL NOT NULL,
    notes  TEXT NOT NULL DEFAULT ''
);

CREATE INDEX drafts_user ON drafts (user);

-- Stored records deleted, or replaced by an edit, kept for undo and the recycle bin.
CREATE TABLE bin (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    user        TEXT NOT NULL,
    record      INTEGER NOT NULL,  -- the id it had in data
    date        TEXT NOT NULL,
    type        TEXT NOT NULL,
    cate        TEXT NOT NULL,
    amount      REAL NOT NULL,
    notes       TEXT NOT NULL DEFAULT '',
    reason      TEXT NOT NULL,     -- 'deleted' or 'replaced'
    replacement INTEGER,           -- for 'replaced': the id of the record that took its place
    removed     TEXT NOT NULL      -- when, 'yyyy-mm-ddThh:mm:ss' local time
);

CREATE INDEX bin_user ON bin (user, removed);

-- What an account keeps in the ledger besides its books: one value per name.
CREATE TABLE prefs (
    user  TEXT NOT NULL,
    name  TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (user, name)
);
