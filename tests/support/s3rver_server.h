#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "temp_dir.h"

namespace veltro::test {

// A real S3-compatible server for a test program: s3rver (npm, installed with the end-to-end
// tests' packages) under node, its objects in a temporary folder, listening on a free
// loopback port, with one bucket made at start. It takes the access key "S3RVER" with the
// secret "S3RVER". On Linux it dies with the test process.
class S3rverServer {
  public:
    static constexpr const char* kAccessKey = "S3RVER";
    static constexpr const char* kSecret = "S3RVER";

    ~S3rverServer();
    S3rverServer(const S3rverServer&) = delete;
    S3rverServer& operator=(const S3rverServer&) = delete;

    // node from $VELTRO_NODE or the PATH; s3rver's script from $VELTRO_S3RVER or the build's
    // default (tests/e2e/node_modules).
    static std::string nodePath();
    static std::string scriptPath();
    // Empty when both are there; otherwise why a test needing them skips.
    static std::string missingReason();

    static std::expected<std::unique_ptr<S3rverServer>, std::string> start(std::string bucket);

    // "http://127.0.0.1:PORT"
    std::string endpoint() const;
    int port() const { return m_port; }
    const std::string& bucket() const { return m_bucket; }
    // Stops the server (as a kill would); start() again serves the same objects and port.
    void stop();
    std::expected<void, std::string> restart();
    std::string log() const;

  private:
    S3rverServer() = default;
    std::expected<void, std::string> launch(int port);

    TempDir m_dir;
    std::string m_bucket;
    int m_port = 0;
    pid_t m_pid = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_log;
    std::size_t m_runStart = 0;
    bool m_ready = false;
    bool m_closed = false;
};

}  // namespace veltro::test
