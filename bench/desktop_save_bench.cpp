// The desktop save against the command line's publish of the same animation, and the
// longest stall of the window's event loop while the desktop saves.
//
//   ROTALUX_DATA_ROOT=/tmp/r rotalux-cli record --source demo --fast --out /tmp/r/turn
//   ROTALUX_DATA_ROOT=/tmp/r xvfb-run -a desktop_save_bench /tmp/r/turn /tmp/r/out [path/to/rotalux-cli]
//
// For each output type the animation is loaded afresh from the picture set, then saved
// (1) through the progress dialog, with a 1 ms timer on the event loop measuring the longest
// gap between its ticks, (2) in-process through the command line's blocking publish, and
// (3) by the rotalux-cli program importing the pictures and publishing them (load included).
// Not a Google Benchmark: one save takes seconds and the stall is a maximum, not a mean.

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/save_progress_dlg.h"
#include "capture/animation.h"
#include "capture/key_frame.h"
#include "core/settings.h"
#include "publish/publisher.h"
#include "storage/picture_pathes_animation_loader.h"

namespace {

namespace fs = std::filesystem;
using Vortiq::SaveType;

struct Loaded {
    std::unique_ptr<Vortiq::Animation> animation;
    Vortiq::PictureSize size;
};

Loaded load(rotalux::Settings& settings, const fs::path& set) {
    Loaded loaded{std::make_unique<Vortiq::Animation>(Vortiq::KeyFrameFolders::from(settings)), {}};
    std::vector<std::string> paths;
    for (int i = 0; fs::exists(set / "pictures" / (std::to_string(i) + ".jpg")); ++i)
        paths.push_back((set / "pictures" / (std::to_string(i) + ".jpg")).string());
    if (paths.empty() || !Vortiq::PicturePathesAnimationLoader(*loaded.animation, paths).load()) return {};
    loaded.size = Vortiq::firstPictureSize(*loaded.animation);
    if (Vortiq::Sequence* root = loaded.animation->root(); root && root->triggerType == 0)
        root->triggerType = Vortiq::Sequence::kClockwise;
    return loaded;
}

class NullObserver final : public Vortiq::PublishObserver {
public:
    void onPublishStarted(const Vortiq::PublishReport&) override {}
    void onPublishProgress(SaveType, int32_t) override {}
    void onSizeLimitPass(int32_t) override {}
    void onPublished(const Vortiq::PublishReport&) override {}
    void onPublishFailed(const Vortiq::PublishError& e) override { std::fprintf(stderr, "%s\n", e.message.c_str()); }
};

std::string targetOf(SaveType type, const fs::path& out, const char* who) {
    const std::string stem = (out / who).string();
    switch (type) {
        case SaveType::html5: return stem + ".html";
        case SaveType::gif: return stem + ".gif";
        default: return stem;
    }
}

const char* cliName(SaveType type) {
    return type == SaveType::html5 ? "html5" : type == SaveType::gif ? "gif" : "pictures";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: desktop_save_bench PICTURE_SET OUT [ROTALUX_CLI]\n");
        return 2;
    }
    const fs::path set = fs::absolute(argv[1]);
    QApplication app(argc, argv);
    const fs::path out = argv[2];
    fs::create_directories(out);
    rotalux::Settings& settings = rotalux::Settings::instance();
    settings.setBool("GIF", "LimitFileSize", false);
    std::printf("%-9s %8s %12s %14s %10s %12s\n", "type", "frames", "desktop_ms", "max_stall_ms", "inproc_ms",
                "cli_prog_ms");
    for (SaveType type : {SaveType::html5, SaveType::pictures, SaveType::gif}) {
        // The desktop: the progress dialog on the window's event loop.
        Loaded desktop = load(settings, set);
        if (!desktop.animation) {
            std::fprintf(stderr, "cannot load %s\n", (set / "animationData.xml").c_str());
            return 1;
        }
        const int32_t candidates = static_cast<int32_t>(desktop.animation->root()->outputKeyFrames().size());
        const Vortiq::PublishTarget target{type, targetOf(type, out, "desktop")};
        Vortiq::Publication publication(
            settings, *desktop.animation, target,
            Vortiq::proposeSaveSettings(settings, target, {}, candidates, desktop.size));
        if (const auto refused = publication.prepare(true)) {
            std::fprintf(stderr, "%s\n", refused->message.c_str());
            return 1;
        }
        CSaveProgressDlg dialog(publication, QStringLiteral("saving"));
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 worst = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        clock.start();
        tick.start();
        dialog.exec();
        const qint64 desktopMs = clock.elapsed();
        tick.stop();
        if (dialog.resultCode() != CSaveProgressDlg::kResultSuccess) {
            std::fprintf(stderr, "desktop save failed: %s\n", dialog.errorText().toStdString().c_str());
            return 1;
        }

        // The command line's path in this process.
        Loaded inproc = load(settings, set);
        const Vortiq::PublishTarget cliTarget{type, targetOf(type, out, "inproc")};
        Vortiq::Publication cliPublication(settings, *inproc.animation, cliTarget,
                                           Vortiq::proposeSaveSettings(settings, cliTarget, {}, candidates, inproc.size));
        NullObserver observer;
        QElapsedTimer inprocClock;
        inprocClock.start();
        if (!Vortiq::publish(cliPublication, true, observer)) return 1;
        const qint64 inprocMs = inprocClock.elapsed();

        // The program, when given.
        qint64 programMs = -1;
        if (argc > 3) {
            QProcess cli;
            QElapsedTimer programClock;
            programClock.start();
            cli.start(QString::fromLocal8Bit(argv[3]),
                      {QStringLiteral("import"), QStringLiteral("--folder"),
                       QString::fromStdString((set / "pictures").string()), QStringLiteral("--publish"),
                       QStringLiteral("%1:%2").arg(QString::fromUtf8(cliName(type)),
                                                   QString::fromStdString(targetOf(type, out, "cli"))),
                       QStringLiteral("--overwrite")});
            cli.waitForFinished(-1);
            programMs = cli.exitCode() == 0 ? programClock.elapsed() : -1;
        }
        std::printf("%-9s %8d %12lld %14lld %10lld %12lld\n", cliName(type), candidates,
                    static_cast<long long>(desktopMs), static_cast<long long>(worst), static_cast<long long>(inprocMs),
                    static_cast<long long>(programMs));
    }
    return 0;
}
