#pragma once

#include <QAnimationDriver>
#include <QCoreApplication>

namespace tembrel::test {

// The clock of every animation of the process while it lives: time stands still until the test moves it, and
// each step runs one frame of the animations at the new time.
class ManualAnimationClock : public QAnimationDriver
{
public:
    ManualAnimationClock() { install(); }
    ~ManualAnimationClock() override { uninstall(); }
    ManualAnimationClock(const ManualAnimationClock &) = delete;
    ManualAnimationClock &operator=(const ManualAnimationClock &) = delete;

    qint64 elapsed() const override { return m_now; }
    void step(qint64 milliseconds)
    {
        // Animations started since the last step join through queued calls, one handing over to the next.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        m_now += milliseconds;
        QAnimationDriver::advance();
    }

private:
    qint64 m_now = 0;
};

} // namespace tembrel::test
