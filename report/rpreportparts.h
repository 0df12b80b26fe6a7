// What the report component's own sources share (rpreport.cpp, rpbands.cpp, rprun.cpp,
// rplabelreport.cpp); nothing outside the report library includes it.
#pragma once

#include <atomic>

namespace RpReportParts {

// One report run at a time in the process: a run's state is shared by all reports.
extern std::atomic<bool> RunInProgress;

// Page values by index, in native units.
enum { pgBottom = 0, pgLength = 1, pgTop = 2, pgWidth = 3, pgLeft = 4, pgRight = 5, pgColSpace = 6 };

}  // namespace RpReportParts
