-- The catalogue's first schema. Types are those both engines share: BIGINT and TEXT (digests
-- and keys are kept as hex text, so no engine-specific byte type is needed).

CREATE TABLE categories (
    id BIGINT PRIMARY KEY,
    turn BIGINT NOT NULL DEFAULT 0,
    detail TEXT NOT NULL DEFAULT '',
    name TEXT NOT NULL,
    app_name TEXT NOT NULL DEFAULT '',
    parent BIGINT NOT NULL DEFAULT 0
);

-- Content-addressed files: one row per stored file, named by the SHA-256 of its bytes.
CREATE TABLE files (
    sha256 TEXT PRIMARY KEY,
    size BIGINT NOT NULL,
    kind TEXT NOT NULL
);

CREATE TABLE addons (
    id BIGINT PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    -- The name with ASCII letters lower-cased, for the names query that ignores their case.
    name_key TEXT NOT NULL,
    title TEXT NOT NULL DEFAULT '',
    topic_id BIGINT NOT NULL DEFAULT 0,
    depand_id BIGINT NOT NULL DEFAULT 0,
    interface_version BIGINT NOT NULL DEFAULT 0,
    author TEXT NOT NULL DEFAULT '',
    type TEXT NOT NULL DEFAULT '',
    version BIGINT NOT NULL,
    create_time BIGINT NOT NULL,
    brief TEXT NOT NULL DEFAULT '',
    -- Name, title and brief lower-cased, for the keyword search.
    search_text TEXT NOT NULL DEFAULT '',
    pv BIGINT NOT NULL DEFAULT 0,
    is_nice BIGINT NOT NULL DEFAULT 0,
    recommended BIGINT NOT NULL DEFAULT 0,
    archive_sha256 TEXT NOT NULL REFERENCES files (sha256),
    cover_sha256 TEXT REFERENCES files (sha256),
    page TEXT NOT NULL DEFAULT ''
);
-- Not "addons_name_key": PostgreSQL gives that name to the UNIQUE constraint on name.
CREATE INDEX addons_by_name_key ON addons (name_key);
CREATE INDEX addons_create_time ON addons (create_time);

CREATE TABLE addon_categories (
    addon_id BIGINT NOT NULL REFERENCES addons (id) ON DELETE CASCADE,
    category_id BIGINT NOT NULL,
    PRIMARY KEY (addon_id, category_id)
);
CREATE INDEX addon_categories_category ON addon_categories (category_id);

CREATE TABLE adverts (
    name TEXT PRIMARY KEY,
    id BIGINT NOT NULL DEFAULT 0,
    ad_type BIGINT NOT NULL DEFAULT 0,
    is_online BIGINT NOT NULL DEFAULT 0,
    code TEXT NOT NULL,
    source TEXT NOT NULL DEFAULT '',
    create_at BIGINT NOT NULL DEFAULT 0
);

-- The newest release of the client: at most one row, id 1.
CREATE TABLE app_update (
    id BIGINT PRIMARY KEY,
    version_code BIGINT NOT NULL,
    comment TEXT NOT NULL DEFAULT '',
    download_url TEXT NOT NULL DEFAULT '',
    version_name TEXT NOT NULL,
    web_url TEXT NOT NULL,
    create_time BIGINT NOT NULL DEFAULT 0,
    force_up BIGINT NOT NULL DEFAULT 0
);

-- Fixed pages of the site (home, chat group, release notes) by path.
CREATE TABLE site_pages (
    path TEXT PRIMARY KEY,
    body TEXT NOT NULL
);

-- password_hash is an argon2id string over the client's digest. An imported account keeps
-- its earlier salted PBKDF2 record (legacy_*) until its first login re-hashes it.
CREATE TABLE accounts (
    id BIGINT PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL DEFAULT '',
    legacy_salt TEXT NOT NULL DEFAULT '',
    legacy_digest TEXT NOT NULL DEFAULT '',
    legacy_iterations BIGINT NOT NULL DEFAULT 0,
    disabled BIGINT NOT NULL DEFAULT 0,
    created BIGINT NOT NULL
);

-- Only the SHA-256 of a token is kept.
CREATE TABLE tokens (
    token_sha256 TEXT PRIMARY KEY,
    account_id BIGINT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    expires BIGINT NOT NULL
);
CREATE INDEX tokens_account ON tokens (account_id);

CREATE TABLE login_failures (
    address TEXT NOT NULL,
    at_ms BIGINT NOT NULL
);
CREATE INDEX login_failures_address ON login_failures (address, at_ms);

-- Settings the instances share, such as the key that signs download links.
CREATE TABLE settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
