/*
 * Runs worker threads and passes closures from them to the UI thread. One process-wide queue,
 * guarded by one lock and one condition variable, carries both kinds of call: Synchronize blocks
 * until its entry is marked done, while Queue returns at once. CheckSynchronize drains that queue,
 * entered from Qt's event loop, from WaitFor or directly. A thread goes through Start, Run,
 * Execute and DoTerminate before it counts as finished, so OnTerminate has run by the time WaitFor
 * returns. The event class and the atomic helpers at the end stand apart from the queue.
 */
#include "platform/rtl/threads.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <deque>
#include <memory>

namespace {

// Set during static initialisation by whichever thread runs it; IsMainThread falls back on it only
// while no application object exists.
const std::thread::id FirstThread = std::this_thread::get_id();
thread_local TThread* CurrentTThread = nullptr;
// Held by Start until the new thread's handle is stored: a thread that ends at once and frees
// itself detaches that handle, so it must not run ahead of the assignment.
std::mutex StartGate;

// Shared by the queue and the blocked caller. Error is written before Done is set under the
// queue's lock, so a caller that sees Done may read Error without locking.
struct SyncCall {
    TThreadMethod Method;
    bool Blocking = false;
    bool Done = false;
    std::exception_ptr Error;
};

struct SyncQueue {
    std::mutex Lock;
    std::condition_variable Changed;  // a call was queued, a call was done, a thread finished
    std::deque<std::shared_ptr<SyncCall>> Calls;
};

SyncQueue& Sync() {
    static SyncQueue q;
    return q;
}

// The posted CheckSynchronize may find the queue already drained by WaitFor; it then does nothing.
void WakeMainThread() {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
}

void RunQueued(const TThreadMethod& m) {
    try {
        m();
    } catch (...) {
        if (TThread::QueueExceptionHandler) TThread::QueueExceptionHandler(std::current_exception());
    }
}

}  // namespace

std::function<void(std::exception_ptr)> TThread::QueueExceptionHandler;

bool TThread::IsMainThread() {
    if (QCoreApplication* app = QCoreApplication::instance()) return QThread::currentThread() == app->thread();
    return std::this_thread::get_id() == FirstThread;
}

bool CheckSynchronize(Integer Timeout) {
    if (!TThread::IsMainThread()) throw EThread(QStringLiteral("CheckSynchronize called from a thread that is not the main one"));
    auto& q = Sync();
    // The whole queue is swapped out so that the methods run without the lock and may post further
    // calls themselves. Calls posted meanwhile wait for the next pass.
    std::deque<std::shared_ptr<SyncCall>> calls;
    {
        std::unique_lock l(q.Lock);
        if (q.Calls.empty() && Timeout > 0)
            q.Changed.wait_for(l, std::chrono::milliseconds(Timeout), [&] { return !q.Calls.empty(); });
        calls.swap(q.Calls);
    }
    for (auto& c : calls) {
        if (c->Blocking) {
            try {
                c->Method();
            } catch (...) {
                c->Error = std::current_exception();
            }
            // Done changes under the lock; otherwise the notification could fall between the
            // waiter's test and its sleep and be lost.
            std::lock_guard l(q.Lock);
            c->Done = true;
            q.Changed.notify_all();
        } else {
            RunQueued(c->Method);
        }
    }
    return !calls.empty();
}

// ---- TThread -----------------------------------------------------------------------------------

TThread::TThread(bool CreateSuspended) : FCreateSuspended(CreateSuspended) {}

void TThread::AfterConstruction() {
    TObject::AfterConstruction();
    if (!FCreateSuspended) Start();
}

void TThread::BeforeDestruction() {
    if (FStarted && FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) {
        Terminate();
        WaitFor();
    }
}

TThread::~TThread() {
    if (FThread.joinable()) {
        if (FThread.get_id() == std::this_thread::get_id()) FThread.detach();  // freeing itself
        else {
            // Sets the flag directly because a virtual TerminatedSet would no longer reach the
            // derived class from here.
            FTerminated = true;
            FThread.join();
        }
    }
}

// FStarted is never cleared, so an object runs at most once. The gate is held until FThreadID is
// stored too, which WaitFor's self-wait test relies on.
void TThread::Start() {
    if (FStarted) throw EThread(QStringLiteral("Cannot call Start on a running or finished thread"));
    FStarted = true;
    std::lock_guard gate(StartGate);
    FThread = std::thread([this] {
        { std::lock_guard wait(StartGate); }
        Run();
    });
    FThreadID = FThread.get_id();
}

void TThread::Run() {
    CurrentTThread = this;
    try {
        Execute();
    } catch (...) {
        FFatalException = std::current_exception();
    }
    try {
        DoTerminate();
    } catch (...) {
        // An exception from Execute takes precedence; one from OnTerminate is kept only when
        // Execute ended normally.
        if (!FFatalException) FFatalException = std::current_exception();
    }
    // Copied before the thread is reported finished; changing FFreeOnTerminate after this no
    // longer matters.
    bool freeSelf = FFreeOnTerminate;
    {
        std::lock_guard l(Sync().Lock);
        FFinished = true;
        Sync().Changed.notify_all();
    }
    CurrentTThread = nullptr;
    if (freeSelf) {
        // Destroying a joinable std::thread ends the process, and a thread cannot join itself, so
        // it detaches before freeing its object.
        FThread.detach();
        Free();
    }
}

void TThread::DoTerminate() {
    if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

void TThread::Terminate() {
    FTerminated = true;
    TerminatedSet();
}

Integer TThread::WaitFor() {
    if (FFreeOnTerminate) throw EThread(QStringLiteral("Cannot wait for a thread that frees itself"));
    // An unstarted thread has the default id, which matches no running thread, so it passes here
    // and is caught by the next test.
    if (std::this_thread::get_id() == FThreadID) throw EThread(QStringLiteral("A thread cannot wait for itself"));
    if (!FStarted) throw EThread(QStringLiteral("Cannot wait for a thread that was not started"));
    if (IsMainThread()) {
        auto& q = Sync();
        for (;;) {
            CheckSynchronize();
            std::unique_lock l(q.Lock);
            if (FFinished) break;
            // Wakes early when a call arrives or a thread finishes. If this thread finished with
            // calls still pending, the loop goes round again to run them.
            q.Changed.wait_for(l, std::chrono::milliseconds(50), [&] { return FFinished.load() || !q.Calls.empty(); });
            if (FFinished && q.Calls.empty()) break;
        }
        // Runs calls left in the queue when the loop broke off at its first test, such as one the
        // worker queued just before ending.
        CheckSynchronize();
    }
    // A repeated WaitFor finds the handle already joined and just returns the stored value.
    if (FThread.joinable()) FThread.join();
    return FReturnValue.load();
}

void TThread::Synchronize(const TThreadMethod& Method) { Synchronize(this, Method); }

void TThread::Synchronize(TThread* /*AThread*/, const TThreadMethod& Method) {
    if (IsMainThread()) {
        Method();
        return;
    }
    auto call = std::make_shared<SyncCall>();
    call->Method = Method;
    call->Blocking = true;
    auto& q = Sync();
    {
        std::lock_guard l(q.Lock);
        q.Calls.push_back(call);
        q.Changed.notify_all();
    }
    WakeMainThread();
    {
        std::unique_lock l(q.Lock);
        q.Changed.wait(l, [&] { return call->Done; });
    }
    // The UI thread only stores the exception; it surfaces here, on the calling thread.
    if (call->Error) std::rethrow_exception(call->Error);
}

void TThread::Queue(const TThreadMethod& Method) { Queue(this, Method); }

void TThread::Queue(TThread* /*AThread*/, const TThreadMethod& Method) {
    if (IsMainThread()) {
        // On the UI thread the method runs immediately, ahead of calls workers have already
        // queued.
        RunQueued(Method);
        return;
    }
    auto call = std::make_shared<SyncCall>();
    call->Method = Method;
    auto& q = Sync();
    {
        std::lock_guard l(q.Lock);
        q.Calls.push_back(call);
        q.Changed.notify_all();
    }
    WakeMainThread();
}

bool TThread::CheckTerminated() { return CurrentTThread && CurrentTThread->Terminated(); }
TThread* TThread::CurrentThread() { return CurrentTThread; }
void TThread::Sleep(Integer Milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds)); }

// ---- TSimpleEvent ------------------------------------------------------------------------------

void TSimpleEvent::SetEvent() {
    std::lock_guard l(FLock);
    // The signal is a flag, not a count: two SetEvent calls before an automatic event is waited on
    // let one waiter through.
    FSignaled = true;
    if (FManualReset) FCond.notify_all();
    else FCond.notify_one();
}

void TSimpleEvent::ResetEvent() {
    std::lock_guard l(FLock);
    FSignaled = false;
}

TWaitResult TSimpleEvent::WaitFor(LongWord Timeout) {
    std::unique_lock l(FLock);
    auto ready = [&] { return FSignaled; };
    // INFINITE needs its own branch, since as a millisecond count it would expire after about 49.7
    // days. A Timeout of 0 just polls the flag.
    if (Timeout == INFINITE) FCond.wait(l, ready);
    else if (!FCond.wait_for(l, std::chrono::milliseconds(Timeout), ready)) return wrTimeout;
    if (!FManualReset) FSignaled = false;
    return wrSignaled;
}

// ---- atomic counters ---------------------------------------------------------------------------

Integer InterlockedIncrement(Integer& Addend) { return std::atomic_ref<Integer>(Addend).fetch_add(1) + 1; }
Integer InterlockedDecrement(Integer& Addend) { return std::atomic_ref<Integer>(Addend).fetch_sub(1) - 1; }
Integer InterlockedExchange(Integer& Target, Integer Value) { return std::atomic_ref<Integer>(Target).exchange(Value); }
Integer InterlockedExchangeAdd(Integer& Addend, Integer Value) { return std::atomic_ref<Integer>(Addend).fetch_add(Value); }
Integer InterlockedCompareExchange(Integer& Destination, Integer Exchange, Integer Comparand) {
    // On a mismatch this call overwrites Comparand with the value found; on a match Comparand
    // already equals it. With Destination 5 and Exchange 9, Comparand 5 stores 9 and Comparand 4
    // stores nothing, yet both return 5.
    std::atomic_ref<Integer>(Destination).compare_exchange_strong(Comparand, Exchange);
    return Comparand;
}
Int64 InterlockedIncrement(Int64& Addend) { return std::atomic_ref<Int64>(Addend).fetch_add(1) + 1; }
Int64 InterlockedDecrement(Int64& Addend) { return std::atomic_ref<Int64>(Addend).fetch_sub(1) - 1; }

// Out of line: each class's vtable and typeinfo have their home in this library.
TCriticalSection::~TCriticalSection() = default;

SDELKA_EXCEPTION_DEFINE(EThread)
