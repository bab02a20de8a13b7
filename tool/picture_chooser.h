#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The open-file dialog of the picture button.
namespace zqravelo {

// The file types offered, in order; the first is selected when the dialog
// opens. There is no entry for all files.
QStringList PictureNameFilters();

// Shows the open-file dialog modally (Qt's own dialog, not the desktop's,
// so that it looks and behaves the same everywhere) in the current folder
// with no file name filled in. Returns the chosen file's full path, or an
// empty string when the user cancels.
QString ChoosePictureFile(QWidget* parent);

}  // namespace zqravelo
