-- Where add-ons are followed from: one row per source (a GitHub repository, a WoWInterface
-- file, a Tukui slug) and what the last syncs learnt of it. Times in milliseconds since the
-- epoch, 0 for never.
CREATE TABLE sources (
    kind TEXT NOT NULL,
    id TEXT NOT NULL,
    -- The catalogue's category for its add-on; NULL: mapped from what the source says.
    category BIGINT,
    prerelease BIGINT NOT NULL DEFAULT 0,
    -- The top folder given with --name, empty when the archive tells it.
    given_name TEXT NOT NULL DEFAULT '',
    -- The add-on it fills, once a release was imported.
    addon_name TEXT NOT NULL DEFAULT '',
    -- The page of the release last taken, which the add-on's topic page links to.
    page_url TEXT NOT NULL DEFAULT '',
    etag TEXT NOT NULL DEFAULT '',
    last_success BIGINT NOT NULL DEFAULT 0,
    last_error TEXT NOT NULL DEFAULT '',
    last_version TEXT NOT NULL DEFAULT '',
    last_try_failed BIGINT NOT NULL DEFAULT 0,
    added BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (kind, id)
);
CREATE INDEX sources_addon ON sources (addon_name);
