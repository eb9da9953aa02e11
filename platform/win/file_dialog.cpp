#include "platform/win/file_dialog.h"

#include <QAbstractItemModel>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QRegularExpression>
#include <QStringList>
#include <QTreeView>
#include <algorithm>

#include "platform/message_box.h"
#include "platform/win/win_app.h"
#include "platform/win/window_record.h"
#include "platform/win/wnd.h"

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

// The detail list: the name column takes the room left by the others,
// which are as wide as their header or their widest entry, so that no
// header or date is cut.
void FitColumns(QFileDialog& dialog) {
    for (QTreeView* view : dialog.findChildren<QTreeView*>()) {
        QHeaderView* header = view->header();
        if (header == nullptr || header->count() == 0) continue;
        header->setStretchLastSection(false);
        header->setMinimumSectionSize(QFontMetrics(header->font()).horizontalAdvance("Name") + 24);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int i = 1; i < header->count(); ++i)
            header->setSectionResizeMode(i, QHeaderView::ResizeToContents);
    }
}

// The folder a dialog opens in. The dialog is made in it: made without one
// it starts listing the process's current folder, and the toolkit's threads
// reading that folder may still be busy when the process ends.
QString StartFolder(const FileDialogRequest& request) {
    return QString::fromStdString(request.initialFolder);
}

// The shown top-level window the dialog is centred over (the toolkit
// centres a dialog over its parent's frame and keeps it on that screen's
// free area); null: the screen's middle.
QWidget* OwnerWidget(const FileDialogRequest& request) {
    HWND__* r =
        WindowLayer::Live(request.owner != nullptr ? request.owner->m_hWnd : WinApp::MainWindow());
    if (r == nullptr || r->widget == nullptr) return nullptr;
    QWidget* top = OuterWidget(r)->window();
    return top->isVisible() && !top->isMinimized() ? top : nullptr;
}

// The toolkit's dialog set up as the request asks.
void SetUpDialog(QFileDialog& dialog, const FileDialogRequest& request) {
    // The toolkit's own dialog everywhere, so that its list can be laid out.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(QString::fromStdString(FileDialogTitle(request)));
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(760, 460);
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
    FitColumns(dialog);
}

}  // namespace

std::string ShowFileDialog(FileDialogRequest& request) {
    // A thread that runs unattended asks nothing: the dialog is cancelled.
    if (ScopedThreadUnattended::Current() != nullptr) return {};
    if (Presenter()) return Presenter()(request);
    if (!WinApp::EnsureStarted() || WinApp::IsHeadless()) return {};
    QFileDialog dialog(OwnerWidget(request), QString(), StartFolder(request));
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

std::string FileDialogTitle(const FileDialogRequest& request) {
    if (!request.title.empty()) return request.title;
    return request.save ? "Save As" : "Open";
}

namespace {

// Builds the dialog, shows it without waiting, hands it to `inspect` with
// its events processed, then closes it.
bool WithShownDialog(const FileDialogRequest& request,
                     const std::function<void(QFileDialog& dialog)>& inspect) {
    if (!WinApp::EnsureStarted()) return false;
    QFileDialog dialog(OwnerWidget(request), QString(), StartFolder(request));
    SetUpDialog(dialog, request);
    dialog.show();
    WinApp::PumpUntilIdle();
    inspect(dialog);
    dialog.close();
    return true;
}

}  // namespace

bool LookAtFileDialog(const FileDialogRequest& request, FileDialogLook& look) {
    look = FileDialogLook{};
    return WithShownDialog(request, [&look](QFileDialog& dialog) {
        look.caption = dialog.windowTitle().toStdString();
        const QRect frame = dialog.frameGeometry();
        look.frame = CRect(frame.left(), frame.top(), frame.left() + frame.width(),
                           frame.top() + frame.height());
        for (QTreeView* view : dialog.findChildren<QTreeView*>()) {
            if (!view->isVisible() || view->model() == nullptr) continue;
            QHeaderView* header = view->header();
            const QFontMetrics metrics(header->font());
            look.listWidth = view->viewport()->width();
            for (int i = 0; i < header->count(); ++i) {
                if (header->isSectionHidden(i)) continue;
                const QString text =
                    view->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
                look.columns.push_back(
                    {text.toStdString(), header->sectionSize(i), metrics.horizontalAdvance(text)});
            }
        }
    });
}

bool SaveFileDialogPicture(const FileDialogRequest& request, const std::string& path) {
    bool saved = false;
    WithShownDialog(request, [&](QFileDialog& dialog) {
        saved = dialog.grab().save(QString::fromStdString(path), "PNG");
    });
    return saved;
}
