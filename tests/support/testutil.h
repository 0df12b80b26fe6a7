// Small helpers that test files of several libraries share: a String as a std::string for
// GoogleTest's messages, the message of an expected exception, waiting for and running events, a
// list of texts in order for a comparison that ignores the order, the CPU time of the calling thread.
#pragma once

#include "platform/rtl/system.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace sdelka::test {

// A String as GoogleTest prints it well.
inline std::string S(const String& s) { return s.toStdString(); }

// The message of the exception of class E that f raises, or "<no exception>".
template <class E>
String MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}

// Runs the event loop for Ms milliseconds (timers fire, posted events arrive).
inline void Wait(int Ms) {
    QEventLoop loop;
    QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Delivers what is pending, three rounds (events that post events).
inline void ProcessEvents() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Milliseconds of CPU time the calling thread has used: a cost compared with another's is not
// grown by the time the thread waited for a core on a busy machine, as the time on the clock is.
inline double ThreadCpuMs() {
    timespec T{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return double(T.tv_sec) * 1000 + double(T.tv_nsec) / 1e6;
}

// The texts in ascending order.
inline std::vector<std::string> Sorted(std::vector<std::string> V) {
    std::sort(V.begin(), V.end());
    return V;
}

}  // namespace sdelka::test
