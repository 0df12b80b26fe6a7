// The progress of a long export written row by row in the UI thread: the window's caption (or
// bar) follows the rows and the event loop runs so that the window repaints and answers keys, but
// at most every 100 ms, not for every row; the 100 ms run from the start of the last show, so that
// a repaint slowed by a busy machine does not lengthen the stretch the window stands still. The
// first report and the one of the last row (Done = Total) always show; Flush shows the last figures
// after the writer is done.
#pragma once

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

class TControl;

class TPacedProgress {
public:
    using TShow = std::function<void(int Done, int Total)>;
    using TClock = std::function<long long()>;  // milliseconds, not decreasing

    // Show puts the figures on the window; the event loop runs after it. Clock stands in for the
    // steady clock (tests).
    explicit TPacedProgress(TShow Show, int IntervalMs = 100, TClock Clock = {});

    // Reports rows done of Total: shown when due, or when it is the first report or the last row.
    void operator()(int Done, int Total);
    // Shows the last figures reported when they are not on the window yet.
    void Flush();

private:
    void ShowNow(int Done, int Total);
    TShow FShow;
    int FInterval;
    TClock FClock;
    long long FLast = 0;
    bool FShown = false, FPending = false;
    int FDone = 0, FTotal = 0;
};

// A window's commands at rest while its long export runs: the controls given are switched off for
// the life of the object, and each gets back the state it had.
class TControlsAtRest {
public:
    explicit TControlsAtRest(std::initializer_list<TControl*> Controls);
    ~TControlsAtRest();
    TControlsAtRest(const TControlsAtRest&) = delete;
    TControlsAtRest& operator=(const TControlsAtRest&) = delete;

private:
    std::vector<std::pair<TControl*, bool>> FKept;  // the window's own children, for the call
};
