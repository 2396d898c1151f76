#pragma once

// Coroutines on the main queue. A spawned Task runs on a Scheduler; it pauses with
// `co_await sleep(d)`, checks `co_await cancelled()` where it may stop, and awaits child tasks,
// callback-based operations and background work. Everything here is main-thread only, except
// where a function says otherwise.
//
// Cancellation ends every wait: a sleep, an awaitCallback and a background wait all resume early
// (on the main queue) when the task is cancelled, the last two with no value. The task itself
// decides where to stop, at its cancellation checks.
//
// Ownership: a spawned task's frame (and the frames of the children it is awaiting) is owned by
// whatever will resume it next: the posted start, a sleep's timer, the wake-up posted by a
// cancellation, an awaitCallback resume function, a background continuation. When the last of
// these is dropped without running (the scheduler is destroyed with the task asleep, a callback
// is never called), the frames are destroyed there, running the destructors of their locals; the
// task does not resume. A TaskHandle does not own the frame: dropping it neither cancels nor
// frees the task. The scheduler must outlive everything that may still resume a task on it.
//
// A member coroutine (one that uses `this`) is started through a TaskScope its owner keeps and
// stops when it stops: the scope destroys the tasks where they wait, so none resumes into an
// owner that is gone.
//
// A coroutine lambda keeps its captures in the lambda object, not in the frame: name the lambda
// and keep it alive while the task runs, or pass what the task needs as parameters.
// g++ 12 rejects a co_await inside a braced initializer ("array used as initializer"): await
// into a local first. g++ 12 also destroys a temporary lambda written inside a co_await
// expression twice: a callable handed to awaitCallback or background that owns anything (a
// capture by value with a destructor) is bound to a local first. See cancelled() for a miscompile
// to steer clear of.

#include "port/Scheduler.h"

#include <atomic>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace vantory {

// Cooperative cancellation shared by a task, its children and its handle. Copies share state.
class CancellationToken {
public:
    CancellationToken();

    // Marks the token cancelled and runs the registered wake-ups once; later calls do nothing.
    void cancel();
    bool isCancelled() const;

    // Registers fn to run when the token is cancelled (at once, if it already is; then the
    // returned id is 0). Used to cut a pending wait short.
    std::uint64_t onCancel(std::function<void()> fn);
    void removeOnCancel(std::uint64_t id);

private:
    struct State;
    std::shared_ptr<State> state_;
};

namespace detail {

struct RootFrame;

struct TaskContext {
    Scheduler* scheduler = nullptr;
    CancellationToken token;
    std::weak_ptr<RootFrame> root;
};

struct PromiseBase;

// Called when a spawned (root) task finishes: frees its frame and marks its handle done.
std::coroutine_handle<> finishRoot(std::coroutine_handle<> frame, PromiseBase& promise) noexcept;

struct PromiseBase {
    TaskContext context;
    std::coroutine_handle<> continuation;
    std::exception_ptr exception;
    // Set while the awaiting parent runs this child from inside its await_suspend: a child that
    // finishes without pausing then returns there instead of resuming the parent one call
    // deeper, so loops over such children don't grow the stack where symmetric transfer is not
    // compiled as a tail call (unoptimised builds).
    bool startedInline = false;
    bool finishedInline = false;

    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            PromiseBase& p = h.promise();
            if (!p.continuation) return finishRoot(h, p);
            if (p.startedInline) {
                // The awaiter that started us is still on the stack and resumes the parent.
                p.finishedInline = true;
                return std::noop_coroutine();
            }
            return p.continuation;
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { exception = std::current_exception(); }
};

// The context of the awaiting coroutine, which must be a running Task.
template <typename P> TaskContext& contextOf(std::coroutine_handle<P> h) {
    static_assert(std::is_base_of_v<PromiseBase, P>, "only a Task can await this");
    TaskContext& ctx = h.promise().context;
    if (!ctx.scheduler) throw std::logic_error("task awaited outside a spawned task");
    return ctx;
}

template <typename P> std::shared_ptr<RootFrame> keeperOf(std::coroutine_handle<P> h) {
    auto keeper = contextOf(h).root.lock();
    if (!keeper) throw std::logic_error("task awaited outside a spawned task");
    return keeper;
}

template <typename Promise> struct TaskAwaiter {
    std::coroutine_handle<Promise> child;

    bool await_ready() const noexcept { return false; }
    template <typename P> bool await_suspend(std::coroutine_handle<P> parent) noexcept {
        static_assert(std::is_base_of_v<PromiseBase, P>, "only a Task can await a Task");
        auto& p = child.promise();
        p.context = parent.promise().context;
        p.continuation = parent;
        p.startedInline = true;
        child.resume();
        p.startedInline = false;
        return !p.finishedInline;
    }
    // By value: the child's frame goes with the temporary Task at the end of the full
    // expression, so a reference into it would dangle (`for (auto& x : co_await child())`).
    auto await_resume() {
        auto& p = child.promise();
        if (p.exception) std::rethrow_exception(p.exception);
        if constexpr (requires { p.value; }) return std::move(*p.value);
    }
};

} // namespace detail

namespace detail {

// What a task hands back: a value, or nothing for Task<void>.
template <typename TaskType, typename T> struct TaskPromise : PromiseBase {
    std::optional<T> value;
    TaskType get_return_object() noexcept { return TaskType::fromPromise(*this); }
    template <typename U = T> void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
};

template <typename TaskType> struct TaskPromise<TaskType, void> : PromiseBase {
    TaskType get_return_object() noexcept { return TaskType::fromPromise(*this); }
    void return_void() noexcept {}
};

} // namespace detail

// A lazy coroutine: nothing runs until it is spawned or awaited. Awaiting a child task runs it at
// once with the awaiting task's scheduler and cancellation token; its exceptions reach the
// awaiter. A task is awaited once, as an rvalue (`co_await child()` or `co_await std::move(t)`).
template <typename T = void> class [[nodiscard]] Task {
public:
    static_assert(!std::is_reference_v<T>, "a task returns a value");
    using promise_type = detail::TaskPromise<Task, T>;

    Task(Task&& other) noexcept : h_(std::exchange(other.h_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (h_) h_.destroy();
            h_ = std::exchange(other.h_, {});
        }
        return *this;
    }
    ~Task() {
        if (h_) h_.destroy();
    }

    detail::TaskAwaiter<promise_type> operator co_await() && noexcept { return {h_}; }
    std::coroutine_handle<promise_type> release() noexcept { return std::exchange(h_, {}); }

private:
    friend promise_type;
    static Task fromPromise(promise_type& p) noexcept {
        return Task(std::coroutine_handle<promise_type>::from_promise(p));
    }
    explicit Task(std::coroutine_handle<promise_type> h) : h_(h) {}
    std::coroutine_handle<promise_type> h_;
};

namespace detail {

struct TaskStatus {
    CancellationToken token;
    bool done = false;
};

struct RootFrame {
    std::coroutine_handle<> frame; // empty once the task has finished or was ended
    std::shared_ptr<TaskStatus> status;
    bool running = false; // inside resumeTask
    bool ending = false;  // end() came while running: destroy at the next pause
    RootFrame() = default;
    RootFrame(const RootFrame&) = delete;
    RootFrame& operator=(const RootFrame&) = delete;
    ~RootFrame();

    // Cancels the task and destroys its frames without resuming them (at its next pause if it is
    // running now, since a running frame cannot be destroyed).
    void end();
    void destroyFrame() noexcept;
};

// Every resumption of a spawned task goes through here: frame is the task's own or that of the
// child it awaits; nothing happens if the task was ended meanwhile.
void resumeTask(const std::shared_ptr<RootFrame>& root, std::coroutine_handle<> frame);

std::shared_ptr<RootFrame> startTask(Scheduler& scheduler, Task<void> task);

// What a wait does in a cancelled task: it returns at once, unless the task has stopped its own
// scope, where it pauses for good (resumeTask then destroys the task).
inline bool pausesForGood(const TaskContext& ctx) {
    auto root = ctx.root.lock();
    return root && root->ending;
}

// Keeps a cancellation wake-up registered while an awaiter waits; removes it when destroyed.
class CancelWatch {
public:
    CancelWatch() = default;
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;
    ~CancelWatch() {
        if (token_) token_->removeOnCancel(id_);
    }
    void start(const CancellationToken& token, std::function<void()> wake) {
        token_ = token;
        id_ = token_->onCancel(std::move(wake));
    }

private:
    std::optional<CancellationToken> token_;
    std::uint64_t id_ = 0;
};

} // namespace detail

// Cancels a spawned task and tells whether it has ended. A default handle refers to no task.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<detail::TaskStatus> status) : status_(std::move(status)) {}

    // Cooperative: ends the pending wait early (a sleep, a callback or background wait); the task
    // ends at its next cancellation check.
    void cancel() {
        if (status_) status_->token.cancel();
    }
    bool isCancelled() const { return status_ && status_->token.isCancelled(); }
    // True once the task has finished or was dropped unfinished (see the ownership note above).
    bool isDone() const { return !status_ || status_->done; }

private:
    std::shared_ptr<detail::TaskStatus> status_;
};

// Starts the task on the main queue: it is posted, so it first runs after the caller's current
// work, never inside spawn. An exception escaping a spawned task ends the program, as one
// escaping a thread does: handle failures inside the task.
TaskHandle spawn(Scheduler& scheduler, Task<void> task);
void spawnDetached(Scheduler& scheduler, Task<void> task);

// The tasks an owner runs on itself. stop() (and the destructor) ends them all at once: each is
// cancelled and its frames are destroyed where they wait, running their locals' destructors, so
// it never resumes into an owner that has stopped. A task that stops its own scope runs on to its
// next wait (a sleep, callback or background wait) and is destroyed there. The scope may spawn
// again after stop().
class TaskScope {
public:
    TaskScope() = default;
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;
    ~TaskScope() { stop(); }

    TaskHandle spawn(Scheduler& scheduler, Task<void> task);
    void stop();
    // True while one of its tasks has not ended.
    bool isBusy() const;

private:
    std::vector<std::weak_ptr<detail::RootFrame>> tasks_;
};

namespace detail {

struct SleepState {
    std::coroutine_handle<> frame;
    std::weak_ptr<RootFrame> root;
    Scheduler* scheduler = nullptr;
    TimerHandle timer;
    bool resumed = false;
};

class SleepAwaiter {
public:
    explicit SleepAwaiter(Seconds delay) : delay_(delay) {}
    SleepAwaiter(const SleepAwaiter&) = delete;
    SleepAwaiter& operator=(const SleepAwaiter&) = delete;
    // Destroyed unresumed (the task was ended): the timer has nothing left to wake.
    ~SleepAwaiter();

    bool await_ready() const noexcept { return false; }
    template <typename P> bool await_suspend(std::coroutine_handle<P> h) {
        TaskContext& ctx = contextOf(h);
        if (ctx.token.isCancelled()) return pausesForGood(ctx);
        start(h, ctx, keeperOf(h));
        return true;
    }
    void await_resume() const noexcept {}

private:
    void start(std::coroutine_handle<> h, TaskContext& ctx, std::shared_ptr<RootFrame> keeper);

    Seconds delay_;
    std::shared_ptr<SleepState> state_;
    CancelWatch watch_;
};

struct CancelledAwaiter {
    bool value = false;
    bool await_ready() const noexcept { return false; }
    template <typename P> bool await_suspend(std::coroutine_handle<P> h) {
        value = contextOf(h).token.isCancelled();
        return false;
    }
    bool await_resume() const noexcept { return value; }
};

struct SchedulerAwaiter {
    Scheduler* scheduler = nullptr;
    bool await_ready() const noexcept { return false; }
    template <typename P> bool await_suspend(std::coroutine_handle<P> h) {
        scheduler = contextOf(h).scheduler;
        return false;
    }
    Scheduler& await_resume() const noexcept { return *scheduler; }
};

struct TokenAwaiter {
    std::optional<CancellationToken> token;
    bool await_ready() const noexcept { return false; }
    template <typename P> bool await_suspend(std::coroutine_handle<P> h) {
        token = contextOf(h).token;
        return false;
    }
    CancellationToken await_resume() const { return *token; }
};

template <typename T> struct ResumeFunction { using type = std::function<void(T)>; };
template <> struct ResumeFunction<void> { using type = std::function<void()>; };

// What a wait that cancellation may cut short hands back: an optional value, or for a wait
// without a value whether it completed.
template <typename T>
using WaitResult = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

// Where the resumer leaves the outcome for await_resume. Shared, so a resumer that comes after
// the task was ended writes into it harmlessly.
template <typename T> struct WaitOutcome {
    std::optional<T> value;
    std::exception_ptr error;
    void set(T v) { value.emplace(std::move(v)); }
    WaitResult<T> take() { return std::move(value); }
};
template <> struct WaitOutcome<void> {
    bool completed = false;
    std::exception_ptr error;
    void set() { completed = true; }
    bool take() const { return completed; }
};

template <typename T, typename Start> class CallbackAwaiter {
public:
    explicit CallbackAwaiter(Start start) : start_(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    template <typename P> bool await_suspend(std::coroutine_handle<P> h) {
        TaskContext& ctx = contextOf(h);
        if (ctx.token.isCancelled()) return pausesForGood(ctx);
        auto state = std::make_shared<State>();
        state->keeper = keeperOf(h);
        state->scheduler = ctx.scheduler;
        state->frame = h;
        state->outcome = outcome_;
        watch_.start(ctx.token, [weak = std::weak_ptr<State>(state)] {
            if (auto st = weak.lock()) st->fire(nullptr);
        });
        try {
            start_(makeResume(state));
        } catch (...) {
            // Resumed inline before the throw: that resumption is already queued; let it win.
            if (state->fired.exchange(true)) return true;
            state->keeper.reset();
            throw;
        }
        return true;
    }
    WaitResult<T> await_resume() { return outcome_->take(); }

private:
    using Outcome = WaitOutcome<T>;
    using Boxed = std::conditional_t<std::is_void_v<T>, bool, T>;

    // Owned by the copies of resume only (the awaiter keeps the outcome), so that dropping them
    // uncalled drops the task. The first to fire, the callback or a cancellation, takes the
    // keeper; whatever comes after it does nothing.
    struct State {
        std::atomic<bool> fired{false};
        std::shared_ptr<RootFrame> keeper;
        Scheduler* scheduler = nullptr;
        std::coroutine_handle<> frame;
        std::shared_ptr<Outcome> outcome;

        // value null: cancelled, resume without a value.
        void fire(std::shared_ptr<Boxed> value) {
            if (fired.exchange(true)) return;
            scheduler->post([keeper = std::move(keeper), frame = frame, outcome = outcome,
                             value = std::move(value)] {
                if (value) {
                    if constexpr (std::is_void_v<T>) {
                        outcome->set();
                    } else {
                        outcome->set(std::move(*value));
                    }
                }
                resumeTask(keeper, frame);
            });
        }
    };

    typename ResumeFunction<T>::type makeResume(const std::shared_ptr<State>& state) {
        if constexpr (std::is_void_v<T>) {
            return [state] { state->fire(std::make_shared<bool>(true)); };
        } else {
            return [state](T v) {
                if (state->fired.load()) return;
                state->fire(std::make_shared<T>(std::move(v)));
            };
        }
    }

    Start start_;
    std::shared_ptr<Outcome> outcome_ = std::make_shared<Outcome>();
    CancelWatch watch_;
};

template <typename Work> class BackgroundAwaiter {
public:
    using Value = std::invoke_result_t<Work&>;

    explicit BackgroundAwaiter(Work work) : work_(std::move(work)) {}

    bool await_ready() const noexcept { return false; }
    template <typename P> bool await_suspend(std::coroutine_handle<P> h) {
        TaskContext& ctx = contextOf(h);
        if (ctx.token.isCancelled()) return pausesForGood(ctx);
        auto state = std::make_shared<State>();
        state->keeper = keeperOf(h);
        state->frame = h;
        state->outcome = outcome_;
        Scheduler* scheduler = ctx.scheduler;
        watch_.start(ctx.token, [weak = std::weak_ptr<State>(state), scheduler] {
            auto st = weak.lock();
            if (!st || st->fired) return;
            st->fired = true;
            scheduler->post(
                [keeper = std::move(st->keeper), frame = st->frame] { resumeTask(keeper, frame); });
        });
        // The work travels with the job, not in the frame, which may be gone before it ends; it
        // comes back with the result so that it is destroyed on the main thread.
        scheduler->background([state = std::move(state), work = std::move(work_)]() mutable {
            auto result = std::make_shared<Outcome>();
            try {
                if constexpr (std::is_void_v<Value>) {
                    work();
                    result->set();
                } else {
                    result->set(work());
                }
            } catch (...) {
                result->error = std::current_exception();
            }
            return std::function<void()>(
                [state = std::move(state), result, work = std::move(work)] {
                    if (state->fired) return; // cancelled first: the result is dropped
                    state->fired = true;
                    *state->outcome = std::move(*result);
                    resumeTask(std::exchange(state->keeper, {}), state->frame);
                });
        });
        return true;
    }
    WaitResult<Value> await_resume() {
        if (outcome_->error) std::rethrow_exception(outcome_->error);
        return outcome_->take();
    }

private:
    using Outcome = WaitOutcome<Value>;

    // Main thread only: the worker merely carries it.
    struct State {
        bool fired = false;
        std::shared_ptr<RootFrame> keeper;
        std::coroutine_handle<> frame;
        std::shared_ptr<Outcome> outcome;
    };

    Work work_;
    std::shared_ptr<Outcome> outcome_ = std::make_shared<Outcome>();
    CancelWatch watch_;
};

} // namespace detail

// Resumes after delay on the main queue, or early (also on the main queue) when the task is
// cancelled; at once when it already is. It never throws and never ends the task by itself.
inline detail::SleepAwaiter sleep(Seconds delay) {
    return detail::SleepAwaiter(delay);
}

// The explicit cancellation check: `if (bool stop = co_await cancelled(); stop) co_return;`.
// Bind the result as shown rather than writing `if (co_await cancelled())`: g++ 12.2 (Debian 12)
// miscompiles a co_await placed directly in an if, while or switch condition of a coroutine that
// declares no local variable (GCC PR 106188), and the task then crashes or silently stops.
inline detail::CancelledAwaiter cancelled() {
    return {};
}

// The scheduler the task runs on, for code that needs the clocks or timers.
inline detail::SchedulerAwaiter currentScheduler() {
    return {};
}

// The task's own cancellation token, shared with its handle and its children: to hand on to an
// operation that should stop with the task, or to register a wake-up of one's own.
inline detail::TokenAwaiter currentToken() {
    return {};
}

// Bridges a completion handler. start receives resume (std::function<void(T)>, or
// std::function<void()> for void) and begins an operation that calls it once, inline or later,
// from any thread if the scheduler's post is thread-safe. The task resumes on the main queue with
// the value: std::optional<T>, or for void a bool that says the callback came. Cancelling the
// task resumes it without waiting further, with an empty optional (false for void); the
// operation is not stopped, and its callback, when it comes, is ignored, as extra calls are. If
// resume is dropped uncalled, the task is dropped with it. An already cancelled task does not
// start the operation.
template <typename T, typename Start>
detail::CallbackAwaiter<T, std::decay_t<Start>> awaitCallback(Start&& start) {
    return detail::CallbackAwaiter<T, std::decay_t<Start>>(std::forward<Start>(start));
}

// Runs work through the scheduler's background queue and resumes on the main queue with its
// result: std::optional of what work returns, or for void work a bool that says it ran. An
// exception thrown by work is rethrown in the task. Cancelling the task resumes it at once with
// an empty optional (false): the work runs on, and its result or exception is dropped. An
// already cancelled task does not start the work. work must not touch main-thread state; it is
// copied into the job and destroyed on the main thread.
template <typename Work> detail::BackgroundAwaiter<std::decay_t<Work>> background(Work&& work) {
    return detail::BackgroundAwaiter<std::decay_t<Work>>(std::forward<Work>(work));
}

} // namespace vantory
