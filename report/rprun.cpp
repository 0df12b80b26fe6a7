// The generation loop: the controllers that walk the data, and the report's run (bands into
// columns and pages, page backgrounds and footers).
#include "report/rpreport.h"

#include "platform/db/db.h"
#include "platform/gui/canvas.h"
#include "platform/gui/colorprops.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/graphics.h"
#include "platform/gui/imaging.h"
#include "platform/gui/metafile.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/rtlmath.h"
#include "platform/rtl/threads.h"
#include "report/rpcomposite.h"
#include "report/rperror.h"
#include "report/rpevaluator.h"
#include "report/rpevenvironment.h"
#include "report/rpframe.h"
#include "report/rplabels.h"
#include "report/rppageinfo.h"
#include "report/rpprgres.h"
#include "report/rpprintersettings.h"
#include "report/rpprnsu.h"
#include "report/rpreportparts.h"
#include "report/rprichtext.h"
#include "report/rpshapes.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <utility>
#include <string_view>
#include <unordered_set>
#include <vector>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace RpReportParts;

// ---- TRpCustomController ------------------------------------------------------------------------

// A controller made by a band or a report for itself has no owner (its maker frees it and keeps
// it out of component streams); one made with an owner, as a component stream makes it, belongs
// to that owner.
TRpCustomController::TRpCustomController(TComponent* AOwner) : TComponent(AOwner), FOrgOwner(AOwner) {}

TRpCustomController* TRpCustomController::NewFor(TComponent* AMaker, bool AWithDataSet) {
    TRpCustomController* c = AWithDataSet ? New<TRpController>(nullptr) : New<TRpCustomController>(nullptr);
    c->FOrgOwner = AMaker;
    return c;
}

void TRpCustomController::AfterConstruction() {
    inherited::AfterConstruction();
    PrintAfterList = New<TList>();
    PrintBeforeList = New<TList>();
    FGroupList = New<TList>();
}

void TRpCustomController::BeforeDestruction() {
    inherited::BeforeDestruction();
    FreeAndNil(PrintAfterList);
    FreeAndNil(PrintBeforeList);
    FreeAndNil(FGroupList);
    NotifyList.clear();
}

void TRpCustomController::SetMaster(TComponent* Value) {
    if (Value == this) return;
    FMaster = Value;
    if (Value) Value->FreeNotification(this);
}

void TRpCustomController::Notification(TComponent* AComponent, TOperation Operation) {
    inherited::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FMaster) FMaster = nullptr;
}

void TRpCustomController::PrepareLists() {
    if (ComponentState().Contains(csDestroying)) return;
    PrintAfterList->Clear();
    PrintBeforeList->Clear();
    FGroupList->Clear();
    TComponent* Sets[2] = {nullptr, FSelfCheck};
    if (auto C = dynamic_cast<TRpCustomController*>(FSelfCheck))
        Sets[0] = C->OrgOwner();
    else if (FSelfCheck)
        Sets[0] = FSelfCheck->Owner();
    for (int s = 0; s < 2; ++s) {
        TComponent* Holder = Sets[s];
        if (!Holder || (s == 1 && Holder == Sets[0])) continue;
        for (int i = 0; i < Holder->ComponentCount(); ++i) {
            TComponent* C = Holder->Components(i);
            TRpCustomController* Sub = dynamic_cast<TRpCustomController*>(C);
            if (auto CB = dynamic_cast<TRpControllerBand*>(C)) Sub = CB->Controller();
            // a controller band being freed (its removal rebuilds the lists) takes its
            // controller with it
            if (C->ComponentState().Contains(csDestroying)) Sub = nullptr;
            if (Sub && Sub != this && Sub->Master() == FSelfCheck) {
                Sub->SetParentReport(FParentReport);
                (Sub->PrintBefore ? PrintBeforeList : PrintAfterList)->Add(Sub);
                Sub->PrepareLists();
            } else if (auto G = dynamic_cast<TRpGroup*>(C);
                       G && G->Master() == FSelfCheck && !G->ComponentState().Contains(csDestroying)) {
                G->GroupIndex = FGroupList->Add(G);
                if (FParentReport && G->ParentReport() != FParentReport) G->SetParentReport(FParentReport);
            }
        }
    }
    RegisterDataSets();
}

void TRpCustomController::RunDataLoop() {
    if (PrintIfEmpty) PrintEmpty();
}

void TRpCustomController::BeginRun() {
    NotifyList.clear();
    for (int i = 0; i < PrintBeforeList->Count(); ++i) static_cast<TRpCustomController*>(PrintBeforeList->Items(i))->BeginRun();
    for (int i = 0; i < PrintAfterList->Count(); ++i) static_cast<TRpCustomController*>(PrintAfterList->Items(i))->BeginRun();
    for (int i = 0; i < FGroupList->Count(); ++i) static_cast<TRpGroup*>(FGroupList->Items(i))->PrepareRun();
    TRpEvEnvironment* Env = FParentReport ? FParentReport->Functions() : nullptr;
    EvConstant = Env && FOrgOwner && !FOrgOwner->Name().isEmpty() ? Env->GetConstant(FOrgOwner->Name()) : nullptr;
}

void TRpCustomController::EndRun() {
    for (int i = 0; i < PrintBeforeList->Count(); ++i) static_cast<TRpCustomController*>(PrintBeforeList->Items(i))->EndRun();
    for (int i = 0; i < PrintAfterList->Count(); ++i) static_cast<TRpCustomController*>(PrintAfterList->Items(i))->EndRun();
    for (int i = 0; i < FGroupList->Count(); ++i) static_cast<TRpGroup*>(FGroupList->Items(i))->UnprepareRun();
    // the constant is part of the environment's compiled entry, released after the run
    EvConstant = nullptr;
}

void TRpCustomController::GetEnvironmentValue(TRpEvResult& Result) { Result.Kind = resError; }

void TRpCustomController::UpdateEnvironmentValue() {
    if (!EvConstant) return;
    TRpEvResult V;
    GetEnvironmentValue(V);
    TRpEvEnvironment::SetConstant(EvConstant, V);
}

// A sub-detail's event may take it (or one before it) off its master's list: the next is found
// from its place.
void TRpCustomController::RunAfterControllers() {
    for (int i = 0; i < PrintAfterList->Count(); ++i) {
        auto C = static_cast<TRpCustomController*>(PrintAfterList->Items(i));
        C->RunDataLoop();
        FindItemAgain(PrintAfterList, i, C);
    }
}

void TRpCustomController::RunBeforeControllers() {
    for (int i = 0; i < PrintBeforeList->Count(); ++i) {
        auto C = static_cast<TRpCustomController*>(PrintBeforeList->Items(i));
        C->RunDataLoop();
        FindItemAgain(PrintBeforeList, i, C);
    }
}

void TRpCustomController::PrintEmpty() {
    RunBeforeControllers();
    RunAfterControllers();
}

void TRpCustomController::AddNotifyClient(TRpPrintable* Printable) { NotifyList.emplace_back(Printable); }

void TRpCustomController::RemoveNotifyClient(TRpPrintable* Printable) {
    // the slot is emptied, not taken out: the list may be being walked
    for (TWeakRef<TRpPrintable>& P : NotifyList)
        if (P.Get() == Printable) P = nullptr;
}

void TRpCustomController::NotifyClients(int Operation) {
    // by index: a client may be added meanwhile
    for (size_t i = 0; i < NotifyList.size(); ++i)
        if (TRpPrintable* P = NotifyList[i]) P->ControllerNotify(Operation);
}

bool TRpCustomController::CheckGroups() {
    // An expression may move the data set (a function that filters it): each group is tested on
    // the record the loop holds.
    for (int i = 0; i < FGroupList->Count(); ++i) {
        auto G = static_cast<TRpGroup*>(FGroupList->Items(i));
        if (HoldRecord()) CheckRunAlive();
        G->CheckChange();
        if (G->Changed()) {
            for (int j = i + 1; j < FGroupList->Count(); ++j) {
                if (HoldRecord()) CheckRunAlive();
                static_cast<TRpGroup*>(FGroupList->Items(j))->ForceChange();
            }
            return true;
        }
    }
    return false;
}

void TRpCustomController::PrintGroupHeaders() {
    for (int i = 0; i < FGroupList->Count(); ++i) {
        auto G = static_cast<TRpGroup*>(FGroupList->Items(i));
        if (!G->Changed()) continue;
        if (!G->PrintedInHeader) G->PrintHeader();
        G->PrintedInHeader = false;
        // the group is open even when its header was just printed as a column header
        G->SetInGroup(true);
        // A header's event that takes its group (or one before it) out of the loop lists the
        // groups again: the next is found from this one's place, and after it when it left.
        if (i >= FGroupList->Count() || FGroupList->Items(i) != G) {
            const int At = FGroupList->IndexOf(G);
            i = At >= 0 ? At : i - 1;
        }
    }
}

void TRpCustomController::PrintGroupFooters() {
    for (int i = FGroupList->Count() - 1; i >= 0; --i) {
        auto G = static_cast<TRpGroup*>(FGroupList->Items(i));
        if (!G->Changed()) continue;
        G->PrintFooter();
        G->PrintedInHeader = false;
        // a footer's event that takes a group out of the loop lists the groups again: the next
        // (inner to outer) is the one before this one's place
        if (i >= FGroupList->Count() || FGroupList->Items(i) != G)
            if (const int At = FGroupList->IndexOf(G); At >= 0) i = At;
    }
}

void TRpCustomController::InvertGroupChanges() {
    for (int i = 0; i < FGroupList->Count(); ++i) {
        auto G = static_cast<TRpGroup*>(FGroupList->Items(i));
        G->SetChanged(!G->Changed());
    }
}

// ---- TRpController ------------------------------------------------------------------------------

void TRpController::SetDataSet(TDataSet* Value) {
    FDataSet = Value;
    if (Value) Value->FreeNotification(this);
}

void TRpController::Notification(TComponent* AComponent, TOperation Operation) {
    inherited::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == Header) Header = nullptr;
    if (AComponent == Detail) Detail = nullptr;
    if (AComponent == Footer) Footer = nullptr;
    if (AComponent == FDataSet) FDataSet = nullptr;
}

void TRpController::RegisterDataSets() {
    if (FDataSet && FDataSet->Active() && FParentReport) FParentReport->AddRunDataSet(FDataSet);
}

void TRpController::RegisterBands(TList* List) {
    auto Reg = [List](TRpCustomBand* B) {
        if (B && List->IndexOf(B) < 0) List->Add(B);
    };
    Reg(Header);
    for (int i = 0; i < FGroupList->Count(); ++i) Reg(static_cast<TRpGroup*>(FGroupList->Items(i)));
    for (int i = 0; i < PrintBeforeList->Count(); ++i) static_cast<TRpCustomController*>(PrintBeforeList->Items(i))->RegisterBands(List);
    Reg(Detail);
    for (int i = 0; i < PrintAfterList->Count(); ++i) static_cast<TRpCustomController*>(PrintAfterList->Items(i))->RegisterBands(List);
    for (int i = FGroupList->Count() - 1; i >= 0; --i) Reg(static_cast<TRpGroup*>(FGroupList->Items(i))->FooterBand());
    Reg(Footer);
}

void TRpController::PrintEmpty() {
    TCustomRpReport* R = FParentReport;
    if (Header) R->PrintBand(Header);
    // A group without an expression spans the whole run (a report header with its summary): it
    // opens and closes once with no record too; a group over values has none to print.
    std::vector<TRpGroup*> whole;
    for (int i = 0; i < FGroupList->Count(); ++i) {
        auto G = static_cast<TRpGroup*>(FGroupList->Items(i));
        if (!Trim(G->Expression()).isEmpty()) continue;
        whole.push_back(G);
        G->PrintHeader();
    }
    RunBeforeControllers();
    if (Detail) R->PrintBand(Detail);
    RunAfterControllers();
    for (auto it = whole.rbegin(); it != whole.rend(); ++it) (*it)->PrintFooter();
    if (Footer) R->PrintBand(Footer);
}

namespace {

// The record the innermost data loop of this thread is printing (none between its records).
struct TRecordHold;
thread_local TRecordHold* InnermostHold = nullptr;

struct TRecordHold {
    explicit TRecordHold(TDataSet* D) : Data(D), Outer(std::exchange(InnermostHold, this)) {}
    ~TRecordHold() { InnermostHold = Outer; }
    TRecordHold(const TRecordHold&) = delete;
    TRecordHold& operator=(const TRecordHold&) = delete;

    // The record being printed; set, Gone cleared and Moves taken together.
    void Hold(const TBookmark* Record, unsigned MovesNow) {
        At = Record;
        Moves = MovesNow;
        Gone = false;
    }

    TWeakRef<TDataSet> Data;
    const TBookmark* At = nullptr;  // the record being printed
    unsigned Moves = 0;             // the data set's moves while it was known to stand on it
    bool Gone = false;              // an event hid the record (or it went): nothing more prints it
    TRecordHold* Outer;
};

}  // namespace

namespace {

// The way back to the record being printed, kept apart from HoldRecord's test, which every
// printable of every band asks and which nearly always finds the data set where it was.
[[gnu::noinline]] bool ReturnToHeldRecord(TRecordHold* H, TDataSet* D) {
    const TBookmark& At = *H->At;
    const TBookmark Here = D->GetBookmark();
    bool Moved = false;
    if (!(!Here.empty() && (Here == At || D->CompareBookmarks(Here, At) == 0))) {
        // The data set stands on another record: back to the one being printed, unless the view
        // no longer shows it (a filter hid it, it was deleted). Then the data set stays where it
        // is and the record's bands print nothing more: none prints another record's values
        // under this one's.
        bool Back = false;
        if (D->BookmarkValid(At)) {
            Moved = true;
            try {
                D->GotoBookmark(At);
                Back = true;
            } catch (const EDatabaseError&) {
            }
        }
        if (!Back) H->Gone = true;
    }
    if (TDataSet* Still = H->Data) H->Moves = Still->Moves();
    return Moved;
}

}  // namespace

bool RpReportParts::HoldRecord() {
    TRecordHold* H = InnermostHold;
    if (!H || !H->At || H->At->empty()) return false;
    TDataSet* D = H->Data;
    // nothing has moved it since: the common case, one comparison per printable
    if (!D || !D->Active() || D->Moves() == H->Moves) return false;
    return ReturnToHeldRecord(H, D);
}

bool RpReportParts::RecordGone() {
    const TRecordHold* H = InnermostHold;
    return H && H->At && H->Gone;
}

namespace {

// The records a data loop printed, known by their bookmarks' bytes. They are looked up only after
// a new view restarted the loop (only a new view can put a printed record ahead of it again), so
// a record costs little to note and little memory: the bookmarks of a walk in order are mostly
// numbers that follow one another (a row's place or id of up to 8 bytes), noted as runs of them;
// any other is noted by a hash of its bytes. A list of a hash per record faulted in a fresh page
// of memory every 512 records.
class TPrintedRecords {
public:
    // The room for Count hashes is taken once the first bookmark not in a run comes.
    void Expect(size_t Count) { FExpected = Count; }

    // Notes a record printed (B not empty).
    void Add(const TBookmark& B) {
        const size_t Size = B.size();
        if (Size > sizeof(std::uint64_t)) {
            if (FHashes.empty() && FExpected) FHashes.reserve(FExpected);
            FHashes.push_back(Hash(B.data(), Size));
            return;
        }
        const std::uint64_t V = Number(B.data(), Size);
        if (FRun.Count && Size == FRun.Size && V == FRun.First + FRun.Count) {
            ++FRun.Count;
            return;
        }
        EndRun();
        FRun = {V, 1, Size};
    }

    // Whether the record of B was noted as printed.
    bool Contains(const TBookmark& B) {
        Index();
        return FIndex.count(Hash(B.data(), B.size())) != 0;
    }

private:
    struct TRun {
        std::uint64_t First = 0;  // the bookmark's bytes read as a number, the lowest byte first
        std::uint64_t Count = 0;
        size_t Size = 0;          // of the bookmarks' bytes
    };

    static std::uint64_t Number(const Byte* B, size_t Size) {
        std::uint64_t V = 0;
        for (size_t i = 0; i < Size; ++i) V |= std::uint64_t(B[i]) << (8 * i);
        return V;
    }
    static void Bytes(std::uint64_t V, size_t Size, Byte* B) {
        for (size_t i = 0; i < Size; ++i) B[i] = Byte(V >> (8 * i));
    }
    static std::uint64_t Hash(const Byte* B, size_t Size) {
        return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(B), Size));
    }
    static std::uint64_t Hash(std::uint64_t V, size_t Size) {
        Byte B[sizeof(std::uint64_t)];
        Bytes(V, Size, B);
        return Hash(B, Size);
    }

    // Closes the run being noted: one of a single record is kept by its hash.
    void EndRun() {
        if (FRun.Count == 1) FHashes.push_back(Hash(FRun.First, FRun.Size));
        else if (FRun.Count > 1) FRuns.push_back(FRun);
        FRun = {};
    }

    // Takes the records noted since the last look-up into the index (the run being noted is
    // closed: the next record begins another).
    void Index() {
        EndRun();
        for (; FHashesIndexed < FHashes.size(); ++FHashesIndexed) FIndex.insert(FHashes[FHashesIndexed]);
        for (; FRunsIndexed < FRuns.size(); ++FRunsIndexed) {
            const TRun& Run = FRuns[FRunsIndexed];
            for (std::uint64_t k = 0; k < Run.Count; ++k) FIndex.insert(Hash(Run.First + k, Run.Size));
        }
    }

    std::vector<std::uint64_t> FHashes;
    std::vector<TRun> FRuns;
    TRun FRun;  // being noted
    size_t FExpected = 0;
    size_t FHashesIndexed = 0, FRunsIndexed = 0;
    std::unordered_set<std::uint64_t> FIndex;
};

// Lets the window system in between records: a record costs a few dozen microseconds, and a pass
// that repaints the preview (a new page, its thumbnail, the progress) far more, so the passes come
// 25 times a second (the first at once), timed from the start of the last one: the window answers
// and repaints smoothly while the repaints take a small share of the run.
//
// The time is the coarse monotonic clock's (a few milliseconds fine, far finer than the pace): it
// is read from memory, where the precise one reads the processor's counter on every record.
class TMessagePacer {
public:
    void Pass() {
        timespec T;
        clock_gettime(CLOCK_MONOTONIC_COARSE, &T);
        const std::int64_t Now = std::int64_t(T.tv_sec) * 1000 + T.tv_nsec / 1000000;
        if (Now < FNext) return;
        FNext = Now + 40;
        Application->ProcessMessages();
        CheckRunAlive();
    }

private:
    std::int64_t FNext = 0;  // milliseconds of the coarse clock
};

}  // namespace

void TRpController::RunDataLoop() {
    TCustomRpReport* R = FParentReport;
    int RecordCount = 1;
    ColHeaders.clear();
    if (R) {
        TRpCustomBand* CH = R->FirstBand(rbColumnHeader);
        if (CH && CH->BandEnabled() && FSelfCheck == R) ColHeaders.emplace_back(CH);
    }
    for (int i = 0; i < FGroupList->Count(); ++i) {
        auto G = static_cast<TRpGroup*>(FGroupList->Items(i));
        G->ClearResult();
        // a header reprinted on the last page of the loop before (or of a cancelled run) is not
        // one of this loop's
        G->PrintedInHeader = false;
        if (G->ReprintOnNewPage) ColHeaders.emplace_back(G);
    }
    // The loop walks the dataset it began with to its end: a dataset set in its place meanwhile (by
    // a band's event, or set to none) is the next loop's, so the records of this one are neither
    // left out nor mixed with another dataset's. A dataset freed meanwhile ends the run below.
    const TWeakRef<TDataSet> Data(FDataSet);
    const bool HasData = Data && Data->Active();
    if ((!HasData && !OnNeedData) || !R) {
        if (PrintIfEmpty && R) PrintEmpty();
        return;
    }
    const bool Designing = R->ComponentState().Contains(csDesigning);
    bool MoreData = true;
    // the progress follows the report's own dataset
    TRpReport* Report = HasData ? RpClassCast<TRpReport>(R) : nullptr;
    if (Report && Report->DataSet() != Data) Report = nullptr;
    if (HasData) {
        Data->First();
        MoreData = !Data->Eof();
        // rows still arriving: the count is taken once the last has come (asking now would wait for all)
        if (Report) RecordCount = Data->IsSequenced() ? Report->RecordCount() : 0;
        if (!MoreData && PrintIfEmpty) PrintEmpty();
    } else if (!Designing) {
        OnNeedData(FSelfCheck, MoreData);
        CheckRunAlive();
    }
    DetailNumber = 0;
    if (Detail) Detail->NotifyController = this;
    if (!MoreData) return;

    // The loop lets the window system in (and band events run code of the form's): the dataset may
    // be closed or freed meanwhile. The run then ends with that error before a printable reads a
    // field the dataset no longer has, instead of printing what the records left behind.
    const String DataSetName = HasData ? Data->Name() : String();
    auto CheckDataSet = [&] {
        if (HasData && (!Data || !Data->Active()))
            throw ERpError(QStringLiteral("The data set \"%1\" was closed while the report was being generated")
                               .arg(DataSetName));
    };
    Application->ProcessMessages();
    CheckRunAlive();
    if (R->Cancelled()) return;
    CheckDataSet();
    R->PrintBand(Header);
    if (FSelfCheck == R) R->NoForceNewPage = true;
    if ((R->PageNumber() <= 1 || R->RunState().CompositeRun) && FSelfCheck == R) {
        R->PrintColumnHeaders();
        R->NoForceNewPage = true;
    }
    // A band's event (or a function of an expression) may filter or sort the dataset midway: a
    // new filter puts it back on its first record, a new order moves the records round the one
    // it stands on. The loop then goes on from the record it had come to, when that record is
    // still shown at its place; otherwise from the first record of the new view, passing over
    // the records already printed. So a record prints once and the loop ends; a record the new
    // filter hides no longer prints. A bookmark's bytes may also carry where its record stood in
    // the view: one record is known by the dataset's comparison, and the printed ones by their
    // bytes, which stay the same while the view stands.
    auto Same = [&](const TBookmark& A, const TBookmark& B) {
        return !A.empty() && !B.empty() && (A == B || Data->CompareBookmarks(A, B) == 0);
    };
    // The record the loop stands on (At, record number AtNo), and the data set's moves when it was
    // known to stand there: while they read the same, nothing has moved it.
    TBookmark At;
    int AtNo = -1;
    unsigned MovesAt = 0;
    auto TakeRecord = [&] {
        At = Data->GetBookmark();
        AtNo = Data->RecNo();
        MovesAt = Data->Moves();
    };
    // The records printed. Only a new view can put a printed record ahead of the loop again, so
    // they are looked up only after one did.
    TPrintedRecords Printed;
    // Hashes are given their room whole at once where the count is known: grown record by record,
    // the list was copied and its new memory's pages faulted in time after time. A count may be
    // one given in the records' place: beyond a few million it grows as it goes.
    if (Report && RecordCount > 0) Printed.Expect(size_t(std::min(RecordCount, 1 << 22)));
    bool Restarted = false;
    auto PassPrinted = [&] {
        while (!Data->Eof() && Printed.Contains(Data->GetBookmark())) {
            Data->Next();
            CheckDataSet();
        }
    };
    TRecordHold Hold(HasData ? Data.Get() : nullptr);
    // The record printed last, and the one the footers of the groups it ends print.
    TBookmark Last, FooterAt;
    // Whether the data set, back on At, shows it at its place: at its number, after the record
    // printed before it. A new order may leave the record at its number and move others round it;
    // the records before it are then others than the ones printed. After a restart the printed
    // ones are spread over the view: any change restarts again.
    auto AtItsPlace = [&] {
        if (Restarted || Data->RecNo() != AtNo) return false;
        if (AtNo <= 1) return true;
        if (Last.empty()) return false;
        Data->Prior();
        CheckDataSet();
        const bool After = Same(Data->GetBookmark(), Last);
        Data->Next();
        CheckDataSet();
        return After && Same(Data->GetBookmark(), At);
    };
    // Puts the dataset back on the record At when something moved it; when the record is no
    // longer shown at its place, on the first record of the new view not printed yet.
    auto Resume = [&] {
        if (At.empty() || Data->Moves() == MovesAt) return;
        bool Back = Same(Data->GetBookmark(), At);
        if (!Back && Data->BookmarkValid(At)) {
            try {
                Data->GotoBookmark(At);
                Back = true;
            } catch (const EDatabaseError&) {
            }
            CheckDataSet();
        }
        if (Back && AtItsPlace()) {
            MovesAt = Data->Moves();
            return;
        }
        Data->First();
        CheckDataSet();
        Restarted = true;
        PassPrinted();
    };
    CheckGroups();
    R->UserCancel = false;
    TRpPrinter* P = R->RpPrinter();
    TMessagePacer Messages;
    while (MoreData) {
        Messages.Pass();
        if (P->Cancelled() || R->Cancelled()) return;
        if (R->PreparingDesignTime() && R->PageNumber() > 1) return;
        CheckDataSet();
        R->RunState().CurrentRecordNumber = DetailNumber;
        ++DetailNumber;
        if (HasData) {
            if (At.empty() || Data->Moves() != MovesAt) TakeRecord();
            if (!At.empty()) Printed.Add(At);
            Hold.Hold(&At, MovesAt);
        }
        PrintGroupHeaders();
        // The sub-details of a record an event hid would print for the record the data set
        // stands on now: they are left out with the record's bands.
        if (HoldRecord()) CheckRunAlive();
        if (!RecordGone()) RunBeforeControllers();
        if (HoldRecord()) CheckRunAlive();
        R->PrintBand(Detail);
        if (HoldRecord()) CheckRunAlive();
        if (!RecordGone()) RunAfterControllers();
        Hold.At = nullptr;
        CheckDataSet();
        if (HasData) {
            Resume();
            if (!Data->Eof() && (At.empty() || Data->Moves() == MovesAt || Same(Data->GetBookmark(), At))) {
                Data->Next();
                CheckDataSet();  // its scroll events may close it
                if (Restarted) PassPrinted();
            }
            Last.swap(At);
            MoreData = !Data->Eof();
            if (MoreData) TakeRecord();
            else At.clear();
        } else {
            MoreData = false;
            if (!Designing) {
                OnNeedData(FSelfCheck, MoreData);
                CheckRunAlive();
            }
        }
        // The groups are tested on the record the loop came to, also when a group's expression
        // (or an event it runs) moves the data set: each group finds it back there.
        bool Changed;
        for (;;) {
            if (HasData && MoreData) Hold.Hold(&At, MovesAt);
            Changed = CheckGroups();
            if (HoldRecord()) CheckRunAlive();
            const bool Went = RecordGone();
            Hold.At = nullptr;
            if (!Went) break;
            // The record tested went (a group's expression hid it): the groups are as they were
            // before it, and are tested on the next record not printed yet instead.
            for (int i = 0; i < FGroupList->Count(); ++i) static_cast<TRpGroup*>(FGroupList->Items(i))->UndoCheck();
            Resume();
            MoreData = !Data->Eof();
            if (!MoreData) {
                At.clear();
                Changed = false;
                break;
            }
            TakeRecord();
        }
        if (Changed) {
            // The footers print while the data set stands on the last record of the group that
            // ends: the one before, unless the view changed since the loop stood there (a filter
            // or an order put other records between), then that record itself.
            bool Back = false;
            if (HasData && MoreData) {
                CheckDataSet();
                if (!Restarted && Data->Moves() == MovesAt) {
                    Data->Prior();
                } else if (!Last.empty() && Data->BookmarkValid(Last)) {
                    try {
                        Data->GotoBookmark(Last);
                        Back = true;
                    } catch (const EDatabaseError&) {
                    }
                } else {
                    Data->Prior();
                }
                CheckDataSet();
                FooterAt = Data->GetBookmark();
                Hold.Hold(&FooterAt, Data->Moves());
            }
            PrintGroupFooters();
            Hold.At = nullptr;
            CheckDataSet();
            // back on the record the loop came to (Resume below finds it after a jump)
            if (HasData && MoreData && !Back) Data->Next();
        }
        if (HasData && MoreData) {
            CheckDataSet();
            Resume();
            MoreData = !Data->Eof();
        }
        // rows read while they arrive: the count is known once the last has come
        if (Report && RecordCount == 0 && Data->IsSequenced()) RecordCount = Data->RecordCount();
        // A count that is short of the records (one given in its place, a dataset that counts
        // less than it gives) or unknown (below 0) says no more than 100.
        if (Report && RecordCount > 0)
            P->SetProgress(int(std::min<Int64>(100, Int64(DetailNumber) * 100 / RecordCount)));
        MoreData = MoreData && !R->UserCancel;
        if (R->PagesInPreview > 0) MoreData = MoreData && P->PageNumber() <= R->PagesInPreview;
    }
    InvertGroupChanges();
    CheckDataSet();
    if (HasData && !Data->IsEmpty()) {
        FooterAt = Data->GetBookmark();
        Hold.Hold(&FooterAt, Data->Moves());
    }
    PrintGroupFooters();
    Hold.At = nullptr;
    CheckDataSet();
    P->SetProgress(100);
    if (Footer) {
        if (R->PageNumber() == 0) R->NewPage(true);
        if (Footer->NativeHeight() > R->AvailableSpace()) R->NewColumn();
        R->PrintBand(Footer);
    }
}

void TCustomRpReport::RunController() { FController->RunDataLoop(); }

void TCustomRpReport::AddRunDataSet(TDataSet* D) {
    if (!FAllDataSets || FAllDataSets->IndexOf(D) >= 0) return;
    FAllDataSets->Add(D);
    D->FreeNotification(this);
}

void TCustomRpReport::PrintColumnHeaders() {
    // by index: a header's event may free another one (or end the loop that listed them)
    const auto& Headers = FController->ColHeaders;
    for (size_t i = 0; i < Headers.size(); ++i) {
        const TWeakRef<TRpCustomBand> B(Headers[i].Get());
        if (!B) continue;
        const TRpBandType T = B->BandType();
        B->FRpBandType = rbColumnHeader;
        try {
            PrintBand(B);
        } catch (...) {
            if (B) B->FRpBandType = T;
            throw;
        }
        if (!B) continue;
        B->FRpBandType = T;
        B->PrintedInHeader = true;
    }
}

void TCustomRpReport::PrintBand(TRpCustomBand* Band) {
    if (!Band) return;
    if (Band->AlignToBottom) {
        if (Band->BandType() == rbSummary && !Options.Contains(LastPageFooter) && PageFooterSize != 0) {
            PageFooterSize = 0;
            FFooterRoomLent = true;
        }
        const int Needed = RoundToInt(Band->NativeHeight() + FPage->NativeValue(pgBottom) + PageFooterSize);
        const int Paper = FRpPrinter->PaperLengthValue();
        if (Paper - CurrentY >= Needed)
            CurrentY = Paper - RoundToInt(Band->NativeHeight()) - RoundToInt(FPage->NativeValue(pgBottom) + PageFooterSize);
    }
    // A band that begins a page prints the page header inside its own print: its own name is
    // the current one again once the header is done. The outer name is moved aside and back, not
    // copied: each copy of a text is a locked count on every band.
    String Outer = std::exchange(FRunState.CurrentBandName, Band->Name());
    try {
        Band->DoPrint();
    } catch (...) {
        if (!RunFreed()) FRunState.CurrentBandName = std::move(Outer);
        throw;
    }
    FRunState.CurrentBandName = std::move(Outer);
}

void TCustomRpReport::ResetPageFooterSize() {
    Extended Size = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        auto B = dynamic_cast<TRpCustomBand*>(Controls(i));
        if (!B || B->BandType() != rbPageFooter || !B->BandEnabled()) continue;
        Size += B->NativeHeight();
        int Guard = 0;
        for (TRpChildBand* C = B->ChildBand(); C && Guard < 1000; C = C->ChildBand(), ++Guard)
            if (C->BandEnabled()) Size += C->NativeHeight();
    }
    PageFooterSize = RoundToInt(Size);
}

int TCustomRpReport::AvailableSpace() {
    if (FAvailable || CurrentY == -1 || !FRpPrinter) return 0;
    if (FExportFilter && FExportFilter->Streaming()) return FRpPrinter->PaperLengthValue();
    return RoundToInt(FRpPrinter->PaperLengthValue() - FPage->NativeValue(pgBottom) - PageFooterSize - CurrentY);
}

namespace {

// Marks the prints of the bands that begin a page or column while they go on; a report freed by
// one of their events is not touched again.
class TPageSetUpMark {
public:
    explicit TPageSetUpMark(TCustomRpReport* Report) : FReport(Report) { ++FReport->PageSetUp; }
    ~TPageSetUpMark() {
        if (!RunFreed(FReport)) --FReport->PageSetUp;
    }
    TPageSetUpMark(const TPageSetUpMark&) = delete;
    TPageSetUpMark& operator=(const TPageSetUpMark&) = delete;

private:
    TCustomRpReport* FReport;  // for the call
};

}  // namespace

void TCustomRpReport::NewColumn() {
    const int Cols = std::max(1, FPage->Columns());
    if (CurrentColumn >= Cols) {
        CurrentColumn = 1;
        CurrentX = RoundToInt(FPage->NativeValue(pgLeft));
        NewPage(false);
    } else {
        Int64 CW;
        if (TRpCustomBand* D = FirstBand(rbDetail))
            CW = RoundToInt(D->Size()->NativeWidth());
        else
            CW = (Int64(RoundToInt(FPage->NativeValue(pgWidth) - (FPage->NativeValue(pgLeft) + FPage->NativeValue(pgRight)))) -
                  Int64(RoundToInt(FPage->NativeValue(pgColSpace))) * (Cols - 1)) / Cols;
        CurrentX = int(CurrentX + CW + RoundToInt(FPage->NativeValue(pgColSpace)));
        CurrentY = ColumnTopPosition;
        ++CurrentColumn;
    }
    if (EvColumnNumber) TRpEvEnvironment::SetIntegerConstant(EvColumnNumber, CurrentColumn);
    if (!(CurrentColumn == 1 && FPageNumber == 1)) {
        const TPageSetUpMark SetUp(this);
        PrintColumnHeaders();
    }
}

void TCustomRpReport::NewPage(bool PrintColHeaders) {
    EndPage();
    // The page's link record: where its printables are, for the preview's mouse.
    if (FUsePreviewLinks) {
        if (!FCurrLinkListed) FCurrLinkPage->Free();
        FCurrLinkPage = New<TRpLinkPage>();
        FCurrLinkListed = false;
    }
    ++FPageNumber;
    if (FExportFilter) FExportFilter->NewPage();
    if (FRunState.CompositeRun)
        if (auto* C = dynamic_cast<TRpCompositeReport*>(ParentComposite)) ++C->GlobalPageCount;
    if (EvPageNumber) TRpEvEnvironment::SetIntegerConstant(EvPageNumber, FPageNumber);
    // a new page begins in its first column (its header and OnStartPage see that already)
    if (EvColumnNumber) TRpEvEnvironment::SetIntegerConstant(EvColumnNumber, 1);
    if (FFinalPass || FPageNumber == 1)
        FRpPrinter->NewPage();
    else if (FExportFilter)
        FRpPrinter->RestartScratchPage();  // an export keeps no page: the last one's drawing goes
    CurrentY = RoundToInt(FPage->NativeValue(pgTop));
    if (OnStartPage && !ComponentState().Contains(csDesigning)) {
        OnStartPage(this);
        CheckRunAlive();
    }
    PrintPageBackground();
    if (FPageNumber > 1 || Options.Contains(FirstPageHeader)) {
        const TPageSetUpMark SetUp(this);
        for (int i = 0; i < FBandList->Count(); ++i) {
            auto B = static_cast<TRpCustomBand*>(FBandList->Items(i));
            if (B->BandType() != rbPageHeader) continue;
            PrintBand(B);
            // its event may have taken it, or a band before it, off the report
            FindItemAgain(FBandList, i, B);
        }
    }
    ColumnTopPosition = CurrentY;
    CurrentColumn = 1;
    if (FPageNumber == 1)
        if (TRpCustomBand* T = FirstBand(rbTitle)) ColumnTopPosition += RoundToInt(T->NativeHeight());
    if (FPageNumber > 1 && PrintColHeaders) {
        const TPageSetUpMark SetUp(this);
        PrintColumnHeaders();
    }
}

void TCustomRpReport::PrintPageBackground() {
    TRpPrinter* P = FRpPrinter;
    if (BackgroundColor != TColor(0xFFFFFF)) {
        const TRect Sheet(0, 0, RoundToInt(P->PaperWidthValue() * P->XFactor()),
                          RoundToInt(P->PaperLengthValue() * P->YFactor()));
        if (FFinalPass && P->Canvas()) {
            TCanvas* C = P->Canvas();
            C->Brush()->SetColor(BackgroundColor);
            C->Brush()->SetStyle(bsSolid);
            C->FillRect(Sheet);
        }
        if (FExportFilter) {
            TOwned<TRpShape> Shape = NewOwned<TRpShape>(nullptr);
            Shape->Brush()->SetStyle(bsSolid);
            Shape->Brush()->SetColor(BackgroundColor);
            Shape->Pen()->SetStyle(psClear);
            Shape->SetBounds(0, 0, Sheet.Width(), Sheet.Height());
            FExportFilter->AcceptGraphic(0, 0, Shape.get());
        }
    }
    auto Image = dynamic_cast<TRpImage*>(FBackgroundControl.Get());
    if (!Image) return;
    TRpPrintableSize* S = Image->Size();
    const int L = P->XPos(S->NativeLeft()), T = P->YPos(S->NativeTop());
    if (FExportFilter) FExportFilter->AcceptGraphic(L, T, Image);
    TGraphic* G = Image->Picture()->Graphic();
    if ((FFinalPass || FPageNumber == 1) && P->Canvas() && G && !G->Empty())
        P->Canvas()->StretchDraw(TRect(L, T, L + RoundToInt(S->NativeWidth() * P->XFactor()),
                                       T + RoundToInt(S->NativeHeight() * P->YFactor())),
                                 G);
}

void TCustomRpReport::EndPage() {
    if (FFooterRoomLent && !FLastPage) {
        ResetPageFooterSize();
        FFooterRoomLent = false;
    }
    if (FPageNumber > 0) {
        // The page is the paper its document began on (as AvailableSpace has it): a page setup
        // changed by a handler meanwhile is the next run's.
        const Extended PaperWidth = FRpPrinter ? FRpPrinter->PaperWidthValue() : FPage->NativeValue(pgWidth);
        const Extended PaperLength = FRpPrinter ? FRpPrinter->PaperLengthValue() : FPage->NativeValue(pgLength);
        CurrentY = RoundToInt(PaperLength - FPage->NativeValue(pgBottom) - PageFooterSize);
        CurrentX = RoundToInt(FPage->NativeValue(pgLeft));
        if (!(FLastPage && !Options.Contains(LastPageFooter))) {
            for (int i = 0; i < FBandList->Count(); ++i) {
                auto B = static_cast<TRpCustomBand*>(FBandList->Items(i));
                if (B->BandType() != rbPageFooter) continue;
                PrintBand(B);
                FindItemAgain(FBandList, i, B);
            }
        }
        for (int i = 0; i < ControlCount(); ++i) {
            // the report's own controls are mostly its bands: the framework's class test tells them
            // at once, where a failed dynamic_cast walks the whole type tree for each, page by page
            auto P = RpClassCast<TRpPrintable>(Controls(i));
            if (!P || P == FBackgroundControl) continue;
            try {
                P->Print(0, 0);
            } catch (const ERpPrintableFreed&) {
                // freed by its own event: it left the report's controls, the next one is at its
                // place now
                --i;
                continue;
            }
            // its event may have taken it, or one before it, off the report
            FindControlAgain(this, i, P);
        }
        // the report's frame around the printable area
        if ((FFinalPass || FExportFilter) && FFrame->AnyFrame() && FRpPrinter && FRpPrinter->Canvas()) {
            const TRect R(FRpPrinter->XPos(FPage->NativeValue(pgLeft)), FRpPrinter->YPos(FPage->NativeValue(pgTop)),
                          FRpPrinter->XPos(PaperWidth - FPage->NativeValue(pgRight)),
                          FRpPrinter->YPos(PaperLength - FPage->NativeValue(pgBottom)));
            FFrame->PaintIt(FRpPrinter->Canvas(), R, FRpPrinter->XFactor(), FRpPrinter->YFactor());
        }
        if (OnEndPage && !ComponentState().Contains(csDesigning)) {
            OnEndPage(this);
            CheckRunAlive();
        }
    }
    // The link record of the page goes to the list (the record of no page first, so that page N
    // has index N).
    if (FUsePreviewLinks && !FCurrLinkListed) {
        FPageLinkInfoList->addPageRec(FCurrLinkPage);
        FCurrLinkListed = true;
    }
    if (FExportFilter) FExportFilter->EndPage();
}

bool RpReportParts::FindItemAgain(const TList* List, int& I, const void* Item) {
    if (I < List->Count() && List->Items(I) == Item) return true;
    if (const int At = List->IndexOf(const_cast<void*>(Item)); At >= 0) {
        I = At;
        return true;
    }
    --I;
    return false;
}

bool RpReportParts::FindControlAgain(const TWinControl* Parent, int& I, const TControl* C) {
    if (I < Parent->ControlCount() && Parent->Controls(I) == C) return true;
    for (int j = 0; j < Parent->ControlCount(); ++j)
        if (Parent->Controls(j) == C) {
            I = j;
            return true;
        }
    --I;
    return false;
}

// ---- runs that lose their report ----------------------------------------------------------------

SDELKA_EXCEPTION_DEFINE(ERpReportFreed)
SDELKA_EXCEPTION_DEFINE(ERpPrintableFreed)
SDELKA_EXCEPTION_DEFINE(ERpCompositeFreed)

namespace {
thread_local TRunMark* InnermostRun = nullptr;
}  // namespace

TRunMark::TRunMark(const void* Report) : FReport(Report), FOuter(InnermostRun) { InnermostRun = this; }

TRunMark::~TRunMark() { InnermostRun = FOuter; }

void TRunMark::ReportGone(const void* Report) {
    for (TRunMark* M = InnermostRun; M; M = M->FOuter)
        if (M->FReport == Report) M->FReportFreed = true;
}

void TRunMark::CompositeGone(const void* Report) {
    for (TRunMark* M = InnermostRun; M; M = M->FOuter)
        if (M->FReport == Report) M->FCompositeFreed = true;
}

void TRunMark::BandGone(const void* Report, const void* Band, const String& Name) {
    for (TRunMark* M = InnermostRun; M; M = M->FOuter) {
        M->FFreedBands.push_back(Band);
        if (Report && M->FReport == Report && !M->FBandLost) {
            M->FBandLost = true;
            M->FLostBand = Name;
        }
    }
}

bool RpReportParts::RunFreed(const void* Object) {
    const TRunMark* M = InnermostRun;
    if (!M) return false;
    if (!Object) return M->FReportFreed;
    return std::find(M->FFreedBands.begin(), M->FFreedBands.end(), Object) != M->FFreedBands.end();
}

void RpReportParts::CheckRunAlive() {
    const TRunMark* M = InnermostRun;
    if (!M) return;
    if (M->FReportFreed) throw ERpReportFreed(u"The report was freed while it was being generated"_s);
    if (M->FCompositeFreed)
        throw ERpCompositeFreed(u"The composite report was freed while the report was being generated"_s);
    if (M->FBandLost)
        throw ERpError(u"The band \"%1\" was freed while the report was being generated"_s.arg(M->FLostBand));
}

void TCustomRpReport::GenerateReport(bool PartOfComposite) {
    if (!FAvailable) return;
    bool Expected = false;
    if (!RunInProgress.compare_exchange_strong(Expected, true))
        throw ERpError(u"Another report is being generated"_s);
    struct RunGuard {
        ~RunGuard() { RunInProgress = false; }
    } Guard;
    // Told when the report goes inside the run (see TRunMark): the run then ends without it.
    const TRunMark Mark(this);
    // The surface's picture of the last document goes; the new document's first page replaces it.
    if (IsUIThread() && !PartOfComposite && FPreviewPage) {
        FreeAndNil(FPreviewPage);
        Invalidate();
    }

    if (FPage->NativeValue(pgWidth) - FPage->NativeValue(pgLeft) - FPage->NativeValue(pgRight) < 0) {
        FPage->SetLeftMargin(0);
        FPage->SetRightMargin(0);
    }
    if (FPage->NativeValue(pgLength) - FPage->NativeValue(pgTop) - FPage->NativeValue(pgBottom) < 0) {
        FPage->SetTopMargin(0);
        FPage->SetBottomMargin(0);
    }
    FCancelled = false;
    FLastPage = false;
    NoForceNewPage = false;
    NewColumnForced = false;
    NewPageForced = false;
    UserCancel = false;
    FRunState.DetailBreak = false;
    if (FUsePreviewLinks && !PartOfComposite) {
        // A fresh list; the current record leaves it first when it is the list's.
        if (FCurrLinkListed) {
            FCurrLinkPage = New<TRpLinkPage>();
            FCurrLinkListed = false;
        }
        FPageLinkInfoList->pilist->Clear();
    }
    if (BeforePrint && !ComponentState().Contains(csDesigning) && !FClosingComposite) {
        bool PrintReport = true;
        BeforePrint(this, PrintReport);
        CheckRunAlive();
        if (!PrintReport) return;
    }
    // A run on the UI thread changes its controls record by record (texts fitted to their values,
    // bands placed): the widgets of a report that has them are held for the run and take their
    // controls' bounds once at its end, as a report thread's run has them (HoldWidgets).
    struct TWidgetHold {
        const TRunMark& Mark;
        TWinControl* Tree = nullptr;
        ~TWidgetHold() {
            if (Tree && !Mark.ReportFreed()) Tree->ReleaseWidgets();
        }
    } WidgetHold{Mark};
    if (IsUIThread() && HandleAllocated()) {
        HoldWidgets();
        WidgetHold.Tree = this;
    }
    FAvailable = false;
    if (++FBandLayoutSerial == 0) FBandLayoutSerial = 1;
    // The run's lengths are native units (tenths of a millimetre): its events read and write the
    // page, the bands and the printables so. Each of them shows its own units again when the run
    // ends (a band may show other units than the report); one added meanwhile takes the report's.
    const TRpUnit ShownUnits = FUnits;
    const TRpUnit ShownPageUnits = FPage->Units();
    std::vector<TWeakRef<TRpCustomBand>> ShownBands;
    std::vector<TWeakRef<TRpPrintable>> ShownPrintables;
    std::vector<TRpUnit> ShownBandUnits, ShownPrintableUnits;
    auto KeepShown = [&](TRpPrintable* P) {
        ShownPrintables.emplace_back(P);
        ShownPrintableUnits.push_back(P->Size()->Units());
    };
    for (int i = 0; FBandList && i < FBandList->Count(); ++i) {
        auto B = static_cast<TRpCustomBand*>(FBandList->Items(i));
        ShownBands.emplace_back(B);
        ShownBandUnits.push_back(B->BandUnits());
        for (int j = 0; j < B->ControlCount(); ++j)
            if (auto P = dynamic_cast<TRpPrintable*>(B->Controls(j))) KeepShown(P);
    }
    for (int j = 0; j < ControlCount(); ++j)
        if (auto P = dynamic_cast<TRpPrintable*>(Controls(j))) KeepShown(P);
    auto RestoreShownUnits = [&] {
        SetUnits(ShownUnits);
        FPage->SetUnits(ShownPageUnits);
        for (size_t i = 0; i < ShownBands.size(); ++i)
            if (TRpCustomBand* B = ShownBands[i]; B && B->Size()) {
                B->Size()->SetUnits(ShownBandUnits[i]);
                B->Invalidate();
            }
        for (size_t i = 0; i < ShownPrintables.size(); ++i)
            if (TRpPrintable* P = ShownPrintables[i]) P->Size()->SetUnits(ShownPrintableUnits[i]);
    };
    // A member of a composite runs on the composite's paper and orientation (its printer's) and
    // gets its own back when its part is done, also after an error.
    struct TOwnPaper {
        const TRunMark& Mark;
        TRpPage* Page = nullptr;
        TRpPage::TPaper Paper;
        ~TOwnPaper() {
            if (Page && !Mark.ReportFreed()) Page->SetPaper(Paper);
        }
    } OwnPaper{Mark, nullptr, {}};
    if (PartOfComposite && FRpPrinter) {
        OwnPaper.Page = FPage;
        OwnPaper.Paper = FPage->Paper();
        FPage->SetPaper({FRpPrinter->PaperSize(), FRpPrinter->Orientation(), Extended(FRpPrinter->PaperWidthValue()),
                         Extended(FRpPrinter->PaperLengthValue())});
    }
    FAllDataSets = New<TRpDataSetList>();
    TRpDataSetList* DataSets = FAllDataSets;
    TRpExportFilter* Filter = FExportFilter;
    bool DocBegun = false;
    bool Prepared = false;
    bool StartedFilter = false;
    // The printables prepared for the run hold its datasets and environment: one that an event
    // took off the report meanwhile is let go of with those still on it.
    std::vector<TWeakRef<TRpPrintable>> PreparedPrintables;
    auto UnpreparePrintables = [this, &PreparedPrintables] {
        std::unordered_set<const TRpPrintable*> OnReport;
        ForEachPrintable([&OnReport](TRpPrintable* P) {
            OnReport.insert(P);
            P->Unprepare();
        });
        for (const TWeakRef<TRpPrintable>& P : PreparedPrintables)
            if (P && !OnReport.count(P.Get())) P->Unprepare();
    };
    try {
        SetUnits(Native);
        // every dataset of the form that holds the report
        ForEachFormDataSet([this](TDataSet* D) { AddRunDataSet(D); });
        // the background picture: the first picture on the report of the name asked for
        FBackgroundControl = nullptr;
        if (!BackImageControl.isEmpty())
            for (int i = 0; i < ControlCount() && !FBackgroundControl; ++i)
                if (auto I = dynamic_cast<TRpImage*>(Controls(i)); I && I->Name() == BackImageControl) FBackgroundControl = I;

        if (!PartOfComposite) {
            ApplyPrinterSettings();
            FRpPrinter->SetTitle(FReportTitle);
            FRpPrinter->SetCompression(Options.Contains(Compression));
            FRpPrinter->BeginDoc();
            DocBegun = true;
            CurrentY = -1;
            FPageNumber = 0;
        }
        CurrentColumn = std::max(1, FPage->Columns());
        if (FExportFilter && !FExportFilter->Active()) {
            StartedFilter = true;
            FExportFilter->Start(RoundToInt(FPage->NativeValue(pgWidth)), RoundToInt(FPage->NativeValue(pgLength)), Font());
        }
        ResetPageFooterSize();
        FFooterRoomLent = false;
        for (int i = 0; i < ControlCount(); ++i) {
            if (auto B = dynamic_cast<TRpCustomBand*>(Controls(i))) {
                B->SetParentReport(this);
                // Only the detail of a data loop tells its controller of the records, and the loop
                // names it when it starts: a band that was a detail before (its type or master
                // changed since) counts no records.
                B->NotifyController = nullptr;
            }
            if (auto P = dynamic_cast<TRpPrintable*>(Controls(i))) P->AttachReport(this);
        }
        CurrentX = RoundToInt(FPage->NativeValue(pgLeft));
        RebuildBandList();
        FFunctions->SetDatasets(FAllDataSets);
        FFunctions->Prepare();
        EvPageNumber = FFunctions->GetConstant(u"PAGENUMBER"_s);
        // A report of a composite goes on on the page the one before it left: that page is its own
        // until its first page break numbers the next.
        if (EvPageNumber) TRpEvEnvironment::SetIntegerConstant(EvPageNumber, FPageNumber);
        EvColumnNumber = FFunctions->GetConstant(u"COLUMNNUMBER"_s);
        // likewise the column it goes on in (a report of its own begins its first page in column 1)
        if (EvColumnNumber) TRpEvEnvironment::SetIntegerConstant(EvColumnNumber, CurrentColumn);
        EvReportTitle = FFunctions->GetConstant(u"REPORTTITLE"_s);
        if (EvReportTitle) TRpEvEnvironment::SetStringConstant(EvReportTitle, FReportTitle);
        FController->BeginRun();
        Prepared = true;
        ForEachPrintable([&PreparedPrintables](TRpPrintable* P) {
            PreparedPrintables.emplace_back(P);
            P->Prepare();
        });
        FRunState.CompositeRun = PartOfComposite;
        if (!FClosingComposite) RunController();
        // A stop asked of the page printer (the progress window's Cancel, a preview closed) is
        // the run's cancel: the document is given up, not ended with the part made. In a
        // composite the printer is the composite's, and the whole composite run ends with it.
        if (FRpPrinter && FRpPrinter->Cancelled()) FCancelled = true;
        if (!PartOfComposite) {
            CurrentX = RoundToInt(FPage->NativeValue(pgLeft));
            FLastPage = true;
            if (!FCancelled) EndPage();
            if (FExportFilter) FExportFilter->Finish();
        } else if (Tag() == 999 && !FCancelled) {
            FLastPage = true;
            EndPage();
            if (FExportFilter) FExportFilter->Finish();
        }
        RestoreShownUnits();
    } catch (...) {
        if (Mark.ReportFreed()) {
            // Gone with its page printer: only what the report did not own is put right.
            if (StartedFilter && Filter) Filter->Abandon();
            DataSets->Free();
            throw;
        }
        // the report stays usable after a failed run
        try {
            RestoreShownUnits();
        } catch (...) {
        }
        if (Prepared) {
            try {
                UnpreparePrintables();
                FController->EndRun();
                FFunctions->Unprepare();
            } catch (...) {
            }
        }
        if (DocBegun) {
            try {
                FRpPrinter->AbortDoc();
            } catch (...) {
            }
        }
        // The filter's document is left unwritten; the next run through it begins a new one.
        if (StartedFilter && FExportFilter) FExportFilter->Abandon();
        FFunctions->SetDatasets(nullptr);
        EvPageNumber = EvColumnNumber = EvReportTitle = nullptr;
        FreeAndNil(FAllDataSets);
        FBackgroundControl = nullptr;
        FAvailable = true;
        throw;
    }
    UnpreparePrintables();
    FController->EndRun();
    FFunctions->Unprepare();
    FFunctions->SetDatasets(nullptr);
    EvPageNumber = EvColumnNumber = EvReportTitle = nullptr;
    if (DocBegun) {
        // The end of the document lets the window system in and tells the report's AfterPrint:
        // the report may go there too.
        try {
            if (FCancelled)
                FRpPrinter->AbortDoc();
            else if (FFinalPass)
                FRpPrinter->EndDoc();
            else
                FRpPrinter->AbortDoc();
        } catch (const ERpReportFreed&) {
            DataSets->Free();
            throw;
        }
        if (Mark.ReportFreed()) {
            DataSets->Free();
            CheckRunAlive();  // raises
        }
    }
    FreeAndNil(FAllDataSets);
    FBackgroundControl = nullptr;
    FAvailable = true;
}

