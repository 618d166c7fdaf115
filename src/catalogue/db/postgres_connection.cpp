#include "catalogue/db/postgres_connection.h"

#include <libpq-fe.h>
#include <locale.h>
#include <poll.h>
#include <stdlib.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

namespace veltro::catalogue::db {
namespace {

// The type numbers of the server's built-in types (pg_type.oid), fixed since long ago.
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kTextOid = 25;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kNumericOid = 1700;

// The catalogue's advisory lock (any number of our own; "veltro" in ASCII), taken by every
// transaction and released with its end.
constexpr const char* kBeginWriting =
    "BEGIN; SET LOCAL lock_timeout = '10s'; SELECT pg_advisory_xact_lock(130177983345263)";

constexpr int kBinary = 1;
constexpr int kText = 0;
// How much of a statement an error message quotes.
constexpr std::size_t kQuotedSql = 80;

std::string firstLine(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    const auto end = text.find('\n');
    return std::string(text.substr(0, end));
}

// A password the URL holds, as written and as libpq decodes it, so that no message repeats it.
std::vector<std::string> passwordsIn(std::string_view url) {
    std::vector<std::string> secrets;
    const auto scheme = url.find("://");
    const std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    const std::string_view beforeQuery = rest.substr(0, rest.find('?'));
    if (const auto at = beforeQuery.rfind('@'); at != std::string_view::npos) {
        const std::string_view userinfo = beforeQuery.substr(0, at);
        if (const auto colon = userinfo.find(':'); colon != std::string_view::npos) {
            secrets.emplace_back(userinfo.substr(colon + 1));
        }
    }
    const std::string text(url);
    char* parseError = nullptr;
    if (PQconninfoOption* options = PQconninfoParse(text.c_str(), &parseError)) {
        for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
            if (o->val != nullptr && std::strcmp(o->keyword, "password") == 0)
                secrets.emplace_back(o->val);
        }
        PQconninfoFree(options);
    }
    PQfreemem(parseError);
    std::erase_if(secrets, [](const std::string& s) { return s.empty(); });
    return secrets;
}

std::string withoutSecrets(std::string text, const std::vector<std::string>& secrets) {
    for (const auto& secret : secrets) {
        for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
            text.replace(at, secret.size(), "***");
        }
    }
    return text;
}

// Reads a number as the server writes it, whatever the process's locale says about commas.
std::optional<double> parseDouble(const char* text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    char* end = nullptr;
    const double value = strtod_l(text, &end, cLocale);
    if (end == text || *end != '\0') return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::array<char, 8> bigEndian(std::uint64_t bits) {
    std::array<char, 8> bytes{};
    for (int i = 7; i >= 0; --i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
    return bytes;
}

// Which of $1..$count the statement's text refers to, outside quoted text, quoted names and
// comments.
std::vector<bool> parametersUsed(std::string_view sql, std::size_t count) {
    std::vector<bool> used(count, false);
    std::size_t i = 0;
    const auto skipPast = [&](std::string_view end) {
        const auto at = sql.find(end, i);
        i = at == std::string_view::npos ? sql.size() : at + end.size();
    };
    while (i < sql.size()) {
        const char c = sql[i++];
        if (c == '\'' || c == '"') {
            // A doubled quote inside is an escaped one: the next pass starts a new run.
            skipPast(std::string_view(&c, 1));
        } else if (c == '-' && i < sql.size() && sql[i] == '-') {
            skipPast("\n");
        } else if (c == '/' && i < sql.size() && sql[i] == '*') {
            skipPast("*/");
        } else if (c == '$') {
            std::size_t number = 0;
            const auto [end, ec] = std::from_chars(sql.data() + i, sql.data() + sql.size(), number);
            if (ec != std::errc()) continue;
            i = static_cast<std::size_t>(end - sql.data());
            if (number >= 1 && number <= count) used[number - 1] = true;
        }
    }
    return used;
}

// The parameters of one statement as libpq takes them; the text and bytes of `params` are
// pointed at, not copied, so `params` must outlive it.
class Parameters {
  public:
    Parameters(std::string_view sql, std::span<const Value> params) {
        const std::size_t n = params.size();
        const auto used = parametersUsed(sql, n);
        m_numbers.reserve(n);
        m_types.reserve(n);
        m_values.reserve(n);
        m_lengths.reserve(n);
        m_formats.assign(n, kBinary);
        for (std::size_t k = 0; k < n; ++k) {
            const Value& value = params[k];
            if (std::holds_alternative<std::monostate>(value)) {
                // A null takes the type the statement gives it; one the statement does not
                // use has none to take, which the server refuses, so it is given one.
                add(used[k] ? 0 : kTextOid, nullptr, 0);
            } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
                m_numbers.push_back(bigEndian(static_cast<std::uint64_t>(*integer)));
                add(kInt8Oid, m_numbers.back().data(), 8);
            } else if (const auto* real = std::get_if<double>(&value)) {
                m_numbers.push_back(bigEndian(std::bit_cast<std::uint64_t>(*real)));
                add(kFloat8Oid, m_numbers.back().data(), 8);
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                add(kTextOid, text->data(), text->size());
            } else {
                const auto& bytes = std::get<Blob>(value).bytes;
                add(kByteaOid, bytes.data(), bytes.size());
            }
        }
    }

    int count() const { return static_cast<int>(m_types.size()); }
    const Oid* types() const { return m_types.data(); }
    const char* const* values() const { return m_values.data(); }
    const int* lengths() const { return m_lengths.data(); }
    const int* formats() const { return m_formats.data(); }

  private:
    void add(Oid type, const char* data, std::size_t length) {
        m_types.push_back(type);
        m_values.push_back(data);
        m_lengths.push_back(static_cast<int>(length));
    }

    std::vector<std::array<char, 8>> m_numbers;
    std::vector<Oid> m_types;
    std::vector<const char*> m_values;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
};

Value cell(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column)) return std::monostate{};
    const char* text = PQgetvalue(result, row, column);
    const std::string_view view(text, static_cast<std::size_t>(PQgetlength(result, row, column)));
    switch (PQftype(result, column)) {
        case kInt2Oid:
        case kInt4Oid:
        case kInt8Oid:
        case kOidOid:
            if (auto integer = parseInteger(view)) return *integer;
            break;
        case kBoolOid:
            return std::int64_t{view == "t" ? 1 : 0};
        case kFloat4Oid:
        case kFloat8Oid:
            if (auto real = parseDouble(text)) return *real;
            break;
        case kNumericOid:
            if (auto integer = parseInteger(view)) return *integer;
            if (auto real = parseDouble(text)) return *real;
            break;
        case kByteaOid: {
            std::size_t length = 0;
            unsigned char* bytes =
                PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
            if (bytes == nullptr) break;
            Blob blob{std::string(reinterpret_cast<const char*>(bytes), length)};
            PQfreemem(bytes);
            return blob;
        }
        default:
            break;
    }
    return std::string(view);
}

struct ClearResult {
    void operator()(PGresult* result) const { PQclear(result); }
};
using ResultPtr = std::unique_ptr<PGresult, ClearResult>;

// Notices ("table ... does not exist, skipping") are chatter for a person at psql, not for
// the service's log.
void ignoreNotice(void*, const char*) {}

class PostgresConnection final : public Connection {
  public:
    PostgresConnection(PGconn* conn, std::string shownUrl, std::vector<std::string> secrets)
        : m_conn(conn), m_shownUrl(std::move(shownUrl)), m_secrets(std::move(secrets)) {}
    ~PostgresConnection() override { PQfinish(m_conn); }
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    Engine engine() const override { return Engine::Postgres; }

    std::expected<std::vector<Row>, Error> query(std::string_view sql,
                                                 std::span<const Value> params) override {
        auto result = run(sql, params);
        if (!result) return std::unexpected(result.error());
        const PGresult* r = result->get();
        const int rows = PQntuples(r);
        const int columns = PQnfields(r);
        std::vector<Row> out(static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i) {
            auto& values = out[static_cast<std::size_t>(i)].values;
            values.reserve(static_cast<std::size_t>(columns));
            for (int j = 0; j < columns; ++j) values.push_back(cell(r, i, j));
        }
        return out;
    }

    std::expected<std::int64_t, Error> execute(std::string_view sql,
                                               std::span<const Value> params) override {
        auto result = run(sql, params);
        if (!result) return std::unexpected(result.error());
        return parseInteger(PQcmdTuples(result->get())).value_or(0);
    }

    std::expected<void, Error> executeScript(std::string_view sql) override {
        if (auto live = ready(); !live) return live;
        const std::string text(sql);
        ResultPtr result(PQexec(m_conn, text.c_str()));
        if (!succeeded(result.get())) return std::unexpected(failure(result.get(), sql));
        return {};
    }

    std::expected<void, Error> begin() override {
        if (m_inTransaction) return std::unexpected(Error("database: a transaction is open"));
        // One transaction at a time per database, as SQLite's BEGIN IMMEDIATE has it: a
        // transaction that reads before it writes (the next id, a name's owner) cannot race
        // another instance's. The wait is bounded like SQLite's busy wait.
        if (auto done = executeScript(kBeginWriting); !done) return done;
        m_inTransaction = true;
        return {};
    }

    std::expected<void, Error> commit() override {
        if (!m_inTransaction) return std::unexpected(Error("database: no transaction is open"));
        m_inTransaction = false;
        if (PQstatus(m_conn) != CONNECTION_OK) {
            return std::unexpected(
                Error("database: the connection was lost, so the transaction was not kept"));
        }
        if (PQtransactionStatus(m_conn) == PQTRANS_INERROR) {
            ResultPtr rolledBack(PQexec(m_conn, "ROLLBACK"));
            return std::unexpected(
                Error("database: a statement of the transaction failed, so it was rolled back"));
        }
        ResultPtr result(PQexec(m_conn, "COMMIT"));
        if (!succeeded(result.get())) {
            // A COMMIT that got no answer may or may not have been applied.
            if (PQstatus(m_conn) != CONNECTION_OK) {
                return std::unexpected(
                    Error("database: the connection was lost during commit; whether it was kept is "
                          "unknown"));
            }
            return std::unexpected(failure(result.get(), "COMMIT"));
        }
        return {};
    }

    std::expected<void, Error> rollback() override {
        if (!m_inTransaction) return std::unexpected(Error("database: no transaction is open"));
        m_inTransaction = false;
        // The server drops the open transaction of a connection it lost: nothing was kept.
        if (PQstatus(m_conn) != CONNECTION_OK) return {};
        ResultPtr result(PQexec(m_conn, "ROLLBACK"));
        if (!succeeded(result.get()) && PQstatus(m_conn) == CONNECTION_OK) {
            return std::unexpected(failure(result.get(), "ROLLBACK"));
        }
        return {};
    }

  private:
    static bool succeeded(const PGresult* result) {
        const auto status = PQresultStatus(result);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ||
               status == PGRES_EMPTY_QUERY;
    }

    std::expected<ResultPtr, Error> run(std::string_view sql, std::span<const Value> params) {
        if (auto live = ready(); !live) return std::unexpected(live.error());
        const std::string text(sql);
        const Parameters p(sql, params);
        ResultPtr result(PQexecParams(m_conn, text.c_str(), p.count(), p.types(), p.values(),
                                      p.lengths(), p.formats(), kText));
        if (!succeeded(result.get())) return std::unexpected(failure(result.get(), sql));
        return result;
    }

    // Makes sure a statement about to run reaches a live server. Outside a transaction a lost
    // connection is opened again first; inside one that would run the rest of the transaction
    // outside it, so the statement fails instead and commit() reports the loss.
    std::expected<void, Error> ready() {
        if (!droppedWhileIdle()) return {};
        if (m_inTransaction) {
            return std::unexpected(Error("database: the connection was lost during a transaction"));
        }
        PQreset(m_conn);
        if (PQstatus(m_conn) != CONNECTION_OK) {
            return std::unexpected(
                Error("database: connect to " + m_shownUrl + ": " +
                      withoutSecrets(firstLine(PQerrorMessage(m_conn)), m_secrets)));
        }
        return {};
    }

    // Between statements the server says nothing unless it is going away (a restart sends a
    // last error and closes), so anything readable now is read to learn whether the
    // connection still stands, without sending a statement that might then be lost.
    bool droppedWhileIdle() {
        if (PQstatus(m_conn) != CONNECTION_OK) return true;
        const int socket = PQsocket(m_conn);
        if (socket < 0) return true;
        for (;;) {
            pollfd waiting{socket, POLLIN, 0};
            const int ready = ::poll(&waiting, 1, 0);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            if (PQconsumeInput(m_conn) == 0 || PQstatus(m_conn) != CONNECTION_OK) return true;
            while (PGnotify* notice = PQnotifies(m_conn)) PQfreemem(notice);
        }
    }

    Error failure(const PGresult* result, std::string_view sql) const {
        const char* primary =
            result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        // The server's detail line is left out: it may quote a row's values (a stored digest).
        std::string reason = primary != nullptr ? primary : firstLine(PQerrorMessage(m_conn));
        if (reason.empty()) reason = "the statement failed";
        return Error("database: " + withoutSecrets(reason, m_secrets) + " in \"" +
                     std::string(sql.substr(0, kQuotedSql)) + "\"");
    }

    PGconn* m_conn;
    std::string m_shownUrl;
    std::vector<std::string> m_secrets;
    bool m_inTransaction = false;
};

}  // namespace

std::string redactedPostgresUrl(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return "(not a URL)";
    const std::string_view head = url.substr(0, scheme + 3);
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find('?'));
    std::string user;
    // The last '@' ends the user's part even when an unencoded '@' sits in the password.
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
        const std::string_view userinfo = rest.substr(0, at);
        user = std::string(userinfo.substr(0, userinfo.find(':'))) + "@";
        rest = rest.substr(at + 1);
    }
    return std::string(head) + user + std::string(rest);
}

std::expected<std::unique_ptr<Connection>, Error> openPostgres(std::string_view url) {
    if (!url.starts_with("postgresql://") && !url.starts_with("postgres://")) {
        return std::unexpected(
            Error("database: not a PostgreSQL URL: " + redactedPostgresUrl(url)));
    }
    const std::string shown = redactedPostgresUrl(url);
    const auto secrets = passwordsIn(url);
    const std::string text(url);
    char* parseError = nullptr;
    PQconninfoOption* parsed = PQconninfoParse(text.c_str(), &parseError);
    if (parsed == nullptr) {
        std::string reason = parseError != nullptr ? firstLine(parseError) : "cannot be read";
        PQfreemem(parseError);
        return std::unexpected(
            Error("database: " + shown + ": " + withoutSecrets(reason, secrets)));
    }
    PQconninfoFree(parsed);

    // Keywords are applied in order, so the URL may change the timeout but not the encoding,
    // which the text values rely on.
    const char* keywords[] = {"connect_timeout", "fallback_application_name", "dbname",
                              "client_encoding", nullptr};
    const char* values[] = {"10", "veltro-catalogue", text.c_str(), "UTF8", nullptr};
    PGconn* conn = PQconnectdbParams(keywords, values, 1);
    if (conn == nullptr)
        return std::unexpected(Error("database: connect to " + shown + ": out of memory"));
    if (PQstatus(conn) != CONNECTION_OK) {
        Error error("database: connect to " + shown + ": " +
                    withoutSecrets(firstLine(PQerrorMessage(conn)), secrets));
        PQfinish(conn);
        return std::unexpected(error);
    }
    PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
    return std::make_unique<PostgresConnection>(conn, shown, secrets);
}

}  // namespace veltro::catalogue::db
