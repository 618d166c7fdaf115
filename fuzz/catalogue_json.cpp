// The catalogue's answer decoders (strict: one JSON value and nothing after it) and the
// configuration decoder (lenient: the first value counts). The first byte picks the
// decoder; the rest is the body. Checks the parser's verdict and every decoded field
// against a small reference of the decoding rules, written apart from the program's
// (json_reference.h): exact key first, else under case folding, members in document
// order; null leaves a field as it is; an integer field takes a whole number that fits
// its width; any other mismatch leaves the field and is the answer's error.
#include <limits>
#include <type_traits>

#include "base/unicode_text.h"
#include "fuzz_support.h"
#include "json_reference.h"
#include "model/catalogue_decoding.h"
#include "model/config_json.h"
#include "model/json_value.h"

namespace {

using namespace veltro;
using fuzz::RefJson;

// The fields of each record with their keys, as the service's answers name them.
template <typename Visit>
void fields(Category& r, Visit&& v) {
    // The order of these calls matters: withField takes the first name that matches under folding,
    // and same pairs the fields of two records by position.
    v("id", r.Id), v("turn", r.Turn), v("detail", r.Detail), v("name", r.Name);
    v("appName", r.AppName), v("parent", r.Parent);
}
template <typename Visit>
void fields(OnlineAddon& r, Visit&& v) {
    v("id", r.Id), v("topicId", r.TopicId), v("depand_id", r.DepandId), v("path", r.Path);
    v("interfaceVersion", r.InterfaceVersion), v("author", r.Author), v("type", r.Type);
    v("version", r.Version), v("createTime", r.CreateTime), v("name", r.Name);
    v("brief", r.Brief), v("cover", r.Cover), v("pv", r.Pv), v("isNice", r.IsNice);
}
template <typename Visit>
void fields(Update& r, Visit&& v) {
    v("id", r.Id), v("versionCode", r.VersionCode), v("comment", r.Comment);
    v("downloadUrl", r.DownloadUrl), v("versionName", r.VersionName), v("webUrl", r.WebUrl);
    v("createTime", r.CreateTime), v("forceUp", r.ForceUp);
}
template <typename Visit>
void fields(Advertisement& r, Visit&& v) {
    v("id", r.Id), v("ad_type", r.AdType), v("is_online", r.IsOnline), v("code", r.Code);
    v("name", r.Name), v("source", r.Source), v("create_at", r.CreateAt);
}
template <typename T, typename Visit>
void fields(Envelope<T>& r, Visit&& v) {
    // Data may be a record, a list or a string; the visitor's overloads choose the matching rule
    // for it.
    v("code", r.Code), v("message", r.Message), v("data", r.Data);
}

template <typename T>
concept HasFields = requires(T& r) {
    // Holds for types with a field table above. It selects the object rule in Reference::decode
    // and the field-by-field branch in same.
    fields(r, [](const char*, auto&) {});
};

// The field that `key` names: the exact key, else the first under case folding.
template <typename T, typename Apply>
void withField(T& record, const std::string& key, Apply&& apply) {
    // Shared by both passes, so a key sets at most one field. "ID" finds no exact "id" in the
    // first pass and reaches it in the second; a key that matches nothing is ignored without
    // error.
    bool done = false;
    fields(record, [&](const char* name, auto& field) {
        if (!done && key == name) done = true, apply(field);
    });
    const std::string folded = unicode::caseFold(key);
    fields(record, [&](const char* name, auto& field) {
        if (!done && unicode::caseFold(name) == folded) done = true, apply(field);
    });
}

// Applies the decoding rules to a reference value. `failed` is never reset, and decoding goes on
// after a mismatch, so members after a bad one still reach their fields.
struct Reference {
    bool failed = false;

    template <typename Int>
    requires std::is_integral_v<Int>
    void decode(const RefJson& v, Int& out) {
        if (v.kind == RefJson::Kind::Null) return;
        // Tested before the cast, so a number too large for the field is an error and never a
        // truncated value.
        if (!v.fits(std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max())) {
            failed = true;
            return;
        }
        // Widened before the sign is applied, because the magnitude of Int's lowest value is one
        // more than its highest: for 32 bits, 2147483648 against 2147483647.
        out = static_cast<Int>(v.negative ? -static_cast<fuzz::Wide>(v.magnitude)
                                          : static_cast<fuzz::Wide>(v.magnitude));
    }
    void decode(const RefJson& v, std::string& out) {
        if (v.kind == RefJson::Kind::Null) return;
        if (v.kind != RefJson::Kind::String) {
            failed = true;
            return;
        }
        out = v.text;
    }
    template <typename T>
    void decode(const RefJson& v, std::vector<T>& out) {
        if (v.kind == RefJson::Kind::Null) return;
        if (v.kind != RefJson::Kind::Array) {
            failed = true;
            return;
        }
        // A repeated key replaces the earlier list instead of adding to it. This comes after the
        // kind check, so a mismatch leaves the old list in place.
        out.clear();
        // The element is added before it is decoded, so a null or mismatched item still takes a
        // place with its default value: ["a", null] gives two strings, the second empty.
        for (const RefJson& item : v.items) decode(item, out.emplace_back());
    }
    template <HasFields T>
    void decode(const RefJson& v, T& out) {
        if (v.kind == RefJson::Kind::Null) return;
        if (v.kind != RefJson::Kind::Object) {
            failed = true;
            return;
        }
        // `out` is not reset, so the last of several equal keys wins: {"id":1,"ID":2} ends with 2.
        // For the same reason, two "data" objects merge, the second changing just the fields it
        // names.
        for (const auto& [key, member] : v.members) {
            withField(out, key, [&](auto& field) { decode(member, field); });
        }
    }
};

// Field-by-field equality, for records that define none.
template <typename T>
bool same(const T& a, const T& b) {
    if constexpr (HasFields<T>) {
        // The field tables take mutable records; compare copies.
        T left = a, right = b;
        bool equal = true;
        // The visitor sees one record at a time and its fields differ in type, so the right-hand
        // addresses are kept untyped. Both records are of type T, so position k has the same type
        // on each side and the cast back is valid.
        std::vector<const void*> rights;
        fields(right, [&](const char*, auto& field) { rights.push_back(&field); });
        std::size_t k = 0;
        fields(left, [&](const char*, auto& field) {
            using Field = std::remove_reference_t<decltype(field)>;
            // After a difference the && skips the comparison and the increment too, which does no
            // harm as the result is already false.
            equal = equal && same(field, *static_cast<const Field*>(rights[k++]));
        });
        return equal;
    } else if constexpr (requires { typename T::value_type; } && !std::is_same_v<T, std::string>) {
        // Lists land here; strings also have a value_type but are compared directly below. Equal
        // sizes keep b[i] in range.
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!same(a[i], b[i])) return false;
        }
        return true;
    } else {
        return a == b;
    }
}

template <typename T>
void checkAnswer(std::string_view body, DecodedEnvelope<T> (*decodeAnswer)(std::string_view)) {
    const auto ref = fuzz::parseRefJson(body, fuzz::RefTrailing::Rejected);
    // The verdict on the syntax is compared separately, so a parser disagreement shows up as such
    // and not as a wrong field.
    fuzz::check(parseJson(body).has_value() == ref.has_value(),
                "the strict parser accepts what the reference accepts");
    const DecodedEnvelope<T> got = decodeAnswer(body);
    // Starts from default values. For a body that is not valid JSON it stays so, which means the
    // decoder must then report an error and return an untouched envelope.
    Envelope<T> want{};
    Reference reference;
    if (ref) {
        reference.decode(*ref, want);
    } else {
        reference.failed = true;
    }
    fuzz::check(got.error.has_value() == reference.failed, "an error exactly when the rules fail");
    fuzz::check(same(got.value, want), "the decoded fields follow the rules");
}

void checkConfig(std::string_view text) {
    const auto ref = fuzz::parseRefJson(text, fuzz::RefTrailing::Ignored);
    fuzz::check(parseJson(text, TrailingText::Ignored).has_value() == ref.has_value(),
                "the lenient parser accepts what the reference accepts");
    // No field is empty, so one that the decoder wrongly clears differs from the expected record.
    const Config start{"user", "token", "/game/wow.app", "realm"};
    Config got = start;
    decodeConfig(text, got);
    Config want = start;
    // Unparsable text or a top-level value other than an object must leave the configuration as it
    // was.
    if (ref && ref->kind == RefJson::Kind::Object) {
        for (const auto& [key, value] : ref->members) {
            // Unlike in the answers, a value of another kind is skipped without error:
            // {"token":"a","token":5} keeps "a".
            if (value.kind != RefJson::Kind::String) continue;
            bool done = false;
            const std::pair<const char*, std::string*> keys[] = {
                {"user_name", &want.UserName},
                {"token", &want.Token},
                {"local_exe_path", &want.LocalEXEPath},
                {"server", &want.Server}};
            // As in withField, an exact key goes before a folded one, and `done` stops the second
            // loop from writing again.
            for (const auto& [name, field] : keys) {
                if (!done && key == name) done = true, *field = value.text;
            }
            for (const auto& [name, field] : keys) {
                if (!done && unicode::caseFold(key) == unicode::caseFold(name))
                    done = true, *field = value.text;
            }
        }
    }
    fuzz::check(got == want, "the configuration follows the lenient rules");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // May be empty: an input of one byte tests the chosen decoder on no text at all.
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Inputs starting with the characters "0" to "5" pick cases 0 to 5 in turn, since "0" is 48, a
    // multiple of 6.
    switch (data[0] % 6) {
        case 0:
            checkAnswer<CategoryList>(body, decodeCategoryListAnswer);
            break;
        case 1:
            checkAnswer<OnlineAddonList>(body, decodeOnlineAddonListAnswer);
            break;
        case 2:
            checkAnswer<Update>(body, decodeUpdateAnswer);
            break;
        case 3:
            checkAnswer<Advertisement>(body, decodeAdvertisementAnswer);
            break;
        case 4:
            checkAnswer<std::string>(body, decodeTextAnswer);
            break;
        // Reached for remainder 5 only.
        default:
            checkConfig(body);
            break;
    }
    return 0;
}
