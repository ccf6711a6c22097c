// Frames of the demo turntable travel from the engine thread to the preview on screen.

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "app/demo_preview.h"
#include "app/opengl_control.h"
#include "support/temp_data_root.h"

// Sanitizer builds: the software GL driver leaves allocations from code it has unloaded by
// the time leaks are checked, which no suppression can name; leak checking is off for the
// programs that create GL contexts (the other sanitizer checks stay on).
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

TEST(DemoPreviewTest, LiveFramesReachThePreviewAndTheEngineStopsCleanly) {
    rotalux::test::TempDataRoot dataRoot;
    auto preview = std::make_unique<CDemoPreview>();
    preview->resize(320, 240);
    preview->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview.get()));

    QSignalSpy shown(preview.get(), &CDemoPreview::frameShown);
    while (shown.count() < 3) ASSERT_TRUE(shown.wait(30000)) << "no preview frame arrived";
    EXPECT_GE(preview->framesShown(), 3);

    // The turntable scene, not the white of an empty preview.
    const QImage picture = preview->previewControl()->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
    int notWhite = 0;
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4) notWhite += picture.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_GT(notWhite, 100);

    preview.reset();  // quits the engine while frames are still being posted
    QCoreApplication::sendPostedEvents();
}

}  // namespace
