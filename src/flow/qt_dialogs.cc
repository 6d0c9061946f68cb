#include "flow/qt_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QVBoxLayout>
#include <thread>

namespace molan {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// A window title; an empty one would be replaced by the program's name, so it is a space.
QString title_text(const std::string& title) { return title.empty() ? " " : q(title); }

std::filesystem::path to_path(const QString& name) {
  const QByteArray utf8 = QDir::toNativeSeparators(name).toUtf8();
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// "*.*" in a Qt filter needs a dot; a second group that Qt uses, hidden from the user,
// makes "All files (*.*)" list every file.
const QString all_files_filter = "All files (*.*) (*)";

// A message box at least wide enough to show its whole title in the title bar.
void fit_title(QMessageBox& box) {
  const int title_width = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar"))
                              .horizontalAdvance(box.windowTitle());
  // Room for the window's icon and buttons on either side of the title.
  const int width = title_width + 160;
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                grid->rowCount(), 0, 1, grid->columnCount());
}

// The file list's sizes and dates in the program's locale: Qt's file model writes them in
// the system's, which is English ("bytes", "Dec") where the process's locale is C.
class localized_file_list : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  // The columns of Qt's file model.
  static constexpr int size_column = 1;
  static constexpr int date_column = 3;

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr) return QIdentityProxyModel::data(index, role);
    const QModelIndex file = mapToSource(index);
    if (index.column() == size_column) {
      return files->isDir(file) ? QString() : QLocale().formattedDataSize(files->size(file));
    }
    if (index.column() == date_column) {
      return QLocale().toString(files->lastModified(file), QLocale::ShortFormat);
    }
    return QIdentityProxyModel::data(index, role);
  }
};

void prepare_file_dialog(QFileDialog& dialog, const std::string& message,
                         const std::string& title) {
  dialog.setWindowTitle(q(title) + " - " + q(message));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setProxyModel(new localized_file_list(&dialog));
  // Size, type and date as wide as their texts, the name taking the rest, in a dialog wide
  // enough for all of them.
  QHeaderView* header = dialog.findChild<QTreeView*>("treeView")->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::ResizeToContents);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  const QFontMetrics metrics(dialog.font());
  dialog.resize(dialog.sizeHint().expandedTo(
      QSize(metrics.horizontalAdvance(QString(110, 'x')), metrics.lineSpacing() * 26)));
  dialog.setDirectory(QDir::currentPath());
}

}  // namespace

void prepare_qt_dialogs() {
  // Qt's own texts in the file dialogs ("Look in", "File name", …) in Chinese, and the
  // numbers, dates and file types they show.
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  auto* qt_texts = new QTranslator(QCoreApplication::instance());
  if (qt_texts->load(chinese, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qt_texts);
  }
  QLocale::setDefault(chinese);
  // Qt's file dialog saves its history, last folder and view in the user's settings and
  // shows them again in the next run. The program keeps nothing between runs: Qt's user
  // settings go below a path that can never be a folder, so they are neither read nor written.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, "/dev/null");
}

void qt_dialogs::show_message(const std::string& message, const std::optional<std::string>& title) {
  QMessageBox box;
  box.setWindowTitle(title_text(title.value_or("")));
  box.setTextFormat(Qt::PlainText);
  box.setText(q(message));
  QPushButton* ok = box.addButton("OK", QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  fit_title(box);
  box.exec();
}

std::optional<std::string> qt_dialogs::ask_choice(const std::string& message,
                                                  const std::string& title,
                                                  std::span<const std::string> choices) {
  QMessageBox box;
  box.setWindowTitle(title_text(title));
  box.setTextFormat(Qt::PlainText);
  box.setText(q(message));
  // One role for all keeps the buttons in order on every platform; no button is default.
  std::vector<QAbstractButton*> buttons;
  for (const std::string& choice : choices) {
    QPushButton* button = box.addButton(q(choice), QMessageBox::ActionRole);
    button->setAutoDefault(false);
    buttons.push_back(button);
  }
  // Escape and the window's close button press this hidden button: no choice.
  QPushButton* escape = box.addButton(QMessageBox::Cancel);
  escape->setAutoDefault(false);
  escape->hide();
  box.setEscapeButton(escape);
  // The message takes the focus, so that no button has it.
  box.setTextInteractionFlags(Qt::LinksAccessibleByKeyboard);
  fit_title(box);
  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (box.clickedButton() == buttons[i]) return choices[i];
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> qt_dialogs::ask_open_path(const std::string& message,
                                                               const std::string& title) {
  QFileDialog dialog;
  prepare_file_dialog(dialog, message, title);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(all_files_filter);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return to_path(dialog.selectedFiles().first());
}

std::optional<std::filesystem::path> qt_dialogs::ask_save_path(const std::string& message,
                                                               const std::string& title,
                                                               const std::string& mask) {
  QFileDialog dialog;
  prepare_file_dialog(dialog, message, title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The program asks itself about replacing files: it saves under the name plus ".xls".
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setDefaultSuffix(QString());
  dialog.setNameFilters({all_files_filter, QString("Excel files (%1) (%1)").arg(q(mask))});
  dialog.selectNameFilter(all_files_filter);
  dialog.selectFile("*");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return to_path(dialog.selectedFiles().first());
}

void qt_dialogs::show_error_report(const std::string& message, const std::string& title,
                                   const std::string& details) {
  QDialog dialog;
  dialog.setWindowTitle(title_text(title));
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(q(message));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  layout->addWidget(label);

  // 80 columns by 25 lines of monospace text; the width measured on a whole line, since
  // the advance of one character is rounded.
  auto* text = new QPlainTextEdit(q(details));
  text->setObjectName("details");
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  const QFontMetrics metrics(text->font());
  const int margins =
      2 * static_cast<int>(text->document()->documentMargin()) + 2 * text->frameWidth();
  const int scroll_bar = text->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  text->setFixedSize(metrics.horizontalAdvance(QString(80, 'M')) + margins + scroll_bar + 1,
                     25 * metrics.lineSpacing() + margins + scroll_bar);
  layout->addWidget(text);

  // Cancel, then OK, in this order on every platform.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton("Cancel");
  auto* ok = new QPushButton("OK");
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  ok->setDefault(true);
  ok->setFocus();
  dialog.exec();
}

void qt_dialogs::wait_for(const std::string& title, const std::string& text,
                          const std::function<void(progress_meter&)>& work) {
  progress_meter meter;
  std::exception_ptr failure;
  std::atomic<bool> finished = false;
  std::thread worker([&] {
    try {
      work(meter);
    } catch (...) {
      failure = std::current_exception();
    }
    finished = true;
  });

  // Shown only when the work takes longer than a second; it cannot be cancelled.
  QProgressDialog dialog(q(text), QString(), 0, 1000);
  dialog.setWindowTitle(title_text(title));
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setMinimumDuration(1000);
  dialog.setValue(0);
  QEventLoop loop;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (finished) return loop.quit();
    dialog.setValue(static_cast<int>(meter.fraction() * 999));
  });
  timer.start(50);
  loop.exec();
  worker.join();
  dialog.reset();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace molan
