/*
 * Implements the Qt side of the dialog services. Each method opens one modal Qt dialog titled from
 * the string table and returns the user's answer as Qt gives it, so a cancelled file dialog comes
 * back empty.
 */
#include "ui/dialog_services.h"

#include <QFileDialog>
#include <QMessageBox>

#include "core/string_table.h"

// Converts the table's std::string entry as it stands; the template overload in qt_text.h is the
// one that fills placeholders.
QString stringText(int number) { return QString::fromStdString(rotalux::loadString(number)); }

void QtMessagePresenter::warn(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, stringText(rotalux::kMessageBoxCaption), text);
}

void QtMessagePresenter::inform(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, stringText(rotalux::kMessageBoxCaption), text);
}

QString QtFileChooser::openVideoFile(QWidget* parent) {
    // The filter pattern matches every file under the table's label, so a file of any extension
    // can be picked here.
    return QFileDialog::getOpenFileName(parent, stringText(226), {}, stringText(309) + QStringLiteral(" (*)"));
}

QString QtFileChooser::openDataFile(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, stringText(226), {}, QStringLiteral("Animation Data (*.xml)"));
}

QStringList QtFileChooser::openPictures(QWidget* parent) {
    // Several files at once; the first filter lists each extension in both letter cases so that
    // case-sensitive file systems still match.
    return QFileDialog::getOpenFileNames(
        parent, stringText(226), {},
        QStringLiteral("Pictures (*.jpg *.jpeg *.png *.JPG *.JPEG *.PNG);;JPEG (*.jpg *.jpeg *.JPG *.JPEG);;PNG (*.png *.PNG)"));
}

QString QtFileChooser::chooseFolder(QWidget* parent) {
    return QFileDialog::getExistingDirectory(parent, stringText(238));
}

QString QtFileChooser::saveFile(QWidget* parent, const QString& proposed, const QString& filter) {
    // The save settings ask before replacing an output, and they ask once.
    return QFileDialog::getSaveFileName(parent, stringText(237), proposed, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString QtFileChooser::chooseFolderFrom(QWidget* parent, const QString& proposed) {
    // Unlike chooseFolder, browsing starts in the proposed folder.
    return QFileDialog::getExistingDirectory(parent, stringText(238), proposed);
}
