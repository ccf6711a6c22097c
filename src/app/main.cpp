// Rotalux: start-up of the desktop application.

#include <QApplication>
#include <QScreen>

#include "app/main_frame.h"
#include "app/qt_translations.h"
#include "app/vortiq_dlg.h"
#include "core/settings.h"
#include "devices/ui/frame_source_workflow.h"
#include "edit/ui/edit_workflow_dialogs.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rotalux"));
    QApplication::setOrganizationName(QStringLiteral("Rotalux"));
    // Standard buttons and file dialogs speak the window's language.
    installQtTranslations(application, programLocale());

    rotalux::Settings& settings = rotalux::Settings::instance();
    int exitCode = 0;
    {
        // The source selection dialogs run before the window shows; cancelling them ends the program.
        CFrameSourceWorkflow sourceWorkflow;
        CVortiqDlg::Options options;
        options.sourceWorkflow = &sourceWorkflow;
        CEditWorkflow editWorkflow;
        options.editWorkflow = &editWorkflow;
        CMainFrame frame(settings);
        auto* window = new CVortiqDlg(options, &frame);
        if (window->sourceChoiceCancelled()) {
            window->closeRequested();
            rotalux::Settings::destroyInstance();
            return 0;
        }
        frame.setCaptureWindow(window);
        QObject::connect(&frame, &CMainFrame::newAnimation, window, &CVortiqDlg::newAnimation);
        QObject::connect(&frame, &CMainFrame::save, window, &CVortiqDlg::save);
        QObject::connect(&frame, &CMainFrame::productSnapshot, window, &CVortiqDlg::productSnapshot);
        QObject::connect(&frame, &CMainFrame::insertBranch, window, &CVortiqDlg::insertBranch);
        QObject::connect(&frame, &CMainFrame::deleteBranch, window, &CVortiqDlg::deleteBranch);
        QObject::connect(&frame, &CMainFrame::deviceSettings, window, &CVortiqDlg::deviceSettings);
        frame.setCloseRequestHandler([window] { return window->closeRequested(); });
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
