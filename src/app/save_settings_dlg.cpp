/*
 * Builds the save settings widgets and keeps them in step with a SaveSettingsLogic that holds
 * every value and rule. showLogic copies the logic into the widgets under the loading_ flag.
 * Fields that shape other fields (type, size, aspect, direction, size limit, single swf) go to the
 * logic as they change. The rest are copied back by takeWidgets just before anything reads the
 * logic: a type switch, an edit hook, Browse or OK. OK asks the logic to accept, then either
 * closes with its code or warns and focuses the refused field, while Browse and the prompts go
 * through replaceable hooks.
 */
#include "app/save_settings_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/dialog_services.h"
#include "ui/dialog_widgets.h"
#include "ui/qt_text.h"

using Vortiq::SaveSettingsLogic;
using Vortiq::SaveType;

namespace {

// Upper bound of both size spin boxes; their lower bound is 0.
constexpr int kMaxSide = 8192;
// Maps a button-group index to an output type. Index i of this table, of the radio buttons and of
// the captions and ids in build() must all be the same type.
constexpr SaveType kTypes[4] = {SaveType::flash, SaveType::html5, SaveType::gif, SaveType::pictures};

// Lays the widgets out left to right with no margins and a trailing stretch, so a row stays packed
// at its left edge inside its grid cell.
QWidget* row(QWidget* parent, std::initializer_list<QWidget*> widgets) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets) layout->addWidget(w);
    layout->addStretch();
    return box;
}

}  // namespace

// The logic is made in the initializer list because build() connects handlers that use it.
// showLogic() must follow build(), since it writes into every widget.
CSaveSettingsDlg::CSaveSettingsDlg(rotalux::Settings& settings, Vortiq::Sequence& root, Vortiq::PictureSize frameSize,
                                   QWidget* parent)
    : QDialog(parent), logic_(std::make_unique<SaveSettingsLogic>(settings, root, frameSize)) {
    setWindowTitle(QStringLiteral("保存设置"));
    build();
    showLogic();
}

CSaveSettingsDlg::~CSaveSettingsDlg() = default;

// Looks a widget up by the object name that controlName gives the id; findChild yields null when
// no child has that name.
QWidget* CSaveSettingsDlg::control(int id) const { return findChild<QWidget*>(controlName(id)); }

void CSaveSettingsDlg::build() {
    auto* layout = new QVBoxLayout(this);

    auto* typeBox = new QGroupBox(QStringLiteral("输出类型"), this);
    auto* typeLayout = new QHBoxLayout(typeBox);
    const char* captions[4] = {"swf(360度)", "HTML5(720度)", "GIF闪图", "图片集"};
    const int ids[4] = {kFlash, kHtml5, kGif, kPictures};
    auto* group = new QButtonGroup(this);
    // The group id is the loop index, not the control id, so the click handler can index kTypes
    // with it.
    for (int i = 0; i < 4; ++i) {
        types_[i] = named(new QRadioButton(QString::fromUtf8(captions[i]), typeBox), ids[i]);
        group->addButton(types_[i], i);
        typeLayout->addWidget(types_[i]);
    }
    types_[3]->setToolTip(stringText(227));
    // Unsaved widget values reach the logic before the type switch. The whole dialog is then
    // reloaded, because the type decides which rows showLogic makes visible.
    connect(group, &QButtonGroup::idClicked, this, [this](int index) {
        takeWidgets();
        logic_->setType(kTypes[index]);
        showLogic();
    });
    layout->addWidget(typeBox);

    auto* sizeBox = new QGroupBox(QStringLiteral("目标图像尺寸"), this);
    auto* sizeLayout = new QGridLayout(sizeBox);
    width_ = named(new QSpinBox(sizeBox), kWidth);
    height_ = named(new QSpinBox(sizeBox), kHeight);
    for (QSpinBox* edit : {width_, height_}) edit->setRange(0, kMaxSide);
    keepAspect_ = named(new QCheckBox(QStringLiteral("修改尺寸时保持原图宽/高比例不变"), sizeBox), kKeepAspect);
    sizeLayout->addWidget(new QLabel(QStringLiteral("图像宽度："), sizeBox), 0, 0);
    sizeLayout->addWidget(width_, 0, 1);
    sizeLayout->addWidget(new QLabel(QStringLiteral("图像高度："), sizeBox), 0, 2);
    sizeLayout->addWidget(height_, 0, 3);
    sizeLayout->addWidget(keepAspect_, 1, 0, 1, 4);
    // Ignored while showLogic fills the widgets. The other side is set under a QSignalBlocker:
    // without it, writing the height would call editHeight and feed a new value back into the
    // width that was just typed.
    connect(width_, &QSpinBox::valueChanged, this, [this](int value) {
        if (loading_) return;
        logic_->editWidth(value);
        const QSignalBlocker blocker(height_);
        height_->setValue(logic_->height());
    });
    connect(height_, &QSpinBox::valueChanged, this, [this](int value) {
        if (loading_) return;
        logic_->editHeight(value);
        const QSignalBlocker blocker(width_);
        width_->setValue(logic_->width());
    });
    // Not guarded by loading_: showLogic checks this box with the logic's own value, so a toggle
    // there only sets what the logic already holds.
    connect(keepAspect_, &QCheckBox::toggled, this, [this](bool on) { logic_->setKeepAspect(on); });
    layout->addWidget(sizeBox);

    auto* options = new QGroupBox(QStringLiteral("输出选项"), this);
    auto* grid = new QGridLayout(options);
    rootFrames_ = named(new QSpinBox(options), kRootFrames);
    rootFrames_->setRange(0, 100000);
    rootLimit_ = named(new QLabel(options), kRootLimit);
    grid->addWidget(new QLabel(QStringLiteral("主动画图片张数："), options), 0, 0);
    grid->addWidget(row(options, {rootFrames_, new QLabel(QStringLiteral("张"), options), rootLimit_}), 0, 1);

    directionLabel_ = new QLabel(QStringLiteral("转盘旋转方向："), options);
    direction_ = named(new QComboBox(options), kDirection);
    direction_->addItems({stringText(230), stringText(172), stringText(173)});
    grid->addWidget(directionLabel_, 1, 0);
    grid->addWidget(direction_, 1, 1);
    // activated fires only on a user choice, not on setCurrentIndex in showLogic, so no loading_
    // guard is needed.
    connect(direction_, &QComboBox::activated, this, [this](int index) { logic_->setDirection(index); });

    // Quality and speed are read back only by takeWidgets; moving a slider does not reach the
    // logic at once.
    quality_ = named(new QSlider(Qt::Horizontal, options), kQuality);
    quality_->setRange(0, 99);
    qualityRow_ = row(options, {new QLabel(QStringLiteral("清晰度："), options), quality_});
    grid->addWidget(qualityRow_, 2, 0, 1, 2);

    speed_ = named(new QSlider(Qt::Horizontal, options), kSpeed);
    speed_->setRange(0, 99);
    speedRow_ = row(options, {new QLabel(QStringLiteral("动画播放速度："), options), new QLabel(QStringLiteral("慢"), options),
                              speed_, new QLabel(QStringLiteral("快"), options)});
    grid->addWidget(speedRow_, 3, 0, 1, 2);

    limitSize_ = named(new QCheckBox(QStringLiteral("限制生成文件的大小"), options), kLimitSize);
    maxSize_ = named(new QDoubleSpinBox(options), kMaxSize);
    maxSize_->setDecimals(2);
    maxSize_->setRange(0, 1024);
    auto* tip = new QLabel(QStringLiteral("提示：当生成的文件大小超过指定值时, 系统会自动调整大小"), options);
    tip->setWordWrap(true);
    maxSizeRow_ = new QWidget(options);
    auto* maxLayout = new QVBoxLayout(maxSizeRow_);
    maxLayout->setContentsMargins(0, 0, 0, 0);
    maxLayout->addWidget(row(maxSizeRow_, {new QLabel(QStringLiteral("文件大小不超过"), maxSizeRow_), maxSize_,
                                            new QLabel(QStringLiteral("Mb"), maxSizeRow_)}));
    maxLayout->addWidget(tip);
    grid->addWidget(limitSize_, 4, 0, 1, 2);
    grid->addWidget(maxSizeRow_, 5, 0, 1, 2);
    // The row with the limit value shows only when the type allows a limit and the box is on, the
    // same test that showLogic uses.
    connect(limitSize_, &QCheckBox::toggled, this, [this](bool on) {
        logic_->setLimitFileSize(on);
        maxSizeRow_->setVisible(logic_->showsSizeLimit() && on);
    });

    singleSwf_ = named(new QCheckBox(QStringLiteral("保存为单个Flash(*.swf)文件"), options), kSingleSwf);
    grid->addWidget(singleSwf_, 6, 0, 1, 2);
    // The path box is reloaded from the logic after the change, so it shows whatever path the
    // logic now holds for the new choice.
    connect(singleSwf_, &QCheckBox::toggled, this, [this](bool on) {
        if (loading_) return;
        logic_->setSingleSwf(on);
        path_->setText(qs(logic_->path()));
    });

    enlargement_ = named(new QComboBox(options), kEnlargement);
    // The logic stores the item index, not the factor, so index 0 stands for a factor of 2.
    enlargement_->addItems({QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    enlargementRow_ = row(options, {new QLabel(QStringLiteral("高清放大倍数："), options), enlargement_});
    grid->addWidget(enlargementRow_, 7, 0, 1, 2);
    layout->addWidget(options);

    auto* pathRow = new QWidget(this);
    auto* pathLayout = new QHBoxLayout(pathRow);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    path_ = named(new QLineEdit(pathRow), kPath);
    path_->setMinimumWidth(360);
    auto* browse = named(new QPushButton(QStringLiteral("浏览..."), pathRow), kBrowse);
    pathLayout->addWidget(new QLabel(QStringLiteral("保存路径："), pathRow));
    pathLayout->addWidget(path_, 1);
    pathLayout->addWidget(browse);
    connect(browse, &QPushButton::clicked, this, &CSaveSettingsDlg::browse);
    layout->addWidget(pathRow);

    auto* editBox = new QGroupBox(QStringLiteral("图像处理"), this);
    auto* editLayout = new QHBoxLayout(editBox);
    const std::pair<int, const char*> edits[] = {{kLogo, "Logo/文字/音乐..."}, {kAdjust, "图像调整..."},
                                                 {kEraseBackground, "去除背景..."}, {kCrop, "裁剪..."},
                                                 {kRotate, "旋转/翻转..."}, {kStartPosition, "选择起始位置..."}};
    for (const auto& [id, caption] : edits) {
        auto* button = named(new QPushButton(QString::fromUtf8(caption), editBox), id);
        editLayout->addWidget(button);
        // Without a hook these buttons do nothing. Widget values are pushed first so the hook sees
        // them through dialog.logic(). The reload runs even when no size comes back, since the
        // hook may have changed the logic.
        connect(button, &QPushButton::clicked, this, [this, id] {
            if (!editHook_) return;
            takeWidgets();
            if (auto size = editHook_(id, *this)) logic_->setReferenceSize(*size);
            showLogic();
        });
    }
    layout->addWidget(editBox);

    auto* buttons = new QHBoxLayout();
    back_ = named(new QPushButton(QStringLiteral("< 上一步(B)"), this), kBack);
    // 1 and 2 are lookup ids for control(), not exit codes; cancel goes through reject(), which
    // exits with kCancel.
    auto* ok = named(new QPushButton(QStringLiteral("确定"), this), 1);
    auto* cancel = named(new QPushButton(QStringLiteral("取消"), this), 2);
    ok->setDefault(true);
    buttons->addWidget(back_);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(back_, &QPushButton::clicked, this, &CSaveSettingsDlg::clickBack);
    connect(ok, &QPushButton::clicked, this, &CSaveSettingsDlg::clickOk);
    connect(cancel, &QPushButton::clicked, this, &CSaveSettingsDlg::reject);
}

void CSaveSettingsDlg::showLogic() {
    // Set so the spin box and single-swf handlers ignore the values written below. Without it,
    // writing the width would call editWidth and recompute the height before the height is loaded.
    loading_ = true;
    const SaveSettingsLogic& l = *logic_;
    for (int i = 0; i < 4; ++i) types_[i]->setChecked(kTypes[i] == l.type());
    width_->setValue(l.width());
    height_->setValue(l.height());
    keepAspect_->setChecked(l.keepsAspect());
    rootFrames_->setValue(l.rootFrames());
    rootLimit_->setText(stringText(308, l.candidates()));
    // Clamped to the three entries, so an out-of-range value from the logic selects the nearest
    // end.
    direction_->setCurrentIndex(std::clamp(l.direction(), 0, 2));
    direction_->setVisible(l.showsDirection());
    directionLabel_->setVisible(l.showsDirection());
    quality_->setValue(l.quality());
    qualityRow_->setVisible(l.showsQuality());
    speed_->setValue(l.speed());
    speedRow_->setVisible(l.showsSpeed());
    limitSize_->setChecked(l.limitsFileSize());
    limitSize_->setVisible(l.showsSizeLimit());
    maxSize_->setValue(l.maxFileSizeMb());
    maxSizeRow_->setVisible(l.showsSizeLimit() && l.limitsFileSize());
    singleSwf_->setChecked(l.singleSwf());
    singleSwf_->setVisible(l.showsSingleSwf());
    enlargement_->setCurrentIndex(l.enlargementIndex());
    enlargementRow_->setVisible(l.showsEnlargement());
    path_->setText(qs(l.path()));
    back_->setVisible(l.showsBack());
    loading_ = false;
    // Showing and hiding rows changes the size the window needs, so it is refitted after each
    // reload.
    adjustSize();
}

void CSaveSettingsDlg::takeWidgets() {
    // Copies only the fields whose widgets do not report each change to the logic; type, size,
    // aspect, direction, the limit switch and single swf have already reached it.
    SaveSettingsLogic& l = *logic_;
    l.setRootFrames(rootFrames_->value());
    l.setQuality(quality_->value());
    l.setSpeed(speed_->value());
    l.setMaxFileSizeMb(maxSize_->value());
    l.setEnlargementIndex(enlargement_->currentIndex());
    l.setPath(toStd(path_->text()));
}

void CSaveSettingsDlg::focusField(SaveSettingsLogic::Field field) {
    // A field not handled here leaves the focus where it is.
    switch (field) {
        case SaveSettingsLogic::Field::width: width_->setFocus(); return;
        case SaveSettingsLogic::Field::height: height_->setFocus(); return;
        case SaveSettingsLogic::Field::rootFrames: rootFrames_->setFocus(); return;
        case SaveSettingsLogic::Field::direction: direction_->setFocus(); return;
        case SaveSettingsLogic::Field::path: path_->setFocus(); return;
    }
}

void CSaveSettingsDlg::clickOk() {
    // This way the logic checks the values now in the widgets, not the ones from the last reload.
    takeWidgets();
    const auto ask = [this](const std::string& question) {
        if (ask_) return ask_(qs(question));
        return QMessageBox::question(this, stringText(rotalux::kMessageBoxCaption), qs(question),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    // A refusal keeps the dialog open. An empty message skips the warning, but the refused field
    // still gets the focus.
    if (auto refused = logic_->accept(ask)) {
        if (!refused->message.empty()) warning(qs(refused->message));
        focusField(refused->field);
        return;
    }
    done(SaveSettingsLogic::kOk);
}

void CSaveSettingsDlg::warning(const QString& text) {
    if (warn_)
        warn_(text);
    else
        QMessageBox::warning(this, stringText(rotalux::kMessageBoxCaption), text);
}

FileChooser& CSaveSettingsDlg::files() {
    // An outside chooser is used first. Otherwise one QtFileChooser is made on first use and kept
    // for the dialog's life.
    if (files_ != nullptr) return *files_;
    if (!ownFiles_) ownFiles_ = std::make_unique<QtFileChooser>();
    return *ownFiles_;
}

void CSaveSettingsDlg::browse() {
    takeWidgets();
    const SaveType type = logic_->type();
    // The pictures type, and flash saved as many files, target a folder. An empty answer means the
    // chooser was cancelled, and the path stays as it was.
    if (type == SaveType::pictures || (type == SaveType::flash && !logic_->singleSwf())) {
        const QString folder = files().chooseFolderFrom(this, path_->text());
        if (!folder.isEmpty()) path_->setText(folder);
        return;
    }
    // After the folder branch, flash can only be single-swf here, so the last branch gives it the
    // swf filter.
    const QString filter = type == SaveType::gif    ? QStringLiteral("GIF(*.gif)")
                           : type == SaveType::html5 ? QStringLiteral("HTML(*.html)")
                                                     : QStringLiteral("Flash(*.swf)");
    // Asked again until the name has the type's extension; a name without one gets it.
    QString proposed = path_->text();
    for (;;) {
        const QString file = files().saveFile(this, proposed, filter);
        if (file.isEmpty()) return;
        logic_->setChosenFile(toStd(file));
        // The suffix is taken from the path the logic settled on, not from the raw answer; for
        // "D:/out/spin.gif", QFileInfo gives "gif". A refused name is proposed again after the
        // warning.
        if (Vortiq::extensionAccepted(type, toStd(QFileInfo(qs(logic_->path())).suffix()))) break;
        warning(stringText(329));
        proposed = file;
    }
    // Reached only after an accepted name; a cancelled chooser returns before the box changes.
    path_->setText(qs(logic_->path()));
}
