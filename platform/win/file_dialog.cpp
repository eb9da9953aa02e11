#include "platform/win/file_dialog.h"

#include <QFileDialog>
#include <QRegularExpression>
#include <QStringList>

#include "platform/message_box.h"
#include "platform/win/win_app.h"

namespace {

FileDialogPresenter& Presenter() {
    static FileDialogPresenter presenter;
    return presenter;
}

// "desc|*.a;*.b|..." as the toolkit's "desc (*.a *.b)" filters.
QStringList ToolkitFilters(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        // A description that shows its patterns already keeps them once.
        if (parts[i].contains("(" + patterns + ")")) {
            out << parts[i];
        } else {
            out << parts[i] + " (" + patterns + ")";
        }
    }
    return out;
}

}  // namespace

FileDialogPresenter SetFileDialogPresenter(FileDialogPresenter presenter) {
    FileDialogPresenter previous = std::move(Presenter());
    Presenter() = std::move(presenter);
    return previous;
}

namespace {

// The toolkit's dialog set up as the request asks.
void SetUpDialog(QFileDialog& dialog, const FileDialogRequest& request) {
    dialog.setWindowTitle(QString::fromStdString(request.title));
    if (!request.initialFolder.empty())
        dialog.setDirectory(QString::fromStdString(request.initialFolder));
    dialog.selectFile(QString::fromStdString(request.fileName));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    const QStringList filters = ToolkitFilters(request.filter);
    dialog.setNameFilters(filters);
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.filterIndex - 1]);
    if (!request.defaultExtension.empty())
        dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
}

}  // namespace

std::string ShowFileDialog(FileDialogRequest& request) {
    // A thread that runs unattended asks nothing: the dialog is cancelled.
    if (ScopedThreadUnattended::Current() != nullptr) return {};
    if (Presenter()) return Presenter()(request);
    if (!WinApp::EnsureStarted() || WinApp::IsHeadless()) return {};
    QFileDialog dialog;
    SetUpDialog(dialog, request);
    const QStringList filters = dialog.nameFilters();
    // A name typed without an extension takes that of the chosen type, not
    // of the first one listed.
    QObject::connect(&dialog, &QFileDialog::filterSelected, [&dialog](const QString& filter) {
        const qsizetype star = filter.indexOf("*.");
        if (star < 0) return;
        QString suffix = filter.mid(star + 2);
        suffix.truncate(suffix.indexOf(QRegularExpression("[ ;)]")) < 0
                            ? suffix.size()
                            : suffix.indexOf(QRegularExpression("[ ;)]")));
        if (!suffix.isEmpty() && suffix != "*") dialog.setDefaultSuffix(suffix);
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    request.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return dialog.selectedFiles().front().toStdString();
}

bool SaveFileDialogPicture(const FileDialogRequest& request, const std::string& path) {
    if (!WinApp::EnsureStarted()) return false;
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    SetUpDialog(dialog, request);
    dialog.resize(720, 440);
    dialog.show();
    WinApp::PumpUntilIdle();
    const bool saved = dialog.grab().save(QString::fromStdString(path), "PNG");
    dialog.close();
    return saved;
}
