// qm5786wr: the QM5786 Flash Writer.
#include <QApplication>

#include "ui/font.h"
#include "ui/mac_dialog.h"
#include "ui/main_window.h"
#include "ui/port_dialog.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qm::bench_ui::ApplyWindowFont(app);
  qm::bench_ui::MainWindow main_window;
  // Declared after the window whose address they take, so both dialogs are destroyed before it.
  qm::bench_ui::PortDialog port_dialog(&main_window);
  qm::bench_ui::MacDialog mac_dialog(&main_window);
  // Done before the event loop runs, so no click comes earlier.
  main_window.SetDialogs(&port_dialog, &mac_dialog);
  main_window.show();
  return app.exec();
}
