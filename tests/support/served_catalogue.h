#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "catalogue/http/server.h"
#include "catalogue/http/service.h"
#include "loopback_server.h"
#include "temp_dir.h"

namespace veltro::test {

// veltro-catalogue's service on a loopback port, over a fresh SQLite database filled from a
// data folder of the sample format, with the tests' fault table on.
class ServedCatalogue {
  public:
    explicit ServedCatalogue(const std::filesystem::path& dataFolder);

    std::string url() const { return m_server.url(); }
    catalogue::FaultTable& faults() { return *m_service->faults; }
    // An account the client can log in to with `password`.
    void addUser(std::string_view name, std::string_view password);
    // Serves `bytes` as the add-on's archive from now on.
    void serveArchive(const std::string& addon, std::string_view bytes);
    // The archives as they were imported.
    void restoreArchives();

  private:
    void setArchive(const std::string& addon, const std::string& sha256);

    TempDir m_state;
    std::unique_ptr<catalogue::StorePool> m_pool;
    std::unique_ptr<catalogue::Service> m_service;
    std::map<std::string, std::string> m_imported;  // add-on -> archive digest
    LoopbackServer m_server{std::make_unique<catalogue::HttpServer>()};
};

}  // namespace veltro::test
