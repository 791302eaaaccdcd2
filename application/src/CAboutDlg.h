#pragma once

#include <QDialog>

// "About Tavrin Video Tools": icon, name and version, two lines about the
// program, and OK.
class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};
