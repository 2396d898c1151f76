#pragma once

// Coroutines on the main queue. A spawned Task runs on a Scheduler; it pauses with
// `co_await sleep(d)`, checks `co_await cancelled()` where it may stop, and awaits child tasks,
// callback-based operations and background work. Everything here is main-thread only, except
// where a function says otherwise.
//
// Ownership: a spawned task's frame (and the frames of the children it is awaiting) is owned by
// whatever will resume it next: the posted start, a sleep's timer, the wake-up posted by a
// cancellation, an awaitCallback resume function, a background continuation. When the last of
// these is dropped without running (the scheduler is destroyed with the task asleep, a callback
// is never called), the frames are destroyed there, running the destructors of their locals; the
// task does not resume. A TaskHandle does not own the frame: dropping it neither cancels nor
// frees the task. The scheduler must outlive everything that may still resume a task on it.
//
// A coroutine lambda keeps its captures in the lambda object, not in the frame: name the lambda
// and keep it alive while the task runs, or pass what the task needs as parameters.
// g++ 12 rejects a co_await inside a braced initializer ("array used as initializer"): await
// into a local first. See cancelled() for a miscompile to steer clear of.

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
    std::coroutine_handle<> frame;
    std::shared_ptr<TaskStatus> status;
    RootFrame() = default;
    RootFrame(const RootFrame&) = delete;
    RootFrame& operator=(const RootFrame&) = delete;
    ~RootFrame();
};

} // namespace detail

// Cancels a spawned task and tells whether it has ended. A default handle refers to no task.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<detail::TaskStatus> status) : status_(std::move(status)) {}

    // Cooperative: wakes a pending sleep early; the task ends at its next cancellation check.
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
    ~SleepAwaiter() {
        if (token_) token_->removeOnCancel(wakeId_);
    }

    bool await_ready() const noexcept { return false; }
    template <typename P> bool await_suspend(std::coroutine_handle<P> h) {
        TaskContext& ctx = contextOf(h);
        if (ctx.token.isCancelled()) return false;
        start(h, ctx, keeperOf(h));
        return true;
    }
    void await_resume() const noexcept {}

private:
    void start(std::coroutine_handle<> h, TaskContext& ctx, std::shared_ptr<RootFrame> keeper);

    Seconds delay_;
    std::optional<CancellationToken> token_; // set while a wake-up is registered
    std::uint64_t wakeId_ = 0;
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

template <typename T> struct ResultSlot {
    std::optional<T> value;
    void set(T v) { value.emplace(std::move(v)); }
    T take() { return std::move(*value); }
};
template <> struct ResultSlot<void> {
    void set() {}
    void take() {}
};

template <typename T> struct ResumeFunction { using type = std::function<void(T)>; };
template <> struct ResumeFunction<void> { using type = std::function<void()>; };

template <typename T, typename Start> class CallbackAwaiter {
public:
    explicit CallbackAwaiter(Start start) : start_(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    template <typename P> void await_suspend(std::coroutine_handle<P> h) {
        TaskContext& ctx = contextOf(h);
        auto state = std::make_shared<State>();
        state->keeper = keeperOf(h);
        state->scheduler = ctx.scheduler;
        state->frame = h;
        try {
            start_(makeResume(state));
        } catch (...) {
            // Resumed inline before the throw: that resumption is already queued; let it win.
            if (state->fired.exchange(true)) return;
            state->keeper.reset();
            throw;
        }
    }
    T await_resume() { return slot_.take(); }

private:
    // Shared by the copies of resume; the first call takes the keeper, so copies kept after it
    // no longer hold the task.
    struct State {
        std::atomic<bool> fired{false};
        std::shared_ptr<RootFrame> keeper;
        Scheduler* scheduler = nullptr;
        std::coroutine_handle<> frame;
    };

    typename ResumeFunction<T>::type makeResume(const std::shared_ptr<State>& state) {
        if constexpr (std::is_void_v<T>) {
            return [state] {
                if (state->fired.exchange(true)) return;
                state->scheduler->post(
                    [keeper = std::move(state->keeper), frame = state->frame] { frame.resume(); });
            };
        } else {
            return [this, state](T v) {
                if (state->fired.exchange(true)) return;
                auto boxed = std::make_shared<T>(std::move(v));
                state->scheduler->post(
                    [this, keeper = std::move(state->keeper), frame = state->frame, boxed] {
                        slot_.set(std::move(*boxed));
                        frame.resume();
                    });
            };
        }
    }

    Start start_;
    ResultSlot<T> slot_;
};

template <typename Work> class BackgroundAwaiter {
public:
    using Result = std::invoke_result_t<Work&>;

    explicit BackgroundAwaiter(Work work) : work_(std::move(work)) {}

    bool await_ready() const noexcept { return false; }
    template <typename P> void await_suspend(std::coroutine_handle<P> h) {
        Scheduler* scheduler = contextOf(h).scheduler;
        scheduler->background([this, keeper = keeperOf(h), h]() mutable {
            // The work runs off the main thread; only the frame-owning pointer travels back.
            std::exception_ptr error;
            std::shared_ptr<ResultSlot<Result>> result = std::make_shared<ResultSlot<Result>>();
            try {
                if constexpr (std::is_void_v<Result>) {
                    work_();
                } else {
                    result->set(work_());
                }
            } catch (...) {
                error = std::current_exception();
            }
            return std::function<void()>([this, keeper = std::move(keeper), h, result, error] {
                error_ = error;
                slot_ = std::move(*result);
                h.resume();
            });
        });
    }
    Result await_resume() {
        if (error_) std::rethrow_exception(error_);
        return slot_.take();
    }

private:
    Work work_;
    ResultSlot<Result> slot_;
    std::exception_ptr error_;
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

// Bridges a completion handler. start receives resume (std::function<void(T)>, or
// std::function<void()> for void) and begins an operation that calls it once, inline or later,
// from any thread if the scheduler's post is thread-safe. The task resumes on the main queue with
// the value; extra calls are ignored. If resume is dropped uncalled, the task is dropped with it.
template <typename T, typename Start>
detail::CallbackAwaiter<T, std::decay_t<Start>> awaitCallback(Start&& start) {
    return detail::CallbackAwaiter<T, std::decay_t<Start>>(std::forward<Start>(start));
}

// Runs work through the scheduler's background queue and resumes on the main queue with its
// result; an exception thrown by work is rethrown in the task. work must not touch main-thread
// state.
template <typename Work> detail::BackgroundAwaiter<std::decay_t<Work>> background(Work&& work) {
    return detail::BackgroundAwaiter<std::decay_t<Work>>(std::forward<Work>(work));
}

} // namespace vantory
