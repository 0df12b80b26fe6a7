/*
 * Exercises the thread classes with real workers: calls handed to the UI thread, return values,
 * exceptions, termination, locks, events and atomic counters. TWorker runs a lambda as its body,
 * so workers share the test's locals by reference, and a test has to wait for its workers before
 * those locals go away. Most tests wait with WaitFor and then call Free; threads that free
 * themselves are watched through DestroyedFlag while PumpUntil runs the event loop.
 */
#include "platform/rtl/threads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Pumps the UI thread's event loop until Done or a few seconds pass.
template <class F>
bool PumpUntil(F Done) {
    // The limit of 5000 ms turns a hung thread into a failed test instead of a blocked run. Events
    // are handled in slices of about ten milliseconds, so Done is asked again soon.
    QElapsedTimer t;
    t.start();
    while (!Done()) {
        if (t.elapsed() > 5000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class TWorker : public TThread {
    SDELKA_CLASS(TWorker, TThread)
protected:
    // FBody is initialised after the TThread base, and Execute calls it, so a thread created
    // unsuspended must not enter Execute before construction is complete.
    explicit TWorker(bool Suspended, std::function<void(TWorker*)> Body) : TThread(Suspended), FBody(std::move(Body)) {}
    ~TWorker() override {
        // Lets a test see the end of a thread that frees itself, when its pointer may no longer be
        // used. The flag must outlive the thread.
        if (DestroyedFlag) *DestroyedFlag = true;
    }

public:
    using TThread::SetReturnValue;
    std::atomic<bool>* DestroyedFlag = nullptr;

protected:
    void Execute() override { FBody(this); }

private:
    std::function<void(TWorker*)> FBody;
};

}  // namespace

TEST(Threads, SynchronizeRunsOnTheUiThreadWhileTheLoopIsPumped) {
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    std::vector<int> order;
    std::vector<bool> onUi;
    bool terminatedOnUi = false;
    auto* w = New<TWorker>(true, [&](TWorker* self) {
        for (int i = 0; i < 3; ++i)
            self->Synchronize([&, i] {
                order.push_back(i);
                onUi.push_back(TThread::IsMainThread());
            });
        // Queue does not wait for the call, yet it must run after the three synchronized ones. The
        // vector needs no lock, because all its writers run on the UI thread.
        self->Queue([&] { order.push_back(99); });
        self->SetReturnValue(42);
    });
    // Set before Start, which is why the worker is created suspended; otherwise it could end
    // before the handler is in place.
    w->OnTerminate = [&](TObject* Sender) {
        terminatedOnUi = TThread::IsMainThread() && Sender == w;
    };
    EXPECT_TRUE(w->Suspended());
    w->Start();
    EXPECT_THROW(w->Start(), EThread);
    ASSERT_TRUE(PumpUntil([&] { return w->Finished(); }));
    EXPECT_EQ(w->WaitFor(), 42);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 99}));
    EXPECT_EQ(onUi, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(terminatedOnUi);
    EXPECT_FALSE(w->FatalException());
    w->Free();
}

TEST(Threads, WaitForOnTheUiThreadServesSynchronizeWithoutDeadlock) {
    int calls = 0;
    auto* w = New<TWorker>(false, [&](TWorker* self) {
        for (int i = 0; i < 5; ++i) self->Synchronize([&] { ++calls; });
        self->SetReturnValue(7);
    });
    // Synchronize holds the worker until the UI thread has run the call. If WaitFor merely
    // blocked, each thread would wait for the other forever.
    EXPECT_EQ(w->WaitFor(), 7);  // no event loop pumped here
    EXPECT_EQ(calls, 5);
    w->Free();
}

TEST(Threads, ExceptionsTravelBackAndEndExecute) {
    bool caught = false;
    auto* w = New<TWorker>(false, [&](TWorker* self) {
        try {
            // The exception is thrown on the UI thread and must come out of Synchronize in the
            // worker. The second one leaves Execute and is kept in FatalException, so WaitFor
            // still returns normally.
            self->Synchronize([] { throw EConvertError("on the UI thread"); });
        } catch (const EConvertError& e) {
            caught = e.Message() == "on the UI thread";
        }
        throw EAbort("worker ends");
    });
    w->WaitFor();
    EXPECT_TRUE(caught);
    ASSERT_TRUE(w->FatalException());
    EXPECT_THROW(std::rethrow_exception(w->FatalException()), EAbort);
    w->Free();
}

TEST(Threads, TerminateFreeOnTerminateAndDestroyingARunningThread) {
    // A loop that polls Terminated / CheckTerminated ends when told.
    std::atomic<int> rounds{0};
    auto* w = New<TWorker>(false, [&](TWorker*) {
        // Being static, CheckTerminated answers for the thread that calls it, which is why it is
        // false on the UI thread at the end of this test.
        while (!TThread::CheckTerminated()) {
            ++rounds;
            TThread::Sleep(1);
        }
    });
    // Wait until the loop runs (a loaded machine may start the thread late).
    for (int i = 0; i < 5000 && rounds.load() == 0; ++i) TThread::Sleep(1);
    w->Terminate();
    EXPECT_TRUE(w->Terminated());
    w->WaitFor();
    EXPECT_GT(rounds.load(), 0);
    w->Free();

    // Freeing a running thread terminates it and waits.
    auto* running = New<TWorker>(false, [](TWorker* self) {
        while (!self->Terminated()) TThread::Sleep(1);
    });
    running->Free();

    // A thread that frees itself after OnTerminate.
    std::atomic<bool> destroyed{false};
    bool told = false;
    auto* f = New<TWorker>(true, [](TWorker*) {});
    f->DestroyedFlag = &destroyed;
    f->SetFreeOnTerminate(true);
    f->OnTerminate = [&](TObject*) { told = true; };
    // From here on the object may vanish at any moment, so only the flag is read and f is not
    // touched again.
    f->Start();
    ASSERT_TRUE(PumpUntil([&] { return destroyed.load(); }));
    EXPECT_TRUE(told);
    EXPECT_FALSE(TThread::CheckTerminated());  // not a worker
}

// A thread that ends and frees itself at once, before the starting thread has stored its handle,
// must not find the handle empty.
TEST(Threads, ThreadsThatFreeThemselvesAtOnceEndCleanly) {
    std::atomic<int> destroyed{0};
    // Sized once and never grown: atomics cannot be moved, and the workers keep pointers to the
    // elements.
    std::vector<std::atomic<bool>> flags(300);
    for (auto& f : flags) {
        auto* w = New<TWorker>(true, [](TWorker*) {});
        w->DestroyedFlag = &f;
        w->SetFreeOnTerminate(true);
        w->Start();
    }
    ASSERT_TRUE(PumpUntil([&] {
        int n = 0;
        for (auto& f : flags) n += f.load();
        return n == int(flags.size());
    }));
}

TEST(Threads, CriticalSectionIsReentrantAndExcludes) {
    TCriticalSection cs;
    cs.Enter();
    EXPECT_TRUE(cs.TryEnter());  // the same thread again
    cs.Leave();
    cs.Leave();

    int counter = 0;
    std::vector<TWorker*> workers;
    for (int t = 0; t < 4; ++t)
        workers.push_back(New<TWorker>(false, [&](TWorker*) {
            for (int i = 0; i < 2000; ++i) {
                cs.Acquire();
                // The second lock on the same thread only adds a level, and Leave takes that level
                // off. Other threads get in after Release, so no increment is lost and 4 * 2000
                // gives 8000.
                cs.Enter();
                counter = counter + 1;
                cs.Leave();
                cs.Release();
            }
        }));
    for (auto* w : workers) {
        w->WaitFor();
        w->Free();
    }
    EXPECT_EQ(counter, 8000);
}

TEST(Threads, EventsAndAtomicCounters) {
    TSimpleEvent manual;
    EXPECT_EQ(manual.WaitFor(10), wrTimeout);
    auto* w = New<TWorker>(false, [&](TWorker*) {
        TThread::Sleep(10);
        manual.SetEvent();
    });
    EXPECT_EQ(manual.WaitFor(5000), wrSignaled);
    EXPECT_EQ(manual.WaitFor(0), wrSignaled);  // stays signalled
    manual.ResetEvent();
    EXPECT_EQ(manual.WaitFor(0), wrTimeout);
    w->WaitFor();
    w->Free();

    // The arguments select automatic reset and a signalled start, the opposite of the default
    // event above.
    TSimpleEvent automatic(false, true);
    EXPECT_EQ(automatic.WaitFor(0), wrSignaled);
    EXPECT_EQ(automatic.WaitFor(0), wrTimeout);  // one waiter passed and it reset

    Integer n = 0;
    std::vector<TWorker*> workers;
    for (int t = 0; t < 4; ++t)
        workers.push_back(New<TWorker>(false, [&](TWorker*) {
            for (int i = 0; i < 10000; ++i) InterlockedIncrement(n);
        }));
    for (auto* w2 : workers) {
        w2->WaitFor();
        w2->Free();
    }
    EXPECT_EQ(n, 40000);
    // Increment and decrement return the new value, while the exchange calls return the one before
    // the change. The compare exchange takes the new value first and the expected one last.
    EXPECT_EQ(InterlockedDecrement(n), 39999);
    EXPECT_EQ(InterlockedExchange(n, 5), 39999);
    EXPECT_EQ(InterlockedCompareExchange(n, 9, 4), 5);  // no match: unchanged
    EXPECT_EQ(InterlockedCompareExchange(n, 9, 5), 5);
    EXPECT_EQ(n, 9);
    EXPECT_EQ(InterlockedExchangeAdd(n, 3), 9);
    EXPECT_EQ(n, 12);
}
