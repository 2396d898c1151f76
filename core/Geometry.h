#pragma once

// Points, sizes and rectangles in points (64-bit floats). Every reader works on the standardised
// form: a negative width or height counts as its absolute value.

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantory {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    Rect() = default;
    Rect(double x_, double y_, double w, double h) : x(x_), y(y_), width(w), height(h) {}
    Rect(Point origin, Size size) : x(origin.x), y(origin.y), width(size.width), height(size.height) {}

    double minX() const { return width < 0 ? x + width : x; }
    double minY() const { return height < 0 ? y + height : y; }
    double maxX() const { return width < 0 ? x : x + width; }
    double maxY() const { return height < 0 ? y : y + height; }
    double midX() const { return (minX() + maxX()) / 2; }
    double midY() const { return (minY() + maxY()) / 2; }
    double w() const { return std::fabs(width); }
    double h() const { return std::fabs(height); }
    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    Point center() const { return {midX(), midY()}; }

    // The same rectangle with a non-negative size.
    Rect standardized() const { return {minX(), minY(), w(), h()}; }
    bool isEmpty() const { return width == 0 || height == 0; }

    // Shrinks each side by dx (left and right) and dy (top and bottom); a result that would have
    // a negative size is the empty rectangle.
    Rect insetBy(double dx, double dy) const;
    // The common area; disjoint rectangles (touching edges included) give the empty rectangle.
    Rect intersection(const Rect& other) const;
    bool intersects(const Rect& other) const { return !intersection(other).isEmpty(); }
    // Half-open: the minimum edges are inside, the maximum edges are not.
    bool contains(Point p) const {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    Rect offsetBy(double dx, double dy) const { return {x + dx, y + dy, width, height}; }

    friend bool operator==(const Rect&, const Rect&) = default;
};

// The one conversion between the bottom-left space of screens and the pointer and the top-left
// space of windows; it serves both directions. primaryMaxY is maxY of the first screen's frame.
Rect flipRect(const Rect& r, double primaryMaxY);
Point flipPoint(Point p, double primaryMaxY);

// Rounds halves away from zero, as window frames are rounded to whole points.
inline double roundPoint(double v) { return std::round(v); }

} // namespace vantory
