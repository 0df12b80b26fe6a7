// What the report component's own sources share (rpreport.cpp, rpbands.cpp, rprun.cpp,
// rplabelreport.cpp, rplabels.cpp, rpprinter.cpp); nothing outside the report library includes it.
#pragma once

#include "report/rperror.h"

#include <atomic>
#include <vector>

class TControl;
class TList;
class TWinControl;

namespace RpReportParts {

// One report run at a time in the process: a run's state is shared by all reports.
extern std::atomic<bool> RunInProgress;

// A report or band freed inside a run on its thread (by an event handler, or with its form while
// the run lets the window system in) must not be touched again by the run's frames still on the
// stack. Each run marks itself on its thread; the report and its bands tell the mark when they go;
// each place that called out of the run (an event, the window system) asks CheckRunAlive on
// return, which raises before anything else is touched, and the clean-up on the way out asks
// RunFreed for what it would touch.
class TRunMark {
public:
    explicit TRunMark(const void* Report);
    ~TRunMark();
    TRunMark(const TRunMark&) = delete;
    TRunMark& operator=(const TRunMark&) = delete;
    bool ReportFreed() const { return FReportFreed; }

    // From the destruction of a report, or of a band (with its report, if it still has one, and
    // its name): every run of this thread hears.
    static void ReportGone(const void* Report);
    static void BandGone(const void* Report, const void* Band, const String& Name);
    // From the destruction of the composite report whose member Report is running: the run puts
    // the report right and ends (ERpCompositeFreed), printing no more on the composite's printer.
    static void CompositeGone(const void* Report);

private:
    friend bool RunFreed(const void* Object);
    friend void CheckRunAlive();
    const void* FReport;
    bool FReportFreed = false;
    bool FCompositeFreed = false;
    std::vector<const void*> FFreedBands;  // of any report
    bool FBandLost = false;                // one of its own report's bands went
    String FLostBand;                      // the name of the first
    TRunMark* FOuter;
};

// Whether the innermost run of this thread lost its report (Object nil), or whether the band
// Object went during it.
bool RunFreed(const void* Object = nullptr);
// Raises ERpReportFreed when the innermost run of this thread lost its report, ERpCompositeFreed
// when it lost the composite it prints for, and ERpError when one of its bands was freed.
void CheckRunAlive();

// A band's or printable's event may filter or sort the dataset that the innermost data loop of
// this thread walks, which puts the dataset on another record: this puts it back on the record
// being printed, so the band's later printables print that record. Answers whether it moved the
// dataset (its scroll events ran: the caller asks CheckRunAlive).
bool HoldRecord();
// Whether the record being printed by the innermost data loop of this thread is one an event hid
// (HoldRecord found the data set's view no longer shows it): the bands left for it do not print.
bool RecordGone();

// After the events of the control C at index I of Parent's controls ran (they may take C or a
// control before it off Parent): I becomes C's place again and the answer is true, or, when C left
// Parent, I - 1 (the control after it is at I now) and the answer is false.
bool FindControlAgain(const TWinControl* Parent, int& I, const TControl* C);
// The same over a list the events of its item Item at index I may have changed (a band that left
// the report's band list, or took another off it).
bool FindItemAgain(const TList* List, int& I, const void* Item);

// Page values by index, in native units.
enum { pgBottom = 0, pgLength = 1, pgTop = 2, pgWidth = 3, pgLeft = 4, pgRight = 5, pgColSpace = 6 };

}  // namespace RpReportParts
