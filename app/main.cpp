// qm5786wr: the QM5786 Flash Writer.
#include <QApplication>

#include "ui/enter_mac.h"
#include "ui/font.h"
#include "ui/main_form.h"
#include "ui/sel_port.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qm::ui::ApplyWindowFont(app);
  qm::ui::TMainForm main_form;
  qm::ui::TFm_SelPort sel_port(&main_form);
  qm::ui::TFormEnterMac enter_mac(&main_form);
  main_form.SetDialogs(&sel_port, &enter_mac);
  main_form.show();
  return app.exec();
}
