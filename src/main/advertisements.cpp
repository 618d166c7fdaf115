/*
 * Fills the slots one after another on the calling thread, so a slow request holds up those after
 * it, while a slot that fails is skipped and the rest still run.
 */
#include "main/advertisements.h"

#include "util/logger.h"

namespace veltro {

void fillAdvs(App& app, const AdvertSlots& slots) {
    for (const auto& [name, selector] : slots) {
        const auto reply = app.catalogue.getAdvByName(name);
        if (reply.failed()) {
            std::string errors = "fillAdvs " + name + ":";
            for (const Error& e : reply.errors) errors += " " + e.text();
            log::error(errors);
            continue;
        }
        if (reply.envelope.Code != 0) continue;
        auto element = app.view.root->select(selector);
        if (!element) continue;
        if (auto cleared = element->setHtml("<div/>"); !cleared) {
            log::error("{} {}", selector, cleared.error().text());
            continue;
        }
        const std::string& fragment = reply.envelope.Data.Code;
        // The old content is already cleared at this point, so an empty fragment leaves the slot
        // with just the empty div.
        if (fragment.empty()) continue;
        auto inserted = app.w->call("Adverts.insert", {ui::Value(selector), ui::Value(fragment)});
        if (!inserted) log::error("{} {}", selector, inserted.error().text());
    }
}

}  // namespace veltro
