/*
 * Tracks which sources an effect reads and runs it again when one of them changes. A run collects
 * its reads through a TrackingScope, then adopts them as subscriptions in place of the old ones. A
 * changed source marks its observers stale, which for effects only queues them; the end of the
 * outermost batch flushes the queue, and an effect whose dependencies kept their versions is
 * skipped. The scope, batch depth and queue are kept per thread.
 */
#include "model/Reactive.h"

#include <algorithm>
#include <deque>
#include <exception>

namespace vsp::reactive::detail {

namespace {

struct Context {
    ObserverNode* observer = nullptr;
    std::vector<Dependency>* deps = nullptr;
    int batchDepth = 0;
    bool flushing = false;
    std::deque<std::weak_ptr<EffectNode>> queue;
};

Context& context()
{
    thread_local Context ctx;
    return ctx;
}

// An effect that keeps re-triggering itself this often within one flush is a loop, not a
// value settling down.
constexpr int kMaxEffectRunsPerFlush = 100000;

void flushEffects()
{
    Context& ctx = context();
    if (ctx.flushing) {
        return;
    }
    ctx.flushing = true;
    // Clears the flag even when an effect throws; left set, it would make every later flush on
    // this thread return at once.
    struct Reset {
        ~Reset() { context().flushing = false; }
    } reset;
    int runs = 0;
    while (!ctx.queue.empty()) {
        // The queue does not own effects; this reference keeps the node alive through its run even
        // if the body destroys its Effect.
        std::shared_ptr<EffectNode> node = ctx.queue.front().lock();
        ctx.queue.pop_front();
        if (!node || node->disposed) {
            continue;
        }
        // Cleared before the run, so a change during it can queue the node again.
        node->pending = false;
        if (!node->dependenciesChanged()) {
            continue;
        }
        if (++runs > kMaxEffectRunsPerFlush) {
            ctx.queue.clear();
            throw std::runtime_error("reactive effects did not settle");
        }
        node->run();
    }
}

} // namespace

void SourceNode::notifyObservers()
{
    const std::vector<ObserverNode*> current = observers;
    for (ObserverNode* observer : current) {
        // An observer removed by an earlier one in this loop is no longer in the live list.
        if (std::find(observers.begin(), observers.end(), observer) != observers.end()) {
            observer->markStale();
        }
    }
}

ObserverNode::~ObserverNode() { unsubscribeAll(); }

bool ObserverNode::dependenciesChanged()
{
    for (const Dependency& dep : deps) {
        // Refreshing first brings the version up to date: seen 3 and still 3 afterwards means no
        // run, 4 means one.
        dep.source->refresh();
        if (dep.source->version != dep.seenVersion) {
            return true;
        }
    }
    return false;
}

void ObserverNode::unsubscribeAll()
{
    for (const Dependency& dep : deps) {
        auto& list = dep.source->observers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    deps.clear();
}

void ObserverNode::adopt(std::vector<Dependency> next)
{
    unsubscribeAll();
    deps = std::move(next);
    for (const Dependency& dep : deps) {
        dep.source->observers.push_back(this);
    }
}

void trackRead(SourceNode& source)
{
    Context& ctx = context();
    if (ctx.deps == nullptr) {
        return;
    }
    for (Dependency& dep : *ctx.deps) {
        if (dep.source.get() == &source) {
            // The last read counts: an effect that reads version 1, writes version 2 and reads
            // again records 2, so its own write does not make it run again.
            dep.seenVersion = source.version;
            return;
        }
    }
    ctx.deps->push_back(Dependency{source.shared_from_this(), source.version});
}

TrackingScope::TrackingScope(ObserverNode* observer)
    : previousObserver_(context().observer)
    , previousDeps_(context().deps)
{
    context().observer = observer;
    context().deps = &deps_;
}

TrackingScope::~TrackingScope()
{
    context().observer = previousObserver_;
    context().deps = previousDeps_;
}

std::vector<Dependency> TrackingScope::take() { return std::move(deps_); }

UntrackedScope::UntrackedScope()
    : previousObserver_(context().observer)
    , previousDeps_(context().deps)
{
    // With no list to fill, trackRead returns at once, so reads in this scope subscribe nothing.
    context().observer = nullptr;
    context().deps = nullptr;
}

UntrackedScope::~UntrackedScope()
{
    context().observer = previousObserver_;
    context().deps = previousDeps_;
}

void beginBatch() { ++context().batchDepth; }

void endBatch(bool unwinding)
{
    Context& ctx = context();
    // Closing an inner batch takes the depth from 2 to 1 and leaves the queue to the outer one.
    if (--ctx.batchDepth > 0) {
        return;
    }
    if (unwinding) {
        // Unwinding: the queued effects run at the end of the next batch.
        return;
    }
    flushEffects();
}

void EffectNode::markStale()
{
    if (disposed || pending) {
        return;
    }
    pending = true;
    context().queue.push_back(weak_from_this());
}

void EffectNode::run()
{
    if (disposed) {
        return;
    }
    running = true;
    std::vector<Dependency> next;
    {
        TrackingScope scope(this);
        try {
            fn();
        } catch (...) {
            running = false;
            // The reads made before the throw are still subscribed, so a change to one of them
            // runs the effect again.
            next = scope.take();
            if (!disposed) {
                adopt(std::move(next));
            }
            throw;
        }
        next = scope.take();
    }
    running = false;
    if (!disposed) {
        adopt(std::move(next));
        // A value written during this run, after it was read, was not yet watched by this
        // run's subscriptions: queue the effect again so it settles on the new value.
        if (dependenciesChanged()) {
            markStale();
        }
    }
}

void EffectNode::dispose()
{
    // A run in progress sees this flag when its body returns and does not subscribe again.
    disposed = true;
    unsubscribeAll();
}

} // namespace vsp::reactive::detail

namespace vsp::reactive {

Effect::Effect(std::function<void()> fn)
    : node_(std::make_shared<detail::EffectNode>(std::move(fn)))
{
    // The first run happens in a batch, so effects its writes queue wait until the body has
    // finished.
    batch([this] { node_->run(); });
}

Effect& Effect::operator=(Effect&& other) noexcept
{
    if (this != &other) {
        dispose();
        node_ = std::move(other.node_);
    }
    return *this;
}

Effect::~Effect() { dispose(); }

void Effect::dispose()
{
    if (node_) {
        node_->dispose();
        // Keep the body alive while it runs: an effect may dispose itself.
        if (!node_->running) {
            node_->fn = nullptr;
        }
    }
}

} // namespace vsp::reactive
