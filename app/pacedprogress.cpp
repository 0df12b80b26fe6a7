#include "app/pacedprogress.h"

#include "platform/gui/forms.h"

#include <QElapsedTimer>

TPacedProgress::TPacedProgress(TShow Show, int IntervalMs, TClock Clock)
    : FShow(std::move(Show)), FInterval(IntervalMs), FClock(std::move(Clock)) {
    if (!FClock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        FClock = [timer] { return timer->elapsed(); };
    }
}

void TPacedProgress::operator()(int Done, int Total) {
    FDone = Done;
    FTotal = Total;
    const long long now = FClock();
    if (!FShown || Done == Total || now - FLast >= FInterval)
        ShowNow(Done, Total);
    else
        FPending = true;
}

void TPacedProgress::Flush() {
    if (FPending) ShowNow(FDone, FTotal);
}

void TPacedProgress::ShowNow(int Done, int Total) {
    FShown = true;
    FPending = false;
    // The period runs from this show's start, not from the end of its repaint: the event loop then
    // runs every period, whatever a repaint on a busy machine takes.
    FLast = FClock();
    if (FShow) FShow(Done, Total);
    Application->ProcessMessages();
}

TControlsAtRest::TControlsAtRest(std::initializer_list<TControl*> Controls) {
    for (TControl* c : Controls) {
        FKept.emplace_back(c, c->Enabled());
        c->SetEnabled(false);
    }
}

TControlsAtRest::~TControlsAtRest() {
    for (auto& [c, enabled] : FKept) c->SetEnabled(enabled);
}
