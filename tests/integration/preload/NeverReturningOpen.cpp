// Preloaded into the program by a test: opening a file whose name ends in ".never-returns" never
// returns, as an open on a network file system whose server is gone. It says so on standard
// error first, so the test knows a thread is stuck there.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

namespace {

bool neverReturns(const char* path) {
    static constexpr char suffix[] = ".never-returns";
    const std::size_t n = path ? std::strlen(path) : 0;
    return n >= sizeof suffix - 1 && std::strcmp(path + n - (sizeof suffix - 1), suffix) == 0;
}

void waitForEver(const char* path) {
    static constexpr char said[] = "open waits for ever: ";
    [[maybe_unused]] auto a = ::write(2, said, sizeof said - 1);
    [[maybe_unused]] auto b = ::write(2, path, std::strlen(path));
    [[maybe_unused]] auto c = ::write(2, "\n", 1);
    for (;;)
        ::pause();
}

mode_t modeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (neverReturns(path)) waitForEver(path);
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (neverReturns(path)) waitForEver(path);
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    return real(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (neverReturns(path)) waitForEver(path);
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return real(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (neverReturns(path)) waitForEver(path);
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    return real(folder, path, flags, mode);
}

} // extern "C"
