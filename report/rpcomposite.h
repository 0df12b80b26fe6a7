// The composite report: several reports printed, prepared or exported as one document with one
// page numbering. Each report goes on from the page position, page count and column where the
// previous one ended, unless it asks for a new page. The host adds the reports in OnAddReports;
// the composite owns one report printer for the whole run.
//
// The composite reaches its reports through IRpCompositeMember, which the report component
// implements (its composite-mode generation and export).
#pragma once

#include "platform/gui/controls.h"
#include "platform/rtl/lists.h"
#include "report/rpprintersettings.h"

#include <functional>

class TRpPrinter;
class TRpExportFilter;
class TRpCompositeReport;

// What the composite asks of each report it prints.
class IRpCompositeMember {
public:
    virtual ~IRpCompositeMember();
    // The report as a component (its Tag tells the generation which report closes the document).
    virtual TComponent* MemberComponent() = 0;
    virtual void SetParentComposite(TRpCompositeReport* Composite) = 0;
    // The report switches to native units (tenths of a millimetre) for the run.
    virtual void SwitchToNativeUnits() = 0;
    virtual Extended PageLength() = 0;
    virtual Extended PageWidth() = 0;
    virtual Extended PageLeftMargin() = 0;
    // The report's paper and orientation, which the composite prints, previews and exports on when
    // the report is its first (a paper of the report's own size with its width and length).
    virtual TRpPaperSize PagePaperSize() = 0;
    virtual TPrinterOrientation PageOrientation() = 0;
    virtual int PageColumns() = 0;
    virtual bool StartNewPageInComposite() = 0;
    virtual void SetExportFilter(TRpExportFilter* Filter) = 0;
    virtual void SetRpPrinter(TRpPrinter* Printer) = 0;
    virtual void SetZoom(int Value) = 0;
    // Where the report starts and, after its run, where it ended: vertical and horizontal
    // position (native units), pages so far and current column.
    virtual int CurrentY() = 0;
    virtual void SetCurrentY(int Value) = 0;
    virtual void SetCurrentX(int Value) = 0;
    virtual int PageCount() = 0;
    virtual void SetPageCount(int Value) = 0;
    virtual int CurrentColumn() = 0;
    virtual void SetCurrentColumn(int Value) = 0;
    // The generation as part of a composite document, and the same run through an export filter.
    virtual void GenerateReport(bool PartOfComposite) = 0;
    virtual void ExportComposite(TRpExportFilter* Filter, TRpPrinter* Printer) = 0;
    // The report printed its part but the member that was to end the document went before its
    // own (freed when its part began, or once the one before had finished): the report ends the
    // document's last page as the last member would have, with its page footer, reading no
    // records (through Filter into Printer while exporting). False when it cannot, and the
    // composite ends the document itself.
    virtual bool CloseComposite(TRpExportFilter* Filter, TRpPrinter* Printer) { return false; }
    virtual void DoAfterPrint() = 0;
    // The report's own preview, which shows the composite's document when the report is its first.
    virtual TNotifyEvent PreviewEvent() { return {}; }
    virtual bool Cancelled() = 0;
    virtual void Cancel() = 0;
    // The composite's run is over (also after an error): the report lets go of its printer.
    virtual void EndComposite() {}
    // The composite is being freed while this report runs for it: the report's run ends at its
    // next step (ERpCompositeFreed), putting the report right.
    virtual void CompositeGone() {}
};

// The XML document viewer's preview of a composite report; the export library installs it
// (RpRegisterExportFilters). Without it PreviewXML shows nothing.
extern std::function<void(TRpCompositeReport* Composite)> RpPreviewCompositeXML;

using TCompositeEvent = TEvent<void(TObject* Sender, TObject* Report, int reportNumber)>;

class TRpCompositePrinterSettings : public TRpPrinterSettings {
    SDELKA_CLASS(TRpCompositePrinterSettings, TRpPrinterSettings)
public:
    ~TRpCompositePrinterSettings() override;
    TRpCompositePrinterSettings();
    // The memory limit and print quality the composite starts with are the ones its stream leaves
    // out; any other value, a plain report's starting one too, is written.
    static void Published(TPublished<TRpCompositePrinterSettings>& P);
};

// The hidden window that receives the preview's print request and close notice.
class TRpCompositeWinControl : public TWinControl {
    SDELKA_CLASS(TRpCompositeWinControl, TWinControl)
protected:
    explicit TRpCompositeWinControl(TComponent* AOwner) : TWinControl(AOwner) {}
    ~TRpCompositeWinControl() override = default;

public:
    void BeforeDestruction() override;
    void Dispatch(TMessage& Message) override;
    TRpCompositeReport* ParentReport = nullptr;
};

class TRpCompositeReport : public TComponent {
    SDELKA_CLASS(TRpCompositeReport, TComponent)
protected:
    explicit TRpCompositeReport(TComponent* AOwner);
    ~TRpCompositeReport() override;

public:
    void AfterConstruction() override;
    void BeforeDestruction() override;

    // Generates into a printer that the composite keeps, so its pages can be read afterwards.
    void Prepare();
    // Generates straight to the printer.
    void Print();
    // Opens the preview and generates into it; returns when the preview no longer shows the
    // document (or the application ends). The preview's print button prints the composite again,
    // its export runs ExportToFilter.
    void Preview();
    void ExportToFilter(TRpExportFilter* AFilter);
    // Asks for the printer, copies, bin and page range (Tag 1 when the dialog is cancelled, 0
    // when confirmed); the choices go to PrinterSettings.
    void PrinterSetup();
    // The document viewer's preview of the composite.
    void PreviewXML();

    // Pages begun by the reports of the running document.
    int GlobalPageCount = 0;

    TListT<TComponent>* Reports() const { return FReports; }
    TRpCompositePrinterSettings* PrinterSettings() const { return FPrinterSettings; }
    TRpPrinter* RpPrinter() const { return FRpPrinter; }
    String ReportTitle() const { return FReportTitle; }
    void SetReportTitle(const String& Value) { FReportTitle = Value; }
    int PageCount() const { return FPagecount; }
    int Index() const { return FIndex; }
    int CurrReport() const { return FCurrReport; }
    bool Generating() const { return FGenerating; }
    bool Exporting() const { return FExporting; }
    TRpExportFilter* ExportFilter() const { return FExportFilter; }
    TWinControl* WinControl() const { return aWinControl; }

    TNotifyEvent OnAddReports;
    TNotifyEvent OnFinished;
    TCompositeEvent OnStartReport;
    TCompositeEvent OnCompositePreview;
    // Stored with the composite; its run does not read them.
    TRpReportOptions Options;

    static void Published(TPublished<TRpCompositeReport>& P);

private:
    // Where the run goes on (vertical position, column, pages), which member printed its part
    // last, and whether a member has ended the document.
    struct TRunPlace {
        int Y = 0;
        int Column = 1;
        int Pages = 0;
        int LastPrinted = -1;  // index in the run's list
        bool Closed = false;
    };
    bool RunMember(IRpCompositeMember* R, int Index, const std::function<bool()>& Last,
                   const std::function<void()>& Work, TRunPlace& Place);
    // The member that was to end the document went before its part: R, the last one that
    // printed its part, ends it (Filter while exporting). False when it cannot.
    bool CloseWithLastPrinted(IRpCompositeMember* R, const TRunPlace& Place, TRpExportFilter* Filter);
    friend class TRpCompositeWinControl;
    // The members, checked to be reports that can take part.
    std::vector<IRpCompositeMember*> Members();
    // Choosing the printer reads its settings, letting the window system in: ERpCompositeFreed
    // when the composite was freed meanwhile.
    void ApplySettings(TRpPrinter* APrinter);
    // A new page printer for an operation, put in FRpPrinter; the one there before is the
    // caller's. Making it lets the window system in (it reads the printer's settings): false when
    // the composite was freed meanwhile (the new printer goes too, and the one there before with
    // the composite), and the caller then touches the composite no more.
    bool MakePrinter();
    // Print, Preview and the export: the printer and the composite's settings take the first
    // report's paper and orientation (the generation applies the settings to the printer).
    void TakeFirstReportsPage(IRpCompositeMember* First);
    // The width and length of a first report's paper of its own size, which the settings do not
    // hold, for the printer.
    void TakeFirstReportsPaperExtent(IRpCompositeMember* First);
    // The generation into FRpPrinter.
    void Generate();
    void FreePrinter();
    // A member takes the composite as its own; each forgets the other when it goes first.
    void Join(IRpCompositeMember* M);
    void Notification(TComponent* AComponent, TOperation Operation) override;

    // The stack frame of an operation that runs the reports (Prepare, Print, Preview,
    // ExportToFilter); see rpcomposite.cpp.
    struct TRunFrame;
    TRunFrame* FRunFrame = nullptr;
    // An operation is making its document (a preview waiting for its window to close is not).
    bool MakingDocument() const;
    // The preview closed while the document was being made: the run ends at its next step.
    bool FStopRun = false;
    TRpCompositePrinterSettings* FPrinterSettings = nullptr;
    TRpPrinter* FRpPrinter = nullptr;
    TListT<TComponent>* FReports = nullptr;
    int FIndex = 0;
    int FCurrReport = 0;
    String FReportTitle;
    bool FGenerating = false;
    int FPagecount = 0;
    TRpExportFilter* FExportFilter = nullptr;
    bool FExporting = false;
    IRpCompositeMember* aReport = nullptr;
    TWeakRef<TComponent> FRunningMember;  // aReport's component: a member freed in its part is not asked again
    TRpCompositeWinControl* aWinControl = nullptr;
};
