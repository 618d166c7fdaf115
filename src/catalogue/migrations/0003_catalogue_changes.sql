-- A counter of the changes to the add-ons and categories, bumped in the transaction of each
-- such write, so a running `serve` can tell cheaply whether the lists it keeps in memory are
-- still the database's, whichever process or instance wrote.
CREATE TABLE catalogue_changes (
    id BIGINT PRIMARY KEY,
    counter BIGINT NOT NULL
);
INSERT INTO catalogue_changes (id, counter) VALUES (1, 0);
