#pragma once

// How Pivora ends. Quit, SIGTERM, SIGINT, SIGHUP and a lost display all end the event loop the
// same way; then the work still running in the background is cut short and, for a bounded while,
// waited for before anything it uses is destroyed. Work that has not stopped by then is left
// behind: the process ends there, destroying nothing. Qt's own end on a broken X connection
// (exit(1) from inside the loop) goes the same way, without the windows.

#include <QSocketNotifier>

#include <functional>

namespace vantory {

class QtScheduler;

class ProgramEnd {
public:
    // The first thing main does: a signal at any moment of the start waits for the event loop,
    // which then ends the program as Quit does (or the program ends with main, before there is
    // a loop). Qt's line and exit on a broken X connection become Pivora's from here on too.
    static void catchEndsFromOutside();

    // Once the application and the scheduler are made: the event loop reads the signals caught.
    explicit ProgramEnd(QtScheduler& scheduler);
    ProgramEnd(const ProgramEnd&) = delete;
    ProgramEnd& operator=(const ProgramEnd&) = delete;

    // Ends the event loop with status; only the first end counts.
    void end(int status);
    // Pivora's own X connection broke (its line on standard error said so): the program ends
    // with a failure status, after undoing what it can without the display.
    void endForLostDisplay();

    // Runs the event loop to its end; then cutShort asks the background work to stop and it is
    // waited for. withoutWindows runs first when Qt ends the program from inside the loop, with
    // its windows going: only what needs none of them. Returns the loop's status, or never
    // returns when background work did not stop in time.
    int run(std::function<void()> cutShort, std::function<void()> withoutWindows);

private:
    QtScheduler& scheduler_;
    QSocketNotifier signals_;
    bool ending_ = false;
};

} // namespace vantory
