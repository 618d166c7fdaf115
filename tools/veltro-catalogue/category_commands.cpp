// category add, list, remove.
#include <iostream>

#include "commands.h"
#include "settings.h"

namespace veltro::catalogue::tool {
namespace {

// Keeps "not given" apart from "not a number": without --turn the result is the fallback, while
// "--turn x" gives nullopt, which the caller must treat as a usage error.
std::optional<std::int64_t> integerFlag(const Arguments& args, std::string_view flag,
                                        std::int64_t fallback) {
    auto given = args.value(flag);
    if (!given) return fallback;
    return parseInteger(*given);
}

int addCategory(const Arguments& args) {
    Category c;
    auto id = parseInteger(args.positional[0]);
    auto parent = integerFlag(args, "--parent", 0);
    auto turn = integerFlag(args, "--turn", 0);
    // All the numbers are checked before the store is opened. The sign matters for the ID alone;
    // parent and turn may be zero, which is also their default.
    if (!id || *id <= 0 || !parent || !turn) {
        failLine("ID, --parent and --turn are whole numbers, ID above 0");
        return kUsage;
    }
    c.id = *id;
    c.name = args.positional[1];
    // The fallback applies when the flag is absent, not when it is empty: "--app-name=" stores an
    // empty appName, while leaving the flag out copies the name. This line must therefore follow
    // the one that sets c.name.
    c.appName = args.value("--app-name").value_or(c.name);
    c.detail = args.value("--detail").value_or("");
    c.parent = *parent;
    c.turn = *turn;
    auto store = openStore(args);
    if (!store) {
        failLine(store.error().text());
        return kFailed;
    }
    if (auto done = store->putCategory(c); !done) {
        failLine(done.error().text());
        return kFailed;
    }
    std::cout << "category " << c.id << " " << c.name << "\n";
    return kOk;
}

int listCategories(const Arguments& args) {
    auto store = openStore(args);
    if (!store) {
        failLine(store.error().text());
        return kFailed;
    }
    auto all = store->categories();
    if (!all) {
        failLine(all.error().text());
        return kFailed;
    }
    for (const auto& c : *all) {
        std::cout << c.id << "\t" << c.name << "\t" << c.appName << "\tparent " << c.parent
                  << "\tturn " << c.turn << "\n";
    }
    return kOk;
}

// The ID needs to be a whole number but, unlike in addCategory, its sign is not checked here.
int removeCategory(const Arguments& args) {
    auto id = parseInteger(args.positional[0]);
    if (!id) {
        failLine("ID is a whole number");
        return kUsage;
    }
    auto store = openStore(args);
    if (!store) {
        failLine(store.error().text());
        return kFailed;
    }
    auto removed = store->removeCategory(*id);
    if (!removed) {
        failLine(removed.error().text());
        return kFailed;
    }
    // A false value means the store had no such category; it is reported as a failure, separately
    // from a store error.
    if (!*removed) {
        failLine("no category " + args.positional[0]);
        return kFailed;
    }
    std::cout << "removed category " << *id << "\n";
    return kOk;
}

}  // namespace

void addCategoryCommands(std::vector<Command>& commands) {
    // The command's name is two words, and positional arguments are counted after it: in "category
    // add 12 Maps" positional[0] is "12" and positional[1] is "Maps", hence the 2 and 2.
    commands.push_back({"category add",
                        "category add ID NAME [--parent ID] [--detail TEXT] [--app-name TEXT] "
                        "[--turn N]",
                        {"--database", "--files", "--parent", "--detail", "--app-name", "--turn"},
                        {},
                        2,
                        2,
                        addCategory});
    commands.push_back(
        {"category list", "category list", {"--database", "--files"}, {}, 0, 0, listCategories});
    commands.push_back({"category remove",
                        "category remove ID",
                        {"--database", "--files"},
                        {},
                        1,
                        1,
                        removeCategory});
}

}  // namespace veltro::catalogue::tool
