// What the player's commands for the desktop's services ask of the window: the guard their
// errors are shown in, whether it takes clicks, its raising, and the bars and box showing what
// such a command set, as if the user had set it there.

#include "Main.h"

#include "Guard.h"
#include "ScrollBar.h"

#include <QApplication>
#include <QCheckBox>

void TForm1::handle(const std::function<void()> &handler)
{
    guarded(this, handler);
    if (!m_inTick)
        wakeTimers(); // a command may have changed what a sleeping timer shows
    player->checkState();
}

void TForm1::runStep(const std::function<void()> &step)
{
    handle(step);
}

bool TForm1::takesCommands() const
{
    return isEnabled() && !QApplication::activeModalWidget() && !modalBoxOpen();
}

void TForm1::raiseWindow()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

std::uint64_t TForm1::leavePositionBar(std::uint64_t bytes)
{
    const std::uint64_t unit = std::uint64_t(qMax<qint64>(1, trackBarBytesPerUnit));
    const std::uint64_t value = qBound<std::uint64_t>(std::uint64_t(qMax(0, scbTrackBar->minimum())), bytes / unit,
                                                      std::uint64_t(qMax(0, scbTrackBar->maximum())));
    scbTrackBar->setValue(int(value));
    return std::uint64_t(qMax(0, scbTrackBar->value())) * unit;
}

void TForm1::showVolume(int level)
{
    sbcVolume->setValue(level);
    sbcVolumeScroll(ScrollBar::EndScroll, sbcVolume->value());
}

void TForm1::showDelay(int seconds)
{
    sbdelay->setValue(seconds);
    sbdelayScroll(ScrollBar::EndScroll, sbdelay->value());
}

void TForm1::showRandom(bool on)
{
    CheckBox1->setChecked(on);
}
