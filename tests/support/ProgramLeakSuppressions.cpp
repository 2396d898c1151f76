// What the leak checker of sanitised builds (the tests') leaves alone in the program itself:
// Qt's tray support keeps one D-Bus allocation for the life of the process, and Qt's own exit(1)
// on a broken X connection leaves fontconfig's cache to the process's end. Linked into the
// program only when it is built sanitised.

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}
