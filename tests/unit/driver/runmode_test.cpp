// The run mode and its three other forms: the two variables and the database's InstallMode.
#include <gtest/gtest.h>

#include "driver/runmode.h"

namespace ky {
namespace {

TEST(RunMode, TheVariablesAndTheDatabaseNameTheSameMode) {
  struct Case {
    int installMode, maintenanceMode;
    TRunMode mode;
    TkyInstallMode database;
  };
  const Case cases[] = {
      {0, 0, TRunMode::FirstInstallation, imUnknown}, {1, 0, TRunMode::Uninstallation, imUninstallMode},
      {2, 1, TRunMode::Modification, imAddRemove},    {2, 2, TRunMode::Repair, imRepair},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunModeOfVariables(c.installMode, c.maintenanceMode), c.mode) << c.installMode << c.maintenanceMode;
    EXPECT_EQ(InstallModeVariable(c.mode), c.installMode);
    EXPECT_EQ(MaintenanceModeVariable(c.mode), c.maintenanceMode);
    EXPECT_EQ(DatabaseInstallMode(c.mode, imUnknown), c.database);
    if (c.mode != TRunMode::FirstInstallation) {
      EXPECT_EQ(RunModeOfDatabase(c.database), c.mode);
    }
  }
  // A maintenance run without a maintenance mode, an uninstallation with one, a saved first
  // installation: what the driver did before the mode had a type.
  EXPECT_EQ(RunModeOfVariables(2, 0), TRunMode::FirstInstallation);
  EXPECT_EQ(RunModeOfVariables(1, 2), TRunMode::Uninstallation);
  EXPECT_EQ(RunModeOfDatabase(imInstallMode), TRunMode::FirstInstallation);
  EXPECT_EQ(DatabaseInstallMode(TRunMode::FirstInstallation, imInstallMode), imInstallMode);
}

}  // namespace
}  // namespace ky
