/*
 * Implements the desktop side of the publishing services. showItem asks a file manager over the
 * session D-Bus to select the item and opens the containing folder when that call fails. The
 * remaining opener calls hand off to QDesktopServices or the .swf player launcher. Message boxes
 * take their caption from the string table.
 */
#include "publish/ui/publish_ui_services.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QUrl>

#include "core/string_table.h"
#include "publish/flash_player_launch.h"

namespace Vortiq {

bool DesktopOutputOpener::showItem(const QString& path) {
    const QFileInfo info(path);
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id; the id is left empty.
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
    // Blocks for at most 5000 ms; an error reply or a timeout is not a ReplyMessage, so either one
    // falls through to opening the folder.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    // No file manager offers the call: open the folder that holds the item.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

bool DesktopOutputOpener::openPath(const QString& path, QString* error) {
    // Resolved to an absolute path first, so a relative path such as "out/a.swf" still yields a
    // full file URL.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()))) return true;
    if (error != nullptr) *error = QStringLiteral("no program opens %1").arg(path);
    return false;
}

bool DesktopOutputOpener::openWithSwfPlayer(const QString& path, QString* error) {
    std::string message;
    // Qualified so the free launcher is called, not this member, which would call itself.
    const bool ok = Vortiq::openWithSwfPlayer(path.toStdString(), &message);
    if (!ok && error != nullptr) *error = QString::fromStdString(message);
    return ok;
}

void QtPublishMessages::warn(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, publish_ui::text(rotalux::kMessageBoxCaption), text);
}

void QtPublishMessages::inform(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, publish_ui::text(rotalux::kMessageBoxCaption), text);
}

bool QtPublishMessages::askYesNo(QWidget* parent, const QString& text) {
    // No is the default button, so Enter answers No; any result but Yes returns false.
    return QMessageBox::question(parent, publish_ui::text(rotalux::kMessageBoxCaption), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

namespace publish_ui {

QString text(int number) { return QString::fromStdString(rotalux::loadString(number)); }

void styleMessage(QLabel& label, const QColor& colour) {
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(14);
    label.setFont(font);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
    label.setWordWrap(true);
}

}  // namespace publish_ui

}  // namespace Vortiq
