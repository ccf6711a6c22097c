#pragma once
// "商标和背景音乐": the logo picture (a local file or a web address), a line of logo text
// and the background music, placed by dragging on a preview of the key frames. A view over
// LogoEditor; a web address is downloaded on a worker thread while the dialog stays usable.
//
// The save settings dialog opens it with showLogoDialog().

#include <QDialog>
#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

#include "publish/logo_download.h"
#include "publish/logo_editor.h"
#include "publish/logo_fetch.h"
#include "publish/ui/publish_ui_services.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSlider;
class QTimer;
class QToolButton;

namespace Vortiq {

class KeyFrame;
class LogoPreview;
class LogoStrip;

class CLogoDlg : public QDialog {
    Q_OBJECT
public:
    // keyFrames stay the caller's; width x height is the output picture size; the strip
    // shows thumbnails of thumbnailWidth x thumbnailHeight.
    CLogoDlg(rotalux::Settings& settings, std::vector<KeyFrame*> keyFrames, int32_t width, int32_t height,
             int32_t thumbnailWidth, int32_t thumbnailHeight, QWidget* parent = nullptr,
             PublishMessages* messages = nullptr, DownloadOptions download = {});
    ~CLogoDlg() override;

    const LogoEditor& editor() const { return editor_; }
    const QImage& previewImage() const { return image_; }
    // The status line under the address: download in progress or why it failed.
    QString logoStatus() const;
    bool downloading() const { return fetch_ != nullptr; }
    double zoom() const { return zoom_; }

    void setTextColour(uint32_t windowsValue);
    void selectKeyFrame(int index);

    // Preview input in preview pixels (the preview widget forwards its mouse here).
    void previewPressed(QPoint p);
    void previewMoved(QPoint p, bool buttonDown);
    void previewReleased(QPoint p);

public slots:
    void accept() override;

private:
    void addressChanged();
    void startDownload();
    void downloadFinished(uint64_t request, const std::string& address, const std::string& file,
                          const DownloadResult& result);
    void render();
    void showColour();
    void browseLogo();
    void browseMusic();
    QWidget* buildControls();

    rotalux::Settings& settings_;
    LogoEditor editor_;
    PublishServices services_;
    DownloadOptions download_;
    double zoom_ = 1.0;
    QImage image_;

    std::unique_ptr<LogoFetch> fetch_;
    std::vector<std::unique_ptr<LogoFetch>> retired_;  // cancelled, ending on their own
    uint64_t request_ = 0;
    QTimer* addressPause_;

    QLineEdit* address_;
    QLabel* status_;
    QSlider* logoAlpha_;
    QLineEdit* text_;
    QComboBox* fontSize_;
    QLabel* swatch_;
    QSlider* textAlpha_;
    QLineEdit* music_;
    LogoPreview* preview_;
    LogoStrip* strip_;
    QToolButton* previous_;
    QToolButton* next_;
    QScrollBar* scroll_;
};

// Opens the dialog modally; true when OK wrote the "Logo" settings.
bool showLogoDialog(QWidget* parent, const std::vector<KeyFrame*>& keyFrames, int32_t width, int32_t height,
                    int32_t thumbnailWidth, int32_t thumbnailHeight);

}  // namespace Vortiq
