// The preview control, the dialogs and the standard preview window, driven offscreen through their
// controls: paging, zoom, search, page files, printing to the PDF file printer, closing through the
// report, and a background run shown while it grows.
#include "platform/testing/fakeprinter.h"
#include "platform/testing/scriptedresponder.h"
#include "report/rpprev.h"

#include "../support/input.h"
#include "../support/tools.h"
#include "platform/gui/buttons.h"
#include "platform/gui/comctrls.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/grids.h"
#include "platform/gui/imaging.h"
#include "platform/gui/listctrls.h"
#include "platform/gui/metafile.h"
#include "platform/gui/printers.h"
#include "platform/gui/qthost.h"
#include "platform/gui/stdctrls.h"
#include "platform/rtl/fileutils.h"
#include "platform/testing/memdata.h"
#include "platform/db/fields.h"
#include "report/rpexportfilter.h"
#include "report/rpcomposite.h"
#include "report/rpdbtexts.h"
#include "report/rplabels.h"
#include "report/rppageinfo.h"
#include "report/rppages.h"
#include "report/rppreview.h"
#include "report/rpprgres.h"
#include "report/rpprinter.h"
#include "report/rpprintersettings.h"
#include "report/rpprnsu.h"
#include "report/rpreport.h"
#include "report/rpsearchdlg.h"
#include "rpprinter_support.h"
#include "support/report_page.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <QCoreApplication>
#include <QScreen>
#include <QDialog>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <map>

namespace {

using namespace Qt::StringLiterals;
using namespace sdelka::test;

void Pump(int Ms = 0) {
    QElapsedTimer t;
    t.start();
    do {
        Application->ProcessMessages();
        DispatchPostedMessages();
        if (Ms > 0) QThread::msleep(2);
    } while (t.elapsed() < Ms);
}

// Waits (handling messages) until Done answers true; false after Ms.
template <class F>
bool PumpUntil(F Done, int Ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!Done()) {
        if (t.elapsed() > Ms) return false;
        Application->ProcessMessages();
        DispatchPostedMessages();
        QThread::msleep(1);
    }
    return true;
}

// A report of one page per record on A5 paper: a heading, the page number and, on page 3, a
// foreman's line; OnNeedData gives Records records.
struct PreviewFixture {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* Report = nullptr;
    int Records = 5;
    int Given = 0;
    std::function<void()> OnRecord;

    PreviewFixture() {
        Report = NewReportOnA5(Root.get());
        Report->SetReportTitle(u"Выработка"_s);
        TRpBand* Detail = Report->CreateBand(rbDetail);
        Detail->SetNativeHeight(1800);
        auto* L = New<TRpLabel>(Root.get());
        L->SetParent(Detail);
        Place(L, 100, 100);
        L->SetCaption(u"Выработка за смену"_s);
        auto* E = New<TRpExpr>(Root.get());
        E->SetParent(Detail);
        Place(E, 100, 300);
        E->SetExpression(u"'Страница '+STR(PAGENUMBER)"_s);
        auto* B = New<TRpExpr>(Root.get());
        B->SetParent(Detail);
        Place(B, 100, 500);
        B->SetExpression(u"IF(PAGENUMBER=3,'Бригадир участка','Рабочий')"_s);
        Report->BeforePrint = [this](TObject*, bool&) { Given = 0; };  // every run from the first record
        Report->OnNeedData = [this](TObject*, bool& More) {
            More = Given < Records;
            if (More) ++Given;
            if (OnRecord) OnRecord();
        };
    }
    // A label "Shift1" under the others that the preview links to the report, with the links kept.
    void AddLinkedLabel() {
        auto* Linked = New<TRpLabel>(Root.get());
        Linked->SetName(u"Shift1"_s);
        Linked->SetParent(static_cast<TRpCustomBand*>(Report->BandList()->Items(0)));
        Place(Linked, 100, 700);
        Linked->SetCaption(u"Смена"_s);
        Linked->SetActiveInPreview(true);
        Report->SetUsePreviewLinks(true);
    }
    static void Place(TRpPrintable* P, int Left, int Top) {
        P->Size()->SetUnits(Native);
        P->Size()->SetLeft(Left);
        P->Size()->SetTop(Top);
        P->Size()->SetWidth(1000);
        P->Size()->SetHeight(100);
    }
};

QByteArray PageBytes(TRpPrinter* P, int Page) {
    TOwned<TMetafile> m(P->GetPage(Page));
    return m ? m->Data() : QByteArray();
}

QImage Grab(TWinControl* W) { return W->Handle()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Clicks a tool button where the user sees it.
void ClickTool(TToolButton* B) {
    TWinControl* bar = B->Parent();
    Click(bar->Handle(), QPointF(B->Left() + B->Width() / 2.0, B->Top() + B->Height() / 2.0));
}

// A file in the tests' own temporary folder (saved reports, screenshots), removed when they end.
String TempFile(const String& Name) {
    static QTemporaryDir Dir;
    return Dir.filePath(Name);
}

// The standard preview installed for one test; the application-wide printer made again after it.
class RpPreviewWindow : public ::testing::Test {
protected:
    void SetUp() override {
        Saved = PreviewInterfaceClass;
        RpInstallStandardPreview();
        PrintFromPagesFlag = false;
    }
    void TearDown() override {
        PreviewInterfaceClass = Saved;
        PrintFromPagesFlag = false;
        for (const String& f : Files) QFile::remove(f);
        SetPrinter(nullptr);
        Pump();
    }
    String NewFile(const String& Name) {
        Files << TempFile(Name);
        QFile::remove(Files.last());
        return Files.last();
    }
    TComponentClass Saved = nullptr;
    QStringList Files;
};

}  // namespace

// ---- the preview control -----------------------------------------------------------------------

TEST(RpPreviewControl, ZoomLimitsAndPaperSize) {
    TFakePrinterScope fake;
    TOwned<TRpPrinter> P = NewOwned<TRpPrinter>();
    P->SetPaperSize(A4);
    P->SetOrientation(poPortrait);
    TRpPreview* V = New<TRpPreview>(nullptr);
    V->SetRpPrinter(P.get());
    V->SetZoom(100);
    const Extended f = P->XFactor();
    EXPECT_EQ(V->PreviewImage()->Width(), static_cast<int>(std::lround(2100 * double(f))) + 4);
    EXPECT_EQ(V->PreviewImage()->Height(), static_cast<int>(std::lround(2970 * double(f))) + 4);
    for (int z : {1, 2001}) {
        V->SetZoom(z);
        EXPECT_EQ(V->Zoom(), 100) << z;
    }
    V->SetZoom(2);
    EXPECT_EQ(V->Zoom(), 2);
    EXPECT_EQ(V->ZoomState(), rpZoomOther);
    // Fitting follows the size; another zoom stays.
    V->SetBounds(0, 0, 300, 300);
    V->ZoomToFit();
    const int small = V->Zoom();
    V->SetBounds(0, 0, 600, 600);
    EXPECT_GT(V->Zoom(), small);
    EXPECT_EQ(V->ZoomState(), rpZoomToFit);
    V->SetZoom(70);
    V->SetBounds(0, 0, 900, 900);
    EXPECT_EQ(V->Zoom(), 70);
    V->Free();
    EXPECT_FALSE(P->ShowingPreview());
}

// The control's zoom goes with the form that holds it; an outline named there is taken and
// ignored, and the hyperlink handler is the page image's.
TEST(RpPreviewControl, ZoomIsKeptInTheFormStreamAndTheHyperlinkHandlerIsTheImages) {
    TFakePrinterScope fake;
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpPreview* V = New<TRpPreview>(Root.get());
    V->SetName(u"Preview1"_s);
    String Written = ComponentToText(V);
    EXPECT_FALSE(Written.contains(u"Zoom"_s)) << Written.toStdString();
    EXPECT_FALSE(Written.contains(u"PageNumber"_s)) << Written.toStdString();
    V->SetZoom(150);
    Written = ComponentToText(V);
    EXPECT_TRUE(Written.contains(u"Zoom = 150"_s)) << Written.toStdString();
    TOwned<TComponent> Other = NewOwned<TComponent>(nullptr);
    TRpPreview* Read = New<TRpPreview>(Other.get());
    TextToComponent(Written, Read);
    EXPECT_EQ(Read->Zoom(), 150);

    TComponent* Tree = New<TComponent>(Root.get());
    V->SetOutline(Tree);
    EXPECT_EQ(V->Outline(), nullptr);
    EXPECT_EQ(V->PreviewImage()->Outline(), nullptr);
    EXPECT_FALSE(V->PreviewImage()->HyperlinksOK());
    EXPECT_EQ(V->PreviewImage()->Hyperlinks(), nullptr);

    int Calls = 0;
    V->SetOnHyperlink([&](TObject*, TRpHyperlinkEventType, const String&, bool&) { ++Calls; });
    ASSERT_TRUE(bool(V->PreviewImage()->OnHyperlink));
    bool Handled = false;
    V->PreviewImage()->OnHyperlink(V, heGoto, u"x"_s, Handled);
    V->OnHyperlink()(V, heGoto, u"x"_s, Handled);
    EXPECT_EQ(Calls, 2);
}

TEST(RpPreviewControl, PagesArriveThroughMessages) {
    TFakePrinterScope fake;
    TOwned<TRpPrinter> P = NewOwned<TRpPrinter>();
    TRpPreview* V = New<TRpPreview>(nullptr);
    std::vector<int> announced;
    V->OnPageAvailable = [&](TObject*, int N) { announced.push_back(N); };
    P->BeginDoc();
    V->SetRpPrinter(P.get());
    EXPECT_TRUE(P->ShowingPreview());
    EXPECT_EQ(P->Client(), V);
    EXPECT_FALSE(V->PreviewImage()->ImageOK());  // page 1 not stored yet
    P->NewPage();
    P->Canvas()->Rectangle(10, 10, 50, 50);
    P->NewPage();  // page 1 stored: announced with 1
    P->NewPage();
    P->NewPage();  // 3 announced while page 1 is shown
    DispatchPostedMessages();
    EXPECT_EQ(announced, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(V->PreviewImage()->ImageOK());
    EXPECT_EQ(V->PageNumber(), 1);
    V->SetPageNumber(5);  // beyond the pages begun: ignored
    EXPECT_EQ(V->PageNumber(), 1);
    // A printer freed while shown lets go of the control.
    P.reset();
    EXPECT_EQ(V->RpPrinter(), nullptr);
    EXPECT_FALSE(V->PreviewImage()->ImageOK());
    V->Free();
}

// A printer that drops its document and begins another one while shown: the page of the old
// document goes once the new one announces pages, and the new document's page takes its place.
TEST(RpPreviewControl, APrinterThatBeginsAnotherDocumentReplacesTheShownPage) {
    TFakePrinterScope fake;
    TOwned<TRpPrinter> P = NewOwned<TRpPrinter>();
    TRpPreview* V = New<TRpPreview>(nullptr);
    V->SetRpPrinter(P.get());
    auto document = [&](int Pages, int Size) {
        P->Cleanup();
        P->BeginDoc();
        for (int i = 0; i < Pages; ++i) {
            P->NewPage();
            P->Canvas()->Rectangle(10, 10, Size, Size);
        }
        P->EndDoc();
        DispatchPostedMessages();
    };
    document(1, 50);
    ASSERT_TRUE(V->PreviewImage()->ImageOK());
    document(1, 300);
    ASSERT_TRUE(V->PreviewImage()->ImageOK());
    EXPECT_EQ(V->PreviewImage()->Metafile()->Data(), PageBytes(P.get(), 1));
    // Page 2 shown, and the next document has only one: nothing of the old one stays.
    document(3, 60);
    V->SetPageNumber(2);
    ASSERT_TRUE(V->PreviewImage()->ImageOK());
    document(1, 70);
    EXPECT_FALSE(V->PreviewImage()->ImageOK());
    V->Free();
}

// Two previews of one printer: each lets go of it when it is freed, also after the other one
// has let go of it or shown another printer meanwhile.
TEST(RpPreviewControl, EveryPreviewOfAFreedPrinterLetsGo) {
    TFakePrinterScope fake;
    for (bool OtherLeavesFirst : {false, true}) {
        TOwned<TRpPrinter> P = NewOwned<TRpPrinter>();
        TOwned<TRpPrinter> Other = NewOwned<TRpPrinter>();
        P->BeginDoc();
        P->NewPage();
        P->NewPage();
        P->EndDoc();
        TRpPreview* A = New<TRpPreview>(nullptr);
        TRpPreview* B = New<TRpPreview>(nullptr);
        A->SetRpPrinter(P.get());
        B->SetRpPrinter(P.get());
        EXPECT_TRUE(A->PreviewImage()->ImageOK());
        if (OtherLeavesFirst) B->SetRpPrinter(Other.get());
        P.reset();
        EXPECT_EQ(A->RpPrinter(), nullptr) << OtherLeavesFirst;
        EXPECT_FALSE(A->PreviewImage()->ImageOK());
        EXPECT_EQ(B->RpPrinter(), OtherLeavesFirst ? Other.get() : nullptr);
        A->SetPageNumber(2);  // nothing to show any more
        A->PreviewImage()->Repaint();
        A->Free();
        B->Free();
        EXPECT_FALSE(Other->ShowingPreview());
    }
}

// The shown printer's after-preview handler frees the form that holds the preview when the
// preview turns to another printer: the switch ends there and the other printer is not taken
// by the freed control.
TEST(RpPreviewControl, AnAfterPreviewHandlerThatFreesTheOwnerEndsThePrinterSwitch) {
    TFakePrinterScope fake;
    TOwned<TRpPrinter> P = NewOwned<TRpPrinter>();
    TOwned<TRpPrinter> Other = NewOwned<TRpPrinter>();
    P->BeginDoc();
    P->NewPage();
    P->EndDoc();
    TComponent* Owner = New<TComponent>(nullptr);
    TRpPreview* V = New<TRpPreview>(Owner);
    V->SetRpPrinter(P.get());
    int calls = 0;
    P->AfterPreview = [&](TObject*) {
        ++calls;
        Owner->Free();
    };
    V->SetRpPrinter(Other.get());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(P->ShowingPreview());
    EXPECT_EQ(P->Client(), nullptr);
    EXPECT_FALSE(Other->ShowingPreview());
    EXPECT_EQ(Other->Client(), nullptr);
    Other.reset();  // no listener of the freed control is left to run
    P.reset();
}

// A printer freed while two previews of one form show it, whose after-preview handler frees that
// form: the preview not yet told of the printer's end is gone by then, and is not told.
TEST(RpPreviewControl, APrinterFreedWhoseAfterPreviewHandlerFreesTheFormOfItsPreviews) {
    TFakePrinterScope fake;
    TOwned<TRpPrinter> P = NewOwned<TRpPrinter>();
    P->BeginDoc();
    P->NewPage();
    P->EndDoc();
    TComponent* Owner = New<TComponent>(nullptr);
    TWeakRef<TComponent> Form(Owner);
    TRpPreview* A = New<TRpPreview>(Owner);
    TRpPreview* B = New<TRpPreview>(Owner);
    A->SetRpPrinter(P.get());
    B->SetRpPrinter(P.get());
    P->AfterPreview = [&](TObject*) {
        if (Form) Form->Free();
    };
    P.reset();
    EXPECT_FALSE(Form);
}

// A printer freed while it is shown closes its preview: the after-preview handler that frees the
// progress window of the same printer then leaves that window untold, nothing freed is touched.
TEST(RpPreviewControl, AFreedPrintersAfterPreviewMayFreeItsProgressWindow) {
    TFakePrinterScope fake;
    TOwned<TRpPrinter> P = NewOwned<TRpPrinter>();
    TRpPreview* V = New<TRpPreview>(nullptr);
    V->SetRpPrinter(P.get());
    TRpProgressForm* Progress = New<TRpProgressForm>(nullptr);
    Progress->SetRpPrinter(P.get());
    int Closed = 0;
    P->AfterPreview = [&](TObject*) {
        ++Closed;
        if (Progress) std::exchange(Progress, nullptr)->Free();
    };
    P.reset();
    EXPECT_EQ(Closed, 1);
    EXPECT_EQ(Progress, nullptr);
    EXPECT_EQ(V->RpPrinter(), nullptr);
    V->Free();
}

// A drag over the shown page reaches the handlers the preview's owner set, with the page image
// as the sender and the point in the page's coordinates; without handlers the page takes no drop.
// The page dragged itself ends through the owner's end-of-drag handler.
TEST(RpPreviewControl, DragsOverThePageReachTheOwnersHandlers) {
    TFakePrinterScope fake;
    TOwned<TRpPrinter> P = NewOwned<TRpPrinter>();
    TForm* Form = New<TForm>(nullptr);
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(0, 0, 500, 360);
    TPanel* Source = New<TPanel>(Form);
    Source->SetBounds(10, 10, 80, 80);
    Source->SetParent(Form);
    TObject* SourceEndTarget = nullptr;
    Source->OnEndDrag = [&](TObject*, TObject* T, int, int) { SourceEndTarget = T; };
    Form->Show();
    for (bool handlers : {true, false}) {
        SCOPED_TRACE(handlers ? "handlers set" : "no handlers");
        TRpPreview* V = New<TRpPreview>(Form);
        V->SetParent(Form);
        V->SetBounds(150, 10, 300, 300);
        std::vector<TDragState> States;
        TObject* OverSender = nullptr;
        TObject* DropSender = nullptr;
        TObject* Dropped = nullptr;
        TPoint DropAt(-1, -1);
        TObject* EndSender = nullptr;
        int Ends = 0;
        if (handlers) {
            V->OnDragOver = [&](TObject* S, TObject* Src, int, int, TDragState St, bool& Accept) {
                OverSender = S;
                States.push_back(St);
                Accept = Src == Source;
            };
            V->OnDragDrop = [&](TObject* S, TObject* Src, int X, int Y) {
                DropSender = S;
                Dropped = Src;
                DropAt = TPoint(X, Y);
            };
            V->OnEndDrag = [&](TObject* S, TObject*, int, int) {
                EndSender = S;
                ++Ends;
            };
        }
        V->SetRpPrinter(P.get());
        V->SetZoom(50);
        Pump();
        TRpPreviewImage* Image = V->PreviewImage();
        const QPoint OnPage = Image->ClientToScreen(TPoint(20, 30)).ToQPoint();

        // From the panel onto the page.
        SourceEndTarget = Source;
        QWidget* w = Source->Handle();
        SendMouse(w, QEvent::MouseButtonPress, QPointF(20, 20));
        Source->BeginDrag(true);
        SendHeldMove(w, OnPage);
        SendMouse(w, QEvent::MouseButtonRelease, w->mapFromGlobal(OnPage));
        EXPECT_FALSE(Source->Dragging());
        if (handlers) {
            ASSERT_FALSE(States.empty());
            EXPECT_EQ(States.front(), dsDragEnter);
            EXPECT_EQ(OverSender, Image);
            EXPECT_EQ(DropSender, Image);
            EXPECT_EQ(Dropped, Source);
            EXPECT_EQ(DropAt, TPoint(20, 30));
            EXPECT_EQ(SourceEndTarget, Image);
        } else {
            EXPECT_EQ(SourceEndTarget, nullptr) << "the page takes no drop";
        }

        // The page itself dragged onto the panel, which takes nothing.
        QWidget* box = Image->Parent()->Handle();
        SendMouse(box, QEvent::MouseButtonPress, box->mapFromGlobal(OnPage));
        Image->BeginDrag(true);
        SendHeldMove(box, Source->ClientToScreen(TPoint(40, 40)).ToQPoint());
        SendMouse(box, QEvent::MouseButtonRelease, box->mapFromGlobal(Source->ClientToScreen(TPoint(40, 40)).ToQPoint()));
        EXPECT_FALSE(Image->Dragging());
        EXPECT_EQ(Ends, handlers ? 1 : 0);
        EXPECT_EQ(EndSender, handlers ? static_cast<TObject*>(Image) : nullptr);
        V->Free();
    }
    Form->Free();
    Pump();
}

namespace {

// The longest run of dark pixels down column X (Across false) or along row Y (Across true) of I.
int DarkRun(const QImage& I, int At, bool Across) {
    int Best = 0, Run = 0;
    const int N = Across ? I.width() : I.height();
    for (int i = 0; i < N; ++i) {
        const QRgb C = Across ? I.pixel(i, At) : I.pixel(At, i);
        Run = qGray(C) < 0x80 ? Run + 1 : 0;
        Best = std::max(Best, Run);
    }
    return Best;
}

// The longest dark run of any column (Across false) or row (Across true) inside the box.
int LongestLine(const QImage& I, const QRect& Box, bool Across) {
    const QImage Part = I.copy(Box);
    int Best = 0;
    for (int i = 0; i < (Across ? Part.height() : Part.width()); ++i) Best = std::max(Best, DarkRun(Part, i, Across));
    return Best;
}

}  // namespace

// Frames of one pixel, shown at half size in the preview and in a thumbnail, keep every side: a
// fill scaled below a pixel is drawn one pixel wide.
TEST(RpPreviewControl, OnePixelFramesShowAtHalfSizeAndInThumbnails) {
    TFakePrinterScope fake;
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* Report = NewReportOnA5(Root.get());
    TRpBand* Detail = Report->CreateBand(rbDetail);
    Detail->SetNativeHeight(1800);
    // Boxes at odd and even places, so that some sides fall between the pixels of the half size.
    const int Lefts[] = {100, 713, 1000}, Tops[] = {100, 607, 1111};
    for (int i = 0; i < 3; ++i) {
        auto* L = New<TRpLabel>(Root.get());
        L->SetParent(Detail);
        L->Size()->SetUnits(Native);
        L->Size()->SetLeft(Lefts[i]);
        L->Size()->SetTop(Tops[i]);
        L->Size()->SetWidth(300 + 3 * i);
        L->Size()->SetHeight(400 + 5 * i);
        L->SetAutoSize(false);
        L->SetCaption(u"."_s);
        for (auto Side : {&TRpFrame::SetDrawLeft, &TRpFrame::SetDrawTop, &TRpFrame::SetDrawRight, &TRpFrame::SetDrawBottom})
            (L->Frame()->*Side)(true);
    }
    Report->OnNeedData = [N = 0](TObject*, bool& More) mutable { More = N++ < 1; };
    Report->Prepare();
    TRpPrinter* P = Report->RpPrinter();
    ASSERT_EQ(P->PageCount(), 1);
    TOwned<TMetafile> Page(P->GetPage(1));
    ASSERT_TRUE(Page);

    // A page drawn into a box of the given size: the frames' boxes scaled to it.
    auto CheckFrames = [&](const QImage& I, const QRect& Sheet, double Sx, double Sy, const char* What) {
        SCOPED_TRACE(What);
        const int PageLeft = 100, PageTop = 100;  // the margins: where band positions start
        for (int i = 0; i < 3; ++i) {
            const double L = (PageLeft + Lefts[i]) * Sx, T = (PageTop + Tops[i]) * Sy;
            const double W = (300 + 3 * i) * Sx, H = (400 + 5 * i) * Sy;
            const QRect Box(Sheet.left() + int(L) - 3, Sheet.top() + int(T) - 3, int(W) + 7, int(H) + 7);
            // each side, on its own: the left and right halves, the top and bottom halves
            const QRect LeftHalf(Box.left(), Box.top(), Box.width() / 2, Box.height());
            const QRect RightHalf(Box.left() + Box.width() / 2, Box.top(), Box.width() - Box.width() / 2, Box.height());
            const QRect TopHalf(Box.left(), Box.top(), Box.width(), Box.height() / 2);
            const QRect BottomHalf(Box.left(), Box.top() + Box.height() / 2, Box.width(), Box.height() - Box.height() / 2);
            EXPECT_GE(LongestLine(I, LeftHalf, false), int(H) - 2) << "left side of box " << i;
            EXPECT_GE(LongestLine(I, RightHalf, false), int(H) - 2) << "right side of box " << i;
            EXPECT_GE(LongestLine(I, TopHalf, true), int(W) - 2) << "top side of box " << i;
            EXPECT_GE(LongestLine(I, BottomHalf, true), int(W) - 2) << "bottom side of box " << i;
        }
    };

    // the preview control at 50 %
    TOwned<TForm> Form = NewOwned<TForm>(nullptr);
    Form->SetBounds(0, 0, 700, 700);
    TRpPreview* V = New<TRpPreview>(Form.get());
    V->SetParent(Form.get());
    V->SetBounds(0, 0, 690, 690);
    Form->Show();
    V->SetRpPrinter(P);
    V->SetZoom(50);
    Pump();
    TRpPreviewImage* Img = V->PreviewImage();
    ASSERT_TRUE(Img->ImageOK());
    const QImage Shown = Grab(V);
    const TPoint At = Img->ClientToScreen(TPoint(0, 0)) - V->ClientToScreen(TPoint(0, 0));
    const QRect Sheet(At.X, At.Y, Img->Width(), Img->Height());
    CheckFrames(Shown, Sheet, double(Sheet.width()) / 1480, double(Sheet.height()) / 2100, "50 %");

    // a thumbnail: the sheet a tenth of the page's width
    TBitmap Thumb;
    Thumb.SetSize(160, 220);
    Thumb.Canvas()->Brush()->SetColor(clWhite);
    Thumb.Canvas()->FillRect(TRect(0, 0, 160, 220));
    ClipPagePainting = true;
    PaintPage(Page.get(), Thumb.Canvas(), TRect(0, 0, 152, 214), true);
    ClipPagePainting = false;
    const QImage Small = Thumb.ToImage().convertToFormat(QImage::Format_RGB32);
    CheckFrames(Small, QRect(0, 0, 152, 214), 152.0 / 1480, 214.0 / 2100, "thumbnail");
    V->SetRpPrinter(nullptr);
    Form->Hide();
}

TEST(RpPreviewControl, PaintPageDrawsSheetBorderAndShadow) {
    TFakePrinterScope fake;
    TOwned<TRpPrinter> P = NewOwned<TRpPrinter>();
    P->SetPaperSize(A5);
    P->BeginDoc();
    P->NewPage();
    P->Canvas()->Brush()->SetColor(clRed);
    P->Canvas()->FillRect(TRect(0, 0, 2000, 2000));  // the whole page red
    P->EndDoc();
    TOwned<TMetafile> page(P->GetPage(1));
    TBitmap bmp;
    bmp.SetSize(100, 140);
    bmp.Canvas()->Brush()->SetColor(clBlue);
    bmp.Canvas()->FillRect(TRect(0, 0, 100, 140));
    ClipPagePainting = true;
    PaintPage(page.get(), bmp.Canvas(), TRect(0, 0, 100, 140), false);
    ClipPagePainting = false;
    const QImage img = bmp.ToImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(img.pixelColor(0, 50), QColor(Qt::black));    // border, left
    EXPECT_EQ(img.pixelColor(97, 50), QColor(Qt::black));   // border, right
    EXPECT_EQ(img.pixelColor(99, 50), QColor(Qt::black));   // shadow
    EXPECT_EQ(img.pixelColor(50, 139), QColor(Qt::black));  // shadow below
    EXPECT_EQ(img.pixelColor(50, 50), QColor(Qt::red));     // the page, clipped to the sheet
    EXPECT_EQ(img.pixelColor(99, 0), QColor(Qt::blue));     // the shadow starts 2 pixels down
}

namespace {

// A page's sums, right-aligned as the reports print them, recorded as the report printer records
// a page (on the screen's measuring device, each character's advance in the record).
TMetafile* SumsPage() {
    auto* page = New<TMetafile>();
    page->SetWidth(200);
    page->SetHeight(60);
    TMetafileCanvas c(page, ScreenDC());
    c.Font()->SetName(u"Arial"_s);
    c.Font()->SetHeight(-13);
    c.Brush()->SetStyle(bsClear);
    SetTextAlign(c.Handle(), TA_RIGHT);
    c.TextOut(180, 5, u"1037,00"_s);
    c.TextOut(180, 25, u"98765,43210"_s);
    // a caller that places the letters itself (spaced out) keeps its places
    SetTextAlign(c.Handle(), TA_LEFT);
    const int spaced[] = {20, 20, 20};
    ExtTextOut(c.Handle(), 10, 40, 0, nullptr, u"ИТГ"_s, spaced);
    return page;
}

// The texts a page played onto it draws, with the advances it is given.
class TTextRecorderDC : public TMeasureDC {
public:
    struct TText {
        String Text;
        std::vector<int> Dx;
    };
    std::vector<TText> Texts;
    void ExtTextOut(int, int, unsigned, const TRect*, const String& Text, const int* Dx) override {
        Texts.push_back({Text, Dx ? std::vector<int>(Dx, Dx + Text.size()) : std::vector<int>()});
    }
};

}  // namespace

// At any zoom a sum is drawn as one run in the zoomed font, exactly as the font draws it (its
// advances rounded at the recording resolution and scaled broke "1037,00" into "1037,0 0"), at its
// place: its right edge where the zoom puts it.
TEST(RpPreviewControl, PageTextsKeepTheirGlyphsTogetherAtEveryZoom) {
    TOwned<TMetafile> page(SumsPage());
    for (int zoom : {75, 100, 123, 150}) {
        SCOPED_TRACE(zoom);
        const double scale = zoom / 100.0;
        const int w = int(std::lround(200 * scale)), h = int(std::lround(60 * scale));
        TBitmap played, own;
        for (TBitmap* b : {&played, &own}) {
            b->SetSize(w, h);
            b->Canvas()->Brush()->SetColor(clWhite);
            b->Canvas()->FillRect(TRect(0, 0, w, h));
        }
        PlayEnhMetaFile(played.Canvas()->Handle(), page->Data(), TRect(0, 0, w, h));
        // the same sums drawn straight in the zoomed font, right-aligned at the zoomed places
        TCanvas* c = own.Canvas();
        c->Font()->SetName(u"Arial"_s);
        c->Font()->SetHeight(-int(std::lround(13 * scale)));
        c->Brush()->SetStyle(bsClear);
        SetTextAlign(c->Handle(), TA_RIGHT);
        const int right = int(std::lround(180 * scale));
        c->TextOut(right, int(std::lround(5 * scale)), u"1037,00"_s);
        c->TextOut(right, int(std::lround(25 * scale)), u"98765,43210"_s);
        const QImage a = played.ToImage().convertToFormat(QImage::Format_RGB32);
        const QImage b = own.ToImage().convertToFormat(QImage::Format_RGB32);
        const int sumsBottom = int(std::lround(40 * scale));  // the spaced letters below are apart
        EXPECT_EQ(a.copy(0, 0, w, sumsBottom), b.copy(0, 0, w, sumsBottom));
        if (zoom == 123 && std::getenv("SDELKA_SHOTS")) {
            a.scaled(w * 4, h * 4).save(QDir(QString::fromLocal8Bit(std::getenv("SDELKA_SHOTS"))).filePath(u"sums123.png"_s));
        }

        // what the player hands the device: the sums with no advances of their own, the spaced
        // letters with theirs at the zoom
        TTextRecorderDC dc;
        PlayEnhMetaFile(&dc, page->Data(), TRect(0, 0, w, h));
        ASSERT_EQ(dc.Texts.size(), 3u);
        EXPECT_TRUE(dc.Texts[0].Dx.empty());
        EXPECT_TRUE(dc.Texts[1].Dx.empty());
        EXPECT_EQ(dc.Texts[2].Text, u"ИТГ"_s);
        ASSERT_EQ(dc.Texts[2].Dx.size(), 3u);
        EXPECT_EQ(dc.Texts[2].Dx[0] + dc.Texts[2].Dx[1] + dc.Texts[2].Dx[2], int(std::lround(60 * scale)));
    }
}

// ---- the dialogs -------------------------------------------------------------------------------

TEST(RpDialogs, SearchDialogCountsOnlyTheSearchButton) {
    TScriptedResponder R;
    TResponderScope scope(&R);
    TOwned<TSearchDlg> D = NewOwned<TSearchDlg>(nullptr);
    EXPECT_EQ(D->Caption(), u"Search for Text"_s);
    EXPECT_TRUE(D->cancel);  // closed any other way: cancelled
    R.AnswerModal([](TCustomForm* F) {
        auto* S = static_cast<TSearchDlg*>(F);
        S->Edit1->SetText(u"смена"_s);
        S->CheckBox1->SetChecked(true);
        Click(S->Handle(), QPointF(S->SpeedButton2->Left() + 5, S->SpeedButton2->Top() + 5));
    });
    D->ShowModal();
    EXPECT_FALSE(D->cancel);
    EXPECT_EQ(D->GetSearchText(), u"смена"_s);
    EXPECT_TRUE(D->GetCase());
}

TEST(RpDialogs, ProgressShowsEveryFifthPercent) {
    TFakePrinterScope fake;
    TOwned<TRpPrinter> P = NewOwned<TRpPrinter>();
    TRpProgressForm* F = New<TRpProgressForm>(nullptr);
    F->FRpPrinter = P.get();
    P->SetClient(F);
    P->SetProgress(42);
    DispatchPostedMessages();
    EXPECT_EQ(F->Gauge->Position(), 0);
    P->SetProgress(45);
    DispatchPostedMessages();
    EXPECT_EQ(F->Gauge->Position(), 45);
    EXPECT_EQ(F->Info->Caption(), u"45%  Completed"_s);
    P->SetClient(nullptr);
    F->Free();
}

// The real print dialog opens in the middle of the screen across and a third of the free height
// down, not over the preview it is called from.
TEST(RpDialogs, ThePrintDialogOpensCentredAndAThirdDown) {
    TFakePrinterScope fake;
    TQtResponder Qt;
    TResponderScope scope(&Qt);
    TOwned<TForm> Preview = NewOwned<TForm>(nullptr);
    Preview->SetBounds(0, 0, 300, 200);
    Preview->Show();
    Pump();
    QRect Seen, Free;
    QTimer Timer;
    QObject::connect(&Timer, &QTimer::timeout, [&] {
        for (QWidget* W : QApplication::topLevelWidgets())
            if (auto* D = qobject_cast<QDialog*>(W); D && D->isVisible()) {
                Seen = D->frameGeometry();
                Free = D->screen()->availableGeometry();
                D->reject();
            }
    });
    Timer.start(20);
    TOwned<TRpPrintDialog> D = NewOwned<TRpPrintDialog>(nullptr);
    EXPECT_FALSE(D->Execute());
    Timer.stop();
    ASSERT_TRUE(Seen.isValid());
    EXPECT_NEAR(Seen.left(), Free.left() + (Free.width() - Seen.width()) / 2, 2);
    EXPECT_NEAR(Seen.top(), Free.top() + (Free.height() - Seen.height()) / 3, 2);
    Preview->Hide();
}

TEST(RpDialogs, PrintDialogKeepsThePrintersCopiesForOne) {
    TFakePrinterScope fake({TFakePrinterBackend::Device(u"Fake A"_s), TFakePrinterBackend::Device(u"Fake B"_s)});
    TScriptedResponder R;
    TResponderScope scope(&R);
    TOwned<TRpPrintDialog> D = NewOwned<TRpPrintDialog>(nullptr);
    D->SetCopies(3);
    R.AnswerDialog([](TCommonDialog* Dlg) {
        auto* pd = static_cast<TPrintDialog*>(Dlg);
        EXPECT_EQ(pd->Copies(), 3);
        EXPECT_TRUE(pd->ScreenThirdDown());
        pd->SetCopies(1);
        pd->SetPrintRange(prPageNums);
        pd->SetFromPage(2);
        pd->SetToPage(4);
        return true;
    });
    ASSERT_TRUE(D->Execute());
    EXPECT_EQ(D->Copies(), 3);  // one copy reported: the printer's own count stands
    EXPECT_EQ(D->PrintRange, prPageNums);
    EXPECT_EQ(D->FromPage, 2);
    EXPECT_EQ(D->ToPage, 4);
    R.AnswerDialog([](TCommonDialog*) { return false; });
    D->FromPage = 7;
    EXPECT_FALSE(D->Execute());
    EXPECT_EQ(D->FromPage, 7);

    // Print to file goes in and comes back; the pages come back whatever the range.
    D->PrintToFile = true;
    D->FromPage = 1;
    D->ToPage = 5;
    R.AnswerDialog([](TCommonDialog* Dlg) {
        auto* pd = static_cast<TPrintDialog*>(Dlg);
        EXPECT_TRUE(pd->PrintToFile());
        pd->SetPrintToFile(false);
        pd->SetPrintRange(prAllPages);
        pd->SetFromPage(3);
        pd->SetToPage(3);
        return true;
    });
    ASSERT_TRUE(D->Execute());
    EXPECT_FALSE(D->PrintToFile);
    EXPECT_EQ(D->PrintRange, prAllPages);
    EXPECT_EQ(D->FromPage, 3);
    EXPECT_EQ(D->ToPage, 3);
    R.AnswerDialog([](TCommonDialog* Dlg) {
        static_cast<TPrintDialog*>(Dlg)->SetPrintToFile(true);
        return true;
    });
    ASSERT_TRUE(D->Execute());
    EXPECT_TRUE(D->PrintToFile);
}

// ---- the standard window -----------------------------------------------------------------------

// Up and Down pressed where the focus is scroll the page and go on to the next or the previous one,
// before the arrows could move the focus.
TEST_F(RpPreviewWindow, UpAndDownScrollThePageAndTurnIt) {
    TFakePrinterScope fake;
    PreviewFixture F;
    F.Report->Prepare();
    TRpPrinter* P = F.Report->RpPrinter();
    TRpStandardPreview* W = nullptr;
    {
        TOwned<TObject> pi(PreviewInterfaceClass->CreateObject(nullptr));
        W = static_cast<TRpStandardPreview*>(static_cast<TRpPreviewInterface*>(pi.get())->Show(P));
    }
    ASSERT_NE(W, nullptr);
    W->SetBounds(0, 0, 951, 600);
    Pump();
    ClickTool(W->Zoom100);
    Pump();
    TControlScrollBar* V = W->RpPreview->VertScrollBar();
    ASSERT_GT(V->Range(), W->RpPreview->Height() + 3 * V->Increment());
    for (TWinControl* Focus : std::initializer_list<TWinControl*>{W->RpPreview, W->ZoomPickButton->Parent()}) {
        SCOPED_TRACE(Focus->Name().toStdString());
        if (Focus->CanFocus()) Focus->SetFocus();
        W->FirstPageClick(W);
        V->SetPosition(0);
        Pump();
        SendKeyToWindow(W->Handle(), Qt::Key_Down);
        EXPECT_EQ(V->Position(), V->Increment());
        SendKeyToWindow(W->Handle(), Qt::Key_Down);
        EXPECT_EQ(V->Position(), 2 * V->Increment());
        SendKeyToWindow(W->Handle(), Qt::Key_Up);
        EXPECT_EQ(V->Position(), V->Increment());
        // at the bottom Down turns to the next page, and Up at the top back to the one before
        V->SetPosition(V->Range() - W->RpPreview->Height() - 1);
        SendKeyToWindow(W->Handle(), Qt::Key_Down);
        EXPECT_EQ(W->RpPreview->PageNumber(), 2);
        V->SetPosition(1);
        SendKeyToWindow(W->Handle(), Qt::Key_Up);
        EXPECT_EQ(W->RpPreview->PageNumber(), 1);
        EXPECT_EQ(W->StatusBar->Panels()->Items(1)->Text(), u"Page 1 of 5"_s);
    }
    W->Close();
    Pump();
}

TEST_F(RpPreviewWindow, PagesZoomSearchFilesPrintAndClose) {
    SetPrinter(nullptr);  // the standard backend and its "PDF file" printer
    TScriptedResponder R;
    TResponderScope scope(&R);
    PreviewFixture F;
    F.Report->Prepare();
    TRpPrinter* P = F.Report->RpPrinter();
    ASSERT_EQ(P->PageCount(), 5);
    TRpStandardPreview* W = nullptr;
    {
        TOwned<TObject> pi(PreviewInterfaceClass->CreateObject(nullptr));
        W = static_cast<TRpStandardPreview*>(static_cast<TRpPreviewInterface*>(pi.get())->Show(P));
    }
    ASSERT_NE(W, nullptr);
    EXPECT_EQ(P->PreviewControl(), W);
    EXPECT_EQ(W->Caption(), u"Report Preview : Выработка"_s);
    EXPECT_EQ(W->PreviewReport(), F.Report);
    W->SetBounds(0, 0, 951, 700);
    Pump();
    EXPECT_EQ(W->StatusBar->Panels()->Items(1)->Text(), u"Page 1 of 5"_s);
    EXPECT_TRUE(W->ZoomFit->Down());
    EXPECT_TRUE(W->Print->Enabled());
    EXPECT_FALSE(W->CancelButton->Enabled());

    // Paging by buttons and keys.
    ClickTool(W->nextPage);
    EXPECT_EQ(W->RpPreview->PageNumber(), 2);
    ClickTool(W->LastPage);
    EXPECT_EQ(W->RpPreview->PageNumber(), 5);
    ClickTool(W->PreviousPage);
    EXPECT_EQ(W->RpPreview->PageNumber(), 4);
    SendKey(W->Handle(), Qt::Key_Home);
    EXPECT_EQ(W->RpPreview->PageNumber(), 1);
    SendKey(W->Handle(), Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(W->RpPreview->PageNumber(), 2);
    SendKey(W->Handle(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(W->RpPreview->PageNumber(), 5);
    EXPECT_EQ(W->StatusBar->Panels()->Items(1)->Text(), u"Page 5 of 5"_s);
    R.AnswerInput(true, u"3"_s);
    ClickTool(W->GotoPageButton);
    EXPECT_EQ(R.LastCall().Caption, u"Select a page from 1 to 5"_s);
    EXPECT_EQ(W->RpPreview->PageNumber(), 3);
    EXPECT_EQ(W->ThumbGrid->Row(), 2);
    R.AnswerInput(true, u"77"_s);
    ClickTool(W->GotoPageButton);
    EXPECT_EQ(W->RpPreview->PageNumber(), 1);

    // Zoom: 100% and to the width, each grabbed and looked at.
    ClickTool(W->Zoom100);
    Pump();
    EXPECT_EQ(W->RpPreview->Zoom(), 100);
    EXPECT_EQ(W->StatusBar->Panels()->Items(2)->Text(), u"Zoom 100%"_s);
    TRpPreviewImage* I = W->RpPreview->PreviewImage();
    EXPECT_EQ(I->Width(), P->XSize(1480) + 4);
    const QImage at100 = Grab(W);
    at100.save(TempFile(u"preview100.png"_s));
    {
        // The sheet's border and the page's first line of text, where the page puts them.
        const QPoint o = I->Parent()->Handle()->mapTo(W->Handle(), QPoint(I->Left(), I->Top()));
        EXPECT_EQ(at100.pixelColor(o + QPoint(0, 40)), QColor(Qt::black));
        EXPECT_EQ(at100.pixelColor(o + QPoint(I->Width() - 3, 40)), QColor(Qt::black));
        EXPECT_EQ(at100.pixelColor(o + QPoint(20, 20)), QColor(Qt::white));
        int ink = 0;
        for (int y = P->YSize(200); y < P->YSize(300); ++y)
            for (int x = P->XSize(200); x < P->XSize(700); ++x) ink += qGray(at100.pixel(o + QPoint(x, y))) < 128;
        EXPECT_GT(ink, 50);
    }
    ClickTool(W->ZoomToWidth);
    Pump();
    EXPECT_TRUE(W->ZoomToWidth->Down());
    const int widthZoom = W->RpPreview->Zoom();
    EXPECT_NEAR(I->Width(), W->RpPreview->Width() * 90 / 100, 6);
    Grab(W).save(TempFile(u"previewwidth.png"_s));
    W->SetBounds(0, 0, 1100, 700);  // the width follows a resized window, and so does the status
    Pump();
    EXPECT_GT(W->RpPreview->Zoom(), widthZoom);
    EXPECT_EQ(W->StatusBar->Panels()->Items(2)->Text(), u"Zoom %1%"_s.arg(W->RpPreview->Zoom()));

    // Search for a Cyrillic word in another case: the entry shows its page.
    R.AnswerModal([](TCustomForm* D) {
        auto* S = static_cast<TSearchDlg*>(D);
        S->Edit1->SetText(u"бригадир"_s);
        Click(S->Handle(), QPointF(S->SpeedButton2->Left() + 5, S->SpeedButton2->Top() + 5));
    });
    ClickTool(W->FindButton);
    EXPECT_EQ(W->Tabs->ActivePage(), W->TabSearchResult);
    ASSERT_EQ(W->SearchResultBox->Items()->Count(), 1);
    EXPECT_EQ(W->SearchResultBox->Items()->Strings(0), u"Page 3"_s);
    EXPECT_TRUE(W->SearchResultBox->Enabled());
    W->SearchResultBox->SetItemIndex(0);
    W->SearchResultBox->OnClick(W->SearchResultBox);
    EXPECT_EQ(W->RpPreview->PageNumber(), 3);
    // Match case finds nothing: one disabled entry. A dialog closed otherwise changes nothing.
    R.AnswerModal([](TCustomForm* D) {
        auto* S = static_cast<TSearchDlg*>(D);
        S->Edit1->SetText(u"бригадир"_s);
        S->CheckBox1->SetChecked(true);
        Click(S->Handle(), QPointF(S->SpeedButton2->Left() + 5, S->SpeedButton2->Top() + 5));
    });
    ClickTool(W->FindButton);
    EXPECT_EQ(W->SearchResultBox->Items()->Strings(0), u"No matching text"_s);
    EXPECT_FALSE(W->SearchResultBox->Enabled());
    R.AnswerModal([](TCustomForm* D) { static_cast<TSearchDlg*>(D)->Edit1->SetText(u"Рабочий"_s); });
    ClickTool(W->FindButton);
    EXPECT_EQ(W->SearchResultBox->Items()->Strings(0), u"No matching text"_s);

    // Save as a page file, without extension: .RPP is added. An unknown extension is refused aloud.
    const String bare = NewFile(u"pages"_s);
    Files << bare + u".RPP"_s;
    R.AnswerDialog([&](TCommonDialog* D) {
        auto* S = static_cast<TSaveDialog*>(D);
        EXPECT_EQ(S->Title(), u"Save report"_s);
        EXPECT_EQ(S->FileName(), u"*.PDF"_s);
        EXPECT_TRUE(S->Filter().startsWith(u"Raport file"_s));
        S->SetFileName(bare);
        S->SetFilterIndex(1);
        return true;
    });
    ClickTool(W->SaveReport);
    ASSERT_TRUE(FileExists(bare + u".RPP"_s));
    const String odd = NewFile(u"pages.abc"_s);
    R.AnswerDialog([&](TCommonDialog* D) {
        static_cast<TSaveDialog*>(D)->SetFileName(odd);
        return true;
    });
    const int messages = R.MessageCount();
    ClickTool(W->SaveReport);
    EXPECT_EQ(R.MessageCount(), messages + 1);
    EXPECT_TRUE(R.LastCall().Text.contains(u"ABC"_s));
    EXPECT_FALSE(FileExists(odd));

    // The page file loaded into a new preview holds the same pages.
    {
        TOwned<TRpPrinter> Loaded = NewOwned<TRpPrinter>();
        Loaded->Load(bare + u".RPP"_s);
        TRpStandardPreview* W2 = TRpStandardPreview::CreatePreview(nullptr, Loaded.get());
        W2->Show();
        Pump();
        ASSERT_EQ(W2->RpPrinter()->PageCount(), 5);
        for (int i = 1; i <= 5; ++i) EXPECT_EQ(PageBytes(Loaded.get(), i), PageBytes(P, i)) << i;
        EXPECT_EQ(W2->PreviewReport(), nullptr);
        EXPECT_EQ(W2->StatusBar->Panels()->Items(1)->Text(), u"Page 1 of 5"_s);
        W2->Free();
        EXPECT_FALSE(Loaded->ShowingPreview());
        PrintFromPagesFlag = false;
    }

    // Print pages 2 and 3 to the PDF file printer: the report runs again for the printer.
    const int pdf = Printer()->Printers()->IndexOf(PdfFilePrinterName());
    ASSERT_GE(pdf, 0);
    F.Report->ReportPrinterSettings()->SetPrinterIndex(pdf);
    F.Report->ReportPrinterSettings()->SetFirstPage(2);
    F.Report->ReportPrinterSettings()->SetLastPage(3);
    const String out = NewFile(u"print.pdf"_s);
    R.AnswerPrintFile(true, out);
    const int callsBefore = R.CallCount();
    int printEvents = 0;
    F.Report->OnStandPrevEvent = [&](TObject*, TStandPrevEventType T, const String&, bool&) { printEvents += T == spPrint; };
    ClickTool(W->Print);
    EXPECT_EQ(printEvents, 1);
    EXPECT_EQ(R.CallCount(), callsBefore + 1);  // only where the PDF goes
    ASSERT_TRUE(FileExists(out));
    EXPECT_TRUE(ToolText(u"pdfinfo"_s, {out}, 30000).contains(QRegularExpression(u"Pages:\\s+2\\b"_s)));
    const String text = ToolText(u"pdftotext"_s, {out, u"-"_s}, 30000);
    EXPECT_TRUE(text.contains(u"Страница 2"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Бригадир участка"_s));
    EXPECT_FALSE(text.contains(u"Страница 1"_s));
    EXPECT_TRUE(W->ExitButton->Enabled());
    EXPECT_EQ(W->RpPrinter(), P);  // the preview still shows its document

    // Closing tells the report (+4), which lets go of the document.
    bool closedEvent = false;
    F.Report->OnStandPrevEvent = [&](TObject* S, TStandPrevEventType T, const String&, bool&) {
        EXPECT_EQ(S, W);
        closedEvent |= T == spClose;
    };
    Click(W->ExitButton->Parent()->Handle(), QPointF(W->ExitButton->Left() + 10, W->ExitButton->Top() + 10));
    Pump();
    EXPECT_TRUE(closedEvent);
    EXPECT_EQ(F.Report->RpPrinter(), nullptr);
}

// With preview links kept, the mouse over the page tells the report which printed control it is
// over, off, or clicked; without them the report hears nothing.
TEST_F(RpPreviewWindow, TheMouseOverThePageReachesTheReportsLinkHandler) {
    TFakePrinterScope fake;
    TScriptedResponder R;
    TResponderScope scope(&R);
    PreviewFixture F;
    F.AddLinkedLabel();
    F.Report->Prepare();
    TRpPrinter* P = F.Report->RpPrinter();
    TRpLinkPage* Links = F.Report->PageLinkInfoList()->getPageRec(1);
    ASSERT_NE(Links, nullptr);
    ASSERT_GE(Links->Count(), 1);
    TPageItemRec* Item = Links->getItemRec(0);
    EXPECT_EQ(Item->controlname, u"Shift1"_s);

    struct THeard {
        TStandPrevMouseEventType Type;
        TPageItemRec* Item;
    };
    std::vector<THeard> Heard;
    F.Report->onStandPrevMouseEvent = [&](TObject*, TStandPrevMouseEventType T, TPageItemRec* I) { Heard.push_back({T, I}); };
    TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, P);
    W->Show();
    Pump();
    W->RpPreview->SetZoom(150);
    Pump();
    const double Scale = W->RpPreview->Zoom() / 100.0 * double(P->CurrentScreenDPI());
    TRpPreviewImage* Image = W->RpPreview->PreviewImage();
    auto Send = [&](QEvent::Type Type, double PageX, double PageY) {
        const QPointF At(Image->Left() + PageX * Scale, Image->Top() + PageY * Scale);
        SendMouse(Image->Parent()->Handle(), Type, At);
    };
    const double MidX = Item->left + Item->width / 2, MidY = Item->top + Item->height / 2;
    Send(QEvent::MouseMove, MidX, MidY);
    Send(QEvent::MouseMove, Item->left + Item->width + 40, MidY);
    Send(QEvent::MouseButtonPress, MidX, MidY);
    Send(QEvent::MouseButtonRelease, MidX, MidY);
    ASSERT_EQ(Heard.size(), 3u);
    EXPECT_EQ(Heard[0].Type, meMouseOver);
    EXPECT_EQ(Heard[0].Item, Item);
    EXPECT_EQ(Heard[1].Type, meMouseOut);
    EXPECT_EQ(Heard[1].Item, nullptr);
    EXPECT_EQ(Heard[2].Type, meMouseClick);
    EXPECT_EQ(Heard[2].Item, Item);
    // a click beside every control, and any mouse without preview links, say nothing
    Heard.clear();
    Send(QEvent::MouseButtonPress, Item->left + Item->width + 40, MidY);
    Send(QEvent::MouseButtonRelease, Item->left + Item->width + 40, MidY);
    F.Report->SetUsePreviewLinks(false);
    Send(QEvent::MouseMove, MidX, MidY);
    Send(QEvent::MouseButtonPress, MidX, MidY);
    Send(QEvent::MouseButtonRelease, MidX, MidY);
    EXPECT_TRUE(Heard.empty());
    // The report run again while the window shows this document: the link list is the new
    // document's, and the mouse over the earlier document's page says nothing.
    F.Report->SetUsePreviewLinks(true);
    F.Report->Prepare();
    ASSERT_NE(F.Report->RpPrinter(), P);
    ASSERT_EQ(W->RpPrinter(), P);
    ASSERT_NE(F.Report->PageLinkInfoList()->getPageRec(1), nullptr);
    Send(QEvent::MouseMove, MidX, MidY);
    Send(QEvent::MouseButtonPress, MidX, MidY);
    Send(QEvent::MouseButtonRelease, MidX, MidY);
    EXPECT_TRUE(Heard.empty());
    W->Close();
    Pump();
}

// A page file loaded into the window holds pages of its own: the report's links, made for the
// pages of its run, say nothing over them.
TEST_F(RpPreviewWindow, TheMouseOverALoadedFileSaysNothingOfTheReportsLinks) {
    TFakePrinterScope fake;
    TScriptedResponder R;
    TResponderScope scope(&R);
    const String other = NewFile(u"other.rpp"_s);
    {
        PreviewFixture Source;
        Source.Report->Prepare();
        Source.Report->RpPrinter()->Save(other);
    }
    PreviewFixture F;
    F.AddLinkedLabel();
    F.Report->Prepare();
    TRpPrinter* P = F.Report->RpPrinter();
    TRpLinkPage* Links = F.Report->PageLinkInfoList()->getPageRec(1);
    ASSERT_NE(Links, nullptr);
    ASSERT_GE(Links->Count(), 1);
    TPageItemRec* Item = Links->getItemRec(0);
    int Heard = 0;
    F.Report->onStandPrevMouseEvent = [&](TObject*, TStandPrevMouseEventType, TPageItemRec*) { ++Heard; };
    TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, P);
    W->Show();
    Pump();
    W->RpPreview->SetZoom(150);
    Pump();
    TRpPreviewImage* Image = W->RpPreview->PreviewImage();
    auto Send = [&](QEvent::Type Type, double PageX, double PageY) {
        const double Scale = W->RpPreview->Zoom() / 100.0 * double(P->CurrentScreenDPI());
        const QPointF At(Image->Left() + PageX * Scale, Image->Top() + PageY * Scale);
        SendMouse(Image->Parent()->Handle(), Type, At);
    };
    const double MidX = Item->left + Item->width / 2, MidY = Item->top + Item->height / 2;
    Send(QEvent::MouseMove, MidX, MidY);
    ASSERT_EQ(Heard, 1);  // the report's own document has its links
    Heard = 0;
    R.AnswerDialog([&](TCommonDialog* D) {
        static_cast<TOpenDialog*>(D)->SetFileName(other);
        return true;
    });
    W->LoadClick(W->LoadReport);
    Pump();
    ASSERT_EQ(W->RpPrinter(), P);
    W->RpPreview->SetZoom(150);
    Pump();
    Send(QEvent::MouseMove, MidX, MidY);
    Send(QEvent::MouseButtonPress, MidX, MidY);
    Send(QEvent::MouseButtonRelease, MidX, MidY);
    EXPECT_EQ(Heard, 0);
    W->Close();
    Pump();
}

// While the report generates in a thread of its own, that thread adds to the report's link list:
// the mouse over the page reads the list only once the run is over.
TEST_F(RpPreviewWindow, TheMouseReadsTheLinksOnceABackgroundRunIsOver) {
    TFakePrinterScope fake;
    PreviewFixture F;
    F.Records = 12;
    F.AddLinkedLabel();
    // where the linked label stands on page 1, from a run on this thread
    F.Report->Prepare();
    ASSERT_NE(F.Report->PageLinkInfoList()->getPageRec(1), nullptr);
    ASSERT_GE(F.Report->PageLinkInfoList()->getPageRec(1)->Count(), 1);
    const TPageItemRec* First = F.Report->PageLinkInfoList()->getPageRec(1)->getItemRec(0);
    const double MidX = First->left + First->width / 2, MidY = First->top + First->height / 2;

    std::atomic<int> records{0};
    std::atomic<bool> go{false};
    F.OnRecord = [&] {
        if (++records == 5) {
            QElapsedTimer t;
            t.start();
            while (!go && t.elapsed() < 20000) QThread::msleep(1);
        }
    };
    std::vector<TStandPrevMouseEventType> Heard;
    F.Report->onStandPrevMouseEvent = [&](TObject*, TStandPrevMouseEventType T, TPageItemRec*) { Heard.push_back(T); };
    F.Report->CreateInBGThread = true;
    F.Report->Preview();
    TRpPrinter* P = F.Report->RpPrinter();
    ASSERT_NE(P, nullptr);
    auto* W = dynamic_cast<TRpStandardPreview*>(P->PreviewControl());
    ASSERT_NE(W, nullptr);
    const bool shown = PumpUntil([&] { return W->RpPreview->PreviewImage()->ImageOK(); });
    if (!shown) go = true;
    ASSERT_TRUE(shown);
    TRpPreviewImage* Image = W->RpPreview->PreviewImage();
    auto Move = [&] {
        const double Scale = W->RpPreview->Zoom() / 100.0 * double(P->CurrentScreenDPI());
        SendMouse(Image->Parent()->Handle(), QEvent::MouseMove, QPointF(Image->Left() + MidX * Scale, Image->Top() + MidY * Scale));
    };
    EXPECT_TRUE(F.Report->RunningInBackground());
    Move();
    EXPECT_TRUE(Heard.empty());
    go = true;
    ASSERT_TRUE(PumpUntil([&] { return F.Report->Available() && !F.Report->RunningInBackground() && P->Status() == mpFinished; }));
    Pump();
    Move();
    ASSERT_EQ(Heard.size(), 1u);
    EXPECT_EQ(Heard[0], meMouseOver);
    W->Close();
    Pump();
}

TEST_F(RpPreviewWindow, VetoesProgressAndWindowsOfTheirOwn) {
    TFakePrinterScope fake;
    TScriptedResponder R;
    TResponderScope scope(&R);
    PreviewFixture A, B;
    A.Report->SetReportTitle(u"Первый"_s);
    B.Report->SetReportTitle(u"Второй"_s);
    A.Report->Prepare();
    B.Report->Prepare();
    TRpStandardPreview* WA = TRpStandardPreview::CreatePreview(nullptr, A.Report->RpPrinter());
    TRpStandardPreview* WB = TRpStandardPreview::CreatePreview(nullptr, B.Report->RpPrinter());
    WA->Show();
    WB->Show();
    // Two previews keep their own report and title.
    EXPECT_EQ(WA->PreviewReport(), A.Report);
    EXPECT_EQ(WB->PreviewReport(), B.Report);
    EXPECT_EQ(WA->StatusBar->Panels()->Items(3)->Text(), u"Первый"_s);
    EXPECT_EQ(WB->StatusBar->Panels()->Items(3)->Text(), u"Второй"_s);

    // A vetoed save asks nothing; the veto stays with its window.
    A.Report->OnStandPrevEvent = [](TObject*, TStandPrevEventType T, const String& Name, bool& Handled) {
        Handled = T == spSave && Name == u"Save"_s;
    };
    ClickTool(WA->SaveReport);
    EXPECT_EQ(R.CallCount(), 0);
    EXPECT_TRUE(WA->PreviewEventHandled());
    EXPECT_FALSE(WB->PreviewEventHandled());

    // Progress shows in steps of at least five.
    for (int p : {3, 7, 10}) WA->RpPreviewProgressUpdate(WA->RpPreview, p);
    EXPECT_EQ(WA->StatusBar->Panels()->Items(0)->Text(), u"7%"_s);

    // Loading a file that is not there says so.
    R.AnswerDialog([](TCommonDialog* D) {
        static_cast<TOpenDialog*>(D)->SetFileName(u"/nonexistent/pages.rpp"_s);
        return true;
    });
    ClickTool(WB->LoadReport);
    EXPECT_EQ(R.LastCall().Text, u"File does not exist"_s);
    WA->Close();
    WB->Close();
    Pump();
    EXPECT_EQ(A.Report->RpPrinter(), nullptr);
    EXPECT_EQ(B.Report->RpPrinter(), nullptr);
}

// A report freed while its window still shows the pages: the window forgets it and its printer,
// and its buttons and its closing no longer reach the report.
TEST_F(RpPreviewWindow, AReportFreedFirstLeavesTheWindowWithoutIt) {
    TFakePrinterScope fake;
    TScriptedResponder R;
    TResponderScope scope(&R);
    auto F = std::make_unique<PreviewFixture>();
    int events = 0;
    F->Report->OnStandPrevEvent = [&](TObject*, TStandPrevEventType, const String&, bool&) { ++events; };
    F->Report->Prepare();
    TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, F->Report->RpPrinter());
    W->Show();
    Pump();
    ASSERT_EQ(W->PreviewReport(), F->Report);
    events = 0;
    F.reset();
    EXPECT_EQ(W->PreviewReport(), nullptr);
    EXPECT_EQ(W->RpPrinter(), nullptr);
    ClickTool(W->CancelButton);
    W->CancelButtonClick(W->CancelButton);
    W->RpPreviewPageAvailable(W->RpPreview, 1);
    EXPECT_EQ(events, 0);
    TWeakRef<TRpStandardPreview> Shown(W);
    W->Close();
    Pump();
    EXPECT_EQ(Shown.Get(), nullptr);
    EXPECT_EQ(events, 0);
}

// A report run again while a window still shows its earlier document: the report keeps that
// document's printer until its window closes (then it goes), or until the report goes first (the
// window is then left without it). A preview control that shows another document lets go of it,
// and it goes with the next run.
TEST_F(RpPreviewWindow, AnEarlierDocumentGoesWhenItsPreviewLetsGoOfIt) {
    TFakePrinterScope fake;
    TScriptedResponder R;
    TResponderScope scope(&R);
    for (const bool ReportFirst : {false, true}) {
        SCOPED_TRACE(ReportFirst ? "report freed first" : "window closed first");
        auto F = std::make_unique<PreviewFixture>();
        F->Report->Prepare();
        TRpPrinter* Earlier = F->Report->RpPrinter();
        bool freed = false;
        Earlier->AddDestroyListener(&freed, [&freed](TRpPrinter*) { freed = true; });
        TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, Earlier);
        W->Show();
        Pump();
        F->Report->Prepare();
        ASSERT_NE(F->Report->RpPrinter(), Earlier);
        EXPECT_FALSE(freed);
        EXPECT_EQ(W->RpPrinter(), Earlier);
        if (ReportFirst) {
            F.reset();
            EXPECT_TRUE(freed);
            EXPECT_EQ(W->RpPrinter(), nullptr);
        }
        TWeakRef<TRpStandardPreview> Shown(W);
        W->Close();
        Pump();
        EXPECT_EQ(Shown.Get(), nullptr);
        EXPECT_TRUE(freed);
    }
    PreviewFixture F;
    F.Report->Prepare();
    TRpPrinter* Earlier = F.Report->RpPrinter();
    bool freed = false;
    Earlier->AddDestroyListener(&freed, [&freed](TRpPrinter*) { freed = true; });
    TRpPreview* V = New<TRpPreview>(nullptr);
    V->SetRpPrinter(Earlier);
    F.Report->Prepare();
    EXPECT_FALSE(freed);
    V->SetRpPrinter(F.Report->RpPrinter());
    F.Report->Prepare();
    EXPECT_TRUE(freed);
    V->Free();
}

namespace {

// Runs the window's search for Text through its search dialog.
void SearchTheWindowFor(TScriptedResponder& R, TRpStandardPreview* W, const String& Text) {
    R.AnswerModal([Text](TCustomForm* D) {
        auto* S = static_cast<TSearchDlg*>(D);
        S->Edit1->SetText(Text);
        S->SpeedButton2Click(S->SpeedButton2);
    });
    W->FindButtonClick(W->FindButton);
}

}  // namespace

// Loading a page file into the window drops the search results, which named pages of the document
// shown before.
TEST_F(RpPreviewWindow, LoadingAFileDropsTheSearchResultsOfTheDocumentBefore) {
    TFakePrinterScope fake;
    TScriptedResponder R;
    TResponderScope scope(&R);
    const String other = NewFile(u"other.rpp"_s);
    {
        PreviewFixture Source;
        Source.Records = 2;
        Source.Report->Prepare();
        Source.Report->RpPrinter()->Save(other);
    }
    PreviewFixture F;
    F.Report->Prepare();
    TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, F.Report->RpPrinter());
    W->Show();
    Pump();
    SearchTheWindowFor(R, W, u"Бригадир"_s);
    ASSERT_EQ(W->SearchResultBox->Items()->Count(), 1);
    ASSERT_EQ(W->SearchResultBox->Items()->Strings(0), u"Page 3"_s);
    R.AnswerDialog([&](TCommonDialog* D) {
        static_cast<TOpenDialog*>(D)->SetFileName(other);
        return true;
    });
    W->LoadClick(W->LoadReport);
    ASSERT_EQ(W->RpPrinter()->PageCount(), 2);
    EXPECT_EQ(W->SearchResultBox->Items()->Count(), 0);
    EXPECT_FALSE(W->SearchResultBox->Enabled());
    EXPECT_EQ(W->SearchTextLabel->Caption(), String());
    // A search of the loaded pages finds them.
    R.AnswerModal([](TCustomForm* D) {
        auto* S = static_cast<TSearchDlg*>(D);
        S->Edit1->SetText(u"страница 2"_s);
        S->SpeedButton2Click(S->SpeedButton2);
    });
    W->FindButtonClick(W->FindButton);
    ASSERT_EQ(W->SearchResultBox->Items()->Count(), 1);
    EXPECT_EQ(W->SearchResultBox->Items()->Strings(0), u"Page 2"_s);
    W->Close();
    Pump();
}

// A printer that makes another document while a window shows it: the search results were pages
// of the document before, and go; a click on one does not take the new document to its page.
TEST_F(RpPreviewWindow, AnotherDocumentOfThePrinterDropsTheSearchResults) {
    TFakePrinterScope fake;
    TScriptedResponder R;
    TResponderScope scope(&R);
    TOwned<TRpPrinter> P = NewOwned<TRpPrinter>();
    auto document = [&](int Pages, const String& Word, int On) {
        P->Cleanup();
        P->BeginDoc();
        for (int i = 1; i <= Pages; ++i) {
            P->NewPage();
            P->Canvas()->TextOut(100, 100, i == On ? Word : u"Текст"_s);
        }
        P->EndDoc();
    };
    document(3, u"Бригадир"_s, 3);
    TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, P.get());
    W->Show();
    Pump();
    SearchTheWindowFor(R, W, u"Бригадир"_s);
    ASSERT_EQ(W->SearchResultBox->Items()->Count(), 1);
    ASSERT_EQ(W->SearchResultBox->Items()->Strings(0), u"Page 3"_s);
    // pages that come for the same document keep them
    DispatchPostedMessages();
    Pump();
    ASSERT_EQ(W->SearchResultBox->Items()->Count(), 1);
    W->SelectPage(1);
    document(3, u"Бригадир"_s, 0);
    W->SearchResultBox->SetItemIndex(0);
    W->SearchResultBoxClick(W->SearchResultBox);
    EXPECT_EQ(W->RpPreview->PageNumber(), 1);
    EXPECT_EQ(W->SearchResultBox->Items()->Count(), 0);
    // and the page messages of another document drop them too
    R.AnswerModal([](TCustomForm* D) {
        auto* S = static_cast<TSearchDlg*>(D);
        S->Edit1->SetText(u"Текст"_s);
        S->SpeedButton2Click(S->SpeedButton2);
    });
    W->FindButtonClick(W->FindButton);
    ASSERT_EQ(W->SearchResultBox->Items()->Count(), 3);
    document(2, u"Бригадир"_s, 1);
    DispatchPostedMessages();
    Pump();
    EXPECT_EQ(W->SearchResultBox->Items()->Count(), 0);
    EXPECT_FALSE(W->SearchResultBox->Enabled());
    W->Close();
    Pump();
}

// The file dialogs of Load and Save run message loops of their own: a report freed meanwhile takes
// its page printer along, and the command then has nothing to load into or save.
TEST_F(RpPreviewWindow, AReportFreedWhileAFileDialogIsOpenLeavesNothingToLoadOrSave) {
    TFakePrinterScope fake;
    TScriptedResponder R;
    TResponderScope scope(&R);
    const String stored = NewFile(u"stored.rpp"_s);
    {
        PreviewFixture Source;
        Source.Report->Prepare();
        Source.Report->RpPrinter()->Save(stored);
    }
    for (const bool Load : {true, false}) {
        SCOPED_TRACE(Load ? "load" : "save");
        auto F = std::make_unique<PreviewFixture>();
        F->Report->Prepare();
        TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, F->Report->RpPrinter());
        W->Show();
        Pump();
        const String saved = NewFile(u"saved.rpp"_s);
        R.AnswerDialog([&](TCommonDialog* D) {
            static_cast<TOpenDialog*>(D)->SetFileName(Load ? stored : saved);
            F.reset();
            return true;
        });
        if (Load)
            W->LoadClick(W->LoadReport);
        else
            W->SaveClick(W->SaveReport);
        EXPECT_EQ(R.PendingAnswers(), 0);
        EXPECT_EQ(W->RpPrinter(), nullptr);
        EXPECT_FALSE(FileExists(saved));
        TWeakRef<TRpStandardPreview> Shown(W);
        W->Close();
        Pump();
        EXPECT_EQ(Shown.Get(), nullptr);
    }
    PrintFromPagesFlag = false;
}

// The search and printer-setup dialogs run message loops of their own: a report freed while one
// is open takes the pages with it, and the command ends there.
TEST_F(RpPreviewWindow, AReportFreedWhileTheSearchOrSetupDialogIsOpenEndsTheCommand) {
    TFakePrinterScope fake;
    TScriptedResponder R;
    TResponderScope scope(&R);
    for (const bool Search : {true, false}) {
        SCOPED_TRACE(Search ? "search" : "printer setup");
        auto F = std::make_unique<PreviewFixture>();
        F->Report->Prepare();
        TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, F->Report->RpPrinter());
        W->Show();
        Pump();
        if (Search) {
            R.AnswerModal([&](TCustomForm* D) {
                auto* S = static_cast<TSearchDlg*>(D);
                S->Edit1->SetText(u"Рабочий"_s);
                F.reset();
                S->SpeedButton2Click(S);
            });
            W->FindButtonClick(W->FindButton);
            EXPECT_EQ(W->SearchResultBox->Items()->Count(), 0);
            EXPECT_EQ(W->Tabs->ActivePage(), W->TabSearchResult);
        } else {
            R.AnswerDialog([&](TCommonDialog*) {
                F.reset();
                return true;
            });
            W->PrintSetupClick(W->PrintSetup);
        }
        EXPECT_EQ(R.PendingAnswers(), 0);
        EXPECT_EQ(W->RpPrinter(), nullptr);
        TWeakRef<TRpStandardPreview> Shown(W);
        W->Close();
        Pump();
        EXPECT_EQ(Shown.Get(), nullptr);
    }
}

TEST_F(RpPreviewWindow, PreviewOfTheReportWaitsForTheWindow) {
    TFakePrinterScope fake;
    PreviewFixture F;
    int shown = 0, closed = 0;
    F.Report->OnPreviewShowing = [&](TObject*) { ++shown; };
    F.Report->AfterPreview = [&](TObject*) { ++closed; };
    // Once the window shows the finished document, the user presses Escape.
    QTimer timer;
    int pages = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        TRpPrinter* P = F.Report->RpPrinter();
        auto* W = P ? dynamic_cast<TRpStandardPreview*>(P->PreviewControl()) : nullptr;
        if (!W || P->Status() != mpFinished || !P->ReportLoaded()) return;
        timer.stop();
        pages = W->RpPrinter()->PageCount();
        SendKey(W->Handle(), Qt::Key_Escape);
    });
    timer.start(5);
    F.Report->Preview();  // returns once the window has closed
    EXPECT_EQ(pages, 5);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(F.Report->RpPrinter(), nullptr);
    Pump();
}

TEST_F(RpPreviewWindow, BackgroundRunShowsPagesAsTheyComeAndCancels) {
    TFakePrinterScope fake;
    PreviewFixture F;
    F.Records = 200;
    std::atomic<bool> firstSeen{false};
    std::atomic<int> records{0};
    // The run waits after a few pages until the test has seen page 1 (or gives up).
    F.OnRecord = [&] {
        if (++records == 5) {
            QElapsedTimer t;
            t.start();
            while (!firstSeen && t.elapsed() < 20000) QThread::msleep(1);
        }
    };
    F.Report->CreateInBGThread = true;
    F.Report->Preview();  // opens the window and returns while the run goes on
    TRpPrinter* P = F.Report->RpPrinter();
    ASSERT_NE(P, nullptr);
    auto* W = dynamic_cast<TRpStandardPreview*>(P->PreviewControl());
    ASSERT_NE(W, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return W->RpPreview->PreviewImage()->ImageOK(); }));
    EXPECT_EQ(P->Status(), mpBusy);
    EXPECT_TRUE(W->CancelButton->Enabled());
    EXPECT_FALSE(W->Print->Enabled());
    Grab(W).save(TempFile(u"background.png"_s));
    // The last page while the run waits is the last one finished, not the one being drawn.
    ASSERT_TRUE(PumpUntil([&] { return W->LastPage->Enabled() && P->AvailablePages() >= P->PageCount() - 1; }));
    ClickTool(W->LastPage);
    EXPECT_EQ(W->RpPreview->PageNumber(), P->PageCount() - 1);
    EXPECT_GT(W->RpPreview->PageNumber(), 1);
    // Closing is refused while the run goes on; the window stays responsive.
    TScriptedResponder R;
    {
        TResponderScope scope(&R);
        W->Close();
        EXPECT_EQ(R.LastCall().Text, u"The report is still executing"_s);
    }
    ClickTool(W->CancelButton);
    firstSeen = true;
    ASSERT_TRUE(PumpUntil([&] { return F.Report->Available() && P->Status() == mpFinished; }));
    Pump(50);
    EXPECT_LT(P->PageCount(), 200);
    EXPECT_GE(P->PageCount(), 4);
    EXPECT_FALSE(W->CancelButton->Enabled());
    EXPECT_TRUE(W->Print->Enabled());
    W->Close();
    Pump();
    EXPECT_EQ(F.Report->RpPrinter(), nullptr);
}

// The thumbnails show each page as the sheet is drawn at the thumbnail's size: the pages of a run
// in the background as they come and once it is finished, and again at the new size when the
// side panel is widened.
namespace {

// Watches the thumbnail grid of a window: every thumbnail wholly in sight must show its page
// drawn on a picture of the thumbnail's size, for the pages the window may show so far.
struct TThumbWatch {
    TRpStandardPreview* W;
    TRpPrinter* P;
    std::map<int, TRect> Cells;  // the cells' boxes as the grid gives them to the window to draw

    TDrawCellEvent Kept;
    TWeakRef<TRpStandardPreview> Alive;  // the window may be freed first

    TThumbWatch(TRpStandardPreview* AW, TRpPrinter* AP) : W(AW), P(AP), Alive(AW) {
        TDrawGrid* G = W->ThumbGrid;
        Kept = G->OnDrawCell;
        G->OnDrawCell = [this, draw = G->OnDrawCell](TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State) {
            Cells[ARow] = Rect;
            draw(Sender, ACol, ARow, Rect, State);
        };
    }
    ~TThumbWatch() {
        if (Alive) W->ThumbGrid->OnDrawCell = Kept;
    }

    void Expect(const char* What, int AtLeast) {
        SCOPED_TRACE(What);
        TDrawGrid* G = W->ThumbGrid;
        Pump();
        // the thumbnails in sight are drawn over as many passes as they take
        ASSERT_TRUE(PumpUntil([&] { return !W->ThumbnailsPending(); }));
        Cells.clear();
        const QImage shown = G->Handle()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int pages = P->Status() == mpFinished ? P->PageCount() : P->AvailablePages();
        int checked = 0;
        for (int row = G->TopRow(); row < G->TopRow() + G->VisibleRowCount() && row < pages; ++row) {
            ASSERT_TRUE(Cells.count(row)) << "page " << row + 1;
            const TRect cell = Cells[row];
            const TRect area(cell.Left + W->ThumbLeftMargin, cell.Top + 10, cell.Right - 30, cell.Bottom - 10);
            ASSERT_GT(area.Width(), 20);
            ASSERT_GT(area.Height(), 20);
            TBitmap expected;
            expected.SetSize(area.Width(), area.Height());
            expected.Canvas()->Brush()->SetColor(clAppWorkSpace);
            expected.Canvas()->FillRect(TRect(0, 0, area.Width(), area.Height()));
            TOwned<TMetafile> page(P->GetPage(row + 1));
            ASSERT_TRUE(page);
            ClipPagePainting = true;
            PaintPage(page.get(), expected.Canvas(), TRect(0, 0, area.Width(), area.Height()), true);
            ClipPagePainting = false;
            EXPECT_TRUE(shown.copy(area.ToQRect()) == expected.ToImage()) << "page " << row + 1;
            ++checked;
        }
        EXPECT_GE(checked, AtLeast);
    }
};

}  // namespace

TEST_F(RpPreviewWindow, ThumbnailsShowTheirPagesAsTheyComeAndAtTheNewSize) {
    TFakePrinterScope fake;
    PreviewFixture F;
    F.Records = 12;
    std::atomic<int> records{0};
    std::atomic<bool> go{false};
    // the run waits after a few pages until the window has shown the first ones
    F.OnRecord = [&] {
        if (++records == 5) {
            QElapsedTimer t;
            t.start();
            while (!go && t.elapsed() < 20000) QThread::msleep(1);
        }
    };
    F.Report->CreateInBGThread = true;
    F.Report->Preview();
    TRpPrinter* P = F.Report->RpPrinter();
    ASSERT_NE(P, nullptr);
    auto* W = dynamic_cast<TRpStandardPreview*>(P->PreviewControl());
    ASSERT_NE(W, nullptr);
    W->SetWindowState(wsNormal);
    W->SetBounds(0, 0, 951, 700);
    TDrawGrid* G = W->ThumbGrid;
    TThumbWatch watch(W, P);
    auto expectThumbnails = [&](const char* What, int AtLeast) { watch.Expect(What, AtLeast); };
    const bool came = PumpUntil([&] { return P->AvailablePages() >= 2; });
    if (!came) go = true;
    ASSERT_TRUE(came) << P->AvailablePages() << " of " << P->PageCount();
    expectThumbnails("while the run waits", 2);
    go = true;
    ASSERT_TRUE(PumpUntil([&] { return F.Report->Available() && P->Status() == mpFinished; }));
    Pump(50);
    ASSERT_EQ(P->PageCount(), 12);
    expectThumbnails("finished", 2);
    const int narrow = W->ThumbDrawWidth;
    W->Tabs->SetWidth(W->Tabs->Width() + 90);
    Pump();
    ASSERT_GT(W->ThumbDrawWidth, narrow);
    expectThumbnails("wider", 1);
    // further down the document
    G->SetTopRow(8);
    expectThumbnails("pages 9 and on", 1);
    W->Close();
    Pump();
}

// A printer that makes another document while a window shows it: the thumbnails are of the new
// pages, also when the new document has as many pages as the one before or more.
TEST_F(RpPreviewWindow, ThumbnailsOfAnotherDocumentOfThePrinterShowItsPages) {
    TFakePrinterScope fake;
    TOwned<TRpPrinter> P = NewOwned<TRpPrinter>();
    auto document = [&](int Pages, int Size) {
        P->Cleanup();
        P->BeginDoc();
        for (int i = 0; i < Pages; ++i) {
            P->NewPage();
            P->Canvas()->Brush()->SetColor(clBlack);
            P->Canvas()->Rectangle(10, 10, Size, Size);
        }
        P->EndDoc();
    };
    document(3, 100);
    TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, P.get());
    W->SetWindowState(wsNormal);
    W->SetBounds(0, 0, 951, 700);
    W->Show();
    {
        TThumbWatch watch(W, P.get());
        watch.Expect("the first document", 2);
        for (int Pages : {3, 4}) {
            SCOPED_TRACE(Pages);
            document(Pages, 2000);
            DispatchPostedMessages();
            watch.Expect("the next document", 2);
        }
    }
    W->Close();
    Pump();
}

// A page file loaded into a window shows every page in the thumbnails, in a new window and in
// one whose document had fewer pages.
TEST_F(RpPreviewWindow, ThumbnailsShowEveryPageOfALoadedFile) {
    TFakePrinterScope fake;
    TScriptedResponder R;
    TResponderScope scope(&R);
    PreviewFixture F;
    const String file = NewFile(u"thumbs.rpp"_s);
    F.Report->Prepare();
    ASSERT_EQ(F.Report->RpPrinter()->PageCount(), 5);
    F.Report->RpPrinter()->Save(file);

    TOwned<TRpPrinter> Loose = NewOwned<TRpPrinter>();
    Loose->Load(file);
    TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, Loose.get());
    W->SetWindowState(wsNormal);
    W->SetBounds(0, 0, 951, 700);
    W->Show();
    {
        TThumbWatch watch(W, Loose.get());
        watch.Expect("a new window", 2);
        W->ThumbGrid->SetTopRow(3);
        watch.Expect("pages 4 and 5", 1);
    }
    W->Close();
    Pump();
    PrintFromPagesFlag = false;

    F.Records = 2;
    F.Report->Prepare();
    TRpPrinter* P = F.Report->RpPrinter();
    ASSERT_EQ(P->PageCount(), 2);
    TRpStandardPreview* W2 = TRpStandardPreview::CreatePreview(nullptr, P);
    W2->SetWindowState(wsNormal);
    W2->SetBounds(0, 0, 951, 700);
    W2->Show();
    Pump();
    R.AnswerDialog([&](TCommonDialog* D) {
        static_cast<TOpenDialog*>(D)->SetFileName(file);
        return true;
    });
    ClickTool(W2->LoadReport);
    ASSERT_EQ(W2->RpPrinter()->PageCount(), 5);
    {
        TThumbWatch watch(W2, W2->RpPrinter());
        W2->ThumbGrid->SetTopRow(2);
        watch.Expect("pages 3 and on, after loading", 2);
    }
    W2->Close();
    Pump();
}

// A window freed from an event handler right after its thumbnails were drawn: the grid's window
// goes a pass later than the form, and the pass's end must not reach the freed form.
TEST_F(RpPreviewWindow, AThumbnailPassOfAFreedWindowEndsWithIt) {
    TFakePrinterScope fake;
    PreviewFixture F;
    F.Report->Prepare();
    TRpPrinter* P = F.Report->RpPrinter();
    TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, P);
    W->SetWindowState(wsNormal);
    W->SetBounds(0, 0, 951, 700);
    W->Show();
    Pump();
    ASSERT_TRUE(PumpUntil([&] { return !W->ThumbnailsPending(); }));
    // thumbnails of a new size, drawn at once: their pass ends on a later turn of the event loop
    W->Tabs->SetWidth(W->Tabs->Width() + 90);
    W->ThumbGrid->Handle()->repaint();
    ASSERT_TRUE(W->ThumbnailsPending());
    {
        const THostDepthScope inAnEvent;
        W->Free();
    }
    Pump(50);
}

namespace {

// A filter of the registry that records what it was given.
class TPreviewRecordingFilter : public TRpExportFilter {
    SDELKA_CLASS(TPreviewRecordingFilter, TRpExportFilter)
protected:
    explicit TPreviewRecordingFilter(const String& AFilename = String()) : TRpExportFilter(AFilename) { LastFile = AFilename; }
    ~TPreviewRecordingFilter() override = default;

public:
    String GetFileExtension() override { return u"TST"_s; }
    String GetName() override { return u"Recording filter"_s; }
    void NewPage() override { ++Pages; }
    static inline String LastFile;
    static inline int Pages = 0;
};

// For one test: the recording filter registered, and what the export of stored pages to PDF was
// asked for recorded instead of written.
struct TSaveRecorder {
    struct TExported {
        TRpPrinter* Printer = nullptr;
        String File;
        int From = 0, To = 0;
    } Exported;
    std::function<void(TRpPrinter*, const String&, int, int)> Saved = RpMetafileExport;
    TSaveRecorder() {
        RpExportFilterLibrary()->AddFilter(RpExportFilterClass<TPreviewRecordingFilter>());
        RpMetafileExport = [this](TRpPrinter* P, const String& File, int From, int To) { Exported = {P, File, From, To}; };
    }
    ~TSaveRecorder() {
        RpMetafileExport = Saved;
        RpExportFilterLibrary()->RemoveFilter(RpExportFilterClass<TPreviewRecordingFilter>());
    }
    TSaveRecorder(const TSaveRecorder&) = delete;
    TSaveRecorder& operator=(const TSaveRecorder&) = delete;
};

}  // namespace

TEST_F(RpPreviewWindow, SavesThroughRegisteredFiltersAndPagesByWheel) {
    TFakePrinterScope fake;
    TScriptedResponder R;
    TResponderScope scope(&R);
    RpExportFilterLibrary()->AddFilter(RpExportFilterClass<TPreviewRecordingFilter>());
    struct TUnregister {
        ~TUnregister() { RpExportFilterLibrary()->RemoveFilter(RpExportFilterClass<TPreviewRecordingFilter>()); }
    } unregister;
    TPreviewRecordingFilter::Pages = 0;
    PreviewFixture F;
    F.Report->Prepare();
    TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, F.Report->RpPrinter());
    W->Show();
    Pump();

    // Without an extension the chosen filter's extension is added; the report runs through it.
    const String file = NewFile(u"export"_s);
    R.AnswerDialog([&](TCommonDialog* D) {
        auto* S = static_cast<TSaveDialog*>(D);
        EXPECT_TRUE(S->Filter().contains(u"Recording filter (*.TST)|*.TST"_s)) << S->Filter().toStdString();
        S->SetFileName(file);
        S->SetFilterIndex(2 + RpExportFilterLibrary()->Count() - 1);
        return true;
    });
    ClickTool(W->SaveReport);
    EXPECT_EQ(TPreviewRecordingFilter::LastFile, file + u".TST"_s);
    EXPECT_EQ(TPreviewRecordingFilter::Pages, 5);
    EXPECT_EQ(W->RpPrinter(), F.Report->RpPrinter());  // the preview keeps its document

    // The wheel turns pages like the arrow keys when the page fits.
    ASSERT_TRUE(W->ZoomFit->Down());
    QWidget* view = W->RpPreview->Handle();
    Wheel(view, QPointF(view->width() / 2.0, view->height() / 2.0), -1);
    EXPECT_EQ(W->RpPreview->PageNumber(), 2);
    Wheel(view, QPointF(view->width() / 2.0, view->height() / 2.0), 1);
    EXPECT_EQ(W->RpPreview->PageNumber(), 1);
    // At 200% the first turns scroll within the page.
    W->RpPreview->SetZoom(200);
    Wheel(view, QPointF(10, 10), -1);
    EXPECT_EQ(W->RpPreview->PageNumber(), 1);
    EXPECT_GT(W->RpPreview->VertScrollBar()->Position(), 0);
    W->Close();
    Pump();
}

// The type picked in the save dialog stays the one it listed when a filter is removed from the
// registry while the dialog is open: the save is abandoned with a word, never run through another
// filter or written as another type.
TEST_F(RpPreviewWindow, AFilterRemovedWhileTheSaveDialogListsItIsNotReplacedByAnother) {
    TFakePrinterScope fake;
    TScriptedResponder R;
    TResponderScope scope(&R);
    TSaveRecorder Recorder;
    TPreviewRecordingFilter::Pages = 0;
    TPreviewRecordingFilter::LastFile.clear();
    PreviewFixture F;
    F.Report->Prepare();
    TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, F.Report->RpPrinter());
    W->Show();
    Pump();
    const String file = NewFile(u"gone"_s);
    const int first = RpExportFilterLibrary()->Count() > 1 ? 2 : -1;
    const String firstExt = first > 0 ? RpExportFilterLibrary()->Filters(0)->Extension : String();
    R.AnswerDialog([&](TCommonDialog* D) {
        auto* S = static_cast<TSaveDialog*>(D);
        S->SetFileName(file);
        S->SetFilterIndex(2 + RpExportFilterLibrary()->Count() - 1);  // the recording filter, listed last
        RpExportFilterLibrary()->RemoveFilter(RpExportFilterClass<TPreviewRecordingFilter>());
        return true;
    });
    const int messages = R.MessageCount();
    ClickTool(W->SaveReport);
    EXPECT_EQ(TPreviewRecordingFilter::Pages, 0);
    EXPECT_EQ(R.MessageCount(), messages + 1);
    EXPECT_EQ(R.LastCall().Text, u"There is no export filter for files of type TST - save abandoned."_s);
    EXPECT_FALSE(QFileInfo::exists(file + u".TST"_s));
    if (first > 0) EXPECT_FALSE(QFileInfo::exists(file + u"."_s + firstExt));
    for (const char* Ext : {".pdf", ".PDF", ".RPP", ".xlsx", ".XLSX"}) EXPECT_FALSE(QFileInfo::exists(file + QLatin1String(Ext))) << Ext;
    W->Close();
    Pump();
}

// A preview with no report behind it (a page file loaded into a window of its own) saves its
// stored pages as PDF; a composite report's preview has its first report behind it, and its save
// and printer setup go to the composite.
TEST_F(RpPreviewWindow, SavingWithoutAReportExportsTheStoredPagesAndACompositeHasItsFirstReport) {
    TFakePrinterScope fake;
    TScriptedResponder R;
    TResponderScope scope(&R);
    TSaveRecorder Recorder;
    auto& Exported = Recorder.Exported;

    const String pages = NewFile(u"stored.rpp"_s);
    {
        PreviewFixture F;
        F.Report->Prepare();
        F.Report->RpPrinter()->Save(pages);
    }
    TOwned<TRpPrinter> P = NewOwned<TRpPrinter>();
    P->Load(pages);
    ASSERT_EQ(P->PageCount(), 5);
    TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, P.get());
    W->Show();
    Pump();
    ASSERT_EQ(W->PreviewReport(), nullptr);
    const String pdf = NewFile(u"stored.pdf"_s);
    R.AnswerDialog([&](TCommonDialog* D) {
        static_cast<TSaveDialog*>(D)->SetFileName(pdf);
        return true;
    });
    ASSERT_TRUE(W->SaveReport->Enabled());
    ClickTool(W->SaveReport);
    EXPECT_EQ(R.MessageCount(), 0) << R.LastCall().Text.toStdString();
    EXPECT_EQ(Exported.Printer, P.get());
    EXPECT_EQ(Exported.File, pdf);
    EXPECT_EQ(Exported.From, 1);
    EXPECT_EQ(Exported.To, 5);
    W->Close();
    Pump();

    // The composite: its window gets the first report once the reports are known.
    PreviewFixture A, B;
    A.Records = 2;
    B.Records = 1;
    TOwned<TRpCompositeReport> Composite = NewOwned<TRpCompositeReport>(nullptr);
    Composite->OnAddReports = [&](TObject*) {
        Composite->Reports()->Add(A.Report);
        Composite->Reports()->Add(B.Report);
    };
    TRpStandardPreview* CW = nullptr;
    int exported = -1;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        TRpPrinter* CP = Composite->RpPrinter();
        auto* Win = CP ? dynamic_cast<TRpStandardPreview*>(CP->PreviewControl()) : nullptr;
        if (!Win || CP->Status() != mpFinished || !CP->ReportLoaded()) return;
        timer.stop();
        CW = Win;
        EXPECT_EQ(Win->PreviewReport(), A.Report);
        EXPECT_EQ(CP->PageCount(), 3);
        // saved through a filter: the composite runs both reports into it
        const String tst = NewFile(u"composite.tst"_s);
        TPreviewRecordingFilter::Pages = 0;
        R.AnswerDialog([&](TCommonDialog* D) {
            static_cast<TSaveDialog*>(D)->SetFileName(tst);
            return true;
        });
        ClickTool(Win->SaveReport);
        exported = TPreviewRecordingFilter::Pages;
        EXPECT_EQ(TPreviewRecordingFilter::LastFile, tst);
        // the printer setup reaches the composite's settings
        R.AnswerDialog([](TCommonDialog*) { return true; });
        ClickTool(Win->PrintSetup);
        EXPECT_EQ(A.Report->Tag(), 0);
        SendKey(Win->Handle(), Qt::Key_Escape);
    });
    timer.start(5);
    Composite->Preview();
    EXPECT_NE(CW, nullptr);
    EXPECT_GE(exported, 3);
    EXPECT_EQ(R.MessageCount(), 0) << R.LastCall().Text.toStdString();
    A.Report->ParentComposite = nullptr;
    B.Report->ParentComposite = nullptr;
    Pump();
}

// Last month's saved report loaded into the window of a report that now makes fewer pages: saving
// writes the pages shown (a page file byte for byte, a PDF from the stored pages), never a new run
// of the report, and a type that only a run writes is refused aloud. A window without a report
// refuses such a type with the same true message, not a claim that no filter exists.
TEST_F(RpPreviewWindow, LoadThenSaveWritesThePagesShown) {
    TFakePrinterScope fake;
    TScriptedResponder R;
    TResponderScope scope(&R);
    TSaveRecorder Recorder;
    auto& Exported = Recorder.Exported;

    PreviewFixture F;
    const String lastMonth = NewFile(u"lastmonth.rpp"_s);
    F.Report->Prepare();
    ASSERT_EQ(F.Report->RpPrinter()->PageCount(), 5);
    F.Report->RpPrinter()->Save(lastMonth);
    QFile in(lastMonth);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray stored = in.readAll();
    in.close();

    F.Records = 2;  // this month's run makes two pages
    F.Report->Prepare();
    TRpPrinter* P = F.Report->RpPrinter();
    ASSERT_EQ(P->PageCount(), 2);
    TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, P);
    W->Show();
    Pump();
    R.AnswerDialog([&](TCommonDialog* D) {
        static_cast<TOpenDialog*>(D)->SetFileName(lastMonth);
        return true;
    });
    ClickTool(W->LoadReport);
    ASSERT_EQ(W->RpPrinter()->PageCount(), 5);
    auto saveAs = [&](const String& File) {
        R.AnswerDialog([&](TCommonDialog* D) {
            static_cast<TSaveDialog*>(D)->SetFileName(File);
            return true;
        });
        ClickTool(W->SaveReport);
    };

    const String again = NewFile(u"again.rpp"_s);
    saveAs(again);
    QFile out(again);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), stored);
    out.close();

    const String pdf = NewFile(u"lastmonth.pdf"_s);
    TPreviewRecordingFilter::Pages = 0;
    saveAs(pdf);
    EXPECT_EQ(Exported.Printer, W->RpPrinter());
    EXPECT_EQ(Exported.File, pdf);
    EXPECT_EQ(Exported.From, 1);
    EXPECT_EQ(Exported.To, 5);
    EXPECT_EQ(R.MessageCount(), 0) << R.LastCall().Text.toStdString();

    const String tst = NewFile(u"lastmonth.tst"_s);
    saveAs(tst);
    EXPECT_EQ(TPreviewRecordingFilter::Pages, 0);  // the report did not run again
    ASSERT_EQ(R.MessageCount(), 1);
    EXPECT_TRUE(R.LastCall().Text.contains(u"stored pages"_s)) << R.LastCall().Text.toStdString();
    EXPECT_TRUE(R.LastCall().Text.contains(u"TST"_s));
    EXPECT_EQ(F.Report->RpPrinter(), P);
    W->Close();
    Pump();
    PrintFromPagesFlag = false;

    // A window with no report behind it: the filter exists, the message says why it is not used.
    TOwned<TRpPrinter> Loose = NewOwned<TRpPrinter>();
    Loose->Load(lastMonth);
    TRpStandardPreview* W2 = TRpStandardPreview::CreatePreview(nullptr, Loose.get());
    W2->Show();
    Pump();
    R.AnswerDialog([&](TCommonDialog* D) {
        static_cast<TSaveDialog*>(D)->SetFileName(tst);
        return true;
    });
    ClickTool(W2->SaveReport);
    ASSERT_EQ(R.MessageCount(), 2);
    EXPECT_TRUE(R.LastCall().Text.contains(u"stored pages"_s)) << R.LastCall().Text.toStdString();
    EXPECT_FALSE(R.LastCall().Text.contains(u"no export filter"_s));
    W2->Close();
    Pump();
}

// A page file loaded into a report's window prints its own pages, also after another report was
// made meanwhile (another screen opened): the report behind the window is not run again instead.
TEST_F(RpPreviewWindow, ALoadedPageFilePrintsItsPagesAfterAnotherReportWasMade) {
    TFakePrinterScope fake;
    TScriptedResponder R;
    TResponderScope scope(&R);
    PreviewFixture F;
    const String lastMonth = NewFile(u"printed.rpp"_s);
    F.Report->Prepare();
    ASSERT_EQ(F.Report->RpPrinter()->PageCount(), 5);
    F.Report->RpPrinter()->Save(lastMonth);
    F.Records = 2;  // this month's run makes two pages
    F.Report->Prepare();
    TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, F.Report->RpPrinter());
    W->Show();
    Pump();
    R.AnswerDialog([&](TCommonDialog* D) {
        static_cast<TOpenDialog*>(D)->SetFileName(lastMonth);
        return true;
    });
    ClickTool(W->LoadReport);
    ASSERT_EQ(W->RpPrinter()->PageCount(), 5);
    // another screen with a report of its own
    {
        TOwned<TRpReport> Other = NewOwned<TRpReport>(nullptr);
    }
    const int calls = R.CallCount();
    ClickTool(W->Print);
    ASSERT_EQ(fake.Backend.Jobs.size(), 1u);
    EXPECT_EQ(fake.Backend.Jobs[0].Sheets.size(), 5u) << "the loaded pages, not a new run of the report";
    EXPECT_EQ(R.CallCount(), calls);
    EXPECT_EQ(W->RpPrinter()->PageCount(), 5);
    W->Close();
    Pump();
}

// A file that cannot be opened for reading and writing (here a socket, which no one opens as a
// file) is not saved over: the save is refused with a word, whether the name was typed with its
// extension or the extension of the chosen type was added to it.
TEST_F(RpPreviewWindow, SavingOverAFileInUseIsRefusedAlsoWhenTheExtensionIsAdded) {
    TFakePrinterScope fake;
    TScriptedResponder R;
    TResponderScope scope(&R);
    PreviewFixture F;
    F.Report->Prepare();
    TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, F.Report->RpPrinter());
    W->Show();
    Pump();
    const String busy = NewFile(u"busy.RPP"_s);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    struct TCloseSocket {
        int S;
        ~TCloseSocket() { ::close(S); }
    } closeSocket{s};
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(busy);
    ASSERT_LT(size_t(path.size()), sizeof(a.sun_path));
    std::memcpy(a.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_TRUE(FileExists(busy));

    for (const String& typed : {busy, busy.chopped(4)}) {
        SCOPED_TRACE(typed.toStdString());
        const int before = R.MessageCount();
        R.AnswerDialog([&](TCommonDialog* D) {
            auto* S = static_cast<TSaveDialog*>(D);
            S->SetFileName(typed);
            S->SetFilterIndex(1);
            return true;
        });
        ClickTool(W->SaveReport);
        EXPECT_EQ(R.MessageCount(), before + 1);
        if (R.MessageCount() > before) EXPECT_EQ(R.LastCall().Text, u"The file is read-only or in use - save abandoned."_s);
        struct stat st {};
        EXPECT_EQ(::lstat(path.constData(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode)) << "the file in use is left as it was";
    }
    W->Close();
    Pump();
}

TEST_F(RpPreviewWindow, CompositeBinGoesThroughTheBinTable) {
    TFakePrinterScope fake;
    TScriptedResponder R;
    TResponderScope scope(&R);
    PreviewFixture F;
    TOwned<TRpCompositeReport> Composite = NewOwned<TRpCompositeReport>(nullptr);
    F.Report->ParentComposite = Composite.get();
    F.Report->Prepare();
    TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, F.Report->RpPrinter());
    W->Show();
    Pump();
    auto setup = [&](int Bin) {
        R.AnswerDialog([Bin](TCommonDialog*) {
            String d, dr, p;
            TDeviceMode* mode = nullptr;
            Printer()->GetPrinter(d, dr, p, mode);
            mode->dmDefaultSource = Bin;
            return true;
        });
        ClickTool(W->PrintSetup);
    };
    setup(DMBIN_CASSETTE);  // code 14: the table's Cassette, not the low byte
    TRpPrinterSettings* c = Composite->PrinterSettings();
    EXPECT_EQ(c->OutputBin(), Cassette);
    EXPECT_FALSE(c->UseCustomBinCode());
    EXPECT_FALSE(W->RpPrinter()->UseCustomBinCode());
    setup(300);  // a driver's own bin: kept as the custom code
    EXPECT_EQ(c->OutputBin(), Cassette);
    EXPECT_TRUE(c->UseCustomBinCode());
    EXPECT_EQ(c->CustomBinCode(), 300);
    EXPECT_TRUE(W->RpPrinter()->UseCustomBinCode());
    EXPECT_EQ(W->RpPrinter()->CustomBinCode(), 300);
    // A cancelled dialog changes nothing.
    R.AnswerDialog([](TCommonDialog*) { return false; });
    ClickTool(W->PrintSetup);
    EXPECT_EQ(F.Report->Tag(), 1);
    EXPECT_EQ(c->CustomBinCode(), 300);
    W->Close();
    Pump();
    F.Report->ParentComposite = nullptr;
}

// The print handles messages between pages: a second click on Print (a double click), or on the
// commands that change the printer or the pages, while the pages go out is ignored, instead of
// aborting the job under way and printing again.
TEST_F(RpPreviewWindow, ClicksWhilePrintingLeaveTheJobUnderWayAlone) {
    TFakePrinterScope fake;
    TScriptedResponder R;
    TResponderScope scope(&R);
    PreviewFixture F;
    F.Report->Prepare();
    TRpPrinter* P = F.Report->RpPrinter();
    TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, P);
    W->Show();
    Pump();
    PrintFromPagesFlag = true;  // the stored pages print
    const int calls = R.CallCount();
    bool clicked = false;
    fake.Backend.OnNewSheet = [&](int Sheets) {
        if (Sheets != 2 || clicked) return;
        clicked = true;
        ClickTool(W->Print);
        ClickTool(W->PrintSetup);
        ClickTool(W->LoadReport);
        Pump();
    };
    ClickTool(W->Print);
    fake.Backend.OnNewSheet = nullptr;
    ASSERT_TRUE(clicked);
    ASSERT_EQ(fake.Backend.Jobs.size(), 1u);
    EXPECT_TRUE(fake.Backend.Jobs[0].Ended);
    EXPECT_FALSE(fake.Backend.Jobs[0].Aborted);
    EXPECT_EQ(fake.Backend.Jobs[0].Sheets.size(), 5u);
    EXPECT_EQ(R.CallCount(), calls);  // no printer setup, no file to load, no error
    // Afterwards the commands work again.
    for (TToolButton* B : {W->Print, W->PrintSetup, W->LoadReport}) EXPECT_TRUE(B->Enabled()) << B->Name().toStdString();
    EXPECT_TRUE(W->ExitButton->Enabled());
    ClickTool(W->Print);
    ASSERT_EQ(fake.Backend.Jobs.size(), 2u);
    EXPECT_EQ(fake.Backend.Jobs[1].Sheets.size(), 5u);
    W->Close();
    Pump();
}

TEST_F(RpPreviewWindow, StoredPagesPrintWithAProgressWindowThatCancels) {
    TFakePrinterScope fake;
    PreviewFixture F;
    F.Report->Prepare();
    TRpPrinter* P = F.Report->RpPrinter();
    TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, P);
    W->Show();
    Pump();
    PrintFromPagesFlag = true;  // as after loading a page file: the stored pages print
    // The first page out, the user cancels in the progress window.
    int clients = 0;
    fake.Backend.OnNewSheet = [&](int Sheets) {
        auto* progress = dynamic_cast<TRpProgressForm*>(P->Client());
        if (!progress) return;
        ++clients;
        if (Sheets == 1) Click(progress->CancelButton);
    };
    ClickTool(W->Print);
    ASSERT_EQ(fake.Backend.Jobs.size(), 1u);
    EXPECT_EQ(clients, 1);
    EXPECT_TRUE(fake.Backend.Jobs[0].Aborted);
    EXPECT_EQ(P->Client(), W->RpPreview);  // the preview gets its messages back
    // Printed again without a cancel: every page.
    fake.Backend.OnNewSheet = nullptr;
    F.Report->UserCancel = false;
    ClickTool(W->Print);
    ASSERT_EQ(fake.Backend.Jobs.size(), 2u);
    EXPECT_TRUE(fake.Backend.Jobs[1].Ended);
    EXPECT_EQ(fake.Backend.Jobs[1].Sheets.size(), 5u);
    W->Close();
    Pump();
}

// The form that holds a report may be closed and freed while the report's preview shows (the
// preview's wait lets the window system in): the report's wait ends, and so does the composite's,
// without touching what was freed; the window is left with no document and closes as usual.
TEST_F(RpPreviewWindow, AReportOrCompositeFreedWhileItsPreviewShowsEndsTheWait) {
    TFakePrinterScope fake;
    for (const bool Composite : {false, true}) {
        SCOPED_TRACE(Composite ? "composite" : "report");
        PreviewFixture F;
        TOwned<TComponent> Holder = NewOwned<TComponent>(nullptr);
        TRpCompositeReport* C = nullptr;
        if (Composite) {
            C = New<TRpCompositeReport>(Holder.get());
            C->OnAddReports = [&](TObject*) { C->Reports()->Add(F.Report); };
        }
        // once the window shows the finished document, the holder goes
        QTimer Timer;
        bool Freed = false;
        QObject::connect(&Timer, &QTimer::timeout, [&] {
            TRpPrinter* P = Composite ? C->RpPrinter() : F.Report->RpPrinter();
            if (!P || !P->PreviewControl() || P->Status() != mpFinished || !P->ReportLoaded()) return;
            Timer.stop();
            Freed = true;
            if (Composite)
                Holder.reset();
            else
                F.Root.reset();
        });
        Timer.start(5);
        if (Composite)
            C->Preview();
        else
            F.Report->Preview();
        EXPECT_TRUE(Freed);
        Pump();
        std::vector<TWeakRef<TRpStandardPreview>> Left;
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto* W = dynamic_cast<TRpStandardPreview*>(Screen->Forms(i))) Left.emplace_back(W);
        ASSERT_EQ(Left.size(), 1u);
        EXPECT_EQ(Left[0]->RpPrinter(), nullptr);
        Left[0]->Close();
        Pump();
        EXPECT_EQ(Left[0].Get(), nullptr);
    }
}

// A report thread reads the form's datasets and the report's bands and printables. The form that
// holds them may be freed while a background preview still generates (its last components go
// first, here the dataset): the report stops its run before the dataset goes.
TEST_F(RpPreviewWindow, AFormFreedWhileABackgroundRunGoesOnStopsTheRunBeforeItsDatasetGoes) {
    TFakePrinterScope fake;
    TOwned<TComponent> Form = NewOwned<TComponent>(nullptr);
    TRpReport* Report = NewReportOnA5(Form.get());
    TRpBand* Detail = Report->CreateBand(rbDetail);
    Detail->SetNativeHeight(100);
    auto* Data = New<TTestTableDataSet>(Form.get());
    Data->FieldDefs()->Add(u"NAME"_s, ftString, 20);
    Data->CreateDataSet();
    for (int i = 1; i <= 5000; ++i) Data->AppendRecord({u"R%1"_s.arg(i)});
    Report->SetDataSet(Data);
    auto* E = New<TRpExpr>(Form.get());
    E->SetParent(Detail);
    PreviewFixture::Place(E, 100, 0);
    E->SetExpression(u"NAME"_s);
    // a record takes a while, so the run is still going when the form goes
    Detail->BeforePrint = [](TObject*, bool&) { QThread::usleep(200); };
    Report->CreateInBGThread = true;
    Report->Preview();
    TRpPrinter* P = Report->RpPrinter();
    ASSERT_NE(P, nullptr);
    TWeakRef<TRpStandardPreview> W(dynamic_cast<TRpStandardPreview*>(P->PreviewControl()));
    ASSERT_TRUE(PumpUntil([&] { return P->AvailablePages() >= 2; }));
    ASSERT_TRUE(Report->RunningInBackground());
    Form.reset();
    Pump();
    if (W) W->Close();
    Pump();
    EXPECT_EQ(W.Get(), nullptr);
}

// A search over a long document handles messages between pages: the status bar shows how far it
// got, and Cancel or Escape stops it with the pages found so far (the window stays open). The
// report freed meanwhile, or the window closed, ends the search without touching what went.
TEST_F(RpPreviewWindow, ALongSearchShowsProgressAndStops) {
    enum TStop { ByCancel, ByEscape, ReportFreed, WindowClosed };
    for (const TStop Stop : {ByCancel, ByEscape, ReportFreed, WindowClosed}) {
        SCOPED_TRACE(int(Stop));
        TFakePrinterScope fake;
        TScriptedResponder R;
        TResponderScope scope(&R);
        auto F = std::make_unique<PreviewFixture>();
        F->Records = 120;
        F->Report->Prepare();
        ASSERT_EQ(F->Report->RpPrinter()->PageCount(), 120);
        TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, F->Report->RpPrinter());
        TWeakRef<TRpStandardPreview> Shown(W);
        W->Show();
        Pump();
        const String Before = W->StatusBar->Panels()->Items(0)->Text();
        // Messages handled during the search: the progress seen, then the stop at 40 %.
        QStringList Seen;
        bool Stopped = false;
        QTimer Timer;
        QObject::connect(&Timer, &QTimer::timeout, [&] {
            if (Stopped || !Shown || Shown->FindButton->Enabled()) return;
            const String Progress = Shown->StatusBar->Panels()->Items(0)->Text();
            if (Seen.isEmpty() || Seen.last() != Progress) Seen << Progress;
            if (Progress != u"40%"_s) return;
            Stopped = true;
            switch (Stop) {
                case ByCancel: ClickTool(Shown->CancelButton); break;
                case ByEscape: SendKeyToWindow(Shown->Handle(), Qt::Key_Escape); break;
                case ReportFreed: F->Root.reset(); break;
                case WindowClosed: Shown->Close(); break;
            }
        });
        Timer.start(0);
        R.AnswerModal([](TCustomForm* D) {
            auto* S = static_cast<TSearchDlg*>(D);
            S->Edit1->SetText(u"Рабочий"_s);
            S->SpeedButton2Click(S);
        });
        W->FindButtonClick(W->FindButton);
        Timer.stop();
        ASSERT_TRUE(Stopped);
        ASSERT_GE(Seen.size(), 3);
        EXPECT_EQ(Seen.first(), u"0%"_s);
        if (Stop == WindowClosed) {
            Pump();
            EXPECT_EQ(Shown.Get(), nullptr);
            continue;
        }
        ASSERT_TRUE(Shown);
        EXPECT_EQ(W->StatusBar->Panels()->Items(0)->Text(), Before);
        EXPECT_EQ(W->Tabs->ActivePage(), W->TabSearchResult);
        const int Found = W->SearchResultBox->Items()->Count();
        EXPECT_GT(Found, 40);  // every page but the third holds the word
        EXPECT_LT(Found, 60);
        if (Stop == ReportFreed) {
            EXPECT_EQ(W->RpPrinter(), nullptr);
        } else {
            EXPECT_EQ(W->RpPrinter(), F->Report->RpPrinter());
            for (TToolButton* B : {W->FindButton, W->Print, W->PrintSetup, W->LoadReport, W->SaveReport})
                EXPECT_TRUE(B->Enabled()) << B->Name().toStdString();
            EXPECT_FALSE(W->CancelButton->Enabled());
            EXPECT_FALSE(F->Report->UserCancel);
        }
        W->Close();
        Pump();
        EXPECT_EQ(Shown.Get(), nullptr);
    }
}

// A report freed by one of its own events while it prints again from its window (or with the form
// that also owns the window) ends the print there: the window, when it stays, has no document and
// its commands back.
TEST_F(RpPreviewWindow, AReportFreedWhileItPrintsFromItsWindowEndsThePrint) {
    for (const bool WindowToo : {false, true}) {
        SCOPED_TRACE(WindowToo ? "window owned by the form" : "report alone");
        TFakePrinterScope fake;
        PreviewFixture F;
        F.Report->Prepare();
        TRpStandardPreview* W = TRpStandardPreview::CreatePreview(WindowToo ? F.Root.get() : nullptr, F.Report->RpPrinter());
        TWeakRef<TRpStandardPreview> Shown(W);
        W->Show();
        Pump();
        bool Printing = false, Freed = false;
        F.OnRecord = [&] {
            if (!Printing || Freed || F.Given != 2) return;
            Freed = true;
            F.Root.reset();
        };
        Printing = true;
        W->PrintClick(W->Print);
        EXPECT_TRUE(Freed);
        Pump();
        if (WindowToo) {
            EXPECT_EQ(Shown.Get(), nullptr);
            continue;
        }
        ASSERT_TRUE(Shown);
        EXPECT_EQ(W->RpPrinter(), nullptr);
        EXPECT_EQ(W->PreviewReport(), nullptr);
        EXPECT_TRUE(W->ExitButton->Enabled());
        EXPECT_TRUE(W->Print->Enabled());
        W->Close();
        Pump();
        EXPECT_EQ(Shown.Get(), nullptr);
    }
}

// A report's handler of the window's commands may close and free the window it is called from:
// the command stops there, whatever the handler answered, and nothing of the window is written or
// read after it went.
TEST_F(RpPreviewWindow, AWindowFreedByTheReportsCommandHandlerEndsTheCommand) {
    struct TCommand {
        const char* Name;
        TStandPrevEventType Type;
        void (TRpStandardPreview::*Click)(TObject*);
    };
    const TCommand Commands[] = {{"print", spPrint, &TRpStandardPreview::PrintClick},
                                 {"copy", spCopy, &TRpStandardPreview::copybuttonClick},
                                 {"print setup", spPrintSetup, &TRpStandardPreview::PrintSetupClick},
                                 {"load", spLoad, &TRpStandardPreview::LoadClick},
                                 {"save", spSave, &TRpStandardPreview::SaveClick}};
    for (const TCommand& C : Commands) {
        for (const bool Handled : {false, true}) {
            SCOPED_TRACE(testing::Message() << C.Name << (Handled ? " handled" : " not handled"));
            TFakePrinterScope fake;
            TScriptedResponder R;  // a dialog asked for would fail the test
            PreviewFixture F;
            F.Report->Prepare();
            const int Pages = F.Report->RpPrinter()->PageList()->PageCount();
            TRpStandardPreview* W = TRpStandardPreview::CreatePreview(nullptr, F.Report->RpPrinter());
            const TWeakRef<TRpStandardPreview> Shown(W);
            W->Show();
            Pump();
            int Events = 0;
            F.Report->OnStandPrevEvent = [&](TObject* Sender, TStandPrevEventType T, const String&, bool& H) {
                ++Events;
                if (T != C.Type) return;
                static_cast<TRpStandardPreview*>(Sender)->Free();
                H = Handled;
            };
            const int Calls = R.CallCount();
            (W->*C.Click)(W->Print);
            EXPECT_EQ(Shown.Get(), nullptr);
            EXPECT_EQ(Events, 1);
            EXPECT_EQ(R.CallCount(), Calls);
            Pump();
            ASSERT_NE(F.Report->RpPrinter(), nullptr);
            EXPECT_EQ(F.Report->RpPrinter()->PageList()->PageCount(), Pages);
        }
    }
}

// The report's handler of the window's opening frees the window, or the form of the report (and
// the report's page printer with it): the window does not open, and nothing refers to it.
TEST_F(RpPreviewWindow, AWindowFreedByTheReportsOpeningHandlerDoesNotOpen) {
    // the printer's preview, modal and not, the report's, and the report's in a thread of its own
    for (const int Entry : {0, 1, 2, 3}) {
        const bool Modal = Entry == 1;
        for (const bool FreeForm : {false, true}) {
            if (Entry == 3 && !FreeForm) continue;
            SCOPED_TRACE(testing::Message() << Entry << (FreeForm ? ", form" : ", window"));
            TFakePrinterScope fake;
            TScriptedResponder R;  // a modal window shown would fail the test
            TResponderScope Scope(&R);
            auto F = std::make_unique<PreviewFixture>();
            F->Report->Prepare();
            TRpPrinter* P = F->Report->RpPrinter();
            ASSERT_NE(P, nullptr);
            TWeakRef<TCustomRpReport> Report(F->Report);
            TWeakRef<TComponent> Opened;
            int Events = 0;
            F->Report->OnStandPrevEvent = [&](TObject* Sender, TStandPrevEventType T, const String&, bool&) {
                ++Events;
                if (T != spOpen) return;
                Opened = static_cast<TComponent*>(Sender);
                if (FreeForm)
                    F->Root.reset();
                else
                    static_cast<TRpStandardPreview*>(Sender)->Free();
            };
            F->Report->CreateInBGThread = Entry == 3;
            if (Entry >= 2)
                F->Report->Preview();
            else if (Modal)
                P->PreviewModal();
            else
                P->Preview();
            EXPECT_EQ(Events, 1);
            EXPECT_FALSE(Opened);
            if (!FreeForm && Entry != 2) {
                ASSERT_TRUE(Report);
                EXPECT_EQ(P->PreviewControl(), nullptr);
                EXPECT_EQ(P->Client(), nullptr);
                EXPECT_FALSE(P->ShowingPreview());
            }
            Pump();
        }
    }
}

// The report's printer-settings handler frees the form of the report (its page printer with it)
// as the stored pages begin to print: the print ends there, quietly, and the device has no job.
TEST_F(RpPreviewWindow, AFormFreedByThePrinterSettingsHandlerOfAStoredPrintEndsIt) {
    TFakePrinterScope fake;
    auto F = std::make_unique<PreviewFixture>();
    F->Report->Prepare();
    TRpPrinter* P = F->Report->RpPrinter();
    ASSERT_NE(P, nullptr);
    TWeakRef<TCustomRpReport> Report(F->Report);
    int Calls = 0;
    F->Report->OnApplyPrinterSettings = [&](TObject*, bool&, TDeviceMode*) {
        ++Calls;
        F.reset();
    };
    EXPECT_THROW(P->Print(), EAbort);
    EXPECT_EQ(Calls, 1);
    EXPECT_FALSE(Report);
    EXPECT_FALSE(::Printer()->Printing());
    Pump();
}

// The zoom commands let the window system in first: the window may be freed meanwhile (with the
// form that owns it), and then the command does nothing more.
TEST_F(RpPreviewWindow, AWindowFreedBeforeItsZoomCommandEndsTheCommand) {
    const std::pair<const char*, void (TRpStandardPreview::*)(TObject*)> Commands[] = {
        {"fit", &TRpStandardPreview::ZoomToFitClick},
        {"width", &TRpStandardPreview::ZoomToWidthClick},
        {"100", &TRpStandardPreview::ZoomTo100Click}};
    for (const auto& [Name, Click] : Commands) {
        SCOPED_TRACE(Name);
        TFakePrinterScope fake;
        PreviewFixture F;
        F.Report->Prepare();
        TRpStandardPreview* W = TRpStandardPreview::CreatePreview(F.Root.get(), F.Report->RpPrinter());
        TWeakRef<TRpStandardPreview> Shown(W);
        W->Show();
        Pump();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&F] { F.Root.reset(); }, Qt::QueuedConnection);
        (W->*Click)(W);
        EXPECT_EQ(Shown.Get(), nullptr);
        Pump();
    }
}

// Closing the window calls the report's handlers (its command handler, its after-preview event):
// one that frees the form holding the window and the report ends the close there.
TEST_F(RpPreviewWindow, AFormFreedByTheHandlersOfTheCloseEndsTheClose) {
    for (const int Way : {0, 1, 2}) {
        SCOPED_TRACE(Way);
        TFakePrinterScope fake;
        PreviewFixture F;
        F.Report->Prepare();
        TRpStandardPreview* W = TRpStandardPreview::CreatePreview(F.Root.get(), F.Report->RpPrinter());
        TWeakRef<TRpStandardPreview> Shown(W);
        W->Show();
        Pump();
        if (Way == 0)
            F.Report->OnStandPrevEvent = [&F](TObject*, TStandPrevEventType T, const String&, bool&) {
                if (T == spClose) F.Root.reset();
            };
        else if (Way == 1)
            F.Report->RpPrinter()->AfterPreview = [&F](TObject*) { F.Root.reset(); };
        else
            F.Report->RpPrinter()->AfterPreview = [&F](TObject*) {
                QMetaObject::invokeMethod(QCoreApplication::instance(), [&F] { F.Root.reset(); }, Qt::QueuedConnection);
            };
        W->Close();
        EXPECT_FALSE(F.Root);
        Pump();
        EXPECT_EQ(Shown.Get(), nullptr);
    }
}

// The file and search dialogs run message loops of their own: the form holding the window may be
// freed meanwhile, and the command then does nothing more.
TEST_F(RpPreviewWindow, AWindowFreedWhileItsDialogIsOpenEndsTheCommand) {
    enum TWay { Load, Save, Find, PrintSetup };
    for (const TWay Way : {Load, Save, Find, PrintSetup}) {
        SCOPED_TRACE(int(Way));
        TFakePrinterScope fake;
        TScriptedResponder R;
        TResponderScope scope(&R);
        PreviewFixture F;
        F.Report->Prepare();
        TRpStandardPreview* W = TRpStandardPreview::CreatePreview(F.Root.get(), F.Report->RpPrinter());
        TWeakRef<TRpStandardPreview> Shown(W);
        W->Show();
        Pump();
        if (Way == Find)
            R.AnswerModal([&F](TCustomForm*) { F.Root.reset(); }, mrOk);
        else
            R.AnswerDialog([&F](TCommonDialog*) {
                F.Root.reset();
                return true;
            });
        if (Way == Load) W->LoadClick(W);
        else if (Way == Save) W->SaveClick(W);
        else if (Way == PrintSetup) W->PrintSetupClick(W);
        else W->FindButtonClick(W);
        EXPECT_FALSE(F.Root);
        EXPECT_EQ(Shown.Get(), nullptr);
        Pump();
    }
}

// The page number is asked in a box with a message loop of its own: a window freed meanwhile
// (with the form that holds it) selects no page.
TEST_F(RpPreviewWindow, AWindowFreedWhileThePageNumberIsAskedSelectsNothing) {
    struct TFreeingResponder : TScriptedResponder {
        std::function<void()> OnInput;
        bool InputQuery(const String& Caption, const String& Prompt, String& Value) override {
            if (OnInput) OnInput();
            Value = u"2"_s;
            return true;
        }
    };
    TFakePrinterScope fake;
    TFreeingResponder R;
    TResponderScope scope(&R);
    PreviewFixture F;
    F.Report->Prepare();
    TRpStandardPreview* W = TRpStandardPreview::CreatePreview(F.Root.get(), F.Report->RpPrinter());
    TWeakRef<TRpStandardPreview> Shown(W);
    W->Show();
    Pump();
    R.OnInput = [&F] { F.Root.reset(); };
    W->GotoPageButtonClick(W);
    EXPECT_FALSE(F.Root);
    EXPECT_EQ(Shown.Get(), nullptr);
    Pump();
}

// The report's printer-settings handler runs as the printer chosen in the setup is read and as a
// print begins (from the report or from the stored pages): one that frees the window, the report
// (with its form) or both ends the command there, instead of going on through the freed window or
// printer; a window that stays takes commands again.
TEST_F(RpPreviewWindow, APrinterSettingsHandlerFreeingTheWindowOrReportEndsTheCommand) {
    enum TCommand { Setup, Print, PrintPages };
    enum TWhat { Window, Report, Both };
    for (const TCommand Command : {Setup, Print, PrintPages}) {
        for (const TWhat What : {Window, Report, Both}) {
            SCOPED_TRACE(testing::Message() << "command " << int(Command) << ", freed " << int(What));
            TFakePrinterScope fake;
            TScriptedResponder R;
            TResponderScope scope(&R);
            auto F = std::make_unique<PreviewFixture>();
            TOwned<TComponent> Holder = NewOwned<TComponent>(nullptr);
            F->Report->PrintAfterSetup = true;
            F->Report->Prepare();
            TRpStandardPreview* W =
                TRpStandardPreview::CreatePreview(What == Both ? F->Root.get() : Holder.get(), F->Report->RpPrinter());
            TWeakRef<TRpStandardPreview> Shown(W);
            TWeakRef<TCustomRpReport> Rep(F->Report);
            W->Show();
            Pump();
            PrintFromPagesFlag = Command == PrintPages;
            int Calls = 0;
            auto Free = [&](TObject*, bool&, TDeviceMode*) {
                if (Calls++) return;
                if (What == Window) Holder.reset();
                else F.reset();
            };
            if (Command == Setup) {
                R.AnswerDialog([](TCommonDialog*) { return true; });
                F->Report->OnGetPrinterSettings = Free;
            } else {
                F->Report->OnApplyPrinterSettings = Free;
            }
            try {
                if (Command == Setup) W->PrintSetupClick(W->PrintSetup);
                else W->PrintClick(W->Print);
            } catch (const EAbort&) {
            }
            PrintFromPagesFlag = false;
            EXPECT_EQ(Calls, 1);
            EXPECT_EQ(bool(Shown), What == Report);
            EXPECT_EQ(bool(Rep), What == Window);
            EXPECT_FALSE(::Printer()->Printing());
            if (Shown) {
                EXPECT_TRUE(Shown->ExitButton->Enabled());
                Shown->Close();
            }
            Pump();
        }
    }
}
