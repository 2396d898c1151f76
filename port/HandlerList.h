#pragma once

// The handlers registered with one source of callbacks (event listeners, notifications, monitors,
// observers). Each entry is held by a shared pointer and a call holds the entry it runs, so a
// handler may cancel its own subscription, or another's, while it runs: the running one stays
// alive until it returns, and one removed before its turn is skipped. Main thread only.

#include "port/Subscription.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vantory {

template <typename Entry> class HandlerList {
public:
    HandlerList() : state_(std::make_shared<State>()) {}
    HandlerList(const HandlerList&) = delete;
    HandlerList& operator=(const HandlerList&) = delete;

    // Registers entry; cancelling the subscription removes it (nothing, once the list is gone).
    Subscription add(Entry entry) { return add(std::make_shared<Entry>(std::move(entry))); }
    Subscription add(std::shared_ptr<Entry> entry) {
        const auto id = state_->nextId++;
        state_->entries.emplace(id, std::move(entry));
        return Subscription([weak = std::weak_ptr<State>(state_), id] {
            // Moved out first: the entry's destructor may cancel other subscriptions.
            std::shared_ptr<Entry> removed;
            if (auto state = weak.lock()) {
                auto it = state->entries.find(id);
                if (it == state->entries.end()) return;
                removed = std::move(it->second);
                state->entries.erase(it);
            }
        });
    }

    // The entries registered now, in the order they were added, held weakly: for a delivery that
    // runs later (from the main queue), which locks each and skips those that went meanwhile.
    std::vector<std::weak_ptr<Entry>> snapshot() const {
        std::vector<std::weak_ptr<Entry>> out;
        out.reserve(state_->entries.size());
        for (const auto& [id, entry] : state_->entries)
            out.push_back(entry);
        return out;
    }

    // Calls f(entry) for each entry registered when the call began and still registered at its
    // turn; each is kept alive until f returns.
    template <typename F> void forEach(F&& f) const {
        for (const auto& weak : snapshot())
            if (auto entry = weak.lock()) f(*entry);
    }

    bool empty() const { return state_->entries.empty(); }

private:
    struct State {
        std::uint64_t nextId = 1;
        std::map<std::uint64_t, std::shared_ptr<Entry>> entries;
    };
    std::shared_ptr<State> state_;
};

} // namespace vantory
