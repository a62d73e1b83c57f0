-- The ledger, format 3: plain UTF-8 texts, amounts in whole cents, rows that refer to each other by
-- key. Texts are held to what older ledgers could hold (4 MiB), so every one of them comes over;
-- the program asks less of what is typed now (a new account's name is at most 200 characters). The same tables stand in a PostgreSQL ledger (store/ServerSchema.cpp); docs/ledger-schema.md
-- says what each column means.
PRAGMA application_id = 1514491460; -- 'ZEND'
PRAGMA user_version = 3;

-- The people keeping books here, each behind a name and a password.
CREATE TABLE people (
    id            INTEGER PRIMARY KEY AUTOINCREMENT,
    name          TEXT NOT NULL UNIQUE CHECK (length(name) BETWEEN 1 AND 4194304),
    password_hash TEXT NOT NULL CHECK (length(password_hash) BETWEEN 1 AND 1024),
    position      INTEGER NOT NULL -- the login list shows the largest first
) STRICT;

-- A person's categories of one type, in two levels: a level-2 category has a level-1 parent of the
-- same person and type. `offered`: whether the list still offers it (records keep theirs anyway).
CREATE TABLE categories (
    id       INTEGER PRIMARY KEY AUTOINCREMENT,
    person   INTEGER NOT NULL REFERENCES people (id) ON DELETE CASCADE,
    type     TEXT NOT NULL CHECK (type IN ('支出', '收入')),
    name     TEXT NOT NULL CHECK (length(name) <= 4194304),
    parent   INTEGER,
    position INTEGER NOT NULL,
    offered  INTEGER NOT NULL DEFAULT 1 CHECK (offered IN (0, 1)),
    UNIQUE (id, person, type),
    FOREIGN KEY (parent, person, type) REFERENCES categories (id, person, type) ON DELETE CASCADE
) STRICT;
CREATE UNIQUE INDEX categories_name ON categories (person, type, coalesce(parent, 0), name);
CREATE INDEX categories_parent ON categories (parent);

-- Two levels only: a parent is a level-1 category, and a category with children stays level 1.
CREATE TRIGGER categories_two_levels_insert BEFORE INSERT ON categories
WHEN NEW.parent IS NOT NULL AND (SELECT parent FROM categories WHERE id = NEW.parent) IS NOT NULL
BEGIN
    SELECT RAISE(ABORT, 'a category of level 2 cannot have children');
END;
CREATE TRIGGER categories_two_levels_update BEFORE UPDATE OF parent ON categories
WHEN NEW.parent IS NOT NULL AND ((SELECT parent FROM categories WHERE id = NEW.parent) IS NOT NULL
                                 OR EXISTS (SELECT 1 FROM categories WHERE parent = NEW.id))
BEGIN
    SELECT RAISE(ABORT, 'a category of level 2 cannot have children');
END;

-- Stored records: income (收入) or expense (支出) of one person in one of that person's categories
-- of the same type. Amounts in cents, 0.01 to 9,999,999,999.99. Dates are days that exist, as
-- yyyy-mm-dd: date() alone takes a 30 February as it is written, the modifier rolls it over.
-- `outside_budget` (不计入预算): budgets leave the record out; `account`: the money account it
-- moved (NULL: none named). Both added to format 3 later, as the tables below, and written last so
-- that a ledger given them reads as a new one.
CREATE TABLE records (
    id       INTEGER PRIMARY KEY AUTOINCREMENT,
    person   INTEGER NOT NULL REFERENCES people (id) ON DELETE CASCADE,
    date     TEXT NOT NULL CHECK (date(date, '+0 days') IS date),
    type     TEXT NOT NULL CHECK (type IN ('支出', '收入')),
    category INTEGER NOT NULL,
    amount   INTEGER NOT NULL CHECK (amount BETWEEN 1 AND 999999999999),
    note     TEXT NOT NULL DEFAULT '' CHECK (length(note) <= 4194304),
    outside_budget INTEGER NOT NULL DEFAULT 0 CHECK (outside_budget IN (0, 1)),
    account  INTEGER REFERENCES money_accounts (id),
    FOREIGN KEY (category, person, type) REFERENCES categories (id, person, type)
) STRICT;
CREATE INDEX records_person_date ON records (person, date, type DESC);
CREATE INDEX records_category ON records (category);

-- Rows typed on an entry page and not saved yet, so a crash loses none; in the order typed. The
-- category is the text as typed. `owner`: the session (window) that keeps them, empty when none
-- does any more.
CREATE TABLE drafts (
    id       INTEGER PRIMARY KEY AUTOINCREMENT,
    person   INTEGER NOT NULL REFERENCES people (id) ON DELETE CASCADE,
    date     TEXT NOT NULL CHECK (date(date, '+0 days') IS date),
    type     TEXT NOT NULL CHECK (type IN ('支出', '收入')),
    category TEXT NOT NULL CHECK (length(category) <= 4194304),
    amount   INTEGER NOT NULL CHECK (amount BETWEEN 1 AND 999999999999),
    note     TEXT NOT NULL DEFAULT '' CHECK (length(note) <= 4194304),
    owner    TEXT NOT NULL DEFAULT '',
    outside_budget INTEGER NOT NULL DEFAULT 0 CHECK (outside_budget IN (0, 1)),
    account  INTEGER REFERENCES money_accounts (id) ON DELETE SET NULL
) STRICT;
CREATE INDEX drafts_person ON drafts (person);

-- Stored records deleted, or replaced by an edit, kept for undo and the recycle bin.
CREATE TABLE bin (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    person      INTEGER NOT NULL REFERENCES people (id) ON DELETE CASCADE,
    record      INTEGER NOT NULL, -- the id it had among the records
    date        TEXT NOT NULL CHECK (date(date, '+0 days') IS date),
    type        TEXT NOT NULL CHECK (type IN ('支出', '收入')),
    category    INTEGER NOT NULL,
    amount      INTEGER NOT NULL CHECK (amount BETWEEN 1 AND 999999999999),
    note        TEXT NOT NULL DEFAULT '' CHECK (length(note) <= 4194304),
    reason      TEXT NOT NULL CHECK (reason IN ('deleted', 'replaced')),
    replacement INTEGER CHECK ((reason = 'replaced') = (replacement IS NOT NULL)),
    removed     TEXT NOT NULL CHECK (length(removed) BETWEEN 10 AND 40), -- local time, yyyy-mm-ddThh:mm:ss
    outside_budget INTEGER NOT NULL DEFAULT 0 CHECK (outside_budget IN (0, 1)),
    account     INTEGER REFERENCES money_accounts (id) ON DELETE SET NULL,
    FOREIGN KEY (category, person, type) REFERENCES categories (id, person, type)
) STRICT;
CREATE INDEX bin_person ON bin (person, removed);
CREATE INDEX bin_category ON bin (category);

-- What a person keeps in the ledger besides the books: one value per name.
CREATE TABLE settings (
    person INTEGER NOT NULL REFERENCES people (id) ON DELETE CASCADE,
    name   TEXT NOT NULL CHECK (length(name) BETWEEN 1 AND 200),
    value  TEXT NOT NULL CHECK (length(value) <= 65536),
    PRIMARY KEY (person, name)
) STRICT;

-- Bill order numbers ("单号 <number>") an edit took out of a record's note, kept so that the bill row
-- does not come in again. Added to format 3 later: a ledger without it gets it when it is opened for
-- writing.
CREATE TABLE bill_orders (
    person   INTEGER NOT NULL REFERENCES people (id) ON DELETE CASCADE,
    order_no TEXT NOT NULL CHECK (length(order_no) BETWEEN 1 AND 1000),
    date     TEXT NOT NULL CHECK (date(date, '+0 days') IS date), -- the record's day when it was booked
    PRIMARY KEY (person, date, order_no)
) STRICT, WITHOUT ROWID;

-- A person's budget: an amount of a month for all expense (category NULL: the total budget) or
-- for one expense category (a level-2 one counts within its parent's line as well). A row stands
-- from its month on, until the line's next row; with `only_month` it is that month's amount alone.
-- An amount NULL ends the line from that month. Months are the budget months, named by the
-- calendar month they start in. `rollover`: what is left (or overspent) carries into the next
-- month. Added to format 3 later.
CREATE TABLE budgets (
    person     INTEGER NOT NULL REFERENCES people (id) ON DELETE CASCADE,
    category   INTEGER,
    type       TEXT NOT NULL DEFAULT '支出' CHECK (type = '支出'),
    month      TEXT NOT NULL CHECK (month GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]'
                                    AND substr(month, 6, 2) BETWEEN '01' AND '12' AND month >= '0001-01'),
    only_month INTEGER NOT NULL DEFAULT 0 CHECK (only_month IN (0, 1)),
    amount     INTEGER CHECK (amount BETWEEN 0 AND 999999999999),
    rollover   INTEGER NOT NULL DEFAULT 0 CHECK (rollover IN (0, 1)),
    FOREIGN KEY (category, person, type) REFERENCES categories (id, person, type) ON DELETE CASCADE
) STRICT;
-- One total and one line per category for each person and month (NULL counts as the total's key).
CREATE UNIQUE INDEX budgets_line ON budgets (person, coalesce(category, 0), month);
CREATE INDEX budgets_category ON budgets (category);
-- Recurring entries of a person: a record made again and again by a schedule (see core/Recurrence.h).
-- `category` is the key of the category when the rule was saved, `category_path` its path then, for
-- when the key is gone (categories merged). `made_from`: no occurrence before this day is made (an
-- edit changes the future only). Added to format 3 later, as bill_orders.
CREATE TABLE recurring_rules (
    id            INTEGER PRIMARY KEY AUTOINCREMENT,
    person        INTEGER NOT NULL REFERENCES people (id) ON DELETE CASCADE,
    type          TEXT NOT NULL CHECK (type IN ('支出', '收入')),
    category      INTEGER NOT NULL,
    category_path TEXT NOT NULL CHECK (length(category_path) <= 4194304),
    amount        INTEGER NOT NULL CHECK (amount BETWEEN 1 AND 999999999999),
    note          TEXT NOT NULL DEFAULT '' CHECK (length(note) <= 4194304),
    unit          TEXT NOT NULL CHECK (unit IN ('day', 'week', 'month', 'year')),
    every         INTEGER NOT NULL CHECK (every BETWEEN 1 AND 1000),
    day           INTEGER NOT NULL CHECK (day BETWEEN -1 AND 31), -- 0 the start's day, -1 the last
    start         TEXT NOT NULL CHECK (date(start, '+0 days') IS start),
    until         TEXT CHECK (until IS NULL OR date(until, '+0 days') IS until),
    times         INTEGER CHECK (times IS NULL OR times >= 1),
    mode          TEXT NOT NULL CHECK (mode IN ('book', 'confirm')),
    paused        INTEGER NOT NULL DEFAULT 0 CHECK (paused IN (0, 1)),
    remind        INTEGER NOT NULL DEFAULT 0 CHECK (remind BETWEEN 0 AND 365), -- days ahead
    made_from     TEXT NOT NULL CHECK (date(made_from, '+0 days') IS made_from)
) STRICT;
CREATE INDEX recurring_rules_person ON recurring_rules (person);

-- Each occurrence of a rule that came due, once: what became of it. `made` is the record (booked)
-- or the pending row (drafted) it made; a record deleted later leaves its row here, so it is not
-- made again.
CREATE TABLE recurring_occurrences (
    rule    INTEGER NOT NULL REFERENCES recurring_rules (id) ON DELETE CASCADE,
    due     TEXT NOT NULL CHECK (date(due, '+0 days') IS due),
    outcome TEXT NOT NULL CHECK (outcome IN ('booked', 'drafted', 'skipped')),
    made    INTEGER,
    PRIMARY KEY (rule, due)
) STRICT, WITHOUT ROWID;

-- A person's money accounts (资金账户): where money lies and what is owed either way. `kind`: cash
-- 现金, debit 储蓄卡, credit 信用卡, alipay 支付宝, wechat 微信, other 其他, lent 借出/应收, borrowed
-- 借入/应付. The opening balance (signed cents) holds at the start of `opening_date`; balances are
-- computed from it, the records, transfers and adjustments, never stored. Only credit cards have a
-- limit, a statement day and a due day. Added to format 3 later.
CREATE TABLE money_accounts (
    id              INTEGER PRIMARY KEY AUTOINCREMENT,
    person          INTEGER NOT NULL REFERENCES people (id) ON DELETE CASCADE,
    name            TEXT NOT NULL CHECK (length(name) BETWEEN 1 AND 200),
    kind            TEXT NOT NULL CHECK (kind IN ('cash', 'debit', 'credit', 'alipay', 'wechat', 'other', 'lent',
                                                  'borrowed')),
    opening_balance INTEGER NOT NULL DEFAULT 0 CHECK (opening_balance BETWEEN -999999999999 AND 999999999999),
    opening_date    TEXT NOT NULL CHECK (date(opening_date, '+0 days') IS opening_date),
    in_net_assets   INTEGER NOT NULL DEFAULT 1 CHECK (in_net_assets IN (0, 1)),
    credit_limit    INTEGER CHECK (credit_limit BETWEEN 0 AND 999999999999),
    statement_day   INTEGER CHECK (statement_day BETWEEN 1 AND 31),
    due_day         INTEGER CHECK (due_day BETWEEN 1 AND 31),
    hidden          INTEGER NOT NULL DEFAULT 0 CHECK (hidden IN (0, 1)),
    position        INTEGER NOT NULL,
    UNIQUE (id, person),
    CHECK (kind = 'credit' OR (credit_limit IS NULL AND statement_day IS NULL AND due_day IS NULL))
) STRICT;
CREATE UNIQUE INDEX money_accounts_name ON money_accounts (person, name);

-- A record names an account of its own person.
CREATE TRIGGER records_account_insert BEFORE INSERT ON records
WHEN NEW.account IS NOT NULL
     AND NOT EXISTS (SELECT 1 FROM money_accounts WHERE id = NEW.account AND person = NEW.person)
BEGIN
    SELECT RAISE(ABORT, 'a record names an account of its own person');
END;
CREATE TRIGGER records_account_update BEFORE UPDATE OF person, account ON records
WHEN NEW.account IS NOT NULL
     AND NOT EXISTS (SELECT 1 FROM money_accounts WHERE id = NEW.account AND person = NEW.person)
BEGIN
    SELECT RAISE(ABORT, 'a record names an account of its own person');
END;
CREATE INDEX records_account ON records (account, date) WHERE account IS NOT NULL;

-- Money moved between two accounts of a person (转账, a card repaid, money lent or paid back): one
-- row, so it is whole or absent. Never a record: no income, no expense. The fee leaves the
-- from-account with the amount. Added to format 3 later.
CREATE TABLE transfers (
    id           INTEGER PRIMARY KEY AUTOINCREMENT,
    person       INTEGER NOT NULL REFERENCES people (id) ON DELETE CASCADE,
    date         TEXT NOT NULL CHECK (date(date, '+0 days') IS date),
    from_account INTEGER NOT NULL,
    to_account   INTEGER NOT NULL CHECK (to_account <> from_account),
    amount       INTEGER NOT NULL CHECK (amount BETWEEN 1 AND 999999999999),
    fee          INTEGER NOT NULL DEFAULT 0 CHECK (fee BETWEEN 0 AND 999999999999),
    note         TEXT NOT NULL DEFAULT '' CHECK (length(note) <= 4194304),
    FOREIGN KEY (from_account, person) REFERENCES money_accounts (id, person),
    FOREIGN KEY (to_account, person) REFERENCES money_accounts (id, person)
) STRICT;
CREATE INDEX transfers_person ON transfers (person, date);
CREATE INDEX transfers_from ON transfers (from_account, date);
CREATE INDEX transfers_to ON transfers (to_account, date);

-- 余额校准: on `date` the account ended the day at `balance`; one a day per account. Never income
-- or expense. Added to format 3 later.
CREATE TABLE balance_adjustments (
    id      INTEGER PRIMARY KEY AUTOINCREMENT,
    person  INTEGER NOT NULL REFERENCES people (id) ON DELETE CASCADE,
    account INTEGER NOT NULL,
    date    TEXT NOT NULL CHECK (date(date, '+0 days') IS date),
    balance INTEGER NOT NULL CHECK (balance BETWEEN -999999999999 AND 999999999999),
    note    TEXT NOT NULL DEFAULT '' CHECK (length(note) <= 4194304),
    FOREIGN KEY (account, person) REFERENCES money_accounts (id, person)
) STRICT;
CREATE UNIQUE INDEX balance_adjustments_day ON balance_adjustments (account, date);
CREATE INDEX balance_adjustments_person ON balance_adjustments (person);
-- Phones paired with a person's book (手机记账): the name the person gave each and the hash of its
-- token; the token itself is shown once, at pairing, and kept nowhere. Deleting the row revokes it.
-- Added to format 3 later, as bill_orders.
CREATE TABLE phone_devices (
    id         INTEGER PRIMARY KEY AUTOINCREMENT,
    person     INTEGER NOT NULL REFERENCES people (id) ON DELETE CASCADE,
    name       TEXT NOT NULL CHECK (length(name) BETWEEN 1 AND 200),
    token_hash TEXT NOT NULL UNIQUE CHECK (length(token_hash) = 64),
    paired     TEXT NOT NULL CHECK (length(paired) BETWEEN 10 AND 40), -- local time, yyyy-mm-ddThh:mm:ss
    UNIQUE (person, name)
) STRICT;

-- Entries booked on a phone, waiting to be taken into the person's pending list. `entry` is the id
-- the phone made for it: stored once per person, however often it is sent. `draft`: the pending row
-- it became, NULL while it waits. The category is the path as the phone sent it. Added later.
CREATE TABLE phone_inbox (
    person   INTEGER NOT NULL REFERENCES people (id) ON DELETE CASCADE,
    entry    TEXT NOT NULL CHECK (length(entry) BETWEEN 1 AND 100),
    device   TEXT NOT NULL CHECK (length(device) BETWEEN 1 AND 200),
    received TEXT NOT NULL CHECK (length(received) BETWEEN 10 AND 40), -- local time
    date     TEXT NOT NULL CHECK (date(date, '+0 days') IS date),
    type     TEXT NOT NULL CHECK (type IN ('支出', '收入')),
    category TEXT NOT NULL CHECK (length(category) <= 4194304),
    amount   INTEGER NOT NULL CHECK (amount BETWEEN 1 AND 999999999999),
    note     TEXT NOT NULL DEFAULT '' CHECK (length(note) <= 4194304),
    draft    INTEGER,
    PRIMARY KEY (person, entry)
) STRICT, WITHOUT ROWID;
CREATE INDEX phone_inbox_waiting ON phone_inbox (person, draft);

-- For reading the ledger with other tools: names instead of keys, amounts in yuan.
CREATE VIEW category_paths AS
SELECT c.id, c.person, c.type, c.name, c.parent, c.offered,
       CASE WHEN c.parent IS NULL THEN c.name ELSE p.name || ' › ' || c.name END AS path
FROM categories c LEFT JOIN categories p ON p.id = c.parent;

CREATE VIEW people_list AS
SELECT id, name FROM people;

CREATE VIEW records_list AS
SELECT r.id, pe.name AS person, r.date, r.type, cp.path AS category, printf('%.2f', r.amount / 100.0) AS yuan,
       r.amount AS cents, r.note
FROM records r JOIN people pe ON pe.id = r.person JOIN category_paths cp ON cp.id = r.category;

CREATE VIEW categories_list AS
SELECT cp.id, pe.name AS person, cp.type, cp.path, cp.offered
FROM category_paths cp JOIN people pe ON pe.id = cp.person;
