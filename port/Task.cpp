/*
 * Drives spawned coroutines on a scheduler and frees their frames whether they finish, are ended
 * or are dropped. startTask moves a coroutine into a shared RootFrame and posts its first run;
 * resumeTask performs each resumption and does nothing once the root's frame handle is empty.
 * Whatever will resume the task next holds the root strongly, while scopes and task contexts hold
 * it weakly. Cancelling a token runs its wake-ups, which turn a pending sleep into a posted
 * resumption.
 */
#include "port/Task.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace vantory {

struct CancellationToken::State {
    bool cancelled = false;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::function<void()>> wakeUps;
};

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

void CancellationToken::cancel() {
    if (state_->cancelled) return;
    // Set before the wake-ups run, so a nested cancel() returns at once and a late onCancel() runs
    // its function immediately.
    state_->cancelled = true;
    // Take them all first: a wake-up may register or remove others while it runs.
    auto wakeUps = std::move(state_->wakeUps);
    state_->wakeUps.clear();
    for (auto& [id, fn] : wakeUps)
        fn();
}

bool CancellationToken::isCancelled() const {
    return state_->cancelled;
}

std::uint64_t CancellationToken::onCancel(std::function<void()> fn) {
    if (!fn) return 0;
    if (state_->cancelled) {
        fn();
        return 0;
    }
    // Ids start at 1, which leaves 0 to mean that nothing is registered.
    const auto id = state_->nextId++;
    state_->wakeUps.emplace(id, std::move(fn));
    return id;
}

void CancellationToken::removeOnCancel(std::uint64_t id) {
    state_->wakeUps.erase(id);
}

namespace detail {

RootFrame::~RootFrame() {
    // Dropped unfinished: free the frames; destructors of their locals run now.
    destroyFrame();
}

void RootFrame::destroyFrame() noexcept {
    // The handle is emptied before destroy(), so a local's destructor that calls end() again finds
    // no frame.
    if (auto f = std::exchange(frame, {})) f.destroy();
    if (status) status->done = true;
}

void RootFrame::end() {
    if (!frame) return;
    // Wake-ups post resumptions, which find no frame.
    if (status) status->token.cancel();
    if (running) {
        ending = true;
        return;
    }
    destroyFrame();
}

void resumeTask(const std::shared_ptr<RootFrame>& root, std::coroutine_handle<> frame) {
    if (!root || !root->frame) return;
    root->running = true;
    frame.resume();
    root->running = false;
    // If the task finished during this run, finishRoot has already emptied the handle and nothing
    // is destroyed twice.
    if (root->ending) root->destroyFrame();
}

std::coroutine_handle<> finishRoot(std::coroutine_handle<> frame, PromiseBase& promise) noexcept {
    auto root = promise.context.root.lock();
    if (!root) return std::noop_coroutine(); // driven by hand: its owner destroys it
    if (promise.exception) {
        std::fputs("vantory: an exception escaped a spawned task\n", stderr);
        std::terminate();
    }
    // Cleared before destroy() so that the root's own destructor cannot free the same frame again.
    root->frame = {};
    if (root->status) root->status->done = true;
    frame.destroy();
    return std::noop_coroutine();
}

SleepAwaiter::~SleepAwaiter() {
    if (state_ && !std::exchange(state_->resumed, true)) state_->timer.cancel();
}

void SleepAwaiter::start(std::coroutine_handle<> h, TaskContext& ctx,
                         std::shared_ptr<RootFrame> keeper) {
    auto state = std::make_shared<SleepState>();
    state->frame = h;
    state->root = ctx.root;
    state->scheduler = ctx.scheduler;
    // The timer's callback owns the keeper: dropping it unrun can release the root and with it the
    // sleeping frame.
    state->timer = ctx.scheduler->after(delay_, [state, keeper = std::move(keeper)] {
        if (state->resumed) return;
        state->resumed = true;
        resumeTask(keeper, state->frame);
    });
    state_ = state;
    // Weak: the token lives in the frame, so a strong hold here would keep the frame forever.
    watch_.start(ctx.token, [weak = std::weak_ptr<SleepState>(state)] {
        auto st = weak.lock();
        if (!st || st->resumed) return;
        auto keeper = st->root.lock();
        if (!keeper) return;
        st->resumed = true;
        // Posted, so the task never resumes inside the caller of cancel(). The job's keeper takes
        // over from the timer's.
        st->scheduler->post([keeper, frame = st->frame] { resumeTask(keeper, frame); });
        st->timer.cancel();
    });
}

std::shared_ptr<RootFrame> startTask(Scheduler& scheduler, Task<void> task) {
    auto status = std::make_shared<TaskStatus>();
    auto root = std::make_shared<RootFrame>();
    auto h = task.release();
    root->frame = h;
    root->status = status;
    // The context lives in the frame, so its link to the root is weak; a strong one would form a
    // cycle.
    h.promise().context = TaskContext{&scheduler, status->token, root};
    scheduler.post([root] { resumeTask(root, root->frame); });
    return root;
}

} // namespace detail

TaskHandle spawn(Scheduler& scheduler, Task<void> task) {
    return TaskHandle(detail::startTask(scheduler, std::move(task))->status);
}

void spawnDetached(Scheduler& scheduler, Task<void> task) {
    spawn(scheduler, std::move(task));
}

TaskHandle TaskScope::spawn(Scheduler& scheduler, Task<void> task) {
    // Drops ended tasks at each spawn, so the list does not grow with them.
    std::erase_if(tasks_, [](const auto& weak) {
        auto root = weak.lock();
        return !root || !root->frame;
    });
    auto root = detail::startTask(scheduler, std::move(task));
    tasks_.push_back(root);
    return TaskHandle(root->status);
}

void TaskScope::stop() {
    // Destroying a frame may spawn into this scope again: repeat until nothing is left.
    while (!tasks_.empty()) {
        // Tasks spawned during end() go into the emptied member, leaving this loop's vector
        // untouched.
        auto tasks = std::exchange(tasks_, {});
        for (const auto& weak : tasks)
            if (auto root = weak.lock()) root->end();
    }
}

bool TaskScope::isBusy() const {
    // After stop() the list is empty, so a task still running towards its next wait is not
    // counted.
    return std::ranges::any_of(tasks_, [](const auto& weak) {
        auto root = weak.lock();
        return root && root->frame;
    });
}

} // namespace vantory
