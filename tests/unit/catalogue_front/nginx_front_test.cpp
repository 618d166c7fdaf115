// The example front in packaging/catalogue/nginx.conf, checked by nginx itself and then run
// for real in front of two loopback instances that fail on purpose, to see which requests it
// sends again.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "loopback_server.h"
#include "temp_dir.h"

namespace veltro {
namespace {

using test::TempDir;

// A path from VELTRO_NGINX wins and is returned without a check, so a wrong one makes the tests
// fail instead of skipping them. The usual places are tried in order after that, and an empty
// result means nginx was not found.
std::string nginxPath() {
    if (const char* path = std::getenv("VELTRO_NGINX"); path != nullptr && *path != '\0')
        return path;
    for (const char* path :
         {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/opt/homebrew/bin/nginx"}) {
        if (::access(path, X_OK) == 0) return path;
    }
    return {};
}

// The main configuration that holds the example in its http block, as Debian's does, with
// every file of nginx's own in `dir`.
std::string mainConfig(const TempDir& dir, const std::string& site, const std::string& extra) {
    // `extra` goes in front of everything because daemon and master_process are directives of the
    // main context and are refused inside the http block. The temp paths are all moved into `dir`
    // so that nginx need not write to its system folders, which an ordinary user often cannot do.
    const std::string d = dir.path().string();
    return extra + "pid " + d + "/nginx.pid;\nerror_log " + d + "/error.log;\nevents {}\nhttp {\n" +
           "    access_log off;\n    client_body_temp_path " + d + "/body;\n    proxy_temp_path " +
           d + "/proxy;\n    fastcgi_temp_path " + d + "/fastcgi;\n    uwsgi_temp_path " + d +
           "/uwsgi;\n    scgi_temp_path " + d + "/scgi;\n    include " + site + ";\n}\n";
}

// Runs the command through the shell and returns its exit status with all it printed. Standard
// error is folded in because nginx reports the result of its configuration test there.
std::pair<int, std::string> runToEnd(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, "popen failed"};
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = ::pclose(pipe);
    // An end by a signal has no exit status and becomes -1, which no real exit status can equal.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// The address is zeroed, so the bind asks for port 0 and the kernel picks a free one, which
// getsockname then reads back. The socket is closed before returning so that nginx can bind the
// port itself.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

// Connects and hangs up without sending a request, so polling nginx with it adds nothing to the
// hits counted by the instances.
bool accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return connected;
}

struct Reply {
    // Stays 0 when the transfer itself fails, which no HTTP status equals, so a broken connection
    // cannot pass for an answer.
    long status = 0;
    std::string headers;
};

// libcurl calls this once for each header line, hence the append. Returning anything but the
// number of bytes given makes it abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}
// Takes the body and forgets it; without a write function libcurl would print it to standard
// output.
std::size_t drop(char*, std::size_t size, std::size_t count, void*) { return size * count; }

Reply request(const std::string& method, const std::string& url,
              const std::vector<std::string>& headers = {}) {
    Reply reply;
    CURL* curl = curl_easy_init();
    curl_slist* list = nullptr;
    for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, drop);
    // Setting the fields is what turns the request into a POST; any other method name is sent as a
    // GET. libcurl keeps only the pointer, which is fine for a literal.
    if (method == "POST") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "modifyTime=0");
    // A 502 still counts as CURLE_OK here, since libcurl treats HTTP errors as failures only when
    // asked to.
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    // The handle refers to the list without copying it, so it is freed only after the transfer.
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return reply;
}

// An instance that answers 502 to everything but /big.json, counting what reaches it.
class FailingInstance {
  public:
    FailingInstance() {
        // The handler can run on a different thread from the test that reads the counts, so both
        // sides take the mutex.
        const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            ++m_hits[req.path];
            if (req.path == "/big.json") {
                m_forwardedFor = req.get_header_value("X-Forwarded-For");
                // Typed as JSON and over 4096 bytes long, so that it is worth compressing and the
                // gzip check at the end has something to see.
                res.set_content("{\"data\":\"" + std::string(4096, 'x') + "\"}",
                                "application/json; charset=utf-8");
                return;
            }
            res.status = 502;
        };
        m_server.server().Get(".*", handle);
        m_server.server().Post(".*", handle);
        m_server.start();
    }
    int port() const { return m_server.port(); }
    int hits(const std::string& path) {
        std::lock_guard lock(m_mutex);
        // A path never asked for gets a new entry of 0, which is why this method is not const.
        return m_hits[path];
    }
    std::string forwardedFor() {
        std::lock_guard lock(m_mutex);
        return m_forwardedFor;
    }

  private:
    test::LoopbackServer m_server;
    std::mutex m_mutex;
    std::map<std::string, int> m_hits;
    std::string m_forwardedFor;
};

// nginx in the foreground as one process, stopped with the test.
class Front {
  public:
    Front(const std::string& nginx, const std::string& config) {
        m_pid = ::fork();
        if (m_pid == 0) {
#ifdef __linux__
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
            ::execl(nginx.c_str(), nginx.c_str(), "-c", config.c_str(),
                    static_cast<char*>(nullptr));
            // Reached only when execl failed. _exit leaves out the exit handlers and buffered
            // output copied from the test process, and running() then reports false.
            _exit(127);
        }
    }
    ~Front() {
        // After a failed fork the pid is -1, and kill with -1 would signal every process this user
        // may signal.
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    // With WNOHANG, waitpid gives 0 while the child is alive. Once it has ended, the first call
    // collects it and gets its pid, and later calls get -1, so the answer stays false.
    bool running() const {
        int status = 0;
        return m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == 0;
    }

  private:
    pid_t m_pid = -1;
};

// Copies the shipped example line by line, changing only its port and its servers, so the routing
// rules under test are the real ones. Lines are matched with their exact indentation and newline:
// a listen line spaced differently in the example would be copied as it stands.
std::string exampleWith(const std::string& upstreams, int port) {
    std::string text = test::readFile(VELTRO_NGINX_EXAMPLE);
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = text.find('\n', at);
        // The extra 1 keeps the newline on the line, which the comparisons below rely on; a last
        // line without one is taken to the end of the text.
        const std::string line =
            text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.find("    server 127.0.0.1:87") == 0) continue;
        if (line == "    listen 80;\n") {
            out += "    listen 127.0.0.1:" + std::to_string(port) + ";\n";
            continue;
        }
        out += line;
        // The heading is already copied at this point, so the new servers land inside the upstream
        // block.
        if (line == "upstream veltro_catalogue {\n") out += upstreams;
    }
    return out;
}

class NginxFrontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_nginx = nginxPath();
        if (m_nginx.empty())
            GTEST_SKIP() << "nginx is not installed (Debian: nginx, which scripts/install-deps.sh "
                            "installs; or set VELTRO_NGINX)";
    }
    std::string m_nginx;
    TempDir m_dir;
};

// The configuration test prints warnings yet still exits with 0, so the output is searched for
// them as well.
TEST_F(NginxFrontTest, AcceptsTheExampleAsShipped) {
    test::writeFile(m_dir / "main.conf", mainConfig(m_dir, VELTRO_NGINX_EXAMPLE, ""));
    const auto [status, output] = runToEnd(m_nginx + " -t -c " + (m_dir / "main.conf").string() +
                                           " -e " + (m_dir / "error.log").string());
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("test is successful"), std::string::npos) << output;
    EXPECT_EQ(output.find("[warn]"), std::string::npos) << output;
}

// A request sent again reaches both instances and one sent once reaches either of them, so the
// hits are added up: 2 means it was retried, 1 that it was not. The client sees 502 both ways, so
// the status alone could not tell them apart.
TEST_F(NginxFrontTest, RetriesOnlyTheReadOnlyPostsOnAnotherInstance) {
    FailingInstance first;
    FailingInstance second;
    const int port = freePort();
    // The instances fail on purpose, so failure counting is off: nginx would otherwise leave
    // both out after a few requests and answer without asking either.
    const std::string upstreams =
        "    server 127.0.0.1:" + std::to_string(first.port()) + " max_fails=0;\n" +
        "    server 127.0.0.1:" + std::to_string(second.port()) + " max_fails=0;\n";
    test::writeFile(m_dir / "front.conf", exampleWith(upstreams, port));
    test::writeFile(m_dir / "main.conf", mainConfig(m_dir, (m_dir / "front.conf").string(),
                                                    "daemon off;\nmaster_process off;\n"));
    // Declared after the instances and so destroyed before them: nginx stops while its upstreams
    // still listen.
    Front front(m_nginx, (m_dir / "main.conf").string());
    // nginx says nothing when it is ready: its port answering is the sign.
    for (int attempt = 0; attempt < 200 && !accepts(port); ++attempt) {
        // The wait lasts at most 200 times 25 ms, about 5 seconds, but a refused configuration
        // ends nginx at once, and this check then fails early and shows its log.
        ASSERT_TRUE(front.running()) << test::readFile(m_dir / "error.log");
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(accepts(port)) << test::readFile(m_dir / "error.log");
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    struct Case {
        const char* name;
        const char* method;
        const char* path;
        int tries;
    };
    const Case cases[] = {
        {"module list", "POST", "/app/addons/get_module_list", 2},
        {"list by category", "POST", "/app/addons/get_list_by_module_id", 2},
        {"keyword search", "POST", "/app/addons/get_list_by_keyword", 2},
        {"names query", "POST", "/app/addons/get_list_by_names", 2},
        {"advertisements", "POST", "/adv/get_by_name", 2},
        {"update check", "POST", "/update/check/PC-mac", 2},
        {"login: never twice", "POST", "/app/login", 1},
        {"registration: never twice", "POST", "/bbs/user/register.html", 1},
        {"a signed link: not on the read-only list", "POST", "/app/addons/get_signed_url", 1},
        {"a longer name is not a list route", "POST", "/app/addons/get_module_list2", 1},
        {"a GET is idempotent", "GET", "/healthz", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = request(c.method, base + c.path);
        EXPECT_EQ(reply.status, 502);
        // The instances count by path and live for the whole test, so each path may stand only
        // once in the table.
        EXPECT_EQ(first.hits(c.path) + second.hits(c.path), c.tries);
    }

    const Reply json = request("GET", base + "/big.json",
                               {"X-Forwarded-For: 203.0.113.99", "Accept-Encoding: gzip"});
    EXPECT_EQ(json.status, 200);
    EXPECT_NE(json.headers.find("Content-Encoding: gzip"), std::string::npos) << json.headers;
    EXPECT_EQ(first.forwardedFor() + second.forwardedFor(), "127.0.0.1")
        << "the front writes the address it saw, never the client's own list";
}

}  // namespace
}  // namespace veltro
