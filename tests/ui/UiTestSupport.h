#pragma once

// An offscreen application for widget tests, made once and kept for the test program's life,
// and the folder the rendered images are saved in for a reviewer.

#include <QApplication>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace vantory::testing {

// Ends the application after the last test, so Qt releases its fonts before the leak check.
class ApplicationEnvironment final : public ::testing::Environment {
public:
    void TearDown() override { delete QCoreApplication::instance(); }
};

inline void ensureApplication() {
    if (QCoreApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
}

// Saves image as <build>/renders/<name>.png (the test's working folder) and returns the path.
inline std::filesystem::path saveRender(const QImage& image, const std::string& name) {
    const auto folder = std::filesystem::current_path() / "renders";
    std::filesystem::create_directories(folder);
    const auto path = folder / (name + ".png");
    image.save(QString::fromStdString(path.string()));
    return path;
}

} // namespace vantory::testing
