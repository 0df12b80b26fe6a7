// The memo editor window: as an edit button's shared drop-down over an in-memory dataset, and as
// the dialog of EditMemoTextProcVz; a window that was given nothing starts empty and returns nothing.
#include "grid/base/buttonsvz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/editors/editbuttondropdownvz.h"
#include "grid/editors/fielddatalinkvz.h"
#include "grid/editors/memoeditwinvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/fields.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/imaging.h"
#include "platform/gui/memo.h"
#include "platform/gui/stdctrls.h"
#include "platform/testing/scriptedresponder.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// The drop-down class is given only by name, so the test reaches the window through Shared(). On
// OK the new text travels through the close callback and CloseEditButtonDropDownFormVz to the
// setter, which writes it to the field through the data link.
TEST(MemoEditWin, SharedDropDownOfAnEditButton) {
    TForm* form = New<TForm>(nullptr);
    auto* t = New<TMemTableVz>(form);
    t->FieldDefs()->Add(u"Note"_S, ftWideMemo);
    t->CreateDataSet();
    t->AppendRecord({Variant(u"старый текст"_S)});
    auto* src = New<TDataSource>(form);
    src->SetDataSet(t);
    auto* edit = New<TEdit>(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, 120, 22);
    TOwned<TFieldDataLinkVz> link = NewOwned<TFieldDataLinkVz>();
    link->SetControl(edit);
    link->SetDataSource(src);
    link->SetFieldName(u"Note"_S);
    TEditButtonVz* button = TEditButtonVz::CreateFor(edit);
    button->DropDownFormParams()->SetDropDownFormClassName(u"TMemoEditWinVz"_S);
    TEditButtonControlVz* control = button->CreateEditButtonControl();
    form->Show();

    bool handled = false;
    // Both callbacks capture locals by reference and run only when the window closes, so the edit,
    // link and control must outlive the click on OK below.
    ShowEditButtonDropDownFormVz(
        edit, link.get(), link->Field(), link->Field()->AsVariant(), button, control, {},
        [&](TCustomForm* F, bool Accept, TDynVarsVz* D, TDropDownFormSysParams* S) {
            control->SetAlwaysDown(false);
            CloseEditButtonDropDownFormVz(
                edit, link.get(), F, {},
                [&](const Variant& V) {
                    // The link has to put the dataset into edit state before it takes a value.
                    // Neither callback posts, yet the record must be back in dsBrowse once the
                    // click returns.
                    link->Edit();
                    link->SetValue(V);
                },
                static_cast<TEditControlDropDownFormSysParams*>(S), D, Accept);
        },
        handled);
    // A fatal check, because the steps below drive a window that must really have been opened.
    ASSERT_TRUE(handled);
    TMemoEditWinVz* win = TMemoEditWinVz::Shared();
    EXPECT_TRUE(win->Visible());
    // Being owned by Application, the window survives the freeing of this test's form, and later
    // tests get the same instance.
    EXPECT_EQ(win->Owner(), Application);
    EXPECT_EQ(win->Memo1()->Text(), u"старый текст"_S);
    EXPECT_EQ(win->PassParams(), pspFieldValueVz);
    win->Memo1()->SetText(u"новый\r\nтекст"_S);
    win->sbOk()->Click();
    EXPECT_FALSE(win->Visible());
    EXPECT_EQ(TMemoEditWinVz::Shared(), win);  // kept, not freed
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(t->FieldByName(u"Note"_S)->AsString(), u"новый\r\nтекст"_S);

    // The button and the link both refer to the edit, which the form owns, so they go while it
    // still exists.
    button->Free();
    link.reset();
    form->Free();
    Application->ProcessMessages();
}

// Between the text and the buttons' panel runs a lowered left-line bevel two pixels wide: a
// shadow line and a highlight line beside it, the full height.
TEST(MemoEditWin, ALoweredLineSeparatesTheTextFromTheButtons) {
    TMemoEditWinVz* win = TMemoEditWinVz::Shared();
    // The window is not shown in this test, so its handle and alignment are forced before any
    // bounds are read.
    win->HandleNeeded();
    win->Realign();
    TBevel* bevel = win->Bevel1();
    ASSERT_NE(bevel, nullptr);
    EXPECT_EQ(bevel->Width(), 2);
    // The three controls must touch without gap or overlap: a memo from 0 to 200 would put the
    // bevel at 200 and the panel at 202.
    EXPECT_EQ(bevel->Left() + bevel->Width(), win->Panel1()->Left());
    EXPECT_EQ(win->Memo1()->Left() + win->Memo1()->Width(), bevel->Left());
    EXPECT_EQ(bevel->Height(), win->Panel1()->Height());
    TBitmap b;
    b.SetSize(win->ClientWidth(), win->ClientHeight());
    win->PaintTo(b.Canvas()->Handle());
    const int y = bevel->Top() + bevel->Height() / 2;
    // The button colours are system colour constants, so both sides go through ColorToRGB before
    // they are compared.
    EXPECT_EQ(ColorToRGB(b.Canvas()->Pixels(bevel->Left(), y)), ColorToRGB(clBtnShadow));
    EXPECT_EQ(ColorToRGB(b.Canvas()->Pixels(bevel->Left() + 1, y)), ColorToRGB(clBtnHighlight));
    if (const QByteArray dir = qgetenv("SDELKA_SHOTS"); !dir.isEmpty())
        b.Image().save(QDir(QString::fromLocal8Bit(dir)).filePath(u"memoeditwin.png"_S));
}

TEST(MemoEditWin, NothingPassedInStartsEmptyAndReturnsNothing) {
    TMemoEditWinVz* win = TMemoEditWinVz::Shared();
    // The shared window may still hold its last user's text. InitForm has to clear it even when
    // the parameter list is empty.
    win->Memo1()->SetText(u"от прошлого редактора"_S);
    TOwned<TDynVarsVz> params = NewOwned<TDynVarsVz>(nullptr);
    win->InitForm(nullptr, params.get());
    EXPECT_EQ(win->Memo1()->Text(), String());
    EXPECT_EQ(win->PassParams(), pspByFieldNamesVz);
    win->Memo1()->SetText(u"что-то"_S);
    // The memo holds text again here, but with no parameter to match it, none may be added to the
    // list.
    win->ReturnParams(nullptr, params.get());
    EXPECT_EQ(params->Count(), 0);
}

TEST(MemoEditWin, TheDialogEditsATextAndARefusalKeepsIt) {
    TScriptedResponder resp;
    SetResponder(&resp);
    // The answer is queued first because the call below does not return until the modal dialog has
    // ended; the lambda runs inside that call.
    resp.AnswerModal([](TCustomForm* F) {
        auto* win = static_cast<TMemoEditWinVz*>(F);
        EXPECT_EQ(win->Memo1()->Text(), u"до"_S);
        win->Memo1()->SetText(u"после"_S);
        win->sbOk()->Click();
    });
    String text = u"до"_S;
    EXPECT_TRUE(EditMemoTextProcVz()(text, TRect(), false));
    EXPECT_EQ(text, u"после"_S);

    // Read-only: OK is disabled, the memo cannot be changed, nothing comes back.
    resp.AnswerModal([](TCustomForm* F) {
        // This answer never clicks OK, so the call has to report false and leave the text from the
        // first run untouched.
        auto* win = static_cast<TMemoEditWinVz*>(F);
        EXPECT_FALSE(win->sbOk()->Enabled());
        EXPECT_TRUE(win->Memo1()->ReadOnly());
    });
    EXPECT_FALSE(EditMemoTextProcVz()(text, TRect(), true));
    EXPECT_EQ(text, u"после"_S);
    // The responder is a local object, so it is unregistered before it goes out of scope.
    SetResponder(nullptr);
}

}  // namespace
