#pragma once
// TDispatcher: an ordered, thread-safe list of listeners. An event is offered to them
// in list order until one reports it handled. Listeners may add, remove and reorder
// listeners of the same dispatcher while a dispatch runs; the loop stays on track.
//
//   struct TFoo { void onChange(void* const& p, bool& handled); };
//   dispatcher.addListener(TDPProc<void*>::method<&TFoo::onChange>(&foo));
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace orv {

// Owner of a dispatcher: kept alive by one reference per registered listener.
class IDispatchOwner {
public:
    virtual void addRef() = 0;
    virtual void release() = 0;

protected:
    ~IDispatchOwner() = default;
};

// A listener: object plus method. Two listeners are equal when both are equal.
template <class TParam>
class TDPProc {
public:
    using Invoker = void (*)(void* instance, const TParam& param, bool& handled);

    // A member function `void (T::*)(const TParam&, bool&)` of `instance`.
    template <auto Method, class T>
    static TDPProc method(T* instance) {
        return TDPProc(&callMethod<Method, T>, static_cast<void*>(instance));
    }
    // A free function `void (*)(const TParam&, bool&)`.
    template <auto Function>
    static TDPProc function() {
        return TDPProc(&callFunction<Function>, nullptr);
    }

    void operator()(const TParam& param, bool& handled) const { invoker_(instance_, param, handled); }
    bool operator==(const TDPProc& other) const = default;

private:
    TDPProc(Invoker invoker, void* instance) : invoker_(invoker), instance_(instance) {}

    // One trampoline per method: its address stands for the method.
    template <auto Method, class T>
    static void callMethod(void* instance, const TParam& param, bool& handled) {
        (static_cast<T*>(instance)->*Method)(param, handled);
    }
    template <auto Function>
    static void callFunction(void*, const TParam& param, bool& handled) {
        Function(param, handled);
    }

    Invoker invoker_;
    void* instance_;
};

template <class TParam>
class TDispatcher {
public:
    using Proc = TDPProc<TParam>;

    // pOwner is held weakly; each listener entry holds one reference on it.
    explicit TDispatcher(IDispatchOwner* pOwner = nullptr) : FOwner(pOwner) {}
    ~TDispatcher() { clear(); }
    TDispatcher(const TDispatcher&) = delete;
    TDispatcher& operator=(const TDispatcher&) = delete;

    void clear() {
        std::lock_guard lock(FLock);
        // Entries are released one by one, in list order.
        for (auto& entry : FDispProcs) {
            entry.reset();
            if (FOwner) FOwner->release();
        }
        FDispProcs.clear();
    }

    bool isListener(const Proc& pProc) const {
        std::lock_guard lock(FLock);
        return indexOfListener(pProc) >= 0;
    }

    // False (and nothing changes) when an equal listener is registered already.
    bool addListener(const Proc& pProc) {
        std::lock_guard lock(FLock);
        if (indexOfListener(pProc) >= 0) return false;
        FDispProcs.push_back(std::make_shared<Proc>(pProc));
        if (FOwner) FOwner->addRef();
        return true;
    }

    // Removes the first equal entry.
    bool delListener(const Proc& pProc) {
        std::lock_guard lock(FLock);
        const std::ptrdiff_t index = indexOfListener(pProc);
        if (index < 0) return false;
        FDispProcs.erase(FDispProcs.begin() + index);
        if (FOwner) FOwner->release();
        return true;
    }

    // Exchanges the listener with the first entry; false when absent or first already.
    bool makeFirst(const Proc& pProc) {
        std::lock_guard lock(FLock);
        const std::ptrdiff_t index = indexOfListener(pProc);
        if (index <= 0) return false;
        std::swap(FDispProcs[0], FDispProcs[static_cast<std::size_t>(index)]);
        return true;
    }

    // Offers the event to the listeners in order; true when one handled it. The lock is
    // held while listeners run; an exception from a listener ends the dispatch.
    bool callDispProcs(const TParam& pParam) {
        bool handled = false;
        std::lock_guard lock(FLock);
        std::size_t i = 0;
        while (i < FDispProcs.size()) {
            // Held for the call, so a removed entry's address can't be reused meanwhile.
            const std::shared_ptr<Proc> e = FDispProcs[i];
            (*e)(pParam, handled);
            if (handled) break;
            if (i >= FDispProcs.size() || FDispProcs[i] == e) {
                ++i;
                continue;
            }
            // The list changed under the listener: follow where its own entry went.
            const std::ptrdiff_t j = indexOfEntry(e.get());
            if (j >= 0 && static_cast<std::size_t>(j) <= i) ++i;
        }
        return handled;
    }

    std::size_t count() const {
        std::lock_guard lock(FLock);
        return FDispProcs.size();
    }

private:
    std::ptrdiff_t indexOfListener(const Proc& pProc) const {
        for (std::size_t i = 0; i < FDispProcs.size(); ++i)
            if (*FDispProcs[i] == pProc) return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
    std::ptrdiff_t indexOfEntry(const Proc* entry) const {
        for (std::size_t i = 0; i < FDispProcs.size(); ++i)
            if (FDispProcs[i].get() == entry) return static_cast<std::ptrdiff_t>(i);
        return -1;
    }

    // Heap entries, so an entry keeps its identity while others move around it.
    std::vector<std::shared_ptr<Proc>> FDispProcs;
    mutable std::recursive_mutex FLock;
    IDispatchOwner* FOwner;
};

} // namespace orv
