#pragma once
// The desktop services the publishing dialogs use, behind small interfaces so that tests
// record the calls instead of opening a file manager, a browser or a modal box.

#include <QString>

#include <string>

class QWidget;
class QLabel;
class QColor;

namespace Vortiq {

// Opening saved outputs with the desktop's own programs.
class OutputOpener {
public:
    virtual ~OutputOpener() = default;
    // Shows the file manager with the item selected (its folder when that cannot be done).
    virtual bool showItem(const QString& path) = 0;
    // Opens a file or folder with the desktop's default handler.
    virtual bool openPath(const QString& path, QString* error) = 0;
    // Plays a .swf or a Flash preview page with the program's .swf player.
    virtual bool openWithSwfPlayer(const QString& path, QString* error) = 0;
};

// The freedesktop FileManager1 ShowItems call, falling back to opening the folder;
// QDesktopServices for the rest; rotalux-swfplayer for Flash.
class DesktopOutputOpener final : public OutputOpener {
public:
    bool showItem(const QString& path) override;
    bool openPath(const QString& path, QString* error) override;
    bool openWithSwfPlayer(const QString& path, QString* error) override;
};

// Message boxes titled with the system-message caption.
class PublishMessages {
public:
    virtual ~PublishMessages() = default;
    virtual void warn(QWidget* parent, const QString& text) = 0;
    virtual void inform(QWidget* parent, const QString& text) = 0;
    // Yes/No with a question icon, No as the default; true for Yes.
    virtual bool askYesNo(QWidget* parent, const QString& text) = 0;
};

class QtPublishMessages final : public PublishMessages {
public:
    void warn(QWidget* parent, const QString& text) override;
    void inform(QWidget* parent, const QString& text) override;
    bool askYesNo(QWidget* parent, const QString& text) override;
};

// What a dialog uses: the injected services, else the real ones.
class PublishServices {
public:
    explicit PublishServices(OutputOpener* opener = nullptr, PublishMessages* messages = nullptr)
        : opener_(opener != nullptr ? opener : &ownOpener_), messages_(messages != nullptr ? messages : &ownMessages_) {}
    PublishServices(const PublishServices&) = delete;
    PublishServices& operator=(const PublishServices&) = delete;

    OutputOpener& opener() const { return *opener_; }
    PublishMessages& messages() const { return *messages_; }

private:
    DesktopOutputOpener ownOpener_;
    QtPublishMessages ownMessages_;
    OutputOpener* opener_;
    PublishMessages* messages_;
};

namespace publish_ui {

QString text(int number);
inline QString qstr(const std::string& s) { return QString::fromStdString(s); }
inline std::string utf8(const QString& s) { return s.toStdString(); }

// Controls are named after their template ids, so that tests and tools find them.
inline QString controlName(int id) { return QStringLiteral("control%1").arg(id); }
template <typename Widget>
Widget* named(Widget* widget, int id) {
    widget->setObjectName(controlName(id));
    return widget;
}
// The message font ("宋体", 14 pixels, fontconfig's CJK substitute) in the colour.
void styleMessage(QLabel& label, const QColor& colour);

}  // namespace publish_ui

}  // namespace Vortiq
