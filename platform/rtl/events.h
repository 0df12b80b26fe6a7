// Event properties: a delegate that holds an object and a method, or any callable. Delegates can
// be assigned, cleared, tested, copied and compared for identity, so code can check whether a
// handler is its own before it swaps it and later put the old one back. A handler that one
// component puts on another's event is bound to its receiver (BoundTo, platform/rtl/classes.h)
// and dropped when the receiver is freed.
#pragma once

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace events_detail {
// One counter for every callable assigned to any delegate type, so that two different callables
// never share an identity.
inline unsigned long long NextCallableId() {
    static std::atomic<unsigned long long> next{1};
    return next++;
}

// What a handler bound to a receiver asks before it runs (BoundTo in platform/rtl/classes.h makes
// one that asks whether the receiving component still lives).
struct TReceiverGuard {
    virtual ~TReceiverGuard();  // out of line (classes.cpp): the vtable's one home
    virtual bool Alive() const = 0;
};

// A callable with the guard of its receiver.
template <class F>
struct TBound {
    std::shared_ptr<const TReceiverGuard> Guard;
    F Fn;
};
}  // namespace events_detail

template <class Sig>
class TEvent;

template <class R, class... A>
class TEvent<R(A...)> {
public:
    TEvent() = default;
    TEvent(std::nullptr_t) {}

    // Object and method: the identity is the pair, so two delegates made from the same object
    // and method compare equal.
    template <class C, class B>
    TEvent(C* obj, R (B::*method)(A...)) {
        static_assert(std::is_base_of_v<B, C>);
        B* target = obj;
        fn_ = [target, method](A... args) -> R { return (target->*method)(std::forward<A>(args)...); };
        object_ = target;
        static_assert(sizeof(method) <= sizeof(code_));
        std::memcpy(code_, &method, sizeof(method));
    }

    // Any callable: each assignment gets an identity of its own that copies share.
    template <class F, class = std::enable_if_t<std::is_invocable_r_v<R, F&, A...> &&
                                                !std::is_same_v<std::decay_t<F>, TEvent>>>
    TEvent(F f) : fn_(std::move(f)) {
        unsigned long long id = events_detail::NextCallableId();
        std::memcpy(code_, &id, sizeof(id));
    }

    // A callable bound to a receiver: it is dropped once the receiver has gone (the event then
    // answers unassigned, and a call does nothing and answers R's default value).
    template <class F, class = std::enable_if_t<std::is_invocable_r_v<R, F&, A...>>>
    TEvent(events_detail::TBound<F> b) : fn_(std::move(b.Fn)), guard_(std::move(b.Guard)) {
        unsigned long long id = events_detail::NextCallableId();
        std::memcpy(code_, &id, sizeof(id));
    }

    explicit operator bool() const { return Assigned(); }
    bool Assigned() const { return static_cast<bool>(fn_) && (!guard_ || guard_->Alive()); }
    void Clear() { *this = TEvent(); }

    R operator()(A... args) const {
        if (guard_ && !guard_->Alive()) {
            if constexpr (std::is_void_v<R>) return;
            else return R();
        }
        return fn_(std::forward<A>(args)...);
    }

    // The object of an object-and-method delegate (the framework's TMethod.Data).
    const void* Data() const { return object_; }

    bool operator==(const TEvent& o) const {
        if (!Assigned() || !o.Assigned()) return !Assigned() && !o.Assigned();
        return object_ == o.object_ && std::memcmp(code_, o.code_, sizeof(code_)) == 0;
    }
    bool operator!=(const TEvent& o) const { return !(*this == o); }
    bool operator==(std::nullptr_t) const { return !Assigned(); }
    bool operator!=(std::nullptr_t) const { return Assigned(); }

private:
    std::function<R(A...)> fn_;
    std::shared_ptr<const events_detail::TReceiverGuard> guard_;
    const void* object_ = nullptr;
    alignas(void*) unsigned char code_[2 * sizeof(void*)] = {};
};

class TObject;
using TNotifyEvent = TEvent<void(TObject* Sender)>;
