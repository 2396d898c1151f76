#include "linux/ProcStartTimes.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace vantory {

std::optional<std::uint64_t> ProcStartTimes::startTime(Pid pid) {
    if (pid <= 0) return std::nullopt;
    std::ifstream in(proc_ / std::to_string(pid) / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The command name in parentheses may hold spaces and parentheses: fields count from the
    // last ")". starttime is field 22; the state (field 3) follows the ")".
    auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int n = 3; n <= 22; ++n)
        if (!(fields >> field)) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc{} || end != field.data() + field.size()) return std::nullopt;
    return value;
}

} // namespace vantory
