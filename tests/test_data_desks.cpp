// Two desks on one database file: this test program is one, desk_child (a
// real process working through the same record sources) is the other.
#include <gtest/gtest.h>

#include "data/Database.h"
#include "data/Queries.h"
#include "data/RecordSource.h"
#include "tests/support/DataFixture.h"
#include "tests/support/DeskChild.h"

namespace {

TEST_F(DataTest, DeleteOfARowAnotherDeskDeletedFailsAndTheGroupWritesNothing) {
  Exec(QStringLiteral(
      "INSERT INTO Driver (Name, Vaziyat) VALUES ('Hasan', 1);"
      "INSERT INTO Service (MoshtarakCode, DriverName, GetTime) VALUES ('7', 'Hasan', '08:00')"));
  struct Case {
    const char* name;
    bool inGroup;  // with the driver freed in the same group, as the service list does
  } cases[] = {{"alone", false}, {"with the driver freed", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec(
        QStringLiteral("DELETE FROM Service; UPDATE Driver SET Vaziyat=1;"
                       "INSERT INTO Service (ServiceID, DriverName) VALUES (1, 'Hasan')"));
    RecordSource services(connection_), drivers(connection_);
    Load(services, Queries::Services);
    ASSERT_EQ(services.RecordCount(), 1);
    EXPECT_EQ(DeskChild::Run(path_, {"delete", "service", "1"}), "done");

    const auto remove = [&] {
      if (!c.inGroup) return services.Delete();
      drivers.SetRecordSource(Queries::DriversByName, QStringLiteral("Hasan"));
      return drivers.Refresh() && drivers.RecordCount() == 1 &&
             drivers.SetField(QStringLiteral("Vaziyat"), false) && drivers.Update() &&
             services.Delete();
    };
    EXPECT_FALSE(services.Transaction(remove));
    EXPECT_EQ(services.LastFailure(), DbFailure::WriteFailed);
    EXPECT_EQ(Exec(QStringLiteral("SELECT Vaziyat FROM Driver")), "1");
    EXPECT_EQ(services.RecordCount(), 1);  // shown as it was, until read again
    ASSERT_TRUE(services.Refresh());
    EXPECT_EQ(services.RecordCount(), 0);
  }
}

}  // namespace
