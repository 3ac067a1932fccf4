/*
 * Turns termination signals into an ordinary window close, or posts quit code 0 when no main
 * window is visible.
 */
#include "app/termination.h"

#include <QCoreApplication>
#include <QWidget>

#include <csignal>

#include "platform/messages.h"
#include "desktop/signals.h"

void CloseOnTerminationSignals()
{
    CallOnSignals({SIGTERM, SIGINT, SIGHUP}, QCoreApplication::instance(), [] {
        if (QWidget* main = AfxGetMainWnd(); main && main->isVisible())
            main->close();
        else
            AfxPostQuitMessage(0);
    });
}
