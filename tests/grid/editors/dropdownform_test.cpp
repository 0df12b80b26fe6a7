// The drop-down form protocol: placement within the work area, and an edit button's form opened over
// an in-memory dataset: which values go in, which come back, cancelling, the closing press that must
// not reopen the form, and a failing write that leaves the record as it was.
#include "grid/base/buttonsvz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/editors/dbimagevz.h"
#include "grid/editors/dropdownformvz.h"
#include "grid/base/popupformvz.h"
#include "grid/editors/editbuttondropdownvz.h"
#include "grid/editors/fielddatalinkvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/fields.h"
#include "platform/gui/canvas.h"
#include "platform/gui/imaging.h"
#include "platform/gui/popupwnd.h"
#include "platform/gui/stdctrls.h"
#include "platform/gui/themes.h"
#include "platform/testing/scriptedresponder.h"
#include "support/input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>

namespace {

using namespace sdelka::test;

// A drop-down form that remembers what it was given and returns what the test sets.
class TTestDropDownFormVz : public TCustomDropDownFormVz {
    SDELKA_CLASS(TTestDropDownFormVz, TCustomDropDownFormVz)
protected:
    explicit TTestDropDownFormVz(TComponent* AOwner) : TCustomDropDownFormVz(AOwner) { Last = this; }
    ~TTestDropDownFormVz() override {
        if (Last == this) Last = nullptr;
    }

public:
    static inline TTestDropDownFormVz* Last = nullptr;
    std::map<String, Variant> Given;
    std::vector<String> GivenNames;
    std::map<String, Variant> Result;

    static inline bool FailInit = false;  // the form refuses to start (its loading fails)
    void InitForm(TComponent* Host, TDynVarsVz* DynParams) override {
        if (FailInit) throw Exception(QStringLiteral("init refused"));
        Given.clear();
        GivenNames.clear();
        for (int i = 0; i < DynParams->Count(); ++i) {
            GivenNames.push_back(DynParams->GetItem(i)->Name());
            Given[DynParams->GetItem(i)->Name()] = DynParams->GetItem(i)->Value();
        }
        TCustomDropDownFormVz::InitForm(Host, DynParams);
    }
    void ReturnParams(TComponent* Host, TDynVarsVz* DynParams) override {
        for (auto& [name, value] : Result) DynParams->GetDynVar(name)->SetValue(value);
        TCustomDropDownFormVz::ReturnParams(Host, DynParams);
    }
};

TEST(DropDownPlacement, WithinTheWorkArea) {
    Screen->SetWorkAreaRect(TRect(0, 0, 800, 600));
    TCustomDropDownFormVz* f = New<TCustomDropDownFormVz>(nullptr);
    struct Case {
        const char* what;
        TRect control;
        int width, height;
        TDropDownAlign align;
        TDropLayoutVz layout;
        TRect bounds;
    };
    const Case cases[] = {
        {"room below", {100, 100, 200, 120}, 150, 200, daLeft, dlUnderControlVz, {100, 121, 250, 321}},
        {"aligned right", {100, 100, 200, 120}, 150, 200, daRight, dlUnderControlVz, {50, 121, 200, 321}},
        {"centred, 3 wider", {100, 100, 200, 120}, 103, 50, daCenter, dlUnderControlVz, {99, 121, 202, 171}},
        {"more room above", {100, 500, 200, 520}, 150, 200, daLeft, dlAboveControlVz, {100, 300, 250, 500}},
        {"equal room stays below, cut", {100, 290, 200, 309}, 150, 400, daLeft, dlUnderControlVz, {100, 310, 250, 600}},
        {"above, taller than the room", {100, 500, 200, 520}, 150, 700, daLeft, dlAboveControlVz, {100, 0, 250, 500}},
        {"wider than the work area", {700, 100, 780, 120}, 900, 50, daLeft, dlUnderControlVz, {0, 121, 800, 171}},
        {"past the right edge", {700, 100, 780, 120}, 200, 50, daLeft, dlUnderControlVz, {600, 121, 800, 171}},
    };
    for (const Case& c : cases) {
        f->SetBounds(0, 0, c.width, c.height);
        EXPECT_EQ(f->PlaceForRect(c.control, c.align), c.layout) << c.what;
        EXPECT_EQ(f->BoundsRect(), c.bounds) << c.what;
    }
    f->Free();
    Screen->ResetWorkAreaRect();
}

// A drop-down form that outlives the window it was opened from (one the process shares) lets that
// window and its focused control go when they are freed: closing it then, or closing it again
// after it closed, gives the focus to nothing that is gone.
TEST(DropDownMaster, AFreedMasterWindowIsLetGo) {
    TCustomDropDownFormVz* dd = New<TCustomDropDownFormVz>(nullptr);
    for (const bool whileOpen : {false, true}) {
        SCOPED_TRACE(whileOpen ? "freed while the form is open" : "freed after it closed");
        TForm* master = New<TForm>(nullptr);
        master->SetBounds(0, 0, 300, 200);
        TEdit* edit = New<TEdit>(master);
        edit->SetParent(master);
        edit->SetBounds(10, 10, 120, 22);
        master->Show();
        edit->SetFocus();
        Application->ProcessMessages();
        dd->ExecuteNomodal(TRect(10, 40, 130, 62), nullptr, daLeft, nullptr, nullptr, {});
        EXPECT_TRUE(dd->Visible());
        if (!whileOpen) dd->Close();
        FreeAndNil(master);
        Application->ProcessMessages();
        dd->Close();
        EXPECT_FALSE(dd->Visible());
    }
    dd->Free();
    Application->ProcessMessages();
}

// A form owned by the edit it opened under, freed with that edit while it is open, still calls
// back once (not accepted), so the caller gets its parameter objects back to free.
TEST(DropDownMaster, AFormFreedWithItsOwnerWhileOpenCallsBackOnce) {
    TForm* master = New<TForm>(nullptr);
    master->SetBounds(0, 0, 300, 200);
    TEdit* edit = New<TEdit>(master);
    edit->SetParent(master);
    edit->SetBounds(10, 10, 120, 22);
    master->Show();
    edit->SetFocus();
    Application->ProcessMessages();
    TCustomDropDownFormVz* dd = New<TCustomDropDownFormVz>(edit);
    int calls = 0;
    bool accepted = true;
    TDynVarsVz* params = New<TDynVarsVz>(nullptr);
    TDropDownFormSysParams* sys = New<TDropDownFormSysParams>();
    dd->ExecuteNomodal(TRect(10, 40, 130, 62), nullptr, daLeft, params, sys,
                       [&](TCustomForm* F, bool Accept, TDynVarsVz* D, TDropDownFormSysParams* S) {
                           ++calls;
                           accepted = Accept;
                           EXPECT_EQ(F, dd);
                           EXPECT_EQ(D, params);
                           EXPECT_EQ(S, sys);
                           D->Free();
                           S->Free();
                       });
    ASSERT_TRUE(dd->Visible());
    edit->Free();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(accepted);
    master->Free();
    Application->ProcessMessages();
    EXPECT_EQ(calls, 1);
}

// A form opened for a second caller while it is open for a first: the first hears once, not
// accepted, with its own parameter objects, before the second takes the form; the second's close
// is the second's alone, and the size the second gave stays even when the first's close handling
// sizes the form back.
TEST(DropDownMaster, OpenedForASecondCallerTheFirstHearsItClosed) {
    Screen->SetWorkAreaRect(TRect(0, 0, 1000, 800));
    TCustomDropDownFormVz* dd = New<TCustomDropDownFormVz>(nullptr);
    struct Run {
        TDynVarsVz* params = New<TDynVarsVz>(nullptr);
        TDropDownFormSysParams* sys = New<TDropDownFormSysParams>();
        int calls = 0;
        bool accepted = false;
    } first, second;
    auto callbackOf = [&](Run& R, int SizeBackTo) {
        return [&R, SizeBackTo, dd](TCustomForm* F, bool Accept, TDynVarsVz* D, TDropDownFormSysParams* S) {
            ++R.calls;
            R.accepted = Accept;
            EXPECT_EQ(F, dd);
            EXPECT_EQ(D, R.params);
            EXPECT_EQ(S, R.sys);
            F->SetWidth(SizeBackTo);
            D->Free();
            S->Free();
        };
    };
    dd->SetBounds(0, 0, 150, 120);
    dd->ExecuteNomodal(TRect(10, 40, 130, 62), nullptr, daLeft, first.params, first.sys, callbackOf(first, 150));
    ASSERT_TRUE(dd->Visible());
    dd->SetWidth(260);  // what the second caller wants
    dd->ExecuteNomodal(TRect(10, 40, 130, 62), nullptr, daLeft, second.params, second.sys, callbackOf(second, 150));
    EXPECT_EQ(first.calls, 1);
    EXPECT_FALSE(first.accepted);
    EXPECT_EQ(second.calls, 0);
    EXPECT_TRUE(dd->Visible());
    EXPECT_EQ(dd->Width(), 260);
    dd->SetModalResult(mrOk);
    dd->Close();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_TRUE(second.accepted);
    dd->Free();
    Application->ProcessMessages();
    Screen->ResetWorkAreaRect();
}

// A form freed or closed by its own OnShow handler (the handler found nothing to show, say):
// showing it reads nothing of a freed form afterwards, as a drop-down or as a window, and the
// drop-down's caller hears once, not accepted, and gets its parameter objects back. Hiding a form
// that its OnHide frees reads nothing of it either.
TEST(DropDownMaster, AFormFreedOrClosedInItsOwnOnShowOrOnHideIsLeftAlone) {
    struct Case {
        const char* what;
        bool dropDown, free, fails;
    };
    std::vector<String> reported;
    struct Reports {
        TExceptionEvent Saved = Application->OnException;
        ~Reports() { Application->OnException = Saved; }
    } keep;
    Application->OnException = [&](TObject*, const Exception& E) { reported.push_back(E.Message()); };
    for (const Case& c : {Case{"dropped down, freed", true, true, false}, Case{"dropped down, closed", true, false, false},
                          Case{"dropped down, freed, then failing", true, true, true},
                          Case{"dropped down, closed, then failing", true, false, true},
                          Case{"shown as a window, freed", false, true, false}}) {
        SCOPED_TRACE(c.what);
        reported.clear();
        TCustomDropDownFormVz* dd = New<TCustomDropDownFormVz>(nullptr);
        const TWeakRef<TCustomDropDownFormVz> alive(dd);
        const bool free = c.free, fails = c.fails;
        dd->OnShow = [free, fails](TObject* Sender) {
            const bool raise = fails;  // the handler itself goes with a freed form
            if (free) static_cast<TComponent*>(Sender)->Free();
            else static_cast<TCustomForm*>(Sender)->Close();
            if (raise) throw Exception(u"nothing to show"_S);
        };
        int calls = 0;
        bool accepted = true;
        if (c.dropDown) {
            dd->ExecuteNomodal(TRect(10, 40, 130, 62), nullptr, daLeft, New<TDynVarsVz>(nullptr),
                               New<TDropDownFormSysParams>(),
                               [&](TCustomForm*, bool Accept, TDynVarsVz* D, TDropDownFormSysParams* S) {
                                   ++calls;
                                   accepted = Accept;
                                   D->Free();
                                   S->Free();
                               });
            EXPECT_EQ(calls, 1);
            EXPECT_FALSE(accepted);
            // The run ended before the error: it is reported, and the caller frees nothing twice.
            EXPECT_EQ(reported, c.fails ? std::vector<String>{u"nothing to show"_S} : std::vector<String>{});
        } else {
            dd->Show();
        }
        EXPECT_EQ(bool(alive), !c.free);
        if (alive) {
            EXPECT_FALSE(dd->Visible());
            dd->Free();
        }
        Application->ProcessMessages();
        EXPECT_EQ(calls, c.dropDown ? 1 : 0);
    }
    // Freed by its OnHide: hiding reads nothing of it either.
    TCustomDropDownFormVz* dd = New<TCustomDropDownFormVz>(nullptr);
    const TWeakRef<TCustomDropDownFormVz> alive(dd);
    dd->Show();
    dd->OnHide = [](TObject* Sender) { static_cast<TComponent*>(Sender)->Free(); };
    dd->Hide();
    EXPECT_FALSE(alive);
    Application->ProcessMessages();
}

// With two monitors a drop-down opens in the work area of the monitor nearest its anchor: on the
// second one it is kept inside that one's edges, not the primary's.
TEST(DropDownPlacement, OnTheMonitorNearestTheAnchor) {
    Screen->SetMonitorRects({{TRect(0, 0, 800, 600), TRect(0, 0, 800, 560)},
                             {TRect(800, 0, 1600, 900), TRect(800, 30, 1600, 900)}});
    TCustomDropDownFormVz* f = New<TCustomDropDownFormVz>(nullptr);
    struct Case {
        const char* what;
        TRect control;
        int width, height;
        TDropLayoutVz layout;
        TRect bounds;
    };
    const Case cases[] = {
        {"on the second, room to its right edge", {1300, 100, 1380, 120}, 250, 200, dlUnderControlVz, {1300, 121, 1550, 321}},
        {"on the second, past its right edge", {1500, 100, 1580, 120}, 200, 200, dlUnderControlVz, {1400, 121, 1600, 321}},
        {"below the primary's bottom, on the second", {900, 700, 1000, 720}, 150, 150, dlUnderControlVz, {900, 721, 1050, 871}},
        {"at the second's bottom: above, its top clipped", {900, 880, 1000, 890}, 150, 900, dlAboveControlVz, {900, 30, 1050, 880}},
        {"mostly on the primary", {700, 100, 850, 120}, 200, 50, dlUnderControlVz, {600, 121, 800, 171}},
        {"off every monitor, nearest the second", {1700, 100, 1750, 120}, 100, 50, dlUnderControlVz, {1500, 121, 1600, 171}},
    };
    for (const Case& c : cases) {
        f->SetBounds(0, 0, c.width, c.height);
        EXPECT_EQ(f->PlaceForRect(c.control, daLeft), c.layout) << c.what;
        EXPECT_EQ(f->BoundsRect(), c.bounds) << c.what;
    }
    // A popup list placed by the shared routine goes by the same monitor.
    f->SetBounds(0, 0, 200, 100);
    EXPECT_EQ(CalcDropDownPosForRectVz(TRect(1500, 100, 1580, 120), f, daLeft), TPoint(1400, 120));
    f->Free();
    Screen->ResetMonitorRects();
}

class EditButtonDropDown : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterClass(TTestDropDownFormVz::StaticClass());
        SetResponder(&Resp);
        Form = New<TForm>(nullptr);
        Form->SetBounds(0, 0, 300, 200);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"ID"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
        T->CreateDataSet();
        T->AppendRecord({Variant(1), Variant(u"Болт"_S)});
        T->AppendRecord({Variant(2), Variant(u"Гайка"_S)});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        Edit = New<TEdit>(Form);
        Edit->SetParent(Form);
        Edit->SetBounds(10, 10, 120, 22);
        Link = NewOwned<TFieldDataLinkVz>();
        Link->SetControl(Edit);
        Link->SetDataSource(Src);
        Link->SetFieldName(u"Name"_S);
        Button = TEditButtonVz::CreateFor(Edit);
        Button->DropDownFormParams()->SetDropDownFormClassName(u"TTestDropDownFormVz"_S);
        ButtonControl = Button->CreateEditButtonControl();
        Form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override {
        Button->Free();
        Link.reset();
        FreeAndNil(Form);
        Application->ProcessMessages();
        SetResponder(nullptr);
        UnRegisterClass(TTestDropDownFormVz::StaticClass());
    }

    // Opens the button's form the way an editor does; the close callback writes through the link
    // (and frees the edit then when FreeEditOnWrite, as an editor's OnChange may).
    bool Open() {
        bool handled = false;
        ShowEditButtonDropDownFormVz(
            Edit, Link.get(), Link->Field(), Link->Field()->AsVariant(), Button, ButtonControl, {},
            [this](TCustomForm* F, bool Accept, TDynVarsVz* D, TDropDownFormSysParams* S) {
                ButtonControl->SetAlwaysDown(false);
                ++Closes;
                CloseEditButtonDropDownFormVz(
                    Edit, Link.get(), F, {},
                    [this](const Variant& V) {
                        Link->Edit();
                        Link->SetValue(V);
                        if (FreeEditOnWrite) {
                            Link->SetControl(nullptr);
                            FreeAndNil(Edit);
                            ButtonControl = nullptr;  // went with the edit
                        }
                    },
                    static_cast<TEditControlDropDownFormSysParams*>(S), D, Accept);
            },
            handled);
        return handled;
    }
    void CloseWith(int Result) {
        ASSERT_NE(TTestDropDownFormVz::Last, nullptr);
        TTestDropDownFormVz::Last->SetModalResult(Result);
        TTestDropDownFormVz::Last->Close();
    }

    TScriptedResponder Resp;
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TEdit* Edit = nullptr;
    TOwned<TFieldDataLinkVz> Link;
    TEditButtonVz* Button = nullptr;
    TEditButtonControlVz* ButtonControl = nullptr;
    int Closes = 0;
    bool FreeEditOnWrite = false;
};

TEST_F(EditButtonDropDown, TheFieldValueGoesInAndTheAcceptedValueIsPosted) {
    ASSERT_TRUE(Open());
    TTestDropDownFormVz* f = TTestDropDownFormVz::Last;
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Visible());
    EXPECT_TRUE(ButtonControl->AlwaysDown());
    EXPECT_EQ(f->Owner(), Edit);  // made for this opening
    EXPECT_EQ(f->GivenNames, std::vector<String>{u"Name"_S});
    EXPECT_EQ(f->Given[u"Name"_S].AsString(), u"Болт"_S);
    EXPECT_GT(f->Top(), Edit->ClientOrigin().Y);  // under the edit

    f->Result[u"Name"_S] = Variant(u"Винт"_S);
    CloseWith(mrOk);
    EXPECT_EQ(Closes, 1);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Винт"_S);
    Application->ProcessMessages();
    EXPECT_EQ(TTestDropDownFormVz::Last, nullptr);  // freed after closing
}

TEST_F(EditButtonDropDown, CancellingWritesNothing) {
    ASSERT_TRUE(Open());
    TTestDropDownFormVz::Last->Result[u"Name"_S] = Variant(u"Винт"_S);
    CloseWith(mrCancel);
    EXPECT_EQ(Closes, 1);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Болт"_S);
}

TEST_F(EditButtonDropDown, ThePressThatClosedTheFormDoesNotReopenIt) {
    ASSERT_TRUE(Open());
    CloseWith(mrCancel);
    Application->ProcessMessages();  // the form is freed; the mark is still queued? (posted to the edit)
    ASSERT_EQ(TTestDropDownFormVz::Last, nullptr);
    // The mark was consumed by the loop above: a new press opens again.
    ASSERT_TRUE(Open());
    CloseWith(mrCancel);
    // Before the queue runs, the same press is swallowed.
    EXPECT_TRUE(Open());
    EXPECT_EQ(TTestDropDownFormVz::Last->Visible(), false);
    Application->ProcessMessages();
}

TEST_F(EditButtonDropDown, LosingTheActivationClosesTheFormUnlessKeptVisible) {
    ASSERT_TRUE(Open());
    TTestDropDownFormVz* f = TTestDropDownFormVz::Last;
    Application->ProcessMessages();
    ASSERT_TRUE(f->Active());
    f->SetKeepFormVisible(true);
    Edit->SetFocus();  // the editor's form takes the activation back
    Application->ProcessMessages();
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(Closes, 0);
    f->SetKeepFormVisible(false);
    f->SetFocus();
    Application->ProcessMessages();
    Edit->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(Closes, 1);  // closed as cancelled
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Болт"_S);
}

// A window of another application taking the activation makes no form of this one active: the
// form closes all the same, as cancelled, unless kept visible, and does not pull the activation
// back for the editor.
TEST_F(EditButtonDropDown, AnotherApplicationTakingTheActivationClosesTheForm) {
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "kept visible" : "not kept");
        if (!TTestDropDownFormVz::Last || !TTestDropDownFormVz::Last->Visible()) {
            ASSERT_TRUE(Open());
        }
        TTestDropDownFormVz* f = TTestDropDownFormVz::Last;
        f->Result[u"Name"_S] = Variant(u"Винт"_S);
        f->SetFocus();
        QApplication::setActiveWindow(f->Handle());
        Application->ProcessMessages();
        f->SetKeepFormVisible(kept);
        QApplication::setActiveWindow(nullptr);  // gone to another application
        Application->ProcessMessages();
        if (kept) {
            EXPECT_TRUE(f->Visible());
            f->SetKeepFormVisible(false);
        } else {
            EXPECT_EQ(TTestDropDownFormVz::Last, nullptr);  // made for the opening: freed on close
        }
        EXPECT_EQ(Closes, kept ? 0 : 1);
        EXPECT_EQ(QApplication::activeWindow(), nullptr);
    }
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Болт"_S);
    EXPECT_EQ(T->State(), dsBrowse);
}

TEST_F(EditButtonDropDown, PassedFieldsAreTheOnesNamedToPass) {
    TDropDownFormCallParamsVz* p = Button->DropDownFormParams();
    p->SetPassFieldNames(u"ID;Name"_S);
    p->SetAssignBackFieldNames(u"Name"_S);
    ASSERT_TRUE(Open());
    TTestDropDownFormVz* f = TTestDropDownFormVz::Last;
    EXPECT_EQ(f->GivenNames, (std::vector<String>{u"ID"_S, u"Name"_S}));
    EXPECT_EQ(f->Given[u"ID"_S].AsInteger(), 1);
    f->Result[u"ID"_S] = Variant(77);
    f->Result[u"Name"_S] = Variant(u"Шайба"_S);
    CloseWith(mrOk);
    // Only the fields named to come back are written.
    EXPECT_EQ(T->FieldByName(u"ID"_S)->AsInteger(), 1);
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Шайба"_S);
}

// The modal run opens the form under its control and returns when the form ends: OK hands the
// values back, Cancel does not, and another window taking the activation ends it as cancelled.
TEST_F(EditButtonDropDown, TheModalRunWaitsForTheFormAndHandsValuesBackOnlyOnOk) {
    auto* f = New<TTestDropDownFormVz>(Form);
    f->Result[u"Name"_S] = Variant(u"Винт"_S);
    struct Case {
        const char* what;
        std::function<void()> end;
        bool accepted;
    };
    const Case cases[] = {
        {"ended with OK", [f] { f->SetModalResult(mrOk); }, true},
        {"ended with Cancel", [f] { f->SetModalResult(mrCancel); }, false},
        {"another window activated", [this] { Form->SetFocus(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDynVarsVz* d = New<TDynVarsVz>(nullptr);
        d->CreateDynVar(u"Name"_S, Variant(u"Болт"_S));
        bool seenOpen = false;
        QTimer::singleShot(0, [&] {
            seenOpen = f->Visible() && f->Active() && f->Top() > Edit->ClientOrigin().Y;
            c.end();
        });
        EXPECT_EQ(f->Execute(Edit, nullptr, daLeft, d), c.accepted);
        EXPECT_TRUE(seenOpen);
        EXPECT_FALSE(f->Visible());
        EXPECT_EQ(f->Given[u"Name"_S].AsString(), u"Болт"_S);
        EXPECT_EQ(d->GetDynVar(u"Name"_S)->Value().AsString(), c.accepted ? u"Винт"_S : u"Болт"_S);
        d->Free();
    }
}

// A modal run whose form is freed meanwhile (with the window that owns it) ends as cancelled.
TEST_F(EditButtonDropDown, TheModalRunOfAFormFreedMeanwhileEndsCancelled) {
    TForm* host = New<TForm>(nullptr);
    auto* f = New<TTestDropDownFormVz>(host);
    f->Result[u"Name"_S] = Variant(u"Винт"_S);
    TDynVarsVz* d = New<TDynVarsVz>(nullptr);
    d->CreateDynVar(u"Name"_S, Variant(u"Болт"_S));
    QTimer::singleShot(0, [&] { host->Free(); });
    EXPECT_FALSE(f->Execute(Edit, nullptr, daLeft, d));
    EXPECT_EQ(d->GetDynVar(u"Name"_S)->Value().AsString(), u"Болт"_S);
    d->Free();
}

TEST_F(EditButtonDropDown, AFailingWriteLeavesTheRecordAsItWas) {
    TDropDownFormCallParamsVz* p = Button->DropDownFormParams();
    p->SetPassParams(pspRecordValuesVz);
    p->SetAssignBackFieldNames(u"Name;ID"_S);
    ASSERT_TRUE(Open());
    TTestDropDownFormVz* f = TTestDropDownFormVz::Last;
    f->Result[u"Name"_S] = Variant(u"Шайба"_S);
    f->Result[u"ID"_S] = Variant(u"не число"_S);
    CloseWith(mrOk);
    EXPECT_EQ(Resp.MessageCount(), 1);  // the failure is shown
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Болт"_S);
    EXPECT_EQ(T->FieldByName(u"ID"_S)->AsInteger(), 1);
}

// The data set moved to another record while the form was open (a timer, another window), or closed
// and opened again: the value picked for the record the form was opened on is written into none.
TEST_F(EditButtonDropDown, AValuePickedForOneRecordNeverLandsInAnother) {
    for (bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "closed and opened again" : "moved to the next record");
        T->First();
        ASSERT_TRUE(Open());
        TTestDropDownFormVz::Last->Result[u"Name"_S] = Variant(u"Винт"_S);
        if (reopen) {
            T->Close();
            T->Open();
            T->Next();
        } else {
            T->Next();
        }
        const String shown = T->FieldByName(u"Name"_S)->AsString();
        CloseWith(mrOk);
        EXPECT_EQ(T->State(), dsBrowse);
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), shown);
        T->First();
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Болт"_S);
        Application->ProcessMessages();  // the form is freed and the close-up mark consumed
    }
}

// The size grips stay in the form's corners when the form is resized; a close that raises still
// gives the focus back to the control that had it when the form opened.
TEST_F(EditButtonDropDown, GripsFollowAResizedFormAndARaisingCloseGivesTheFocusBack) {
    Edit->SetFocus();
    ASSERT_TRUE(Open());
    TTestDropDownFormVz* f = TTestDropDownFormVz::Last;
    ASSERT_TRUE(f->SizeGrip()->Visible());
    f->SetBounds(f->Left(), f->Top(), f->Width() + 60, f->Height() + 40);
    Application->ProcessMessages();
    for (TSizeGripVz* g : {f->SizeGrip(), f->SizeGrip2()}) {
        const TRect at = g->BoundsRect();
        g->UpdatePosition();  // already in its corner: nothing moves
        EXPECT_EQ(g->BoundsRect(), at);
    }
    EXPECT_EQ(f->SizeGrip()->Left() + f->SizeGrip()->Width(), f->ControlClientRect().Right);

    TEdit* other = New<TEdit>(Form);
    other->SetParent(Form);
    other->SetBounds(10, 60, 120, 22);
    other->SetFocus();
    f->OnClose = [](TObject*, TCloseAction&) { throw Exception(u"not now"_S); };
    f->SetModalResult(mrCancel);
    EXPECT_THROW(f->Close(), Exception);
    EXPECT_TRUE(Edit->Focused());
    f->OnClose = nullptr;
    f->Close();
}

// A grip dragged past the opposite corner leaves the form two scroll-bar widths wide and two
// scroll-bar heights high, its opposite edges where they were (never a form of no size that is
// still open).
TEST_F(EditButtonDropDown, GripsKeepTheFormsSmallestSize) {
    Edit->SetFocus();
    ASSERT_TRUE(Open());
    TTestDropDownFormVz* f = TTestDropDownFormVz::Last;
    const int minW = 2 * GetSystemMetrics(SM_CXVSCROLL), minH = 2 * GetSystemMetrics(SM_CYVSCROLL);
    for (TSizeGripVz* g : {f->SizeGrip(), f->SizeGrip2()}) {
        SCOPED_TRACE(g == f->SizeGrip() ? "right grip" : "left grip");
        f->SetBounds(f->Left(), f->Top(), 200, 150);
        Application->ProcessMessages();
        ASSERT_TRUE(g->Visible());
        const TRect before = f->BoundsRect();
        const bool right = g->Position() == sgpTopRight || g->Position() == sgpBottomRight;
        const bool bottom = g->Position() == sgpBottomLeft || g->Position() == sgpBottomRight;
        QWidget* w = g->Handle();
        const QPointF to(right ? -1000 : 1000, bottom ? -1000 : 1000);
        SendMouse(w, QEvent::MouseButtonPress, QPointF(5, 5));
        QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
        SendMouse(w, QEvent::MouseButtonRelease, to);
        EXPECT_EQ(f->Width(), minW);
        EXPECT_EQ(f->Height(), minH);
        EXPECT_EQ(right ? f->Left() : f->Left() + f->Width(), right ? before.Left : before.Right);
        EXPECT_EQ(bottom ? f->Top() : f->Top() + f->Height(), bottom ? before.Top : before.Bottom);
    }
    CloseWith(mrCancel);
}

// The sizing bar marks its edge towards the form's contents with a bevel: its top under the
// control, its bottom above it; the far edge stays in the bar's colour.
TEST_F(EditButtonDropDown, TheSizingBarBevelsTheEdgeTowardsTheContents) {
    const TPoint at = Edit->ClientToScreen(TPoint(0, 0));
    for (bool above : {false, true}) {
        SCOPED_TRACE(above);
        // The work area leaves room on one side of the edit only.
        Screen->SetWorkAreaRect(above ? TRect(0, at.Y - 400, 800, at.Y + Edit->Height() + 2)
                                      : TRect(0, at.Y - 2, 800, at.Y + 400));
        Edit->SetFocus();
        ASSERT_TRUE(Open());
        TTestDropDownFormVz* f = TTestDropDownFormVz::Last;
        ASSERT_EQ(f->DropLayout(), above ? dlAboveControlVz : dlUnderControlVz);
        TDDFSizingBarVz* bar = f->SizingBar();
        ASSERT_TRUE(bar->Visible());
        EXPECT_EQ(bar->BevelEdges(), above ? TBevelEdges{beBottom} : TBevelEdges{beTop});
        TBitmap bmp;
        bmp.SetSize(bar->Width(), bar->Height());
        bar->PaintTo(bmp.Canvas()->Handle());
        const TColor face = ColorToRGB(bar->Color());
        const int x = bar->Width() / 2, last = bar->Height() - 1;
        const int edge = above ? last : 0, inner = above ? last - 1 : 1;
        EXPECT_TRUE(bmp.Canvas()->Pixels(x, edge) != face || bmp.Canvas()->Pixels(x, inner) != face);
        EXPECT_EQ(bmp.Canvas()->Pixels(x, above ? 0 : last), face);
        CloseWith(mrCancel);
        Application->ProcessMessages();  // the closing press's mark goes
        Screen->ResetWorkAreaRect();
    }
}

// Dragging the sizing bar's grab strip moves the form's free edge with the mouse: under the edit
// the bottom follows, above it the top follows and the bottom edge stays by the edit. A press
// outside the strip drags nothing.
TEST_F(EditButtonDropDown, TheSizingBarMovesTheFreeEdgeWithTheMouse) {
    const TPoint at = Edit->ClientToScreen(TPoint(0, 0));
    for (bool above : {false, true}) {
        SCOPED_TRACE(above ? "opened above" : "opened under");
        Screen->SetWorkAreaRect(above ? TRect(0, at.Y - 400, 800, at.Y + Edit->Height() + 2)
                                      : TRect(0, at.Y - 2, 800, at.Y + 400));
        Edit->SetFocus();
        ASSERT_TRUE(Open());
        TTestDropDownFormVz* f = TTestDropDownFormVz::Last;
        f->SetBounds(f->Left(), above ? f->Top() + f->Height() - 150 : f->Top(), f->Width(), 150);
        Application->ProcessMessages();
        TDDFSizingBarVz* bar = f->SizingBar();
        ASSERT_TRUE(bar->Visible());
        const TRect before = f->BoundsRect();
        QWidget* w = bar->Handle();
        auto drag = [&](int FromY, int By) {
            const QPointF from(bar->Width() / 2.0, FromY);
            const QPointF to(from.x(), FromY + By);
            SendMouse(w, QEvent::MouseButtonPress, from);
            QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &move);
            SendMouse(w, QEvent::MouseButtonRelease, to);
        };
        // Outside the strip (the middle of a bar taller than it, on its inner side): nothing moves.
        const int inner = above ? bar->Height() - 1 : 0;
        if (!bar->InSizingArea(inner)) {
            drag(inner, above ? -30 : 30);
            EXPECT_EQ(f->BoundsRect(), before);
        }
        const int grab = above ? 1 : bar->Height() - 2;
        ASSERT_TRUE(bar->InSizingArea(grab));
        drag(grab, above ? -30 : 30);
        EXPECT_EQ(f->Height(), before.Height() + 30);
        if (above) {
            EXPECT_EQ(f->Top(), before.Top - 30);
            EXPECT_EQ(f->BoundsRect().Bottom, before.Bottom);
        } else {
            EXPECT_EQ(f->Top(), before.Top);
        }
        CloseWith(mrCancel);
        Application->ProcessMessages();
        Screen->ResetWorkAreaRect();
    }
}

// A dropped-down form casts a shadow along its right and bottom edges, moved down and right by
// the shadow's width and darker than the face of the window under it; it follows the form and goes
// when the form closes; a form shown as a dialog casts none.
TEST_F(EditButtonDropDown, ADroppedDownFormCastsAShadowThatFollowsIt) {
    Edit->SetFocus();
    ASSERT_TRUE(Open());
    TTestDropDownFormVz* f = TTestDropDownFormVz::Last;
    ASSERT_TRUE(WindowHasDropShadow(f));
    std::vector<QWidget*> bands = WindowDropShadowBands(f);
    ASSERT_EQ(bands.size(), 2u);
    const QRect g = f->Handle()->geometry();
    const int w = DropShadowWidth;
    EXPECT_TRUE(bands[0]->isVisible());
    EXPECT_TRUE(bands[1]->isVisible());
    EXPECT_EQ(bands[0]->geometry(), QRect(g.right() + 1, g.top() + w, w, g.height()));
    EXPECT_EQ(bands[1]->geometry(), QRect(g.left() + w, g.bottom() + 1, g.width() - w, w));
    const QImage band = bands[1]->grab().toImage();
    if (const QByteArray dir = qgetenv("SDELKA_SHOTS"); !dir.isEmpty())
        band.save(QDir(QString::fromLocal8Bit(dir)).filePath(u"dropdown-shadow.png"_S));
    const QColor face = QColor(band.pixel(band.width() / 2, 1));
    EXPECT_LT(face.lightness(), QColor(ColorToQColor(clBtnFace)).lightness());
    f->SetBounds(f->Left() + 30, f->Top() + 10, f->Width() + 20, f->Height());
    Application->ProcessMessages();
    const QRect moved = f->Handle()->geometry();
    EXPECT_EQ(bands[0]->geometry(), QRect(moved.right() + 1, moved.top() + w, w, moved.height()));
    // Closed, the form takes its shadow away (hidden, or gone with the form's window).
    const QPointer<QWidget> right(bands[0]), bottom(bands[1]);
    CloseWith(mrCancel);
    Application->ProcessMessages();
    EXPECT_TRUE(right.isNull() || !right->isVisible());
    EXPECT_TRUE(bottom.isNull() || !bottom->isVisible());
}

// With themes on, the frame's top band is the theme's small caption and the rest of the ring its
// window frame; the contents keep their look.
TEST_F(EditButtonDropDown, WithThemesOnTheFramesTopBandIsTheThemesCaption) {
    Edit->SetFocus();
    ASSERT_TRUE(Open());
    TTestDropDownFormVz* f = TTestDropDownFormVz::Last;
    const int bw = f->BorderWidth();
    ASSERT_GT(bw, 0);
    auto picture = [&] {
        TBitmap b;
        b.SetSize(f->ClientWidth(), f->ClientHeight());
        f->PaintTo(b.Canvas()->Handle());
        return b.Image().convertToFormat(QImage::Format_RGB32);
    };
    const QImage classic = picture();
    StyleServices()->SetEnabled(true);
    const QImage themed = picture();
    TBitmap band;
    band.SetSize(f->ClientWidth(), bw);
    band.Canvas()->Brush()->SetColor(f->Color());
    band.Canvas()->FillRect(TRect(0, 0, f->ClientWidth(), bw));
    StyleServices()->DrawSmallCaption(band.Canvas()->Handle(), TRect(0, 0, f->ClientWidth(), bw));
    StyleServices()->SetEnabled(false);
    if (const QByteArray dir = qgetenv("SDELKA_SHOTS"); !dir.isEmpty())
        themed.save(QDir(QString::fromLocal8Bit(dir)).filePath(u"dropdown-themed.png"_S));
    const QImage want = band.Image().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < bw; ++y)
        for (int x = 0; x < f->ClientWidth() / 2; ++x)  // clear of the close button
            ASSERT_EQ(themed.pixel(x, y), want.pixel(x, y)) << x << "," << y;
    EXPECT_NE(themed.copy(0, 0, f->ClientWidth() / 2, bw), classic.copy(0, 0, f->ClientWidth() / 2, bw));
    const int midY = f->ClientHeight() / 2;
    EXPECT_NE(themed.pixel(0, midY), classic.pixel(0, midY));  // the ring's side: the theme's frame
    EXPECT_EQ(themed.pixel(f->ClientWidth() / 2, midY), classic.pixel(f->ClientWidth() / 2, midY));
    CloseWith(mrCancel);
    Application->ProcessMessages();
}

// An edit control freed while the form made for its opening is open: the form goes with the
// control, while the control is being freed, and does not call back into it.
// The value taken back frees the edit, and the form made for it with it (the edit's change
// handler closes its window): the value is written and the close ends there.
TEST_F(EditButtonDropDown, AnEditFreedByTheValueTakenBackEndsTheClose) {
    FreeEditOnWrite = true;
    ASSERT_TRUE(Open());
    TTestDropDownFormVz::Last->Result[u"Name"_S] = Variant(u"Винт"_S);
    CloseWith(mrOk);
    EXPECT_EQ(Closes, 1);
    EXPECT_EQ(Edit, nullptr);
    EXPECT_EQ(TTestDropDownFormVz::Last, nullptr);
    Application->ProcessMessages();
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Винт"_S);
}

TEST_F(EditButtonDropDown, AFormFreedWithItsEditControlDoesNotCallBackIntoIt) {
    ASSERT_TRUE(Open());
    TTestDropDownFormVz* f = TTestDropDownFormVz::Last;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Owner(), Edit);
    Link->SetControl(nullptr);
    FreeAndNil(Edit);
    ButtonControl = nullptr;  // went with the edit
    EXPECT_EQ(TTestDropDownFormVz::Last, nullptr);
    EXPECT_EQ(Closes, 0);
    Application->ProcessMessages();
}

// An image control freed while the drop-down form of its button is open closes it first,
// cancelled, and hears that once while whole: a form made for the opening goes, a shared one is
// hidden and stays; nothing calls back into the control afterwards.
TEST_F(EditButtonDropDown, AnImageFreedWhileItsFormIsOpenClosesItFirst) {
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared form" : "form made for the opening");
        TTestDropDownFormVz* sharedForm = nullptr;
        if (shared) {
            sharedForm = New<TTestDropDownFormVz>(nullptr);
            TCustomDropDownFormVz::RegisterGlobalRef(TTestDropDownFormVz::StaticClass(),
                                                     [&sharedForm] { return sharedForm; });
        }
        auto* img = New<TDBImageVz>(Form);
        img->SetParent(Form);
        img->SetBounds(140, 10, 100, 100);
        img->EditButton()->SetVisible(true);
        img->EditButton()->DropDownFormParams()->SetDropDownFormClassName(u"TTestDropDownFormVz"_S);
        int closes = 0;
        bool accepted = true;
        img->OnCloseDropDownForm = [&closes, &accepted](TWinControl*, TEditButtonVz*, bool Accept, TCustomForm*,
                                                        TDynVarsVz*) {
            ++closes;
            accepted = Accept;
        };
        ASSERT_NE(img->EditButtonControl(), nullptr);
        img->EditButtonControl()->DoMouseDown(mbLeft, {ssLeft}, 3, 3);
        img->EditButtonControl()->DoMouseUp(mbLeft, {}, 3, 3);
        TTestDropDownFormVz* f = TTestDropDownFormVz::Last;
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(f->Visible());
        EXPECT_EQ(f->Owner(), shared ? nullptr : img);
        img->Free();
        EXPECT_EQ(closes, 1);
        EXPECT_FALSE(accepted);
        Application->ProcessMessages();
        if (shared) {
            EXPECT_EQ(TTestDropDownFormVz::Last, sharedForm);
            EXPECT_FALSE(sharedForm->Visible());
            sharedForm->Free();  // freed afterwards: nothing more reaches the control
        } else {
            EXPECT_EQ(TTestDropDownFormVz::Last, nullptr);
        }
        EXPECT_EQ(closes, 1);
        if (shared) TCustomDropDownFormVz::UnregisterGlobalRef(TTestDropDownFormVz::StaticClass());
    }
}

// A form that fails to start (its loading raises) leaves no open run behind: the button is not
// held down, the form made for that opening is gone again, and the next press opens a new one.
TEST_F(EditButtonDropDown, AFormThatFailsToStartLeavesTheButtonUp) {
    TTestDropDownFormVz::FailInit = true;
    EXPECT_THROW(Open(), Exception);
    TTestDropDownFormVz::FailInit = false;
    EXPECT_EQ(TTestDropDownFormVz::Last, nullptr);
    EXPECT_FALSE(ButtonControl->AlwaysDown());
    EXPECT_EQ(Closes, 0);

    ASSERT_TRUE(Open());
    EXPECT_TRUE(TTestDropDownFormVz::Last->Visible());
    EXPECT_TRUE(ButtonControl->AlwaysDown());
    CloseWith(mrCancel);
    EXPECT_EQ(Closes, 1);
    EXPECT_FALSE(ButtonControl->AlwaysDown());
}

TEST_F(EditButtonDropDown, AnUnregisteredClassRaisesAndShowsNothing) {
    Button->DropDownFormParams()->SetDropDownFormClassName(u"TNoSuchFormVz"_S);
    try {
        Open();
        FAIL() << "no exception";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"Class 'TNoSuchFormVz' is not registered"_S);
    }
    EXPECT_FALSE(ButtonControl->AlwaysDown());
}

}  // namespace
