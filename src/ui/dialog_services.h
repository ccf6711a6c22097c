#pragma once
// The message boxes and file dialogs of the frame source dialogs, behind small interfaces
// so that tests answer them instead of blocking on a modal box.

#include <QString>
#include <QStringList>

#include "ui/qt_text.h"

class QWidget;

class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    // A warning box (exclamation icon), titled with the system-message caption (string-table entry 140).
    virtual void warn(QWidget* parent, const QString& text) = 0;
    // An information box, titled with the system-message caption (string-table entry 140).
    virtual void inform(QWidget* parent, const QString& text) = 0;
};

class QtMessagePresenter final : public MessagePresenter {
public:
    void warn(QWidget* parent, const QString& text) override;
    void inform(QWidget* parent, const QString& text) override;
};

// Each returns an empty answer when the user cancels.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    virtual QString openVideoFile(QWidget* parent) = 0;
    // The animationData.xml of a saved picture set.
    virtual QString openDataFile(QWidget* parent) = 0;
    virtual QStringList openPictures(QWidget* parent) = 0;
    virtual QString chooseFolder(QWidget* parent) = 0;
    // The save settings' Browse: a file to write, proposed and filtered ("GIF(*.gif)"), and a
    // folder starting from the proposed one. Choosers made for the other dialogs answer nothing.
    virtual QString saveFile(QWidget* /*parent*/, const QString& /*proposed*/, const QString& /*filter*/) { return {}; }
    virtual QString chooseFolderFrom(QWidget* /*parent*/, const QString& /*proposed*/) { return {}; }
};

class QtFileChooser final : public FileChooser {
public:
    QString openVideoFile(QWidget* parent) override;
    QString openDataFile(QWidget* parent) override;
    QStringList openPictures(QWidget* parent) override;
    QString chooseFolder(QWidget* parent) override;
    QString saveFile(QWidget* parent, const QString& proposed, const QString& filter) override;
    QString chooseFolderFrom(QWidget* parent, const QString& proposed) override;
};

// The injected services, or the real ones when none are given.
class DialogServices {
public:
    DialogServices(MessagePresenter* messages, FileChooser* files)
        : messages_(messages != nullptr ? messages : &ownMessages_), files_(files != nullptr ? files : &ownFiles_) {}
    DialogServices(const DialogServices&) = delete;
    DialogServices& operator=(const DialogServices&) = delete;

    MessagePresenter& messages() const { return *messages_; }
    FileChooser& files() const { return *files_; }

private:
    QtMessagePresenter ownMessages_;
    QtFileChooser ownFiles_;
    MessagePresenter* messages_;
    FileChooser* files_;
};
