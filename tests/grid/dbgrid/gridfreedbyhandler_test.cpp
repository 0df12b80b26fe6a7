// A grouped grid whose own handler frees it, through the window that owns it, while the grid
// measures or paints its rows: whatever the grid was doing ends there, nothing of the grid is
// touched once it is gone, the table it showed is left with no read entered, and the application
// goes on.
#include "groupsgridfixture.h"

#include "grid/base/dropdownparamsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/filterrowvz.h"
#include "grid/dbgrid/footersvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/grouppanelfeaturevz.h"
#include "grid/dbgrid/searchpanelparamsvz.h"
#include "platform/gui/hints.h"
#include "support/input.h"

#include <QPointer>

#include <functional>
#include <vector>

namespace {

// The title filter's form, as the add-ons make it, reduced to what the grid asks of it: a list
// dropped down is counted and closed at once.
class TTitleFilterFormStub : public TForm, public IDBGridTitleFilterFormVz, public IDropDownFormVz {
public:
    using TForm::TForm;
    void SetTitleFilterColumn(TColumnVz*) override {}
    TStrings* TitleFilterBaseList() override { return FBase.get(); }
    void TitleFilterInitList() override { FChecks.assign(std::size_t(FBase->Count()), false); }
    std::vector<bool>& TitleFilterChecks() override { return FChecks; }
    bool GetReadOnly() override { return false; }
    void ExecuteNomodal(const TRect&, TControl*, TDropDownAlign, TDynVarsVz* DynParams, TDropDownFormSysParams* SysParams,
                        TDropDownFormCallbackProcVz CallbackProc) override {
        ++Shown;
        CallbackProc(this, Accept, DynParams, SysParams);
    }
    void Close() override {}
    void SetReadOnly(bool) override {}
    int Shown = 0;
    // The list is closed taken (OK) rather than cancelled.
    bool Accept = false;

private:
    TOwned<TStringList> FBase = NewOwned<TStringList>();
    std::vector<bool> FChecks;
};

class GridFreedByHandler : public GroupsGridFixture {
protected:
    void SetUp() override {
        GroupsGridFixture::SetUp();
        MakeOwner();
    }
    void TearDown() override {
        FreeAndNil(GridOwner);
        G = nullptr;
        Application->ProcessMessages();
        GroupsGridFixture::TearDown();
    }
    // The grid moves to a window of its own, which the handlers free.
    void MakeOwner() {
        GridOwner = New<TForm>(nullptr);
        GridOwner->SetBorderStyle(bsNone);
        GridOwner->SetBounds(0, 0, 480, 240);
        Form->RemoveComponent(G);
        GridOwner->InsertComponent(G);
        G->SetParent(GridOwner);
        GridOwner->Show();
        Application->ProcessMessages();
    }
    // A fresh grid as the fixture makes it, on a window of its own.
    void Remake() {
        FreeAndNil(GridOwner);
        Application->ProcessMessages();
        GroupsGridFixture::TearDown();
        GroupsGridFixture::SetUp();
        MakeOwner();
    }
    void FreeGrid() {
        FreeAndNil(GridOwner);
        G = nullptr;
    }
    // The grid went, the table has no read left entered and still answers.
    void ExpectGoneAndTableSound(const TWeakRef<TDBGridVz>& Alive) {
        Application->ProcessMessages();
        EXPECT_FALSE(Alive);
        EXPECT_FALSE(T->InstantReadMode());
        EXPECT_THROW(T->InstantReadLeave(), Exception) << "no read left over";
        T->First();
        EXPECT_EQ(T->RecordCount(), 5);
    }

    TForm* GridOwner = nullptr;
};

// The group rows' heights are measured with the application's handlers (the row's text and its
// parameters, which may give it an image); the measuring starts from a level's look changed, a
// group opened, a record added to the table, or the grid laid out again.
TEST_F(GridFreedByHandler, FreedWhileItsGroupRowsAreMeasured) {
    struct Trigger {
        const char* What;
        std::function<void()> Run;
    };
    const Trigger triggers[] = {
        {"a level's font changed", [this] { G->DataGrouping()->GroupLevels()->Items(0)->Font()->SetSize(14); }},
        {"a group opened", [this] { G->DataGrouping()->GroupLevels()->Items(0)->ExpandNodes(); }},
        {"a record added", [this] { T->AppendRecord({Variant(u"Валы"_S), Variant(u"Вал 90"_S), Variant(7)}); }},
        {"the grid laid out again", [this] { G->LayoutChanged(); }},
    };
    const char* events[] = {"OnDataGroupGetRowText", "OnDataGroupGetRowParams"};
    for (const Trigger& t : triggers)
        for (const char* e : events) {
            SCOPED_TRACE(std::string(t.What) + ", " + e);
            Remake();
            const TWeakRef<TDBGridVz> alive(G);
            int runs = 0;
            const bool rowText = std::string(e) == "OnDataGroupGetRowText";
            auto act = [&] {
                if (runs++ == 0) FreeGrid();
            };
            if (rowText) G->OnDataGroupGetRowText = [&](TCustomDBGridVz*, TGroupDataTreeNodeVz*, String&) { act(); };
            else G->OnDataGroupGetRowParams = [&](TCustomDBGridVz*, TGroupDataTreeNodeVz*, TGroupRowParamsVz*) { act(); };
            t.Run();
            Application->ProcessMessages();
            EXPECT_GE(runs, 1) << "the handler ran";
            if (alive) {
                // Painting ran the handler instead of the trigger's measuring: the grid went there.
                G->Handle()->repaint();
                Application->ProcessMessages();
            }
            if (T->RecordCount() == 6) {
                T->Last();
                T->Delete();
            }
            ExpectGoneAndTableSound(alive);
        }
}

// Each handler run while a cell is painted may free the grid: the paint ends with it.
TEST_F(GridFreedByHandler, FreedByAHandlerWhileItsCellsArePainted) {
    struct Event {
        const char* What;
        std::function<void(TDBGridVz*, std::function<void()>)> Set;
    };
    const Event events[] = {
        {"the group row's text",
         [](TDBGridVz* g, std::function<void()> act) {
             g->OnDataGroupGetRowText = [act](TCustomDBGridVz*, TGroupDataTreeNodeVz*, String&) { act(); };
         }},
        {"the group row's parameters",
         [](TDBGridVz* g, std::function<void()> act) {
             g->OnDataGroupGetRowParams = [act](TCustomDBGridVz*, TGroupDataTreeNodeVz*, TGroupRowParamsVz*) { act(); };
         }},
        {"the group footer's parameters",
         [](TDBGridVz* g, std::function<void()> act) {
             g->OnDataGroupGetFooterParams = [act](TCustomDBGridVz*, TGroupDataTreeNodeVz*,
                                                   TGridDataGroupFooterColumnItemVz*, TGroupFooterParamsVz*) { act(); };
         }},
        {"the grid's cell parameters",
         [](TDBGridVz* g, std::function<void()> act) {
             g->OnGetCellParams = [act](TObject*, TColumnVz*, TFont*, TColor&, TGridDrawState) { act(); };
         }},
        {"the grid's cell parameters, asked for a row's piece right of the columns",
         [](TDBGridVz* g, std::function<void()> act) {
             // Narrow columns leave a piece of every row free on the right, which runs on in the row's colour.
             for (int i = 0; i < g->Columns()->Count(); ++i) g->Columns()->Items(i)->SetWidth(40);
             g->GridLineParams()->SetHorzEmptySpaceStyle(deshExtendGridWideSpaceVz);
             Application->ProcessMessages();
             g->OnGetCellParams = [act](TObject*, TColumnVz* Column, TFont*, TColor&, TGridDrawState) {
                 if (!Column) act();
             };
         }},
        {"the column's cell parameters",
         [](TDBGridVz* g, std::function<void()> act) {
             g->Columns()->Items(2)->OnGetCellParams = [act](TColumnVz*, bool, TColCellParamsVz*) { act(); };
         }},
        {"the grid's own drawing of a data cell",
         [](TDBGridVz* g, std::function<void()> act) {
             g->OnAdvDrawDataCell = [act](TCustomDBGridVz*, const TGridCoord&, const TGridCoord&, TColumnVz*,
                                          const TRect&, TColCellParamsVz*, bool&) { act(); };
         }},
        {"the column's own drawing of a data cell",
         [](TDBGridVz* g, std::function<void()> act) {
             g->Columns()->Items(2)->OnAdvDrawDataCell = [act](TCustomDBGridVz*, const TGridCoord&, const TGridCoord&,
                                                               TColumnVz*, const TRect&, TColCellParamsVz*, bool&) {
                 act();
             };
         }},
        {"the neighbour's cell parameters, read for a repeated value",
         [](TDBGridVz* g, std::function<void()> act) {
             TColumnVz* c = g->Columns()->Items(2);
             c->SetHideDuplicates(true);
             // The cell's own parameters come first, then its neighbours'.
             c->OnGetCellParams = [act, n = 0](TColumnVz*, bool, TColCellParamsVz*) mutable {
                 if (++n == 2) act();
             };
         }},
        {"the value a repeated value is compared by",
         [](TDBGridVz* g, std::function<void()> act) {
             TColumnVz* c = g->Columns()->Items(2);
             c->SetHideDuplicates(true);
             c->OnGetHideDuplicatesValue = [act](TCustomDBGridVz*, TColumnVz*, Variant&) { act(); };
         }},
        {"the column cell drawn",
         [](TDBGridVz* g, std::function<void()> act) {
             g->OnDrawColumnCell = [act](TObject*, const TRect&, int, TColumnVz*, TGridDrawState) { act(); };
         }},
        {"the search panel's texts to highlight",
         [](TDBGridVz* g, std::function<void()> act) {
             g->SearchPanel()->SetEnabled(true);
             g->SearchPanel()->OnGetHighlightStrings = [act](TCustomDBGridVz*, TColumnVz*, TStrings* S) {
                 S->Add(u"Вал"_S);
                 act();
             };
         }},
        {"a title's button parameters",
         [](TDBGridVz* g, std::function<void()> act) {
             g->OnGetBtnParams = [act](TObject*, TColumnVz*, TFont*, TColor&, TSortMarkerVz&, bool) { act(); };
         }},
        {"a title's parameters",
         [](TDBGridVz* g, std::function<void()> act) {
             g->OnGetTitleParams = [act](TCustomDBGridVz*, TDBGridDrawTitleCellParamsVz*) { act(); };
         }},
        {"a title drawn by the application",
         [](TDBGridVz* g, std::function<void()> act) {
             g->OnDrawTitleCell = [act](TCustomDBGridVz*, TCanvas*, const TRect&, TDBGridDrawTitleCellParamsVz*,
                                        bool&) { act(); };
         }},
        {"a super-title's parameters",
         [](TDBGridVz* g, std::function<void()> act) {
             g->Columns()->Items(1)->Title()->SetCaption(u"Изделие|Наименование"_S);
             g->Columns()->Items(2)->Title()->SetCaption(u"Изделие|Сумма"_S);
             g->SetUseMultiTitle(true);
             Application->ProcessMessages();
             g->OnGetTitleParams = [act](TCustomDBGridVz*, TDBGridDrawTitleCellParamsVz* P) {
                 if (!P->Column) act();
             };
         }},
        {"a super-title drawn by the application",
         [](TDBGridVz* g, std::function<void()> act) {
             g->Columns()->Items(1)->Title()->SetCaption(u"Изделие|Наименование"_S);
             g->Columns()->Items(2)->Title()->SetCaption(u"Изделие|Сумма"_S);
             g->SetUseMultiTitle(true);
             Application->ProcessMessages();
             g->OnDrawTitleCell = [act](TCustomDBGridVz*, TCanvas*, const TRect&, TDBGridDrawTitleCellParamsVz* P,
                                        bool&) {
                 if (!P->Column) act();
             };
         }},
    };
    for (const Event& e : events) {
        SCOPED_TRACE(e.What);
        Remake();
        G->DataGrouping()->GroupLevels()->Items(0)->ExpandNodes();
        G->SetFocus();
        Application->ProcessMessages();
        const TWeakRef<TDBGridVz> alive(G);
        int runs = 0;
        e.Set(G, [this, &runs] {
            if (runs++ == 0) FreeGrid();
        });
        G->Invalidate();
        G->Handle()->repaint();
        Application->ProcessMessages();
        EXPECT_EQ(runs, 1) << "the handler ran once";
        ExpectGoneAndTableSound(alive);
    }
}

// A footer cell's parameters are the application's: its handler may free the grid, and the
// footer's painting ends there.
TEST_F(GridFreedByHandler, FreedByAHandlerWhileItsFootersArePainted) {
    struct Event {
        const char* What;
        std::function<void(TDBGridVz*, std::function<void()>)> Set;
    };
    const Event events[] = {
        {"a column footer's parameters",
         [](TDBGridVz* g, std::function<void()> act) {
             g->OnGetFooterParams = [act](TObject*, int, int, TColumnVz*, TFont*, TColor&, TAlignment&, TGridDrawState,
                                          String&) { act(); };
         }},
        {"a column footer's parameters, asked again by the footer's default drawing",
         [](TDBGridVz* g, std::function<void()> act) {
             g->OnGetFooterParams = [act, n = 0](TObject*, int, int, TColumnVz*, TFont*, TColor&, TAlignment&,
                                                 TGridDrawState, String&) mutable {
                 if (++n == 2) act();
             };
             g->OnDrawFooterCell = [g](TObject*, int DataCol, int Row, TColumnVz* Column, const TRect& R,
                                       TGridDrawState S) { g->DefaultDrawFooterCell(R, DataCol, Row, Column, S); };
         }},
        {"the grand total's parameters, the groups closed",
         [](TDBGridVz* g, std::function<void()> act) {
             g->OnDataGroupGetFooterParams = [act](TCustomDBGridVz*, TGroupDataTreeNodeVz*,
                                                   TGridDataGroupFooterColumnItemVz*, TGroupFooterParamsVz*) { act(); };
         }},
    };
    for (const Event& e : events) {
        SCOPED_TRACE(e.What);
        Remake();
        G->Columns()->Items(2)->Footer()->SetValueType(fvtSum);
        G->SetFooterRowCount(1);
        Application->ProcessMessages();
        const TWeakRef<TDBGridVz> alive(G);
        int runs = 0;
        e.Set(G, [this, &runs] {
            if (runs++ == 0) FreeGrid();
        });
        G->Invalidate();
        G->Handle()->repaint();
        Application->ProcessMessages();
        EXPECT_EQ(runs, 1) << "the handler ran once";
        ExpectGoneAndTableSound(alive);
    }
}

// A footer's tool-tip asks the footer's parameters of the application, whose handler may free the
// grid: no hint shows then.
TEST_F(GridFreedByHandler, FreedWhileItsFooterHintIsAsked) {
    G->Columns()->Items(2)->Footer()->SetValueType(fvtSum);
    G->Columns()->Items(2)->Footer()->SetToolTips(true);
    G->SetFooterRowCount(1);
    G->SetHint(u"Сетка"_S);
    G->SetShowHint(true);
    Application->ProcessMessages();
    const TRect cell = G->CellRect(G->DataColToGridCol(2), G->RowCount() + 1);  // under the grand total
    ASSERT_GT(cell.Height(), 0);
    const TWeakRef<TDBGridVz> alive(G);
    int runs = 0;
    G->OnGetFooterParams = [&](TObject*, int, int, TColumnVz*, TFont*, TColor&, TAlignment&, TGridDrawState, String&) {
        if (runs++ == 0) FreeGrid();
    };
    THintInfo info;
    info.HintControl = G;
    info.CursorPos = TPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
    info.CursorRect = G->ClientRect();
    info.HintStr = u"Сетка"_S;
    G->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(runs, 1) << "the handler ran once";
    EXPECT_EQ(info.HintStr, String()) << "no hint";
    ExpectGoneAndTableSound(alive);
}

// A record's row fitted to its text is measured with the column's cell parameters and offered to
// OnGetRowHeight; either handler may free the grid, and the measuring ends there.
TEST_F(GridFreedByHandler, FreedWhileItsRecordRowsAreFittedToTheirText) {
    struct Trigger {
        const char* What;
        bool FitFirst;
        std::function<void()> Run;
        bool AlsoGrouped = true;  // a grouped grid measures its records again for it
    };
    const Trigger triggers[] = {
        {"the rows fitted to their texts", false,
         [this] { G->SetOptionsVz(G->OptionsVz() + TDBGridVzOptions{dghAutoFitRowHeight}); }},
        {"the grid laid out again", true, [this] { G->LayoutChanged(); }},
        {"a record changed", true,
         [this] {
             T->Edit();
             T->FieldByName(u"NAME"_S)->SetAsString(u"Втулка 12 длинная"_S);
             T->Post();
         },
         false},
    };
    const char* events[] = {"OnGetRowHeight", "the column's cell parameters"};
    for (const bool grouped : {false, true})
        for (const Trigger& t : triggers)
            for (const char* e : events) {
                if (grouped && !t.AlsoGrouped) continue;
                SCOPED_TRACE(std::string(t.What) + ", " + e + (grouped ? ", grouped" : ""));
                Remake();
                if (grouped) G->DataGrouping()->GroupLevels()->Items(0)->ExpandNodes();
                else G->DataGrouping()->SetActive(false);
                TColumnVz* name = G->Columns()->Items(1);
                name->SetWordWrap(true);
                name->SetWidth(40);
                if (t.FitFirst) G->SetOptionsVz(G->OptionsVz() + TDBGridVzOptions{dghAutoFitRowHeight});
                Application->ProcessMessages();
                if (t.FitFirst && !grouped) {
                    ASSERT_GT(G->RowHeights(G->TopDataOffset()), G->StdDataRowHeight()) << "a name takes two lines";
                }
                const TWeakRef<TDBGridVz> alive(G);
                int runs = 0;
                auto act = [&] {
                    if (runs++ == 0) FreeGrid();
                };
                if (std::string(e) == "OnGetRowHeight") G->OnGetRowHeight = [&](TObject*, int&) { act(); };
                else name->OnGetCellParams = [&](TColumnVz*, bool, TColCellParamsVz*) { act(); };
                t.Run();
                Application->ProcessMessages();
                EXPECT_GE(runs, 1) << "the handler ran";
                if (alive) {
                    // Painting ran the handler instead of the trigger's measuring: the grid went there.
                    G->Handle()->repaint();
                    Application->ProcessMessages();
                }
                ExpectGoneAndTableSound(alive);
            }
}

// The title filter's list is filled by the application's handler, which may free the grid: the
// list stays closed and nothing of the grid is touched.
TEST_F(GridFreedByHandler, FreedWhileItsTitleFilterListIsFilled) {
    TOwned<TTitleFilterFormStub> form(New<TTitleFilterFormStub>(nullptr));
    const TDBGridTitleFilterFormRoutineVz was = DBGridTitleFilterFormRoutine;
    DBGridTitleFilterFormRoutine = [&form]() -> TCustomForm* { return form.get(); };
    struct TRestore {
        const TDBGridTitleFilterFormRoutineVz& Was;
        ~TRestore() { DBGridTitleFilterFormRoutine = Was; }
    } restore{was};
    struct Way {
        const char* What;
        std::function<void(TColumnVz*)> Open;
    };
    const Way ways[] = {
        {"the grid shows the column's list", [this](TColumnVz* c) { G->ShowTitleFilterList(c); }},
        {"the list dropped down under a box", [this](TColumnVz* c) { G->DropDownInTitleFilterList(c, TRect(0, 0, 80, 20)); }},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.What);
        Remake();
        G->STFilter()->SetLocation(stflInTitleFilterVz);
        G->STFilter()->SetVisible(true);
        Application->ProcessMessages();
        TColumnVz* name = G->Columns()->Items(1);
        ASSERT_TRUE(name->STFilter() && name->STFilter()->Visible());
        // The list opens while the grid stands.
        G->ShowTitleFilterList(name);
        Application->ProcessMessages();
        ASSERT_EQ(form->Shown, 1);
        form->Shown = 0;
        const TWeakRef<TDBGridVz> alive(G);
        int runs = 0;
        G->OnFillSTFilterListValues = [&](TCustomDBGridVz*, TColumnVz*, TStrings*, bool&) {
            if (runs++ == 0) FreeGrid();
        };
        w.Open(name);
        EXPECT_EQ(runs, 1) << "the handler ran once";
        EXPECT_EQ(form->Shown, 0) << "the list stays closed";
        EXPECT_EQ(form->TitleFilterBaseList()->Count(), 0);
        ExpectGoneAndTableSound(alive);
    }
}

// The filter row's editor drops down its list filled by the application's handler (the grid's or
// the centre's), which may free the grid and the editor with it: the list stays closed and nothing
// of the grid, the row or the editor is touched. Stepping to the next value fills the list too.
TEST_F(GridFreedByHandler, FreedWhileItsFilterRowListIsFilled) {
    TDBGridVzCenter* center = DBGridVzCenter();
    const TDBGridVzFillSTFilterListValuesEvent was = center->OnFillSTFilterListValues;
    struct TRestore {
        TDBGridVzCenter* Center;
        const TDBGridVzFillSTFilterListValuesEvent& Was;
        ~TRestore() { Center->OnFillSTFilterListValues = Was; }
    } restore{center, was};
    struct Way {
        const char* What;
        bool ByCenter;
        std::function<void(TInplaceFilterEditVz*)> Open;
    };
    const Way ways[] = {
        {"the grid's handler, the list dropped down", false, [](TInplaceFilterEditVz* e) { e->DropDown(); }},
        {"the centre's handler, the list dropped down", true, [](TInplaceFilterEditVz* e) { e->DropDown(); }},
        {"the grid's handler, the next value", false, [](TInplaceFilterEditVz* e) { e->SelectNextValue(false); }},
        {"the centre's handler, the previous value", true, [](TInplaceFilterEditVz* e) { e->SelectNextValue(true); }},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.What);
        Remake();
        center->OnFillSTFilterListValues = was;
        G->STFilter()->SetLocation(stflUnderTitleFilterVz);
        G->STFilter()->SetVisible(true);
        Application->ProcessMessages();
        ASSERT_TRUE(G->CanEditColumnFilter(1));
        G->StartFilterEdit(1);
        Application->ProcessMessages();
        TInplaceFilterEditVz* edit = G->FilterRow()->FilterEdit();
        ASSERT_NE(edit, nullptr);
        const TWeakRef<TDBGridVz> alive(G);
        const TWeakRef<TInplaceFilterEditVz> editAlive(edit);
        int runs = 0;
        if (w.ByCenter)
            center->OnFillSTFilterListValues = [&](IFilterHostGridVz*, IFilterHostColumnVz*, TStrings*, bool&) {
                if (runs++ == 0) FreeGrid();
            };
        else
            G->OnFillSTFilterListValues = [&](TCustomDBGridVz*, TColumnVz*, TStrings*, bool&) {
                if (runs++ == 0) FreeGrid();
            };
        w.Open(edit);
        EXPECT_EQ(runs, 1) << "the handler ran once";
        EXPECT_FALSE(editAlive) << "the editor went with the grid";
        center->OnFillSTFilterListValues = was;
        ExpectGoneAndTableSound(alive);
    }
}

// An item of the filter row's list runs its command as the list closes on it, at Ctrl+Space in
// the open list, or (a value) clicked or dragged over in the list: the command applies the filters, and a handler run by applying (the grid's, or
// the data source's as the table filters) may free the grid, the row and its editor with it.
// Nothing of them is touched after that.
TEST_F(GridFreedByHandler, FreedByAnItemRunFromItsFilterRowList) {
    enum TRun { CloseOnIt, CtrlSpace, Click, Drag };
    enum TBy { GridApply, SourceChange };
    struct Case {
        const char* What;
        TRun Run;
        int Command;  // a command of the list, -1 for a value
        bool Instant;
        TBy By;
    };
    const Case cases[] = {
        {"the apply command picked", CloseOnIt, ptFilterApply, false, GridApply},
        {"the clear command picked", CloseOnIt, ptFilterSpecItemClearFilter, false, GridApply},
        {"the all command picked, applying at once", CloseOnIt, ptFilterSpecItemAll, true, GridApply},
        {"a value picked, applying at once", CloseOnIt, -1, true, GridApply},
        {"a value picked, the table filtered at once", CloseOnIt, -1, true, SourceChange},
        {"a value checked by Ctrl+Space, applying at once", CtrlSpace, -1, true, GridApply},
        {"a value checked by Ctrl+Space, the table filtered at once", CtrlSpace, -1, true, SourceChange},
        {"a value clicked, applying at once", Click, -1, true, GridApply},
        {"two values dragged over, the table filtered at once", Drag, -1, true, SourceChange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Remake();
        G->STFilter()->SetLocation(stflUnderTitleFilterVz);
        G->STFilter()->SetInstantApply(c.Instant);
        G->STFilter()->SetVisible(true);
        Application->ProcessMessages();
        ASSERT_TRUE(G->CanEditColumnFilter(1));
        G->StartFilterEdit(1);
        Application->ProcessMessages();
        TInplaceFilterEditVz* edit = G->FilterRow()->FilterEdit();
        ASSERT_NE(edit, nullptr);
        edit->DropDown();
        Application->ProcessMessages();
        ASSERT_TRUE(edit->ListVisible());
        int index = -1;
        for (int i = 0; i < edit->Items()->Count() && index < 0; ++i) {
            TObject* item = edit->Items()->Objects(i);
            auto* spec = dynamic_cast<TPopupListboxItemVzSpec*>(item);
            if (c.Command < 0 ? dynamic_cast<TPopupListboxItemVzData*>(item) != nullptr
                              : spec && spec->Type() == c.Command)
                index = i;
        }
        ASSERT_GE(index, 0) << "the item is in the list";
        edit->PopupListbox()->SetItemIndex(index);
        const TWeakRef<TDBGridVz> alive(G);
        const TWeakRef<TInplaceFilterEditVz> editAlive(edit);
        const QPointer<QWidget> editWindow(edit->Handle());
        int runs = 0;
        auto act = [&] {
            if (runs++ == 0) FreeGrid();
        };
        if (c.By == GridApply) G->OnApplyFilter = [&](TObject*) { act(); };
        else Src->OnDataChange = [&](TObject*, TField*) { act(); };
        TCustomListboxVz* list = edit->PopupListbox()->ListGrid();
        TPopupListboxItemVzData* value = STFilterListItemDataVz();
        switch (c.Run) {
        case CloseOnIt: edit->CloseUp(true); break;
        case CtrlSpace: sdelka::test::SendKey(editWindow, Qt::Key_Space, Qt::ControlModifier, u" "_S); break;
        case Click:
            value->MouseDown(list, index, TPoint(), mbLeft, TShiftState());
            value->MouseUp(list, index, TPoint(), mbLeft, TShiftState());
            break;
        case Drag:
            ASSERT_LT(index + 1, edit->Items()->Count());
            value->MouseDown(list, index, TPoint(), mbLeft, TShiftState());
            value->MouseMove(list, index + 1, TPoint(), TShiftState());
            value->MouseUp(list, index + 1, TPoint(), mbLeft, TShiftState());
            break;
        }
        Src->OnDataChange = nullptr;
        EXPECT_GE(runs, 1) << "the handler ran";
        EXPECT_FALSE(editAlive) << "the editor went with the grid";
        // The table is left filtered as the grid went, with no read left entered.
        Application->ProcessMessages();
        EXPECT_FALSE(alive);
        EXPECT_FALSE(T->InstantReadMode());
        EXPECT_THROW(T->InstantReadLeave(), Exception) << "no read left over";
        T->First();
        EXPECT_GE(T->RecordCount(), 1);
    }
}

// A grouping panel box's filter button drops its column's list down: the list's filling handler,
// or applying the list taken (at once, or after it), may free the grid. The press ends there.
TEST_F(GridFreedByHandler, FreedByItsGroupPanelBoxFilterButton) {
    TOwned<TTitleFilterFormStub> form(New<TTitleFilterFormStub>(nullptr));
    const TDBGridTitleFilterFormRoutineVz was = DBGridTitleFilterFormRoutine;
    DBGridTitleFilterFormRoutine = [&form]() -> TCustomForm* { return form.get(); };
    struct TRestore {
        const TDBGridTitleFilterFormRoutineVz& Was;
        ~TRestore() { DBGridTitleFilterFormRoutine = Was; }
    } restore{was};
    enum TBy { FillList, GridApply };
    struct Case {
        const char* What;
        TBy By;
        bool Accept;
        bool Instant;
    };
    const Case cases[] = {
        {"the list's filling handler", FillList, false, false},
        {"the list taken, applied at once", GridApply, true, true},
        {"the list taken, applied after it", GridApply, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Remake();
        form->Accept = c.Accept;
        form->Shown = 0;
        G->DataGrouping()->SetGroupPanelVisible(true);
        G->STFilter()->SetLocation(stflInTitleFilterVz);
        G->STFilter()->SetFilterButtonDrawTime(fbdtAlwaysVz);
        G->STFilter()->SetInstantApply(c.Instant);
        G->STFilter()->SetVisible(true);
        G->UpdateGroupPanel();
        Application->ProcessMessages();
        TRect button;
        ASSERT_TRUE(G->GroupPanel()->FilterButtonRect(0, button));
        const QPoint on((button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2);
        const TWeakRef<TDBGridVz> alive(G);
        const QPointer<QWidget> window(G->Handle());
        int runs = 0;
        auto act = [&] {
            if (runs++ == 0) FreeGrid();
        };
        if (c.By == FillList) G->OnFillSTFilterListValues = [&](TCustomDBGridVz*, TColumnVz*, TStrings*, bool&) { act(); };
        else G->OnApplyFilter = [&](TObject*) { act(); };
        sdelka::test::SendMouse(window, QEvent::MouseButtonPress, on);
        if (window) sdelka::test::SendMouse(window, QEvent::MouseButtonRelease, on);
        EXPECT_EQ(runs, 1) << "the handler ran once";
        EXPECT_EQ(form->Shown, c.By == FillList ? 0 : 1);
        ExpectGoneAndTableSound(alive);
    }
}

// A group footer's values are summed and finalised with the application's handlers (the grid's or
// the sum column's) when a record is posted, the grouping is built, or the footers' items change;
// a handler may free the grid, and the summing ends there.
TEST_F(GridFreedByHandler, FreedWhileItsGroupFootersAreSummed) {
    struct Event {
        const char* What;
        std::function<void(TDBGridVz*, std::function<void()>)> Set;
    };
    const Event events[] = {
        {"the grid's aggregating handler",
         [](TDBGridVz* g, std::function<void()> act) {
             g->OnDataGroupFooterAggregateValue = [act](TCustomDBGridVz*, TColumnVz*, TGridDataGroupFooterVz*,
                                                        TGridDataGroupFooterColumnItemVz*, Variant&, TGroupDataTreeNodeVz*,
                                                        bool&) { act(); };
         }},
        {"the column's aggregating handler",
         [](TDBGridVz* g, std::function<void()> act) {
             g->Columns()->Items(2)->OnDataGroupFooterAggregateValue =
                 [act](TCustomDBGridVz*, TColumnVz*, TGridDataGroupFooterVz*, TGridDataGroupFooterColumnItemVz*, Variant&,
                       TGroupDataTreeNodeVz*, bool&) { act(); };
         }},
        {"the grid's finalising handler",
         [](TDBGridVz* g, std::function<void()> act) {
             g->OnDataGroupFooterFinalizeValue = [act](TCustomDBGridVz*, TColumnVz*, TGridDataGroupFooterVz*,
                                                       TGridDataGroupFooterColumnItemVz*, Variant&, bool&) { act(); };
         }},
        {"the column's finalising handler",
         [](TDBGridVz* g, std::function<void()> act) {
             g->Columns()->Items(2)->OnDataGroupFooterFinalizeValue =
                 [act](TCustomDBGridVz*, TColumnVz*, TGridDataGroupFooterVz*, TGridDataGroupFooterColumnItemVz*, Variant&,
                       bool&) { act(); };
         }},
    };
    struct Trigger {
        const char* What;
        bool GroupingOff;  // the grouping is off until the trigger
        std::function<void()> Run;
    };
    const Trigger triggers[] = {
        {"a record posted", false,
         [this] {
             T->First();
             T->Edit();
             T->FieldByName(u"SUMMA"_S)->SetAsInteger(77);
             T->Post();
         }},
        {"a record moved to another group", false,
         [this] {
             T->First();
             T->Edit();
             T->FieldByName(u"NG"_S)->SetAsString(u"Валы"_S);
             T->Post();
         }},
        {"a record appended", false, [this] { T->AppendRecord({Variant(u"Валы"_S), Variant(u"Вал 90"_S), Variant(7)}); }},
        {"a record deleted", false,
         [this] {
             T->Last();
             T->Delete();
         }},
        {"the grouping switched on", true, [this] { G->DataGrouping()->SetActive(true); }},
        {"a footer item's kind changed", false,
         [this] { G->DataGrouping()->Footers()->Items(0)->ColumnItems()->Items(2)->SetValueType(gfvMaxVz); }},
        {"the group rows' height changed", false, [this] { G->DataGrouping()->GroupRowDefValues()->SetRowHeight(40); }},
    };
    for (const Trigger& t : triggers)
        for (const Event& e : events) {
            SCOPED_TRACE(std::string(t.What) + ", " + e.What);
            Remake();
            if (t.GroupingOff) G->DataGrouping()->SetActive(false);
            Application->ProcessMessages();
            const TWeakRef<TDBGridVz> alive(G);
            int runs = 0;
            e.Set(G, [this, &runs] {
                if (runs++ == 0) FreeGrid();
            });
            t.Run();
            EXPECT_EQ(runs, 1) << "the handler ran once";
            // The table back to its five records.
            if (T->RecordCount() == 6) {
                T->Last();
                T->Delete();
            } else if (T->RecordCount() == 4) {
                Add(u"Валы", u"Вал 80", 5);
            }
            ExpectGoneAndTableSound(alive);
        }
}

// A group footer's value becomes its text with the application's handlers (the grid's or the
// column's), asked while the group footers or the grand totals are painted and while the grand
// total's hint is made; a handler may free the grid, and what the grid was doing ends there.
TEST_F(GridFreedByHandler, FreedWhileItsGroupFooterTextIsMade) {
    struct Event {
        const char* What;
        std::function<void(TDBGridVz*, std::function<void()>)> Set;
    };
    const Event events[] = {
        {"the grid's text handler",
         [](TDBGridVz* g, std::function<void()> act) {
             g->OnDataGroupFooterToDisplayText = [act](TCustomDBGridVz*, TColumnVz*, TGridDataGroupFooterVz*,
                                                       TGridDataGroupFooterColumnItemVz*, Variant&, String&,
                                                       bool&) { act(); };
         }},
        {"the column's text handler",
         [](TDBGridVz* g, std::function<void()> act) {
             g->Columns()->Items(2)->OnDataGroupFooterToDisplayText =
                 [act](TCustomDBGridVz*, TColumnVz*, TGridDataGroupFooterVz*, TGridDataGroupFooterColumnItemVz*,
                       Variant&, String&, bool&) { act(); };
         }},
    };
    struct Trigger {
        const char* What;
        std::function<void()> Run;
    };
    const Trigger triggers[] = {
        {"the group footers painted",
         [this] {
             G->Invalidate();
             G->Handle()->repaint();
             Application->ProcessMessages();
         }},
        {"the grand totals painted, the groups closed",
         [this] {
             G->Invalidate();
             G->Handle()->repaint();
             Application->ProcessMessages();
         }},
        {"the grand total's hint asked",
         [this] {
             const TRect cell = G->CellRect(G->DataColToGridCol(2), G->RowCount());
             ASSERT_GT(cell.Height(), 0);
             THintInfo info;
             info.HintControl = G;
             info.CursorPos = TPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
             info.CursorRect = G->ClientRect();
             info.HintStr = u"Сетка"_S;
             G->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
         }},
    };
    for (const Trigger& t : triggers)
        for (const Event& e : events) {
            SCOPED_TRACE(std::string(t.What) + ", " + e.What);
            Remake();
            G->SetHint(u"Сетка"_S);
            G->SetShowHint(true);
            if (t.What != triggers[0].What) G->DataGrouping()->GroupLevels()->Items(0)->CollapseNodes();
            Application->ProcessMessages();
            const TWeakRef<TDBGridVz> alive(G);
            int runs = 0;
            e.Set(G, [this, &runs] {
                if (runs++ == 0) FreeGrid();
            });
            t.Run();
            EXPECT_EQ(runs, 1) << "the handler ran once";
            ExpectGoneAndTableSound(alive);
        }
}

// A group's key and its caption are the application's when a handler gives them (the column's or
// the level's); they are asked as a record is posted, added or moved to another group, as one is
// started in the current record's group or at a group's end, and as the groups are built; a
// handler may free the grid, and the grouping's work ends there.
TEST_F(GridFreedByHandler, FreedWhileAGroupKeyIsAsked) {
    struct Event {
        const char* What;
        std::function<void(TDBGridVz*, std::function<void()>)> Set;
    };
    const Event events[] = {
        {"the column's key handler",
         [](TDBGridVz* g, std::function<void()> act) {
             g->Columns()->Items(0)->OnGroupGetKeyValue = [act](TCustomDBGridVz*, TColumnVz*, Variant&) { act(); };
         }},
        {"the level's key handler",
         [](TDBGridVz* g, std::function<void()> act) {
             g->DataGrouping()->Level(0)->OnGetKeyValue = [act](TCustomDBGridVz*, TDBGridVzDataGroupLevelVz*,
                                                                Variant&) { act(); };
         }},
        {"the column's caption handler",
         [](TDBGridVz* g, std::function<void()> act) {
             g->Columns()->Items(0)->OnGroupGetKeyValueAsText = [act](TCustomDBGridVz*, TGroupDataTreeNodeVz*,
                                                                      const Variant&, String&) { act(); };
         }},
        {"the level's caption handler",
         [](TDBGridVz* g, std::function<void()> act) {
             g->DataGrouping()->Level(0)->OnGetKeyValueAsText = [act](TCustomDBGridVz*, TGroupDataTreeNodeVz*,
                                                                      const Variant&, String&) { act(); };
         }},
    };
    struct Trigger {
        const char* What;
        bool GroupingOff;  // the grouping is off until the trigger
        bool NewGroup;     // the trigger makes a group (a caption is asked)
        std::function<void()> Run;
    };
    const Trigger triggers[] = {
        {"a record posted", false, false,
         [this] {
             T->First();
             T->Edit();
             T->FieldByName(u"SUMMA"_S)->SetAsInteger(77);
             T->Post();
         }},
        {"a record moved to a new group", false, true,
         [this] {
             T->First();
             T->Edit();
             T->FieldByName(u"NG"_S)->SetAsString(u"Шайбы"_S);
             T->Post();
         }},
        {"a record appended to a new group", false, true,
         [this] { T->AppendRecord({Variant(u"Шайбы"_S), Variant(u"Шайба 8"_S), Variant(7)}); }},
        {"a record inserted at the current one", false, false, [this] { G->DataInsert(); }},
        {"a record started at the end of a group", false, false,
         [this] { Tree()->Root()->Items(0)->AppendDataRec(G->MemTableInt(), T); }},
        // The groups kept while the grouping was off come back as they were.
        {"the grouping switched on", true, false, [this] { G->DataGrouping()->SetActive(true); }},
        {"the level given its column again", false, true,
         [this] {
             TGridDataGroupLevelVz* level = G->DataGrouping()->GroupLevels()->Items(0);
             TColumnVz* column = G->Columns()->Items(0);
             level->SetColumn(nullptr);
             level->SetColumn(column);
         }},
    };
    for (const Trigger& t : triggers)
        for (const Event& e : events) {
            const bool caption = std::string(e.What).find("caption") != std::string::npos;
            if (caption && !t.NewGroup) continue;
            SCOPED_TRACE(std::string(t.What) + ", " + e.What);
            Remake();
            if (t.GroupingOff) G->DataGrouping()->SetActive(false);
            Application->ProcessMessages();
            const TWeakRef<TDBGridVz> alive(G);
            int runs = 0;
            e.Set(G, [this, &runs] {
                if (runs++ == 0) FreeGrid();
            });
            t.Run();
            EXPECT_EQ(runs, 1) << "the handler ran once";
            Application->ProcessMessages();
            EXPECT_FALSE(alive);
            EXPECT_FALSE(T->InstantReadMode());
            EXPECT_THROW(T->InstantReadLeave(), Exception) << "no read left over";
        }
}

}  // namespace
