#pragma once

// The accessibility view of other applications' windows: element handles, attributes read and
// written by name, actions, the window-server number of a window, and move/resize observers.
// Every read may fail (the other application did not answer, the window is gone); callers treat
// a failure and a value of another type alike, as "no value". Writes report success, which
// callers are free to ignore.

#include "core/Geometry.h"
#include "port/Pid.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantory {

// An opaque handle on one accessibility element (an application, a window, or another node such
// as a Dock tile). Copies refer to the same element; equal handles are the same element. The
// token means something only to the backend that made it.
class AXElement {
public:
    AXElement() = default;
    explicit AXElement(std::uint64_t token) : token_(token) {}
    std::uint64_t token() const { return token_; }
    bool isNull() const { return token_ == 0; }
    friend bool operator==(const AXElement&, const AXElement&) = default;

private:
    std::uint64_t token_ = 0;
};

struct AXURL {
    std::string text{};
    friend bool operator==(const AXURL&, const AXURL&) = default;
};

// A value the desktop holds but the program has no reading for (a number, a range, …).
struct AXOtherValue {
    friend bool operator==(const AXOtherValue&, const AXOtherValue&) = default;
};

using AXValue = std::variant<AXOtherValue, AXElement, std::vector<AXElement>, bool, std::string,
                             Point, Size, AXURL>;

// The names the program reads, writes, performs and observes.
namespace ax {
inline constexpr std::string_view windows = "AXWindows";
inline constexpr std::string_view focusedWindow = "AXFocusedWindow";
inline constexpr std::string_view mainWindow = "AXMainWindow";
inline constexpr std::string_view enhancedUserInterface = "AXEnhancedUserInterface";
inline constexpr std::string_view children = "AXChildren";
inline constexpr std::string_view position = "AXPosition";
inline constexpr std::string_view size = "AXSize";
inline constexpr std::string_view minimized = "AXMinimized";
inline constexpr std::string_view fullScreen = "AXFullScreen";
inline constexpr std::string_view role = "AXRole";
inline constexpr std::string_view subrole = "AXSubrole";
inline constexpr std::string_view title = "AXTitle";
inline constexpr std::string_view url = "AXURL";

inline constexpr std::string_view applicationRole = "AXApplication";
inline constexpr std::string_view windowRole = "AXWindow";
inline constexpr std::string_view standardWindowSubrole = "AXStandardWindow";
inline constexpr std::string_view dialogSubrole = "AXDialog";
inline constexpr std::string_view systemDialogSubrole = "AXSystemDialog";
inline constexpr std::string_view floatingWindowSubrole = "AXFloatingWindow";

inline constexpr std::string_view raiseAction = "AXRaise";

inline constexpr std::string_view windowMovedNotification = "AXWindowMoved";
inline constexpr std::string_view windowResizedNotification = "AXWindowResized";
} // namespace ax

using AXNotificationHandler =
    std::function<void(const AXElement& element, const std::string& notification)>;

// Watches one application. Destroying it detaches it: no callback starts afterwards.
class AXObserver {
public:
    virtual ~AXObserver() = default;
    // Registers a notification on an element of the observed application (normally its
    // application element); false when the desktop refused.
    virtual bool addNotification(const AXElement& element, std::string_view notification) = 0;
};

class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether this program may use the accessibility services.
    virtual bool isProcessTrusted() = 0;
    // Asks for trust, showing the system's prompt when asked to; answers as isProcessTrusted.
    virtual bool requestTrust(bool prompt) = 0;
    // False where the answer of isProcessTrusted holds for the whole run, so that asking again
    // could only wake the program.
    virtual bool trustCanChange() { return true; }

    virtual AXElement applicationElement(Pid pid) = 0;
    // nullopt when the read failed or the attribute has no value.
    virtual std::optional<AXValue> copyAttribute(const AXElement& element,
                                                 std::string_view attribute) = 0;
    virtual bool setAttribute(const AXElement& element, std::string_view attribute,
                              const AXValue& value) = 0;
    virtual bool performAction(const AXElement& element, std::string_view action) = 0;
    // The window server's number of a window element; 0 when unknown.
    virtual std::uint32_t windowNumber(const AXElement& element) = 0;

    // Observes an application's elements; the handler runs on the main queue, never inside the
    // call that caused the notification. nullptr when no observer could be made.
    virtual std::unique_ptr<AXObserver> createObserver(Pid pid, AXNotificationHandler handler) = 0;
};

// Typed reads: nullopt when the read fails or the value is of another type.
std::optional<bool> attributeBool(Accessibility& ax, const AXElement& element,
                                  std::string_view attribute);
std::optional<std::string> attributeString(Accessibility& ax, const AXElement& element,
                                           std::string_view attribute);
std::optional<Point> attributePoint(Accessibility& ax, const AXElement& element,
                                    std::string_view attribute);
std::optional<Size> attributeSize(Accessibility& ax, const AXElement& element,
                                  std::string_view attribute);
std::optional<AXURL> attributeURL(Accessibility& ax, const AXElement& element,
                                  std::string_view attribute);
std::optional<AXElement> attributeElement(Accessibility& ax, const AXElement& element,
                                          std::string_view attribute);
std::optional<std::vector<AXElement>> attributeElements(Accessibility& ax, const AXElement& element,
                                                        std::string_view attribute);

} // namespace vantory

template <> struct std::hash<vantory::AXElement> {
    std::size_t operator()(const vantory::AXElement& e) const noexcept {
        return std::hash<std::uint64_t>{}(e.token());
    }
};
