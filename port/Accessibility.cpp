/*
 * Turns the untyped attribute read of Accessibility into typed ones. Each function names the one
 * AXValue alternative it accepts and passes the read to a shared template, which calls
 * copyAttribute once and yields a value just when that alternative came back. Nothing is cached,
 * so a repeated call reads again.
 */
#include "port/Accessibility.h"

namespace vantory {

namespace {

template <typename T>
std::optional<T> attributeAs(Accessibility& ax, const AXElement& element,
                             std::string_view attribute) {
    auto value = ax.copyAttribute(element, attribute);
    if (!value) return std::nullopt;
    // The match is exact, with no conversion: an AXURL read through attributeString gives nullopt.
    // Moving out of the local copy spares duplicating strings and element lists.
    if (auto* typed = std::get_if<T>(&*value)) return std::move(*typed);
    return std::nullopt;
}

} // namespace

// An attribute that reads false is still a value, so test the optional and the bool separately.
std::optional<bool> attributeBool(Accessibility& ax, const AXElement& element,
                                  std::string_view attribute) {
    return attributeAs<bool>(ax, element, attribute);
}

std::optional<std::string> attributeString(Accessibility& ax, const AXElement& element,
                                           std::string_view attribute) {
    return attributeAs<std::string>(ax, element, attribute);
}

std::optional<Point> attributePoint(Accessibility& ax, const AXElement& element,
                                    std::string_view attribute) {
    return attributeAs<Point>(ax, element, attribute);
}

std::optional<Size> attributeSize(Accessibility& ax, const AXElement& element,
                                  std::string_view attribute) {
    return attributeAs<Size>(ax, element, attribute);
}

std::optional<AXURL> attributeURL(Accessibility& ax, const AXElement& element,
                                  std::string_view attribute) {
    return attributeAs<AXURL>(ax, element, attribute);
}

std::optional<AXElement> attributeElement(Accessibility& ax, const AXElement& element,
                                          std::string_view attribute) {
    return attributeAs<AXElement>(ax, element, attribute);
}

// An empty list is a value too, distinct from nullopt.
std::optional<std::vector<AXElement>> attributeElements(Accessibility& ax, const AXElement& element,
                                                        std::string_view attribute) {
    return attributeAs<std::vector<AXElement>>(ax, element, attribute);
}

} // namespace vantory
