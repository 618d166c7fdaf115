// source add, list, remove and import: the sources the sync follows.
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "catalogue/sources/source_list.h"
#include "catalogue/sync/personal_setup.h"
#include "catalogue/sync/source_store.h"
#include "commands.h"
#include "settings.h"

namespace veltro::catalogue::tool {
namespace {

using sources::SourceKind;

// Zero stands for a time that never came, not for 1970. Other values lose their milliseconds: 1500
// becomes 1 second and prints as 1970-01-01T00:00:01Z.
std::string utcTime(std::int64_t milliseconds) {
    if (milliseconds == 0) return "never";
    const auto seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm parts{};
    // Breaks the time down in UTC, which is what makes the literal Z in the format below true.
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Does the work for the three "source add" commands, which differ only in the kind they pass. The
// id and the category are checked first, so a mistyped one returns kUsage without opening the
// database.
int addSource(SourceKind kind, const Arguments& args) {
    const std::string& id = args.positional[0];
    if (auto ok = sources::checkSourceId(kind, id); !ok) {
        failLine(ok.error().text());
        return kUsage;
    }
    SourceRecord record;
    record.kind = kind;
    record.id = id;
    // Without the flag the record's category stays unset, which listSources shows as null in its
    // JSON. The number is only checked for being positive here, not for naming a category that
    // exists.
    if (auto given = args.value("--category")) {
        auto number = positiveNumber(*given);
        if (!number) {
            failLine("--category wants a category id");
            return kUsage;
        }
        record.category = *number;
    }
    record.prerelease = args.has("--prerelease");
    record.givenName = args.value("--name").value_or("");
    record.added = systemClock()();
    auto store = openStore(args);
    if (!store) {
        failLine(store.error().text());
        return kFailed;
    }
    // The result has two layers: an error means the store failed, while a false value means that
    // the source was there already. Both end in kFailed, but with different messages.
    auto added = SourceStore(*store).add(record);
    if (!added) {
        failLine(added.error().text());
        return kFailed;
    }
    const std::string name = std::string(sources::sourceKindName(kind)) + " " + id;
    if (!*added) {
        failLine("there is a source " + name + " already");
        return kFailed;
    }
    std::cout << "added source " << name << "; the next sync reads it\n";
    return kOk;
}

// Prints the same sources in one of two forms: JSON with the stored values for programs, or
// tab-separated lines with readable times for people.
int listSources(const Arguments& args) {
    auto store = openStore(args);
    if (!store) {
        failLine(store.error().text());
        return kFailed;
    }
    auto all = SourceStore(*store).all();
    if (!all) {
        failLine(all.error().text());
        return kFailed;
    }
    if (args.has("--json")) {
        // The ordered kind of JSON keeps the keys as they are written below; the library's plain
        // one would sort them by name.
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& s : *all) {
            // Times stay as stored, in milliseconds, so a source that has never succeeded shows 0
            // here where the text form says "never". A missing category is written as null rather
            // than left out, so each entry has the same keys.
            list.push_back({{"kind", sources::sourceKindName(s.kind)},
                            {"id", s.id},
                            {"category", s.category ? nlohmann::ordered_json(*s.category)
                                                    : nlohmann::ordered_json(nullptr)},
                            {"prerelease", s.prerelease},
                            {"givenName", s.givenName},
                            {"name", s.addonName},
                            {"lastSuccess", s.lastSuccess},
                            {"lastError", s.lastError},
                            {"lastVersion", s.lastVersion},
                            {"lastTryFailed", s.lastTryFailed},
                            {"page", s.pageUrl}});
        }
        // Printed as one array, so a catalogue without sources gives an empty list and not empty
        // output.
        std::cout << list.dump(2) << "\n";
        return kOk;
    }
    // A "-" takes the place of an empty name or version, so the columns before the error keep
    // their positions.
    for (const auto& s : *all) {
        std::cout << sources::sourceKindName(s.kind) << "\t" << s.id << "\t"
                  << (s.addonName.empty() ? "-" : s.addonName) << "\tlast success "
                  << utcTime(s.lastSuccess) << "\tversion "
                  << (s.lastVersion.empty() ? "-" : s.lastVersion);
        // The error comes last because it is the one column that may be absent.
        if (!s.lastError.empty()) std::cout << "\terror: " << s.lastError;
        std::cout << "\n";
    }
    return kOk;
}

// Takes KIND and ID as two positional words, unlike "source add", where the kind is part of the
// command's name. An unknown kind is therefore caught here, before the store is opened.
int removeSource(const Arguments& args) {
    auto kind = sources::sourceKindFromName(args.positional[0]);
    if (!kind) {
        failLine("unknown kind " + args.positional[0] + " (github, wowinterface or tukui)");
        return kUsage;
    }
    auto store = openStore(args);
    if (!store) {
        failLine(store.error().text());
        return kFailed;
    }
    auto removed = SourceStore(*store).remove(*kind, args.positional[1]);
    if (!removed) {
        failLine(removed.error().text());
        return kFailed;
    }
    const std::string name = args.positional[0] + " " + args.positional[1];
    // Nothing to remove counts as a failure, so a script notices a mistyped id by the exit code.
    if (!*removed) {
        failLine("no source " + name);
        return kFailed;
    }
    std::cout << "removed source " << name << "; its add-on stays\n";
    return kOk;
}

// Reads and parses the whole file before opening the store, so a list that cannot be parsed adds
// none of its sources.
int importSourceFile(const Arguments& args) {
    std::ifstream in(args.positional[0], std::ios::binary);
    if (!in) {
        failLine("cannot read " + args.positional[0]);
        return kFailed;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto lines = sources::parseSourceList(text.str());
    if (!lines) {
        // The file's name goes in front, since the parser is handed only the text and cannot know
        // it.
        failLine(args.positional[0] + ": " + lines.error().text());
        return kFailed;
    }
    auto store = openStore(args);
    if (!store) {
        failLine(store.error().text());
        return kFailed;
    }
    auto added = importSources(*store, *lines, systemClock());
    if (!added) {
        failLine(added.error().text());
        return kFailed;
    }
    // The first number counts the sources that were new, the second those in the file: a list of
    // 10 with 7 known already prints "imported 3 new sources of 10".
    std::cout << "imported " << *added << " new sources of " << lines->size() << "\n";
    return kOk;
}

}  // namespace

// Each kind is registered as a command of its own, so that it has its own usage line and flags.
// The lookup in main takes the longest matching name, so "source add github" wins over the plain
// "source add" wherever they stand in the table.
void addSourceCommands(std::vector<Command>& commands) {
    // Shared by the four "source add" entries, each of which gets its own copy.
    const std::vector<std::string_view> addFlags = {"--database", "--files", "--category",
                                                    "--name"};
    // Only the GitHub entry among the three kinds accepts --prerelease, so for the other two
    // addSource finds the switch unset.
    commands.push_back({"source add github",
                        "source add github OWNER/REPO [--category ID] [--prerelease] [--name NAME]",
                        addFlags,
                        {"--prerelease"},
                        1,
                        1,
                        [](const Arguments& a) { return addSource(SourceKind::GitHub, a); }});
    commands.push_back({"source add wowinterface",
                        "source add wowinterface ID [--category ID] [--name NAME]",
                        addFlags,
                        {},
                        1,
                        1,
                        [](const Arguments& a) { return addSource(SourceKind::WowInterface, a); }});
    commands.push_back({"source add tukui",
                        "source add tukui SLUG [--category ID] [--name NAME]",
                        addFlags,
                        {},
                        1,
                        1,
                        [](const Arguments& a) { return addSource(SourceKind::Tukui, a); }});
    // Only reached for a kind that none of the above names.
    commands.push_back({"source add",
                        "source add github|wowinterface|tukui ID ...",
                        addFlags,
                        {"--prerelease"},
                        0,
                        2,
                        [](const Arguments& a) {
                            // Between 0 and 2 positional words are allowed here so that both a
                            // bare "source add" and one with an unknown kind and an id arrive at
                            // these messages. "source add github" without an id does not: its
                            // three words already match the longer name.
                            failLine(a.positional.empty() ? std::string("source add wants a kind")
                                                          : "unknown kind " + a.positional[0] +
                                                                " (github, wowinterface or tukui)");
                            return kUsage;
                        }});
    commands.push_back({"source list",
                        "source list [--json]",
                        {"--database", "--files"},
                        {"--json"},
                        0,
                        0,
                        listSources});
    commands.push_back({"source remove",
                        "source remove KIND ID (the add-on stays)",
                        {"--database", "--files"},
                        {},
                        2,
                        2,
                        removeSource});
    commands.push_back({"source import",
                        "source import FILE (one source a line: KIND ID "
                        "[CATEGORY], # comments)",
                        {"--database", "--files"},
                        {},
                        1,
                        1,
                        importSourceFile});
}

}  // namespace veltro::catalogue::tool
