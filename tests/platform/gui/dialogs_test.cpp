/*
 * Runs the common dialogs with scripted answers in place of a user, and checks the filter text
 * handed to Qt. The answers are queued before Execute is called and are used up in that order, so
 * the first run is accepted and the second dismissed. The filter test needs no responder, because
 * it converts text without running a dialog.
 */
#include "platform/gui/dialogs.h"
#include "platform/gui/imaging.h"
#include "platform/testing/scriptedresponder.h"

#include <gtest/gtest.h>

#include <memory>

// The colour and picture dialogs go through the responder like every other dialog: the answer
// fills the dialog and Execute reports it; a dismissed dialog leaves the values alone.
TEST(CommonDialogs, ColourAndPictureDialogsAreAnsweredThroughTheResponder) {
    TScriptedResponder responder;
    TResponderScope scope(&responder);
    auto owner = TOwned<TComponent>(New<TComponent>(nullptr));

    auto* colour = New<TColorDialog>(owner.get());
    colour->SetColor(clRed);
    responder.AnswerDialog([](TCommonDialog* d) {
        EXPECT_EQ(static_cast<TColorDialog*>(d)->Color(), clRed);
        static_cast<TColorDialog*>(d)->SetColor(clBlue);
        return true;
    });
    // Returning false without touching the dialog stands for a dismissal, so the colour must still
    // be the clBlue left by the first answer.
    responder.AnswerDialog([](TCommonDialog*) { return false; });
    EXPECT_TRUE(colour->Execute());
    EXPECT_EQ(colour->Color(), clBlue);
    EXPECT_FALSE(colour->Execute());
    EXPECT_EQ(colour->Color(), clBlue);

    auto* open = New<TOpenPictureDialog>(owner.get());
    EXPECT_TRUE(open->Filter().contains("*.bmp", Qt::CaseInsensitive));
    EXPECT_TRUE(open->Filter().contains("*.jpg", Qt::CaseInsensitive));
    EXPECT_FALSE(open->IsSaveDialog());
    auto* save = New<TSavePictureDialog>(owner.get());
    EXPECT_TRUE(save->IsSaveDialog());
    EXPECT_EQ(save->Filter(), open->Filter());
}

TEST(Dialogs, FilterShowsEachDescriptionsPatternsOnce) {
    // In Filter, bars separate descriptions and patterns in turn; the Qt form puts the patterns in
    // parentheses with spaces between them and joins the pairs with two semicolons.
    struct Case {
        const char16_t* Filter;
        const char16_t* Qt;
    } const cases[] = {
        {u"PDF|*.pdf", u"PDF (*.pdf)"},
        {u"Книга Excel (*.xlsx)|*.xlsx", u"Книга Excel (*.xlsx)"},
        {u"Картинки (*.bmp;*.jpg)|*.bmp;*.jpg|Все|*.*", u"Картинки (*.bmp *.jpg);;Все (*.*)"},
        // other text in parentheses stays
        {u"Отчёт (старый)|*.rpp", u"Отчёт (старый) (*.rpp)"},
    };
    TOwned<TOpenDialog> dialog = NewOwned<TOpenDialog>(nullptr);
    for (const Case& c : cases) {
        dialog->SetFilter(String::fromUtf16(c.Filter));
        EXPECT_EQ(dialog->QtFilter(), String::fromUtf16(c.Qt)) << String::fromUtf16(c.Filter).toStdString();
    }
}
