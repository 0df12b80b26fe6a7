/*
 * Builds a small dialog whose gauge and label follow the printer's progress messages and whose
 * button cancels the run; SetRpPrinter only watches for the printer's end and does not make the
 * form its client.
 */
#include "report/rpprgres.h"

#include "platform/gui/comctrls.h"
#include "platform/gui/stdctrls.h"
#include "report/rpprinter.h"
#include "report/rpreport.h"

void TRpProgressForm::AfterConstruction() {
    SetName(QStringLiteral("RpProgressForm"));
    SetCaption(QStringLiteral("Printing progress"));
    SetBorderStyle(bsDialog);
    SetFormStyle(fsStayOnTop);
    SetPosition(poScreenCenter);
    SetClientWidth(149);
    SetClientHeight(97);
    Info = NewControl<TLabel>(this, this, "Info", 2, 44, 145, 13);
    Info->SetAutoSize(false);
    Info->SetAlignment(taCenter);
    CancelButton = NewControl<TButton>(this, this, "CancelButton", 36, 68, 75, 25);
    CancelButton->SetCaption(QStringLiteral("Cancel"));
    CancelButton->OnClick = TNotifyEvent(this, &TRpProgressForm::CancelButtonClick);
    Gauge = NewControl<TProgressBar>(this, this, "Gauge", 16, 18, 114, 16);
    inherited::AfterConstruction();
}

void TRpProgressForm::BeforeDestruction() {
    // The destroy listener captures this form unguarded, so it must be removed before the form
    // goes.
    SetRpPrinter(nullptr);
    inherited::BeforeDestruction();
}

void TRpProgressForm::SetRpPrinter(TRpPrinter* Value) {
    if (Value == FRpPrinter) return;
    if (FRpPrinter) FRpPrinter->RemoveDestroyListener(this);
    FRpPrinter = Value;
    if (Value)
        Value->AddDestroyListener(this, [this](TRpPrinter* P) {
            if (P == FRpPrinter) FRpPrinter = nullptr;
        });
}

void TRpProgressForm::Dispatch(TMessage& Message) {
    if (Message.Msg == RP_WM_PROGRESS) {
        if (!FRpPrinter) return;
        // The value comes from the printer, not the message, so a late message shows the current
        // state. Only multiples of 5 are drawn: 35 updates the window, 37 does not.
        const int p = FRpPrinter->Progress();
        if (p % 5 == 0) {
            Gauge->SetPosition(p);
            Info->SetCaption(QString::number(p) + QStringLiteral("% ") + QStringLiteral(" Completed"));
            // Lets the repaint and a click on Cancel through during the run; handlers run inside
            // this call, so no member is used after it.
            if (Application) Application->ProcessMessages();
        }
        return;
    }
    inherited::Dispatch(Message);
}

void TRpProgressForm::CancelButtonClick(TObject*) {
    if (!FRpPrinter) return;
    // The report is marked before the printer stops; a printer without a report is just cancelled.
    if (auto* r = dynamic_cast<TCustomRpReport*>(FRpPrinter->ParentReport())) r->UserCancel = true;
    FRpPrinter->Cancel();
}
