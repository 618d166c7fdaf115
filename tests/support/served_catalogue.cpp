/*
 * Builds a whole catalogue service inside the test process. The constructor opens a store pool and
 * a file store in a temporary folder, migrates the database, imports the samples, and then
 * connects the service to a loopback HTTP server and starts it. The archive digests found after
 * the import are kept, so archives replaced during a test can be put back. Errors in the results
 * unwrapped here become exceptions.
 */
#include "served_catalogue.h"

#include <stdexcept>

#include "catalogue/db/migrations.h"
#include "catalogue/files/file_store.h"
#include "catalogue/http/server.h"
#include "catalogue/import/sample_import.h"

namespace veltro::test {
namespace {

template <typename T>
T valueOf(std::expected<T, Error> result) {
    if (!result) throw std::runtime_error(result.error().text());
    return std::move(*result);
}

// The counterpart of valueOf for results that carry no value to hand back.
void check(const std::expected<void, Error>& result) {
    if (!result) throw std::runtime_error(result.error().text());
}

}  // namespace

ServedCatalogue::ServedCatalogue(const std::filesystem::path& dataFolder) {
    const std::string dbUrl = "sqlite:" + (m_state / "catalogue.db").string();
    const std::string filesUrl = "file:" + (m_state / "files").string();
    m_pool = std::make_unique<catalogue::StorePool>(dbUrl, 8);
    auto files = valueOf(catalogue::FileStore::open(filesUrl));
    std::string key;
    {
        auto store = valueOf(m_pool->lease());
        // The migration has to come first: the import, the add-on listing and the signing key all
        // use the same store after it.
        valueOf(catalogue::db::migrate(store->connection()));
        valueOf(catalogue::importSamples(*store, files, dataFolder));
        for (const auto& addon : valueOf(store->addons()))
            m_imported[addon.name] = addon.archiveSha256;
        key = valueOf(catalogue::LinkSigner::keyFrom(*store));
    }
    m_service = std::make_unique<catalogue::Service>(
        *m_pool, std::make_unique<catalogue::FileStore>(std::move(files)),
        catalogue::Accounts(catalogue::AccountSettings{.cost = catalogue::HashCost::Interactive},
                            catalogue::systemClock()),
        catalogue::LinkSigner(key, 60), "", catalogue::systemClock());
    // faults() dereferences this pointer without a check, so the table is made before the
    // constructor ends.
    m_service->faults = std::make_unique<catalogue::FaultTable>();
    catalogue::configureServer(m_server.serverAs<catalogue::HttpServer>(), *m_service,
                               catalogue::ServerLimits{});
    m_server.start();
    m_service->base = m_server.url("/");
}

void ServedCatalogue::addUser(std::string_view name, std::string_view password) {
    auto store = valueOf(m_pool->lease());
    check(m_service->accounts.addUser(*store, name, password));
}

void ServedCatalogue::setArchive(const std::string& addon, const std::string& sha256) {
    auto store = valueOf(m_pool->lease());
    auto record = valueOf(store->addonByName(addon));
    // A lookup can succeed and still find nothing; valueOf only catches the lookup that failed.
    if (!record) throw std::runtime_error("no add-on " + addon);
    record->archiveSha256 = sha256;
    valueOf(store->saveAddon(*record));
}

void ServedCatalogue::serveArchive(const std::string& addon, std::string_view bytes) {
    // The bytes are stored and recorded before the add-on points to their digest, so a request in
    // between still gets the earlier archive. The inner scope ends its lease before setArchive
    // takes another.
    auto stored = valueOf(m_service->files.putBytes(bytes));
    {
        auto store = valueOf(m_pool->lease());
        check(store->putFile({stored.sha256, stored.size, "archive"}));
    }
    setArchive(addon, stored.sha256);
}

void ServedCatalogue::restoreArchives() {
    for (const auto& [addon, sha256] : m_imported) setArchive(addon, sha256);
}

}  // namespace veltro::test
