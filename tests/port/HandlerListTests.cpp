#include "port/HandlerList.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace vantory;

TEST(HandlerList, HandlersMayUnsubscribeThemselvesAndOthersWhileTheyRun) {
    auto list = std::make_unique<HandlerList<std::function<void(int)>>>();
    std::vector<std::string> heard;
    std::optional<Subscription> first, second, third, added;
    first = list->add([&, tag = std::string(40, 'a')](int) {
        first.reset();  // itself: it stays alive until it returns
        second.reset(); // a later one: skipped in this very call
        heard.push_back(tag.substr(0, 1));
    });
    second = list->add([&](int) { heard.push_back("b"); });
    third = list->add([&](int v) {
        heard.push_back("c" + std::to_string(v));
        if (!added) added = list->add([&](int) { heard.push_back("added"); }); // next call on
    });
    list->forEach([](auto& handler) { handler(1); });
    list->forEach([](auto& handler) { handler(2); });
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "c1", "c2", "added"}));
    list.reset();
    third.reset(); // after the list is gone: nothing
}
