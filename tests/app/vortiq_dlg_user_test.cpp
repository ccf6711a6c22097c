// The main capture window as a new user meets it: an imported animation drawn and
// steppable, the window within a 1366 x 768 screen, a cancelled close that leaves the
// recording running, nothing recorded lost after a source failure, and a chosen key frame
// that stays shown.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "ui/opengl_control.h"
#include "ui/source_workflow.h"
#include "app/vortiq_dlg.h"
#include "capture/animation.h"
#include "capture/key_frame.h"
#include "capture/sequence.h"
#include "capture/system.h"
#include "codecs/picture_codecs.h"
#include "core/clock.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "support/temp_data_root.h"
#include "vortiq_test_support.h"

// Sanitizer builds: the software GL driver leaves allocations from code it has unloaded by
// the time leaks are checked; leak checking is off for programs that create GL contexts.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace rotalux {
namespace {

using test::SceneSource;
using test::ScriptedPrompts;
using test::waitFor;

// Wraps the string table lookup so texts the window shows can be compared with the numbered string
// they come from.
QString str(int number) { return QString::fromStdString(loadString(number)); }

// A picture of four coloured quarters, different for each index.
RgbImage quarters(int32_t width, int32_t height, int index) {
    // Builds a picture whose four quarters differ in colour, and whose colours also change with
    // index, so a preview showing the wrong picture or a misplaced quarter fails the pixel
    // comparison.
    RgbImage image;
    image.resize(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Quarter number from the position: for 320 x 240, pixel (200, 50) gives 1 + 2 * 0 = 1
            // (top right) and (10, 200) gives 0 + 2 * 1 = 2 (bottom left); bottom right is 3.
            const int quarter = (x * 2 / width) + 2 * (y * 2 / height);
            // Green alone, 200 - 30 * index, already differs for each index 0 to 4; the casts keep
            // each channel modulo 256, so a red sum such as 40 * 4 + 60 * 3 = 340 still gives a
            // defined byte.
            image.row(y)[x] = {static_cast<uint8_t>(40 * index + 60 * quarter), static_cast<uint8_t>(200 - 30 * index),
                               static_cast<uint8_t>(quarter == 3 ? 250 : 20 * index)};
        }
    return image;
}

QImage previewPixels(CVortiqDlg& window) {
    // Asks for a repaint and lets the event loop run it, so the framebuffer grabbed next holds the
    // current picture rather than the previous one.
    window.previewControl()->update();
    QCoreApplication::processEvents();
    // RGB888 gives plain 8-bit channels for pixelColor to compare with the RgbImage bytes.
    return window.previewControl()->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
}

// How many of the sampled pixels of the preview differ from the picture drawn at scale 1.
int differingPixels(const QImage& shown, const RgbImage& picture) {
    // Samples every seventh pixel, leaving a two-pixel border out; for 320 x 240 that is 46
    // columns by 34 rows, 1564 samples.
    int differing = 0;
    for (int32_t y = 2; y < picture.height - 2; y += 7)
        for (int32_t x = 2; x < picture.width - 2; x += 7) {
            // The preview's pixel is read at the picture's own coordinates, so a zero count holds
            // only if the picture is drawn unscaled from the preview's top left corner.
            const QColor c = shown.pixelColor(x, y);
            const Rgb8 p = picture.row(y)[x];
            // A channel may be off by up to 3 before the pixel counts as different.
            differing += std::abs(c.red() - p.red) > 3 || std::abs(c.green() - p.green) > 3 || std::abs(c.blue() - p.blue) > 3;
        }
    return differing;
}

// The source selection answered by the test: an import of the given pictures, or the
// sources of a list, or a cancel.
class ScriptedWorkflow final : public SourceWorkflow {
public:
    // Counts calls so tests can tell whether a new source was chosen after a failure.
    Choice chooseFrameSource(Vortiq::System& engine, MessageSink* owner, QWidget*, const ImportSteps&) override {
        ++calls;
        // Each choice starts with the engine detached from its source and owned by the window's
        // sink, as the window expects after a selection.
        engine.attachSource(nullptr);
        engine.setOwner(owner);
        // While import paths are set, every call imports them again instead of handing out a
        // source.
        if (!importPaths.empty()) return import(engine, importPaths);
        // An empty choice stands for a cancelled selection once the queued sources are used up.
        if (sources.empty()) return {};
        auto source = std::move(sources.front());
        sources.erase(sources.begin());
        // Queued sources are handed out in order, first in first out.
        return {Outcome::camera, std::move(source)};
    }
    // Only imports when later paths are set; otherwise it returns an empty choice.
    Choice previousStep(Vortiq::System& engine, MessageSink* owner, Vortiq::VideoSource*, QWidget*,
                        const ImportSteps&) override {
        engine.attachSource(nullptr);
        engine.setOwner(owner);
        if (!laterImportPaths.empty()) return import(engine, laterImportPaths);
        return {};
    }

    // Like the real import: the engine's animation, and every sequence of it, is replaced.
    static Choice import(Vortiq::System& engine, const std::vector<std::string>& paths) {
        // The animation is reset and the engine paused before it is touched, the same pause the
        // tests take before reading the engine's animation.
        engine.reset();
        engine.pause();
        Vortiq::Animation& animation = engine.animation();
        Vortiq::Sequence& root = animation.createRootSequence();
        for (const std::string& path : paths) animation.addKeyFrame(animation.makeKeyFrame(path, &root));
        // No source comes with an import, so the window has nothing to record from.
        return {Outcome::imported, nullptr};
    }

    std::vector<std::string> importPaths;
    std::vector<std::string> laterImportPaths;  // imported on "< 上一步"
    std::vector<std::unique_ptr<Vortiq::VideoSource>> sources;
    int calls = 0;
};

class VortiqDlgUserTest : public ::testing::Test {
protected:
    // The long period keeps the turn from ending on its own before the test does.
    void SetUp() override {
        test::useShortTurnTiming(settings_, 120000);  // the turn goes on for the whole test
    }
    // Builds a window that gets its sources from the scripted workflow; no save dialogs are given.
    std::unique_ptr<CVortiqDlg> makeWindow() {
        CVortiqDlg::Options options;
        options.clock = &clock_;
        options.prompts = &prompts_;
        options.screenHeight = 1080;
        options.sourceWorkflow = &workflow_;
        auto window = std::make_unique<CVortiqDlg>(options);
        // Connected before show, so messages handled from the start are counted per message
        // number.
        QObject::connect(window.get(), &CVortiqDlg::engineMessageHandled, [this](int m) { ++handled_[m]; });
        window->resize(1600, 1000);
        window->show();
        return window;
    }
    std::unique_ptr<SceneSource> scene() {
        return test::shortTurnScene(clock_);
    }
    QPushButton* recordButton(CVortiqDlg& window) {
        return static_cast<QPushButton*>(window.control(CVortiqDlg::kRecord));
    }
    // Records until the engine has announced at least this many key frames.
    void recordKeyFrames(CVortiqDlg& window, int count) {
        // Recording only starts once the window is ready with a sequence, as the record button
        // otherwise has nothing to record into.
        ASSERT_TRUE(waitFor([&] { return window.state() == CaptureState::Ready && window.logic().currentSequence(); }));
        recordButton(window)->click();
        ASSERT_TRUE(waitFor([&] { return handled_[WM_KEYFRAME_ADDED] >= count; }));
    }

    test::TempDataRoot root_;
    Settings& settings_ = Settings::instance();
    ManualClock clock_{10000};
    ScriptedPrompts prompts_;
    ScriptedWorkflow workflow_;
    std::map<int, int> handled_;
};

// Three pictures of 320 x 240 are written as PNG files and imported at window creation.
TEST_F(VortiqDlgUserTest, AnImportedAnimationIsDrawnSteppableAndNotRecordable) {
    std::vector<RgbImage> pictures;
    for (int i = 0; i < 3; ++i) {
        pictures.push_back(quarters(320, 240, i));
        const std::string path = root_.path() + "/import/" + std::to_string(i) + ".png";
        ASSERT_TRUE(Settings::ensureDirectory(root_.path() + "/import"));
        ASSERT_TRUE(codecs::savePng(pictures.back(), path));
        workflow_.importPaths.push_back(path);
    }
    auto window = makeWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->source(), nullptr);
    EXPECT_EQ(window->state(), CaptureState::Ready);
    EXPECT_EQ(window->logic().keyFrameCount(), 3);
    // The preview is as wide as the pictures, which is why they can be compared pixel for pixel at
    // scale 1.
    EXPECT_EQ(window->layoutNumbers().previewWidth, 320);

    // The preview shows the first picture, the strip its thumbnails.
    EXPECT_EQ(differingPixels(previewPixels(*window), pictures[0]), 0);
    const QImage strip = window->stripControl()->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
    EXPECT_NE(strip.pixelColor(5, 5), QColor(Qt::white)) << "the strip shows the first thumbnail";

    // Stepping and a click in the strip choose what the preview shows.
    static_cast<QToolButton*>(window->control(CVortiqDlg::kNextPicture))->click();
    EXPECT_EQ(window->logic().currentKeyFrame(), 1);
    EXPECT_EQ(differingPixels(previewPixels(*window), pictures[1]), 0);
    const int thumbWidth = window->layoutNumbers().thumbWidth;
    // Clicks the middle of the third thumbnail: with a thumbnail width of 80 the point is x = 200,
    // giving key frame 2.
    QTest::mouseClick(window->stripControl(), Qt::LeftButton, {}, QPoint(2 * thumbWidth + thumbWidth / 2, 5));
    EXPECT_EQ(window->logic().currentKeyFrame(), 2);
    EXPECT_EQ(differingPixels(previewPixels(*window), pictures[2]), 0);
    // The message starts with the shown picture's position and the total, here 3 of 3.
    EXPECT_TRUE(window->messageText().startsWith(QStringLiteral("正在显示第3张画面（共3张）"))) << window->messageText().toStdString();

    // Without a source there is nothing to record from, and no camera instructions.
    EXPECT_FALSE(recordButton(*window)->isEnabled());
    EXPECT_FALSE(window->messageText().contains(str(166)));
    // Keeps a picture of the preview beside the test program; whether saving worked is not
    // checked.
    window->previewControl()->grab().save(QCoreApplication::applicationDirPath() + "/main_window_import.png");
}

// Once a count was read from the sequence an import had just freed ("已录制951285805张").
TEST_F(VortiqDlgUserTest, AnImportAfterAnotherShowsItsOwnPictures) {
    ASSERT_TRUE(Settings::ensureDirectory(root_.path() + "/import"));
    auto picture = [&](int i) {
        const std::string path = root_.path() + "/import/" + std::to_string(i) + ".png";
        // Indices 5 to 9 reuse the colours of 0 to 4 through i % 5.
        EXPECT_TRUE(codecs::savePng(quarters(160, 120, i % 5), path));
        return path;
    };
    for (int i = 0; i < 3; ++i) workflow_.importPaths.push_back(picture(i));
    // Seven pictures, 3 to 9, are imported when the previous step is taken.
    for (int i = 3; i < 10; ++i) workflow_.laterImportPaths.push_back(picture(i));
    auto window = makeWindow();
    EXPECT_EQ(window->logic().keyFrameCount(), 3);
    static_cast<QPushButton*>(window->control(CVortiqDlg::kPreviousStep))->click();
    // The count must come from the newly imported sequence: 7, not the 3 of the first import.
    EXPECT_EQ(window->logic().keyFrameCount(), 7);
    EXPECT_EQ(window->logic().strip().count(), 7);
    EXPECT_TRUE(window->messageText().contains(QStringLiteral("（共7张）"))) << window->messageText().toStdString();
}

TEST_F(VortiqDlgUserTest, TheMainFrameFitsA1366x768ScreenForEveryFrameSize) {
    // The title bar is added to the height because the frame's size hints cover only its inside.
    const int titleBar = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    struct Case {
        int32_t width, height;
    } const cases[] = {{640, 480}, {1280, 720}, {1920, 1080}, {2560, 1080}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        CMainFrame frame(settings_);
        CVortiqDlg::Options options;
        options.clock = &clock_;
        options.prompts = &prompts_;
        options.screenWidth = 1366;
        options.screenHeight = 768;
        options.chooseSource = [&](Clock&) {
            return std::make_unique<SceneSource>(Vortiq::DemoTurntableParameters{}, clock_, c.width, c.height);
        };
        auto* window = new CVortiqDlg(options, &frame);
        frame.setCaptureWindow(window);
        // The frame needs at least the larger of its size hint and its minimum size in each
        // direction.
        const QSize needed = frame.minimumSizeHint().expandedTo(frame.minimumSize());
        EXPECT_LE(needed.width(), 1366);
        EXPECT_LE(needed.height() + titleBar, 768);
        EXPECT_LE(window->layoutNumbers().messageArea.bottom(), window->minimumHeight());
        // Each window is closed so its engine stops before the next frame size is tried.
        window->closeRequested();
    }
}

TEST_F(VortiqDlgUserTest, CancellingTheCloseLeavesTheRecordingRunning) {
    workflow_.sources.push_back(scene());
    auto window = makeWindow();
    recordKeyFrames(*window, 2);
    ASSERT_TRUE(waitFor([&] { return window->engine().isTurning(); }));

    // Cancel at the save question must leave everything as it was.
    prompts_.answers = {QMessageBox::Cancel};
    EXPECT_FALSE(window->closeRequested());
    // Closing during a turn asks only whether to save.
    EXPECT_EQ(prompts_.questions, std::vector<QString>{str(187)});
    const int before = handled_[WM_KEYFRAME_ADDED];
    // Three more key frames show that the engine goes on recording after the cancelled close.
    ASSERT_TRUE(waitFor([&] { return handled_[WM_KEYFRAME_ADDED] >= before + 3; })) << "key frames keep coming";
    EXPECT_EQ(window->state(), CaptureState::Recording);
    EXPECT_TRUE(window->engine().isRecording());
    EXPECT_TRUE(window->engine().isTurning());
    EXPECT_NE(window->messageText(), str(167));

    // No answers the save question, so the window closes without saving.
    prompts_.answers = {QMessageBox::No};
    EXPECT_TRUE(window->closeRequested());
}

TEST_F(VortiqDlgUserTest, NothingRecordedIsLostAfterASourceFailure) {
    struct Case {
        const char* name;
        // Ending a video is told to the user as information, not as a warning.
        bool videoEnds;  // a played video reaches its end rather than a device failing
        QMessageBox::StandardButton answer;
        bool kept;
    } const cases[] = {
        {"failure, cancel", false, QMessageBox::Cancel, true},
        {"video end, cancel", true, QMessageBox::Cancel, true},
        {"failure, discard", false, QMessageBox::No, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts_ = {};
        handled_.clear();
        // A fresh workflow clears the queue and the call count left by the previous case.
        workflow_ = {};
        auto first = scene();
        SceneSource* failing = first.get();
        workflow_.sources.push_back(std::move(first));
        // The second source is used only when the recording is discarded and a new source is
        // chosen.
        workflow_.sources.push_back(scene());
        auto window = makeWindow();
        recordKeyFrames(*window, 3);
        prompts_.answers = {c.answer};
        if (c.videoEnds)
            failing->endOfVideo();
        else
            failing->failWith(244);
        ASSERT_TRUE(waitFor([&] { return handled_[WM_VIDEO_SOURCE_FAILED] == 1; }));
        if (c.videoEnds) {
            EXPECT_TRUE(prompts_.warnings.empty()) << "the end of a video is no device failure";
            ASSERT_EQ(prompts_.informations.size(), 1u);
        } else {
            EXPECT_EQ(prompts_.warnings, std::vector<QString>{str(181)});
        }
        EXPECT_EQ(prompts_.questions, std::vector<QString>{str(187)});
        // The engine is paused while its animation is read.
        window->engine().pause();
        const size_t keyFrames = window->engine().animation().keyFrames().size();
        window->engine().resume();
        if (c.kept) {
            // Keeping the recording leaves the window ready with its key frames and no source,
            // without asking the workflow again.
            EXPECT_EQ(workflow_.calls, 1) << "no new source while the recording is kept";
            EXPECT_GE(keyFrames, 3u);
            EXPECT_EQ(window->logic().keyFrameCount(), static_cast<int32_t>(keyFrames));
            EXPECT_EQ(window->state(), CaptureState::Ready);
            EXPECT_EQ(window->source(), nullptr);
        } else {
            EXPECT_EQ(workflow_.calls, 2);
            EXPECT_NE(window->source(), nullptr);
            EXPECT_EQ(keyFrames, 0u);
        }
        // Answers the save question at close so no prompt is left waiting for the next case.
        prompts_.answers = {QMessageBox::No};
        window->closeRequested();
    }
}

TEST_F(VortiqDlgUserTest, AChangedIntervalIsUsedByTheNextRecording) {
    workflow_.sources.push_back(scene());
    auto window = makeWindow();
    ASSERT_TRUE(waitFor([&] { return window->state() == CaptureState::Ready && window->logic().currentSequence(); }));
    auto* span = static_cast<QLineEdit*>(window->control(CVortiqDlg::kSpan));
    span->clear();
    // Typed key by key, the span ends at 1.5 s, which is 1500 ms.
    QTest::keyClicks(span, QStringLiteral("1.5"));
    recordKeyFrames(*window, 4);
    window->engine().pause();
    const auto& keyFrames = window->engine().animation().root()->keyFrames;
    ASSERT_GE(keyFrames.size(), 4u);
    // Gaps are checked from the second one on; 1400 allows 100 ms below the 1500 ms span.
    for (size_t i = 2; i < keyFrames.size(); ++i)
        EXPECT_GE(keyFrames[i]->elapsed - keyFrames[i - 1]->elapsed, 1400) << i;
    window->engine().resume();
    prompts_.answers = {QMessageBox::No};
    window->closeRequested();
}

TEST_F(VortiqDlgUserTest, AChosenKeyFrameStaysShownUntilTheLivePictureIsAskedFor) {
    workflow_.sources.push_back(scene());
    auto window = makeWindow();
    recordKeyFrames(*window, 3);
    // The second click on the record button stops the recording.
    recordButton(*window)->click();  // stop
    ASSERT_EQ(window->state(), CaptureState::Ready);
    ASSERT_GE(window->logic().keyFrameCount(), 3);

    // Steps back one picture, choosing the key frame before the last.
    static_cast<QToolButton*>(window->control(CVortiqDlg::kPreviousPicture))->click();
    const int32_t chosen = window->logic().currentKeyFrame();
    // Ten seconds on the manual clock and a short wait let live frames reach the window, which
    // must still show the chosen key frame.
    clock_.advance(10000);
    QTest::qWait(200);  // live frames arrive meanwhile
    window->engine().pause();
    Vortiq::KeyFrame* keyFrame = window->engine().animation().root()->keyFrames[chosen];
    // Pixels of a key frame may not be in memory; they are loaded before the picture is copied.
    ASSERT_TRUE(keyFrame->pixelsLoaded || keyFrame->loadPixels());
    const RgbImage picture = keyFrame->picture;
    window->engine().resume();
    EXPECT_EQ(differingPixels(previewPixels(*window), picture), 0) << "still the chosen key frame";
    const QString shown = QStringLiteral("正在显示第%1张画面（共%2张）").arg(chosen + 1).arg(window->logic().keyFrameCount());
    EXPECT_TRUE(window->messageText().startsWith(shown)) << window->messageText().toStdString();

    // A click in the preview asks for the live picture, which ends showing the chosen key frame.
    QTest::mouseClick(window->previewControl(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(window->logic().showsSelectedKeyFrame(clock_.nowMs()));
    EXPECT_FALSE(window->messageText().startsWith(shown));
    window->closeRequested();
}

}  // namespace
}  // namespace rotalux
