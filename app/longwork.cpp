#include "app/longwork.h"

#include "app/pacedprogress.h"
#include "app/sqlrun.h"

#include "platform/ado/adodb.h"
#include "platform/ado/pgclient.h"
#include "platform/db/datasource.h"
#include "platform/db/db.h"
#include "platform/gui/forms.h"
#include "platform/gui/stdctrls.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

namespace {

TStatementCanceller& Canceller() {
    static TStatementCanceller c;
    return c;
}

std::atomic<int> GRunning{0};

// The steps reported by the running work: Done in the low half, Total in the high one (read
// together); -1 before the first report.
std::atomic<long long> GLongWorkSteps{-1};

// The small window of a long work: its caption and "Отмена" (also on Escape).
class TLongWorkForm : public TForm {
    SDELKA_CLASS(TLongWorkForm, TForm)
protected:
    explicit TLongWorkForm(TComponent* AOwner) : TForm(AOwner) {}
    ~TLongWorkForm() override = default;

public:
    void Build(const String& Text) {
        SetName(QStringLiteral("LongWorkForm"));
        SetCaption(QStringLiteral("Подождите"));
        SetBorderStyle(bsDialog);
        SetFormStyle(fsStayOnTop);
        SetPosition(poScreenCenter);
        SetClientWidth(300);
        SetClientHeight(80);
        Info = NewControl<TLabel>(this, this, "Info", 8, 12, 284, 16);
        Info->SetAutoSize(false);
        Info->SetAlignment(taCenter);
        Info->SetCaption(Text);
        CancelButton = NewControl<TButton>(this, this, "CancelButton", 112, 44, 75, 25);
        CancelButton->SetCaption(QStringLiteral("Отмена"));
        CancelButton->SetCancel(true);
        CancelButton->OnClick = [this](TObject*) { Cancelled = true; };
        // The title bar's close (and Alt+F4) is "Отмена" too: the window stays, saying so, until
        // the work has ended, and is not hidden over windows that take no input meanwhile.
        OnCloseQuery = [this](TObject*, bool& CanClose) {
            Cancelled = true;
            CanClose = false;
        };
    }
    // Takes input from every other window until Release; a window freed meanwhile is forgotten.
    void DisableOthers() {
        for (int i = 0; i < Screen->FormCount(); ++i) {
            TCustomForm* f = Screen->Forms(i);
            if (f != this && f->Enabled()) {
                f->SetEnabled(false);
                f->FreeNotification(this);
                FDisabled.push_back(f);
            }
        }
    }
    void Release() {
        for (TCustomForm* f : FDisabled) {
            f->RemoveFreeNotification(this);
            f->SetEnabled(true);
        }
        FDisabled.clear();
    }
    TLabel* Info = nullptr;
    TButton* CancelButton = nullptr;
    bool Cancelled = false;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override {
        inherited::Notification(AComponent, Operation);
        if (Operation == opRemove)
            FDisabled.erase(std::remove(FDisabled.begin(), FDisabled.end(), AComponent), FDisabled.end());
    }

private:
    std::vector<TCustomForm*> FDisabled;
};

}  // namespace

TStatementCanceller SetStatementCanceller(TStatementCanceller Value) {
    TStatementCanceller old = std::move(Canceller());
    Canceller() = std::move(Value);
    return old;
}

bool LongWorkRunning() { return GRunning.load() > 0; }

void LongWorkProgress(int Done, int Total) {
    GLongWorkSteps = (static_cast<long long>(std::max(Total, 0)) << 32) | static_cast<unsigned>(std::max(Done, 0));
}

bool RunLongWork(TADOConnection* Connection, const String& Caption, const std::function<void()>& Work) {
    // The work's thread reads large results (a year's detailed report is half a million rows):
    // it allocates from the process's main heap, which grows in large steps, rather than from a
    // heap of its own, which the allocator grows a page at a time (a system call and twice the
    // page faults for every few kilobytes). The client's other threads allocate little.
    static const bool OneHeap = mallopt(M_ARENA_MAX, 1) == 1;
    (void)OneHeap;
    std::atomic<bool> done{false};
    std::exception_ptr error;
    // "Отмена" holds for the whole work, also when pressed before its first statement reaches the server
    const TPgCancellableWork cancellable;
    TOwned<TLongWorkForm> form = NewOwned<TLongWorkForm>(nullptr);
    form->Build(Caption);
    // every other window takes no input while the work has the connection
    struct TRestore {
        TLongWorkForm* Form;
        ~TRestore() {
            --GRunning;
            Form->Release();
        }
    } restore{form.get()};
    form->DisableOthers();
    GLongWorkSteps = -1;
    long long shownSteps = -1;
    TPacedProgress progress([&form, &Caption](int Done, int Total) {
        form->Info->SetCaption(Caption + QStringLiteral(" (%1 из %2)").arg(Done).arg(Total));
        form->Info->Repaint();
    });
    ++GRunning;
    form->Show();
    // painted before the work can take the connection: its caption is on the screen at once
    Application->ProcessMessages();
    form->Repaint();
    // The window thread sleeps until something comes for it (input, a paint, the progress's tick,
    // the work's end): the work's end wakes it at once rather than at its next look, and a loaded
    // machine is not asked for a processor every few milliseconds to find the work still running.
    QCoreApplication* const app = QCoreApplication::instance();
    QObject* const waiter = app && QThread::currentThread() == app->thread() ? app : nullptr;
    QTimer tick;
    if (waiter) tick.start(20);
    std::thread worker([&] {
        try {
            Work();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        if (waiter) QMetaObject::invokeMethod(waiter, [] {}, Qt::QueuedConnection);
    });
    bool asked = false;
    while (!done) {
        if (waiter) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        Application->ProcessMessages();
        const long long steps = GLongWorkSteps.load();
        if (!form->Cancelled && steps != shownSteps && steps >= 0) {
            shownSteps = steps;
            progress(static_cast<int>(steps & 0xffffffff), static_cast<int>(steps >> 32));
        }
        if (form->Cancelled && !asked) {
            asked = true;
            form->Info->SetCaption(QStringLiteral("Отмена…"));
            form->CancelButton->SetEnabled(false);
            form->Repaint();
            if (Canceller()) Canceller()(Connection);
        }
        if (!done && !waiter) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    form->Hide();
    if (form->Cancelled) return false;  // whatever the work ended with, the user wanted none of it
    if (error) std::rethrow_exception(error);
    return true;
}

bool RunLongOpen(TDataSet* Data, TADOConnection* Connection, const String& Caption) {
    return RunLongOpen({Data}, Connection, Caption) == 1;
}

int RunLongOpen(std::initializer_list<TDataSet*> Data, TADOConnection* Connection, const String& Caption) {
    return RunLongOpen(std::vector<TDataSet*>(Data), Connection, Caption);
}

int RunLongOpen(const std::vector<TDataSet*>& Data, TADOConnection* Connection, const String& Caption) {
    // The datasets open with no data source on them (their grids and editors must not hear of
    // them on the other thread); they take them again here, as after any open.
    std::vector<std::pair<TDataSet*, TDataSource*>> sources;
    for (TDataSet* d : Data)
        for (int i = 0; i < d->DataSourceCount(); ++i) sources.emplace_back(d, d->DataSources(i));
    for (const auto& [d, s] : sources) s->SetDataSet(nullptr);
    struct TAttach {
        std::vector<std::pair<TDataSet*, TDataSource*>>& Sources;
        ~TAttach() {
            for (const auto& [d, s] : Sources) s->SetDataSet(d);
        }
    } attach{sources};
    // one work for them all: the window thread and the work's thread hand over to each other once,
    // not once a dataset (on a loaded machine every hand-over waits for a processor)
    std::atomic<int> opened{0};
    bool ran = false;
    try {
        ran = RunLongWork(Connection, Caption, [&Data, &opened] {
            for (TDataSet* d : Data) {
                d->Open();
                ++opened;
            }
        });
    } catch (...) {
        for (auto it = Data.begin() + opened.load(); it != Data.end(); ++it)
            if ((*it)->Active()) (*it)->Close();
        throw;
    }
    // cancelled: the dataset being opened when the user gave up (the last one when all came in
    // meanwhile), and those after it, stay closed
    if (!ran && Data.size() > 0)
        for (auto it = Data.begin() + std::min<size_t>(opened.load(), Data.size() - 1); it != Data.end(); ++it)
            if ((*it)->Active()) (*it)->Close();
    int active = 0;
    for (TDataSet* d : Data) {
        if (!d->Active()) break;
        ++active;
    }
    return active;
}

bool RunLongRebuild(TADOConnection* Connection, const String& Caption, const std::function<void()>& Rebuild,
                    const std::function<void()>& Reopen) {
    bool done = false;
    // A cancel that met the rebuild's COMMIT leaves it open whether the month was rebuilt: that is
    // said, as for any commit given up, not passed over as a rebuild not made.
    std::exception_ptr unknown;
    try {
        done = RunLongWork(Connection, Caption, [&Rebuild, &unknown] {
            try {
                Rebuild();
            } catch (const EOutcomeUnknown&) {
                unknown = std::current_exception();
                throw;
            }
        });
    } catch (...) {
        try {
            Reopen();
        } catch (const Exception&) {
            // the rebuild's own error is the one the user sees
        }
        throw;
    }
    if (done) {
        Reopen();
        return true;
    }
    // Cancelled: the lists are read again when the server is there; when the cancel cost the
    // connection (a server that did not answer), they stay closed, without another wait or a word
    // (the data layer does not connect again before the user acts).
    try {
        Reopen();
    } catch (const EDatabaseError&) {
    }
    if (unknown) std::rethrow_exception(unknown);
    return false;
}
