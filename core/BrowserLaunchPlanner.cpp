/*
 * Turns what was typed for a browser slot into an address, a short label and an argument list.
 * normalizedURL runs first on each path: it settles the scheme, and both shortURLLabel and
 * launchArguments work from its result, so the label describes the address that is launched. The
 * label then splits that address with parsed, while the arguments take it whole. Nothing here
 * keeps state.
 */
#include "core/BrowserLaunchPlanner.h"

#include "core/Text.h"

#include <cstdint>

namespace vantory::BrowserLaunchPlanner {

namespace {

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The local host only when the prefix is the whole host: "localhost.example.com" is not local.
bool startsWithLocalHost(std::string_view lower) {
    for (std::string_view host : {"localhost", "127.0.0.1", "[::1]"}) {
        if (!lower.starts_with(host)) continue;
        // What follows the host decides: "localhost:3000" and "localhost/a" match, while
        // "localhosts" leaves "s" and does not.
        const auto rest = lower.substr(host.size());
        if (rest.empty() || rest.front() == ':' || rest.front() == '/') return true;
    }
    return false;
}

struct ParsedURL {
    std::string host;
    std::optional<std::uint32_t> port;
};

// Enough of RFC 3986 to find the host and port of an absolute address. Fails where a strict
// parser would: no scheme, white space or controls in the authority, a port that is not a number.
std::optional<ParsedURL> parsed(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(url[0])) return std::nullopt;
    for (char c : url.substr(0, colon))
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    // Read as unsigned so that UTF-8 bytes of 0x80 and above pass; as signed chars they would be
    // negative and fail the first test.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return std::nullopt;
    auto rest = url.substr(colon + 1);
    ParsedURL result;
    if (!rest.starts_with("//")) return result; // no authority, so no host
    rest.remove_prefix(2);
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    // User information goes before the port is sought, or the colon in "user:pw@host:80" would be
    // taken for the port's. The last '@' counts.
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view portText;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // The brackets stay in the host, so "[::1]:8080" gives host "[::1]" and port 8080, and the
        // label can append the port unambiguously.
        result.host = std::string(authority.substr(0, close + 1));
        auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            portText = after.substr(1);
        }
    } else {
        const auto portColon = authority.find(':');
        result.host = std::string(authority.substr(0, portColon));
        if (portColon != std::string_view::npos) portText = authority.substr(portColon + 1);
    }
    // A bare trailing colon, as in "host:", leaves this empty and counts as no port.
    if (!portText.empty()) {
        std::uint32_t port = 0;
        for (char c : portText) {
            if (!isDigit(c)) return std::nullopt;
            port = port * 10 + static_cast<std::uint32_t>(c - '0');
            // Tested after each digit, so port is at most 65535 before the next multiplication and
            // cannot overflow, however long the text.
            if (port > 65535) return std::nullopt;
        }
        result.port = port;
    }
    return result;
}

} // namespace

std::optional<std::string> normalizedURL(const std::optional<std::string>& textIn) {
    if (!textIn) return std::nullopt;
    const std::string t = text::trimmed(*textIn);
    if (t.empty()) return std::nullopt;
    if (t.find("://") != std::string::npos && !t.starts_with('-')) return t;
    if (startsWithLocalHost(text::asciiLowercased(t))) return "http://" + t;
    return "https://" + t;
}

std::optional<std::string> shortURLLabel(const std::optional<std::string>& textIn) {
    constexpr std::size_t kHostlessLimit = 25;
    auto url = normalizedURL(textIn);
    if (!url) return std::nullopt;
    const auto p = parsed(*url);
    if (!p) return std::nullopt;
    if (!p->host.empty()) {
        std::string host = p->host;
        if (host.starts_with("www.")) host.erase(0, 4);
        if (p->port) host += ":" + std::to_string(*p->port);
        return host;
    }
    if (text::graphemeCount(*url) < kHostlessLimit) return url;
    return std::nullopt;
}

bool isSafeProfileDirectoryName(std::string_view name) {
    return name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::vector<std::string> launchArguments(const std::optional<std::string>& profileDirectory,
                                         const std::optional<std::string>& url, bool newWindow) {
    std::vector<std::string> args;
    if (profileDirectory) {
        // Trimmed before the check, so " .. " is refused as "..". A refused name only drops the
        // switch; the other arguments still go out.
        const std::string name = text::trimmed(*profileDirectory);
        if (!name.empty() && isSafeProfileDirectoryName(name))
            args.push_back("--profile-directory=" + name);
    }
    if (newWindow) args.push_back("--new-window");
    if (auto address = normalizedURL(url)) args.push_back(std::move(*address));
    return args;
}

} // namespace vantory::BrowserLaunchPlanner
