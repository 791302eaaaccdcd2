#pragma once

#include <QDialog>

// "About Tavrin Video Tools": icon, name and version, two lines about the
// program, where its log is kept, and OK.
class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  // `logText` says where the log file is, or that there is none.
  explicit CAboutDlg(const QString& logText, QWidget* parent = nullptr);
};
