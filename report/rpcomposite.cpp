#include "report/rpcomposite.h"

#include "platform/gui/forms.h"
#include "platform/rtl/rtlmath.h"
#include "report/rperror.h"
#include "report/rpexportfilter.h"
#include "report/rpprinter.h"
#include "report/rpprnsu.h"
#include "report/rpreport.h"

#include <memory>

std::function<void(TRpCompositeReport* Composite)> RpPreviewCompositeXML;

// ---- TRpCompositePrinterSettings -----------------------------------------------------------------

TRpCompositePrinterSettings::TRpCompositePrinterSettings() {
    SetMemoryLimit(250000);
    SetPrintQuality(600);
}

void TRpCompositePrinterSettings::Published(TPublished<TRpCompositePrinterSettings>& P) {
    using S = TRpPrinterSettings;
    P.Integer("MemoryLimit", &S::MemoryLimit, &S::SetMemoryLimit).Default(250000);
    P.Integer("PrintQuality", &S::PrintQuality, &S::SetPrintQuality).Default(600);
}

// ---- TRpCompositeWinControl ----------------------------------------------------------------------

void TRpCompositeWinControl::BeforeDestruction() {
    if (ParentReport && ParentReport->aWinControl == this) ParentReport->aWinControl = nullptr;
    inherited::BeforeDestruction();
}

void TRpCompositeWinControl::Dispatch(TMessage& Message) {
    if (ParentReport && Message.Msg == RP_WM_PRINT) {
        ParentReport->Print();
        return;
    }
    if (ParentReport && Message.Msg == RP_WM_PREVIEWCLOSED) {
        // While the document is being made its printer stays: the report running stops at its
        // next step and the run ends there (freeing the printer itself).
        if (ParentReport->MakingDocument()) {
            if (ParentReport->FGenerating && ParentReport->aReport && ParentReport->FRunningMember)
                ParentReport->aReport->Cancel();
            ParentReport->FStopRun = true;
        } else {
            ParentReport->FreePrinter();
        }
        return;
    }
    inherited::Dispatch(Message);
}

// ---- TRpCompositeReport --------------------------------------------------------------------------

TRpCompositeReport::TRpCompositeReport(TComponent* AOwner) : TComponent(AOwner) {}

void TRpCompositeReport::Published(TPublished<TRpCompositeReport>& P) {
    P.Event("OnAddReports", &TRpCompositeReport::OnAddReports);
    P.Event("OnCompositePreview", &TRpCompositeReport::OnCompositePreview);
    P.Event("OnStartReport", &TRpCompositeReport::OnStartReport);
    P.Event("OnFinished", &TRpCompositeReport::OnFinished);
    P.Set("Options", [](TRpCompositeReport* C) { return C->Options; },
          [](TRpCompositeReport* C, TRpReportOptions V) { C->Options = V; },
          {"FirstPageHeader", "LastPageFooter", "Compression"});
    P.Object("PrinterSettings", &TRpCompositeReport::PrinterSettings);
    P.String("ReportTitle", &TRpCompositeReport::ReportTitle, &TRpCompositeReport::SetReportTitle);
    P.Integer("PageCount", &TRpCompositeReport::PageCount);
}

TRpCompositeReport::~TRpCompositeReport() = default;

void TRpCompositeReport::AfterConstruction() {
    inherited::AfterConstruction();
    FReports = New<TListT<TComponent>>();
    FPrinterSettings = New<TRpCompositePrinterSettings>();
    FGenerating = false;
    aWinControl = New<TRpCompositeWinControl>(nullptr);
    aWinControl->ParentReport = this;
}

// The stack frame of an operation that runs the reports. The composite may be freed while its
// reports run (by an event, or with its form while a run lets the window system in): the report
// running then still prints on the composite's printer until it hears of it at its next step, so
// the printer is handed to the frame, which frees it once the run has unwound; the operation then
// ends quietly, touching nothing of the composite.
struct TRpCompositeReport::TRunFrame {
    explicit TRunFrame(TRpCompositeReport* C) : Self(C), Outer(C->FRunFrame) {
        C->FRunFrame = this;
        C->FStopRun = false;
    }
    ~TRunFrame() {
        if (Self) Self->FRunFrame = Outer;
        if (Orphan) {
            Orphan->ForgetReport();
            Orphan->Free();
        }
    }
    TRunFrame(const TRunFrame&) = delete;
    TRunFrame& operator=(const TRunFrame&) = delete;
    const TWeakRef<TRpCompositeReport> Self;
    TRunFrame* const Outer;
    TRpPrinter* Orphan = nullptr;
    // The document is being made (cleared while a preview waits for its window to close).
    bool Making = true;
};

// A second operation asked for while one makes its document (the preview's print button, a
// member's own Print, an event of the run) would take the printer the running report prints on.
bool TRpCompositeReport::MakingDocument() const { return FRunFrame && FRunFrame->Making; }

namespace {
// The composite went while one of its operations ran: the printer that operation set aside goes
// too (the frame frees the run's own).
void FreeSetAside(TRpPrinter* Saved) {
    if (!Saved) return;
    Saved->ForgetReport();
    Saved->Free();
}

// Whether the exception on its way out is the abort of a run whose composite or report went.
bool IsRunAbort(const std::exception_ptr& E) {
    try {
        std::rethrow_exception(E);
    } catch (const ERpCompositeFreed&) {
        return true;
    } catch (const ERpReportFreed&) {
        return true;
    } catch (...) {
        return false;
    }
}

void CheckCompositeAlive(const TWeakRef<TRpCompositeReport>& Self) {
    if (!Self) throw ERpCompositeFreed(QStringLiteral("The composite report was freed while it was being generated"));
}
}  // namespace

void TRpCompositeReport::BeforeDestruction() {
    inherited::BeforeDestruction();
    if (FRunFrame) {
        // its preview's commands and window no longer reach the composite; the operation's frames
        // still on the stack (a report printing on it, the preview opening on it) let go of it
        if (FRpPrinter) FRpPrinter->ForgetReport();
        FRunFrame->Orphan = FRpPrinter;
        FRpPrinter = nullptr;
        if (FGenerating && aReport && FRunningMember) aReport->CompositeGone();
    }
    FreePrinter();
    if (aWinControl) {
        TRpCompositeWinControl* W = aWinControl;
        aWinControl = nullptr;
        W->ParentReport = nullptr;
        W->Free();
    }
    FreeAndNil(FReports);
    FreeAndNil(FPrinterSettings);
}

void TRpCompositeReport::FreePrinter() { FreeAndNil(FRpPrinter); }

void TRpCompositeReport::Join(IRpCompositeMember* M) {
    M->SetParentComposite(this);
    M->MemberComponent()->FreeNotification(this);
}

void TRpCompositeReport::Notification(TComponent* AComponent, TOperation Operation) {
    inherited::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (FReports) FReports->Remove(AComponent);
    // the kept document's report: its preview commands no longer reach it
    if (FRpPrinter && FRpPrinter->ParentReport() == AComponent) FRpPrinter->SetParentReport(nullptr);
}

std::vector<IRpCompositeMember*> TRpCompositeReport::Members() {
    std::vector<IRpCompositeMember*> R;
    for (int i = 0; i < FReports->Count(); ++i) {
        TComponent* C = FReports->Items(i);
        auto M = dynamic_cast<IRpCompositeMember*>(C);
        if (!M)
            if (auto* Report = dynamic_cast<TCustomRpReport*>(C)) M = Report->CompositeMember();
        if (!M) throw ERpError(QStringLiteral("Only reports can be part of a composite report"));
        R.push_back(M);
    }
    return R;
}

namespace {
// The members of one run as they go: a member report freed while another one generates (the run
// lets the window system in) is passed over, and the last one still there closes the document.
class TRunMembers {
public:
    explicit TRunMembers(const std::vector<IRpCompositeMember*>& List) : FList(List), FAlive(List.size()) {
        for (size_t i = 0; i < List.size(); ++i) FAlive[i] = List[i]->MemberComponent();
    }
    bool Alive(size_t i) const { return FAlive[i].Get() != nullptr; }
    bool LastAlive(size_t i) const {
        for (size_t j = i + 1; j < FList.size(); ++j)
            if (Alive(j)) return false;
        return true;
    }
    // The composite's run is over: the members still there let go of its printer.
    void End() const {
        for (size_t i = 0; i < FList.size(); ++i)
            if (Alive(i)) FList[i]->EndComposite();
    }

private:
    const std::vector<IRpCompositeMember*>& FList;
    std::vector<TWeakRef<TComponent>> FAlive;
};
}  // namespace

void TRpCompositeReport::ApplySettings(TRpPrinter* P) {
    TRpCompositePrinterSettings* S = FPrinterSettings;
    if (P->PrinterIndex() != S->PrinterIndex() && S->PrinterIndex() >= 0) {
        const TWeakRef<TRpCompositeReport> Self(this);
        P->SetPrinterIndex(S->PrinterIndex());
        CheckCompositeAlive(Self);
    }
    P->SetPaperSize(S->PaperSize());
    P->SetOrientation(S->Orientation());
    P->SetTitle(S->Title());
    S->ApplyDeviceSettings(P);
}

// Runs one member report inside the composite: the last one is tagged 999 so it closes the
// document, its own Tag comes back whatever happens, and the position it ended at carries on to the
// next member. A member that OnStartReport lets go of is passed over before its part starts (the
// last one still there then closes the document). Answers whether the member was cancelled.
bool TRpCompositeReport::RunMember(IRpCompositeMember* R, int Index, const std::function<bool()>& Last,
                                   const std::function<void()>& Work, TRunPlace& Place) {
    TComponent* C = R->MemberComponent();
    const TWeakRef<TRpCompositeReport> Self(this);
    if (OnStartReport) {
        const TWeakRef<TComponent> Member(C);
        OnStartReport(this, C, Index);
        CheckCompositeAlive(Self);
        if (!Member) return false;
    }
    const Integer SavedTag = C->Tag();
    const bool Closing = Last();
    if (Closing) C->SetTag(999);
    try {
        Work();
        R->DoAfterPrint();
    } catch (const ERpReportFreed&) {
        if (!Self) throw;
        // Freed by one of its own events: it is passed over, and the next one goes on from a new
        // page after the pages it made.
        Place.Y = FRpPrinter->PaperLengthValue();
        Place.Pages = GlobalPageCount;
        Place.LastPrinted = -1;
        return false;
    } catch (...) {
        C->SetTag(SavedTag);
        throw;
    }
    C->SetTag(SavedTag);
    CheckCompositeAlive(Self);  // its AfterPrint may free the composite
    if (R->Cancelled()) return true;
    // where the next member goes on, taken before the host hears of the end (and may free this one)
    Place.Y = R->CurrentY();
    Place.Column = R->CurrentColumn();
    Place.Pages = R->PageCount();
    Place.LastPrinted = Index;
    Place.Closed = Closing;
    if (OnFinished) OnFinished(C);
    CheckCompositeAlive(Self);
    return false;
}

bool TRpCompositeReport::CloseWithLastPrinted(IRpCompositeMember* R, const TRunPlace& Place, TRpExportFilter* Filter) {
    TComponent* C = R->MemberComponent();
    const TWeakRef<TRpCompositeReport> Self(this);
    const Integer SavedTag = C->Tag();
    C->SetTag(999);
    if (!Filter) R->SetExportFilter(nullptr);
    R->SetRpPrinter(FRpPrinter);
    R->SetCurrentY(Place.Y);
    R->SetPageCount(Place.Pages);
    R->SetCurrentColumn(Place.Column);
    if (Filter) {
        R->SetZoom(100);
        R->SetCurrentX(int(R->PageLeftMargin()));
    }
    // the one running now: a preview closed or the composite freed meanwhile reaches it
    aReport = R;
    FRunningMember = C;
    bool Closed = false;
    try {
        Closed = R->CloseComposite(Filter, FRpPrinter);
    } catch (const ERpReportFreed&) {
        // freed by one of its own events meanwhile: the composite ends the document itself
        CheckCompositeAlive(Self);
        return false;
    } catch (...) {
        C->SetTag(SavedTag);
        throw;
    }
    C->SetTag(SavedTag);
    CheckCompositeAlive(Self);
    return Closed;
}

void TRpCompositeReport::Generate() {
    const TWeakRef<TRpCompositeReport> Self(this);
    FReports->Clear();
    if (aWinControl && Owner() && Owner()->Is<TWinControl>()) aWinControl->SetParent(static_cast<TWinControl*>(Owner()));
    if (OnAddReports) OnAddReports(this);
    CheckCompositeAlive(Self);
    std::vector<IRpCompositeMember*> List = Members();
    if (!List.empty()) {
        for (auto M : List) Join(M);
        // The document's report is the first one: a preview's commands reach the composite through it.
        if (!FRpPrinter->ParentReport()) FRpPrinter->SetParentReport(FReports->Items(0));
        ApplySettings(FRpPrinter);
        // settings on a paper of its own size (a print or preview gave them the first report's)
        if (FRpPrinter->PaperSize() == Custom) TakeFirstReportsPaperExtent(List[0]);
        FRpPrinter->BeginDoc();
        List[0]->SwitchToNativeUnits();
        TRunPlace Place;
        Place.Y = int(Round(List[0]->PageLength()));
        Place.Column = List[0]->PageColumns();
        GlobalPageCount = 0;
        FGenerating = true;
        bool Cancelled = false;
        const TRunMembers Run(List);
        auto EndMembers = [&Run] { Run.End(); };
        try {
            for (size_t i = 0; i < List.size(); ++i) {
                if (FStopRun) break;
                if (!Run.Alive(i)) continue;
                IRpCompositeMember* R = List[i];
                FCurrReport = int(i);
                aReport = R;
                FRunningMember = R->MemberComponent();
                R->SetExportFilter(nullptr);
                R->SetRpPrinter(FRpPrinter);
                R->SetCurrentY(R->StartNewPageInComposite() ? FRpPrinter->PaperLengthValue() : Place.Y);
                R->SetPageCount(Place.Pages);
                R->SetCurrentColumn(Place.Column);
                if (RunMember(R, int(i), [&] { return Run.LastAlive(i); }, [R] { R->GenerateReport(true); }, Place)) {
                    Cancelled = true;
                    break;
                }
            }
            if (!Cancelled && !FStopRun && !Place.Closed && Place.LastPrinted >= 0 &&
                Run.Alive(size_t(Place.LastPrinted)))
                CloseWithLastPrinted(List[size_t(Place.LastPrinted)], Place, nullptr);
            Cancelled = Cancelled || FStopRun;
        } catch (...) {
            EndMembers();
            if (!Self) throw;
            FGenerating = false;
            aReport = nullptr;
            FRunningMember = nullptr;
            throw;
        }
        EndMembers();
        aReport = nullptr;
        FRunningMember = nullptr;
        if (Cancelled)
            FreePrinter();
        else
            FRpPrinter->EndDoc();  // lets the window system in
        CheckCompositeAlive(Self);
        FPagecount = GlobalPageCount;
        FGenerating = false;
    }
    if (OnFinished) OnFinished(this);
}

bool TRpCompositeReport::MakePrinter() {
    const TWeakRef<TRpCompositeReport> Self(this);
    TRpPrinter* P = New<TRpPrinter>(nullptr);
    if (!Self) {
        P->Free();
        return false;
    }
    FRpPrinter = P;
    return true;
}

void TRpCompositeReport::Prepare() {
    if (MakingDocument()) return;
    FreePrinter();
    if (!MakePrinter()) return;
    const TRunFrame Frame(this);
    try {
        Generate();
    } catch (...) {
        if (!Frame.Self && IsRunAbort(std::current_exception())) return;
        throw;
    }
}

void TRpCompositeReport::TakeFirstReportsPage(IRpCompositeMember* First) {
    const TPrinterOrientation Orientation = First->PageOrientation();
    FRpPrinter->SetOrientation(Orientation);
    FPrinterSettings->SetOrientation(Orientation);
    FPrinterSettings->SetPaperSize(First->PagePaperSize());
    TakeFirstReportsPaperExtent(First);
}

// A paper of the report's own size: the printer takes its width and length too (held upright, as
// the report's page holds them turned). The composite's settings keep no extent of their own.
void TRpCompositeReport::TakeFirstReportsPaperExtent(IRpCompositeMember* First) {
    if (First->PagePaperSize() != Custom) return;
    int W = RoundToInt(First->PageWidth()), L = RoundToInt(First->PageLength());
    if (First->PageOrientation() == poLandscape) std::swap(W, L);
    FRpPrinter->SetPaperWidth(W);
    FRpPrinter->SetPaperLength(L);
}

void TRpCompositeReport::Print() {
    if (MakingDocument()) return;
    FReports->Clear();
    if (OnAddReports) {
        // the host may free the composite as it is asked for the reports: nothing is printed then
        const TWeakRef<TRpCompositeReport> Self(this);
        OnAddReports(this);
        if (!Self) return;
    }
    std::vector<IRpCompositeMember*> List = Members();
    if (List.empty()) return;
    TRpPrinter* Saved = FRpPrinter;
    if (!MakePrinter()) return;
    const TRunFrame Frame(this);
    try {
        FRpPrinter->SetTitle(FReportTitle);
        FRpPrinter->SetFirstPage(FPrinterSettings->FirstPage());
        FRpPrinter->SetLastPage(FPrinterSettings->LastPage());
        FRpPrinter->SetDestination(rpdPrinter);
        TakeFirstReportsPage(List[0]);
        FPrinterSettings->SetTitle(FReportTitle);
        Generate();
    } catch (...) {
        if (!Frame.Self) {
            FreeSetAside(Saved);
            if (IsRunAbort(std::current_exception())) return;
            throw;
        }
        FreePrinter();
        FRpPrinter = Saved;
        throw;
    }
    if (!Frame.Self) {
        FreeSetAside(Saved);
        return;
    }
    FreePrinter();
    FRpPrinter = Saved;
}

void TRpCompositeReport::Preview() {
    if (MakingDocument()) return;
    TRpPrinter* Saved = FRpPrinter;
    if (!MakePrinter()) return;
    auto Restore = [this, Saved] {
        FreePrinter();
        FRpPrinter = Saved;
    };
    TRunFrame Frame(this);
    try {
        FRpPrinter->SetTitle(FReportTitle);
        // The first report's paper and orientation: the reports are asked for here already, as
        // Print asks for them (the generation asks again).
        FReports->Clear();
        if (OnAddReports) OnAddReports(this);
        CheckCompositeAlive(Frame.Self);
        const std::vector<IRpCompositeMember*> List = Members();
        // no reports: no window to show and wait on, as a print of none prints nothing
        if (List.empty()) {
            Restore();
            return;
        }
        TakeFirstReportsPage(List[0]);
        if (TNotifyEvent E = List[0]->PreviewEvent()) FRpPrinter->OnPreview = E;
        FRpPrinter->SetMaster(aWinControl);
        FRpPrinter->OnPrintSetup = TRpPrintSetupEvent([this] { PrinterSetup(); });
        FRpPrinter->OnExportToFilter = [this](TRpExportFilter* F) { ExportToFilter(F); };
        if (OnCompositePreview) OnCompositePreview(this, this, FReports->Count());
        CheckCompositeAlive(Frame.Self);
        TRpPrinter* P = FRpPrinter;
        P->Preview();  // the window, or the first report's OnPreview, may free the composite
        CheckCompositeAlive(Frame.Self);
        Generate();
        CheckCompositeAlive(Frame.Self);  // its OnFinished may free it
        // A cancelled run has freed the printer.
        Frame.Making = false;
        if (FRpPrinter == P) {
            P->SetReportLoaded(true);
            // Blocking on the message queue: a message at a time, no busy loop. The form that holds
            // the composite may be closed and freed meanwhile: its printer goes with it, and the
            // one set aside is let go of here.
            const TWeakRef<TRpCompositeReport> Self(this);
            while (Self && FRpPrinter == P && P->ShowingPreview() && Application && !Application->Terminated())
                Application->HandleMessage();
        }
        if (!Frame.Self) {
            FreeSetAside(Saved);
            return;
        }
    } catch (...) {
        if (!Frame.Self) {
            FreeSetAside(Saved);
            if (IsRunAbort(std::current_exception())) return;
            throw;
        }
        Restore();
        throw;
    }
    Restore();
}

void TRpCompositeReport::ExportToFilter(TRpExportFilter* AFilter) {
    if (MakingDocument())
        throw ERpError(QStringLiteral("The composite report is being generated and cannot be exported"));
    TRpPrinter* Saved = FRpPrinter;
    if (!MakePrinter()) return;
    FRpPrinter->SetDestination(rpdPrinter);
    FExporting = true;
    FExportFilter = AFilter;
    FReports->Clear();
    if (aWinControl && Owner() && Owner()->Is<TWinControl>()) aWinControl->SetParent(static_cast<TWinControl*>(Owner()));
    if (FPrinterSettings->PrinterIndex() >= 0) {
        // choosing it lets the window system in: the composite may go meanwhile, with the new
        // printer; the one set aside is let go of here
        const TWeakRef<TRpCompositeReport> Self(this);
        FRpPrinter->SetPrinterIndex(FPrinterSettings->PrinterIndex());
        if (!Self) {
            FreeSetAside(Saved);
            return;
        }
    }
    std::vector<IRpCompositeMember*> List;
    std::unique_ptr<TRunMembers> Run;
    auto Restore = [this, Saved, &Run] {
        if (Run) Run->End();
        FGenerating = false;
        aReport = nullptr;
        FRunningMember = nullptr;
        FreePrinter();
        FRpPrinter = Saved;
    };
    const TRunFrame Frame(this);
    try {
        if (OnAddReports) OnAddReports(this);
        CheckCompositeAlive(Frame.Self);
        List = Members();
        for (auto M : List) Join(M);
        Run = std::make_unique<TRunMembers>(List);
        if (!List.empty()) {
            // The pages of the export are the ones a print makes: on the first report's paper.
            TakeFirstReportsPage(List[0]);
            ApplySettings(FRpPrinter);
            FRpPrinter->SetDestination(rpdMetafile);
            FRpPrinter->BeginDoc();
            FRpPrinter->NewPage();
            List[0]->SwitchToNativeUnits();
            TRunPlace Place;
            Place.Y = int(Round(List[0]->PageLength()));
            Place.Column = List[0]->PageColumns();
            FGenerating = true;
            bool Cancelled = false;
            for (size_t i = 0; i < List.size(); ++i) {
                if (FStopRun) break;
                if (!Run->Alive(i)) continue;
                IRpCompositeMember* R = List[i];
                FCurrReport = int(i);
                aReport = R;
                FRunningMember = R->MemberComponent();
                R->SetZoom(100);
                R->SetRpPrinter(FRpPrinter);
                R->SetCurrentY(R->StartNewPageInComposite() ? FRpPrinter->PaperLengthValue() : Place.Y);
                R->SetPageCount(Place.Pages);
                R->SetCurrentColumn(Place.Column);
                R->SetCurrentX(int(R->PageLeftMargin()));
                if (RunMember(R, int(i), [&] { return Run->LastAlive(i); }, [&] { R->ExportComposite(AFilter, FRpPrinter); },
                              Place)) {
                    Cancelled = true;
                    break;
                }
            }
            // The member that was to close the document went before it could (freed when its
            // part began or inside it): the last one that printed its part ends the last page
            // (with its page footer), or, when that one went too, the filter still gets the end
            // of its last page and of the document.
            if (!Cancelled && !FStopRun && !Place.Closed && Place.LastPrinted >= 0 &&
                Run->Alive(size_t(Place.LastPrinted)))
                Place.Closed = CloseWithLastPrinted(List[size_t(Place.LastPrinted)], Place, AFilter);
            Cancelled = Cancelled || FStopRun;
            if (!Cancelled && AFilter->Active()) {
                AFilter->EndPage();
                AFilter->Finish();
            }
            if (!Cancelled) FRpPrinter->EndDoc();
            // A document cancelled in a report before the last is left unwritten: the filter lets
            // go of its half, and the next export through it begins a new one.
            if (Cancelled && AFilter->Active()) AFilter->Abandon();
        }
    } catch (...) {
        // The filter's document is left unwritten; the next export through it begins a new one.
        if (AFilter->Active()) AFilter->Abandon();
        if (!Frame.Self) {
            if (Run) Run->End();
            FreeSetAside(Saved);
            if (IsRunAbort(std::current_exception())) return;
            throw;
        }
        Restore();
        throw;
    }
    Restore();
    if (OnFinished) OnFinished(this);
}

void TRpCompositeReport::PrinterSetup() {
    TPrinter* Pr = ::Printer();
    Pr->Refresh();
    TOwned<TRpPrintDialog> D = NewOwned<TRpPrintDialog>(Application);
    D->MinPage = 0;
    D->MaxPage = 9999;
    if (FRpPrinter && FRpPrinter->Status() == mpFinished) {
        D->MinPage = 1;
        D->MaxPage = FRpPrinter->PageCount();
        D->FromPage = 1;
        D->ToPage = FRpPrinter->PageCount();
    }
    D->Options = {poPageNums, poWarning};
    Pr->SetOrientation(FPrinterSettings->Orientation());
    D->SetCopies(FPrinterSettings->Copies());
    // The dialog runs a message loop of its own: the report may be freed before it returns.
    TWeakRef<TRpCompositeReport> Self(this);
    const bool Confirmed = D->Execute();
    if (!Self) return;
    if (!Confirmed) {
        SetTag(1);
        return;
    }
    TRpCompositePrinterSettings* S = FPrinterSettings;
    S->SetCopies(D->Copies());
    S->SetPrinterIndex(Pr->PrinterIndex());
    S->SetCustomBinCode(D->OutputBin);
    S->SetExtendedDuplex(D->DuplexCode);
    if (TRpBin bin; RpBinOfDeviceCode(D->OutputBin, bin)) S->SetOutputBin(bin);
    if (D->PrintRange == prPageNums) {
        S->SetFirstPage(D->FromPage);
        S->SetLastPage(D->ToPage);
    } else {
        S->SetFirstPage(0);
        S->SetLastPage(0);
    }
    SetTag(0);
}

void TRpCompositeReport::PreviewXML() {
    if (RpPreviewCompositeXML) RpPreviewCompositeXML(this);
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IRpCompositeMember::~IRpCompositeMember() = default;
TRpCompositePrinterSettings::~TRpCompositePrinterSettings() = default;
