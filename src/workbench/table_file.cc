/*
 * Asks for an export file with a save dialog that offers four formats and remembers the last
 * folder and format in QSettings. It then writes a table there through export_table, reporting
 * notices and failures in message boxes. The dialog's default suffix follows the selected name
 * filter, so a name typed without an extension gets that format's extension.
 */
#include "workbench/table_file.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStringList>

#include "files/table_export.h"

namespace molan::workbench {
namespace {

// The formats the export dialog offers, as its name filters, the default first.
const QStringList export_filters = {
    QStringLiteral("Excel 工作簿 (*.xlsx)"),
    QStringLiteral("Excel 97-2003 工作簿 (*.xls)"),
    QStringLiteral("逗号分隔值 (*.csv)"),
    QStringLiteral("制表符分隔值 (*.tsv)"),
};

// The extension a name filter of the export dialog names ("xlsx").
QString suffix_of(const QString& filter) {
  const qsizetype star = filter.lastIndexOf(QStringLiteral("*."));
  // Takes the text after the last "*." and drops the final character, the closing bracket: "逗号分隔值
  // (*.csv)" gives csv; a filter without "*." gives an empty suffix.
  return star < 0 ? QString() : filter.mid(star + 2).chopped(1);
}

// Each call opens a handle on the same application store, named by organisation and application.
QSettings settings() { return QSettings(QStringLiteral("栖梧社"), QStringLiteral("墨岚工作台")); }

}  // namespace

QString ask_export_path(QWidget* parent, const QString& title) {
  QSettings s = settings();
  QFileDialog dialog(parent, title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setNameFilters(export_filters);
  const QString filter = s.value("options/export_filter").toString();
  // A stored filter not among export_filters, as when none is stored yet, is ignored and the
  // first, .xlsx, stays selected.
  if (export_filters.contains(filter)) dialog.selectNameFilter(filter);
  dialog.setDefaultSuffix(suffix_of(dialog.selectedNameFilter()));
  // The first time, the dialog opens in the working directory.
  dialog.setDirectory(s.value("folders/export", QDir::currentPath()).toString());
  // The lambda captures dialog by reference; the connection's context is dialog itself, so the
  // connection ends before dialog does.
  QObject::connect(
      &dialog, &QFileDialog::filterSelected, &dialog,
      [&dialog](const QString& chosen) { dialog.setDefaultSuffix(suffix_of(chosen)); });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const QString path = dialog.selectedFiles().first();
  // Folder and format are stored only after the dialog was accepted, so cancelling keeps the
  // previous ones.
  s.setValue("folders/export", QFileInfo(path).absolutePath());
  s.setValue("options/export_filter", dialog.selectedNameFilter());
  return path;
}

bool write_table_file(QWidget* parent, const QString& path, std::span<const export_row> rows) {
  const QString name = QFileInfo(path).fileName();
  QString error;
  // Only the file name is checked, not the folder part of path.
  if (name.contains('*') || name.contains('?')) {
    error = QStringLiteral("文件名中不能含有“*”或“?”。");
  } else {
    try {
      // Any std::exception from export_table ends in the failure box; notices are not a failure
      // and still return true.
      const std::vector<std::string> notices = export_table(path.toStdString(), rows);
      if (!notices.empty()) {
        QStringList lines;
        for (const std::string& notice : notices) lines << QString::fromStdString(notice);
        QMessageBox::information(parent, QStringLiteral("导出完成"), lines.join('\n'));
      }
      return true;
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
  }
  QMessageBox::warning(
      parent, QStringLiteral("导出失败"),
      QStringLiteral("导出失败，没有写入任何文件，原有文件也未改动。\n%1").arg(error));
  return false;
}

}  // namespace molan::workbench
