// Rotalux: start-up of the desktop application.

#include <QApplication>
#include <QScreen>

#include "app/demo_preview.h"
#include "app/main_frame.h"
#include "core/settings.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rotalux"));
    QApplication::setOrganizationName(QStringLiteral("Rotalux"));

    rotalux::Settings& settings = rotalux::Settings::instance();
    int exitCode = 0;
    {
        CMainFrame frame(settings);
        frame.setCaptureWindow(new CDemoPreview(&frame));
        // Without a window manager (a bare X server) maximising does nothing; the frame then
        // still covers the screen's working area.
        frame.setGeometry(frame.screen()->availableGeometry());
        frame.showMaximized();
        frame.startVersionCheck();
        exitCode = QApplication::exec();
    }
    rotalux::Settings::destroyInstance();
    return exitCode;
}
