#pragma once

// The main thread's stall log, for finding what keeps it from its work. A heartbeat timer on the
// main thread notes each beat that came late; with a turn log as well, every late beat over a
// frame is written with what ran since the beat before: each event delivered (its receiver's
// type and the event's type) and each piece of scheduled work (its function's type), with the
// time it started. Times are CLOCK_MONOTONIC milliseconds, so a `perf record -k CLOCK_MONOTONIC`
// lines up with them. Nothing runs, and noting work costs one load, unless the log is started.
//
// The log is built only with VANTORY_STALL_HOOKS (on in builds with the benchmarks, where the
// stall meter reads it from the program it starts); without it, every call here is empty.

#include <typeinfo>

class QObject;

namespace vantory::stalls {

#ifdef VANTORY_STALL_HOOKS

// Once the event loop runs, starts the heartbeat, owned by owner, on the main thread, when the
// environment asks for it. PIVORA_STALL_LOG names a file that gets "<at ms> <late ms>" for each
// beat late by a millisecond or more; PIVORA_TURN_LOG one that gets, for each beat late by more
// than a frame, "stall <at ms> <late ms> cpu <ms>" (the main thread's CPU time since the beat
// before) and then one line per piece of work since the beat before:
// "  <start ms> <CPU ms since that beat, at its start> <what>".
void startWhenTheLoopRuns(QObject& owner);

// Names the work about to run on the main thread, in the turn log.
void noteWork(const std::type_info& function);
// The same by a name that lives as long as the program (a literal).
void noteWork(const char* label);

#else

// Built without the hooks (the program a person runs): nothing to start, nothing to note.
inline void startWhenTheLoopRuns(QObject&) {}
inline void noteWork(const std::type_info&) {}
inline void noteWork(const char*) {}

#endif

} // namespace vantory::stalls
