// The "Printing progress" window: shows the percentage of its report printer (it is the printer's
// client window and receives its posted progress) and lets the user cancel the run.
#pragma once

#include "platform/gui/forms.h"

class TLabel;
class TButton;
class TProgressBar;
class TRpPrinter;

class TRpProgressForm : public TForm {
    SDELKA_CLASS(TRpProgressForm, TForm)
protected:
    explicit TRpProgressForm(TComponent* AOwner) : TForm(AOwner) {}
    ~TRpProgressForm() override = default;

public:
    void AfterConstruction() override;
    void BeforeDestruction() override;
    void CancelButtonClick(TObject* Sender);
    // Shows the progress of Value; a printer freed while shown is let go of.
    void SetRpPrinter(TRpPrinter* Value);

    TLabel* Info = nullptr;
    TButton* CancelButton = nullptr;
    TProgressBar* Gauge = nullptr;
    // The printer whose progress is shown (SetRpPrinter); nil once it has gone.
    TRpPrinter* FRpPrinter = nullptr;

protected:
    void Dispatch(TMessage& Message) override;
};
