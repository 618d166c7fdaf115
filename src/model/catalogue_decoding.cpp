/*
 * Turns an answer body into typed records in two steps: parseJson builds a JsonValue tree, then
 * one Decoder walks it and writes into the envelope. The forEachField overloads link JSON keys to
 * struct fields, and the Record concept lets the decoder recurse into whatever has such a table. A
 * mismatch is noted and the walk goes on, so a result can hold both data and an error.
 */
#include "model/catalogue_decoding.h"

#include <limits>
#include <type_traits>

#include "model/json_value.h"
#include "model/key_matching.h"

namespace veltro {
namespace {

// Field tables: visit(key, field) for every field of a record, in declared order.
template <typename Visit>
void forEachField(Category& r, Visit&& visit) {
    visit("id", r.Id);
    visit("turn", r.Turn);
    visit("detail", r.Detail);
    visit("name", r.Name);
    visit("appName", r.AppName);
    visit("parent", r.Parent);
}

template <typename Visit>
void forEachField(OnlineAddon& r, Visit&& visit) {
    visit("id", r.Id);
    visit("topicId", r.TopicId);
    visit("depand_id", r.DepandId);
    visit("path", r.Path);
    visit("interfaceVersion", r.InterfaceVersion);
    visit("author", r.Author);
    visit("type", r.Type);
    visit("version", r.Version);
    visit("createTime", r.CreateTime);
    visit("name", r.Name);
    visit("brief", r.Brief);
    visit("cover", r.Cover);
    visit("pv", r.Pv);
    visit("isNice", r.IsNice);
}

template <typename Visit>
void forEachField(Update& r, Visit&& visit) {
    visit("id", r.Id);
    visit("versionCode", r.VersionCode);
    visit("comment", r.Comment);
    visit("downloadUrl", r.DownloadUrl);
    visit("versionName", r.VersionName);
    visit("webUrl", r.WebUrl);
    visit("createTime", r.CreateTime);
    visit("forceUp", r.ForceUp);
}

template <typename Visit>
void forEachField(Advertisement& r, Visit&& visit) {
    visit("id", r.Id);
    visit("ad_type", r.AdType);
    visit("is_online", r.IsOnline);
    visit("code", r.Code);
    visit("name", r.Name);
    visit("source", r.Source);
    visit("create_at", r.CreateAt);
}

template <typename T, typename Visit>
void forEachField(Envelope<T>& r, Visit&& visit) {
    visit("code", r.Code);
    visit("message", r.Message);
    visit("data", r.Data);
}

// A type counts as a record once it has a field table, so a new record needs a forEachField
// overload but no new decode. std::string and vectors have none and keep to their own overloads.
template <typename T>
concept Record = requires(T& r) {
    forEachField(r, [](std::string_view, auto&) {});
};

// Keeps the first decoding error; `where` names the value as a path from the body's root.
class Decoder {
  public:
    std::optional<Error> takeError() { return std::move(m_error); }

    template <typename Int>
    requires std::is_integral_v<Int>
    void decode(const JsonValue& v, Int& out, const std::string& where) {
        using Limits = std::numeric_limits<Int>;
        // Width for the messages: digits leaves out the sign bit, so std::int8_t gives 7 + 1 = 8
        // and std::int64_t 63 + 1 = 64.
        static const std::string kBits =
            std::to_string(Limits::digits + (Limits::is_signed ? 1 : 0));
        switch (v.kind) {
            case JsonValue::Kind::Null:
                return;
            case JsonValue::Kind::Integer:
                // Numbers of this kind are negative, so only the lower bound needs a test: for
                // std::int8_t -128 passes and -129 breaks out to the failure below.
                if (v.integer >= Limits::min()) {
                    out = static_cast<Int>(v.integer);
                    return;
                }
                break;
            case JsonValue::Kind::Unsigned:
                // Compared as unsigned, so values above the std::int64_t maximum are caught before
                // the cast. ForceUp takes 127, while 300 is reported and leaves the field as it
                // was.
                if (v.unsignedInteger <= static_cast<std::uint64_t>(Limits::max())) {
                    out = static_cast<Int>(v.unsignedInteger);
                    return;
                }
                break;
            case JsonValue::Kind::WideInteger:
                break;
            default:
                return fail(where, v, "an integer of " + kBits + " bits");
        }
        fail(where, "the number does not fit in " + kBits + " bits");
    }

    void decode(const JsonValue& v, std::string& out, const std::string& where) {
        if (v.kind == JsonValue::Kind::Null) return;
        if (v.kind != JsonValue::Kind::String) return fail(where, v, "a string");
        out = v.text;
    }

    template <typename T>
    void decode(const JsonValue& v, std::vector<T>& out, const std::string& where) {
        if (v.kind == JsonValue::Kind::Null) return;
        if (v.kind != JsonValue::Kind::Array) return fail(where, v, "an array");
        // Sizing the list first discards what an earlier duplicate key put there and keeps
        // positions: an element that is null or of the wrong kind stays a zero T instead of being
        // dropped.
        out.assign(v.items.size(), T{});
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            decode(v.items[i], out[i], where + "[" + std::to_string(i) + "]");
        }
    }

    template <Record T>
    void decode(const JsonValue& v, T& out, const std::string& where) {
        if (v.kind == JsonValue::Kind::Null) return;
        if (v.kind != JsonValue::Kind::Object) return fail(where, v, "an object");
        // Duplicates are decoded into the same field, one after the other: {"id":5,"id":null}
        // keeps 5, because null returns without writing.
        for (const auto& [key, member] : v.members) {
            applyToMatchingField(
                key, [&](auto&& visit) { forEachField(out, visit); },
                [&](auto& field) {
                    // The path uses the key as the document spells it. In
                    // {"data":[{"id":1},{"id":"x"}]} the error names data[1].id, and the first id
                    // is still decoded as 1.
                    decode(member, field, where.empty() ? key : where + "." + key);
                });
        }
    }

  private:
    void fail(const std::string& where, const JsonValue& v, const std::string& expected) {
        fail(where, "expected " + expected + ", found " + std::string(describeKind(v.kind)));
    }
    void fail(const std::string& where, const std::string& reason) {
        if (m_error) return;
        m_error = Error("cannot decode " + (where.empty() ? std::string("the answer") : where) +
                        ": " + reason);
    }

    std::optional<Error> m_error;
};

template <typename T>
DecodedEnvelope<T> decodeAnswer(std::string_view body) {
    DecodedEnvelope<T> result;
    auto root = parseJson(body);
    // The envelope stays at its defaults here, and Code 0 means success, so callers must look at
    // error before Code.
    if (!root) {
        result.error = std::move(root.error());
        return result;
    }
    Decoder decoder;
    decoder.decode(*root, result.value, "");
    result.error = decoder.takeError();
    return result;
}

}  // namespace

DecodedEnvelope<CategoryList> decodeCategoryListAnswer(std::string_view body) {
    return decodeAnswer<CategoryList>(body);
}
DecodedEnvelope<OnlineAddonList> decodeOnlineAddonListAnswer(std::string_view body) {
    return decodeAnswer<OnlineAddonList>(body);
}
DecodedEnvelope<Update> decodeUpdateAnswer(std::string_view body) {
    return decodeAnswer<Update>(body);
}
DecodedEnvelope<Advertisement> decodeAdvertisementAnswer(std::string_view body) {
    return decodeAnswer<Advertisement>(body);
}
DecodedEnvelope<std::string> decodeTextAnswer(std::string_view body) {
    return decodeAnswer<std::string>(body);
}

}  // namespace veltro
