// The main of the window's tests: the Qt application exists for the whole
// run, on the platform the environment names (offscreen under CTest).
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/fonivar_app.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Also when the tests are only listed, with no display.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  applicaAspettoGrigio(app);
  return RUN_ALL_TESTS();
}
