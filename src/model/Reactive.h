#pragma once

// A small reactive core: values, derived values, effects and batches.
//
// Values notify the observers that read them; derived values are lazy, cached, and re-track
// what they read on every run; effects run at once and re-run when anything read in their
// last run changed. Notification is push-then-pull: a change marks observers stale, and a
// stale observer re-checks the versions of what it read before it recomputes, so a diamond
// of derived values runs an effect once, and a derived value whose result did not change
// wakes no one.
//
// Single-threaded: every call happens on the thread that owns the values (the UI thread).
// Worker threads exchange copied messages and never touch these objects.

#include <algorithm>
#include <concepts>
#include <exception>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

class QString;

namespace vsp::reactive {

namespace detail {

struct ObserverNode;

struct SourceNode : std::enable_shared_from_this<SourceNode> {
    virtual ~SourceNode() = default;
    /// Brings a derived value up to date; plain values are always current.
    virtual void refresh() {}
    std::uint64_t version = 0;
    std::vector<ObserverNode*> observers;
    void notifyObservers();
};

struct Dependency {
    std::shared_ptr<SourceNode> source;
    std::uint64_t seenVersion = 0;
};

struct ObserverNode {
    virtual ~ObserverNode();
    /// Called when something this observer read has (maybe) changed.
    virtual void markStale() = 0;
    std::vector<Dependency> deps;
    /// True when any dependency's version moved since it was read.
    bool dependenciesChanged();
    void unsubscribeAll();
    void adopt(std::vector<Dependency> next);
};

/// Records a tracked read of `source` by the observer that is running now, if any.
void trackRead(SourceNode& source);

/// Collects the dependencies of one run of an observer.
class TrackingScope {
public:
    explicit TrackingScope(ObserverNode* observer);
    ~TrackingScope();
    TrackingScope(const TrackingScope&) = delete;
    TrackingScope& operator=(const TrackingScope&) = delete;
    std::vector<Dependency> take();

private:
    ObserverNode* previousObserver_;
    std::vector<Dependency>* previousDeps_;
    std::vector<Dependency> deps_;
};

class UntrackedScope {
public:
    UntrackedScope();
    ~UntrackedScope();
    UntrackedScope(const UntrackedScope&) = delete;
    UntrackedScope& operator=(const UntrackedScope&) = delete;

private:
    ObserverNode* previousObserver_;
    std::vector<Dependency>* previousDeps_;
};

void beginBatch();
/// Ends a batch; the outermost end runs the queued effects unless an exception is unwinding.
void endBatch(bool unwinding);

struct EffectNode : ObserverNode, std::enable_shared_from_this<EffectNode> {
    explicit EffectNode(std::function<void()> fn) : fn(std::move(fn)) {}
    void markStale() override;
    void run();
    void dispose();
    std::function<void()> fn;
    bool pending = false;
    bool disposed = false;
    bool running = false;
};

template <class T>
constexpr bool comparesByValue = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, QString>;

template <class T>
struct ComparesByValueTrait : std::bool_constant<comparesByValue<T>> {};
template <class T>
struct ComparesByValueTrait<std::optional<T>> : ComparesByValueTrait<T> {};

} // namespace detail

/// How a value decides whether a new value is a change. Records and lists notify on every
/// set (they are replaced, never edited), scalars, texts and enums only when they differ.
enum class Notify { WhenDifferent, Always };

template <class T>
constexpr Notify defaultNotify()
{
    return detail::ComparesByValueTrait<T>::value ? Notify::WhenDifferent : Notify::Always;
}

/// Runs `fn` without recording what it reads.
template <class F>
decltype(auto) untracked(F&& fn)
{
    detail::UntrackedScope scope;
    return std::forward<F>(fn)();
}

/// Runs `fn`; observers are notified once, at the end of the outermost batch.
template <class F>
decltype(auto) batch(F&& fn)
{
    struct Guard {
        int exceptions = std::uncaught_exceptions();
        Guard() { detail::beginBatch(); }
        ~Guard() noexcept(false) { detail::endBatch(std::uncaught_exceptions() > exceptions); }
    } guard;
    return std::forward<F>(fn)();
}

namespace detail {
template <class T>
struct ValueNode final : SourceNode {
    explicit ValueNode(T v, Notify n) : value(std::move(v)), notify(n) {}
    T value;
    Notify notify;
    bool disposed = false;
};
} // namespace detail

/// A reactive value. Reading with get() inside a derived value or effect subscribes it.
template <class T>
class Value {
public:
    explicit Value(T initial = T{}, Notify notify = defaultNotify<T>())
        : node_(std::make_shared<detail::ValueNode<T>>(std::move(initial), notify))
    {
    }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;

    /// Tracked read. The reference stays valid until the next set().
    const T& get() const
    {
        detail::trackRead(*node_);
        return node_->value;
    }
    const T& operator()() const { return get(); }
    /// Untracked read.
    const T& peek() const { return node_->value; }
    /// Counts the changes of the value: every change gives a number it never had before, so a
    /// value derived from it elsewhere can tell whether it is still the one it was made from.
    std::uint64_t version() const { return node_->version; }

    void set(T next)
    {
        if (node_->disposed) {
            return;
        }
        if constexpr (std::equality_comparable<T>) {
            if (node_->notify == Notify::WhenDifferent && node_->value == next) {
                return;
            }
        }
        node_->value = std::move(next);
        ++node_->version;
        batch([this] { node_->notifyObservers(); });
    }

    template <class F>
    void update(F&& fn)
    {
        T copy = node_->value;
        fn(copy);
        set(std::move(copy));
    }

    /// Detaches every observer; later sets are ignored. The last value can still be read.
    void dispose()
    {
        node_->disposed = true;
        node_->observers.clear();
    }

private:
    std::shared_ptr<detail::ValueNode<T>> node_;
};

namespace detail {
template <class T>
struct ComputedNode final : SourceNode, ObserverNode {
    explicit ComputedNode(std::function<T()> f) : fn(std::move(f)) {}
    std::function<T()> fn;
    std::optional<T> value;
    bool stale = true;
    bool computing = false;

    void markStale() override
    {
        if (stale) {
            return;
        }
        stale = true;
        notifyObservers();
    }

    void refresh() override
    {
        if (!stale) {
            return;
        }
        if (computing) {
            throw std::logic_error("derived value reads itself");
        }
        if (value.has_value() && !dependenciesChanged()) {
            stale = false;
            return;
        }
        computing = true;
        std::optional<T> next;
        std::vector<Dependency> nextDeps;
        try {
            TrackingScope scope(this);
            next.emplace(fn());
            nextDeps = scope.take();
        } catch (...) {
            computing = false;
            throw;
        }
        computing = false;
        stale = false;
        adopt(std::move(nextDeps));
        bool changed = !value.has_value();
        if constexpr (std::equality_comparable<T>) {
            changed = changed || !(*value == *next);
        } else {
            changed = true;
        }
        value = std::move(next);
        if (changed) {
            ++version;
        }
    }
};
} // namespace detail

/// A derived value: computed on first read, cached, recomputed on read after a dependency
/// changed. It notifies its own readers only when its result changes.
template <class T>
class Derived {
public:
    explicit Derived(std::function<T()> fn) : node_(std::make_shared<detail::ComputedNode<T>>(std::move(fn))) {}
    Derived(const Derived&) = delete;
    Derived& operator=(const Derived&) = delete;
    ~Derived() { node_->unsubscribeAll(); }

    const T& get() const
    {
        node_->refresh();
        detail::trackRead(*node_);
        return *node_->value;
    }
    const T& operator()() const { return get(); }
    const T& peek() const { return untracked([this]() -> const T& { return get(); }); }

private:
    std::shared_ptr<detail::ComputedNode<T>> node_;
};

/// A running effect. Destroying or disposing it stops it for good.
class Effect {
public:
    Effect() = default;
    explicit Effect(std::function<void()> fn);
    Effect(Effect&&) noexcept = default;
    Effect& operator=(Effect&& other) noexcept;
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;
    ~Effect();

    void dispose();
    bool isActive() const { return node_ && !node_->disposed; }

private:
    std::shared_ptr<detail::EffectNode> node_;
};

/// Starts an effect: runs `fn` now and again whenever something it read changes.
[[nodiscard]] inline Effect effect(std::function<void()> fn) { return Effect(std::move(fn)); }

/// A reactive list: a value holding a vector, with edits that replace the vector and notify.
template <class T>
class List : public Value<std::vector<T>> {
public:
    using Value<std::vector<T>>::Value;
    void append(T item)
    {
        this->update([&](std::vector<T>& v) { v.push_back(std::move(item)); });
    }
    void insert(std::size_t index, T item)
    {
        this->update([&](std::vector<T>& v) { v.insert(v.begin() + std::min(index, v.size()), std::move(item)); });
    }
    void removeAt(std::size_t index)
    {
        this->update([&](std::vector<T>& v) {
            if (index < v.size()) {
                v.erase(v.begin() + index);
            }
        });
    }
    void replaceAt(std::size_t index, T item)
    {
        this->update([&](std::vector<T>& v) {
            if (index < v.size()) {
                v[index] = std::move(item);
            }
        });
    }
    void clear() { this->set({}); }
    std::size_t size() const { return this->get().size(); }
};

} // namespace vsp::reactive
