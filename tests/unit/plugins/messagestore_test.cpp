/*
 * Pins the two-way mapping between message names and numbers: fixed names occupy 1 to 27 and 256
 * to 284, and other names get numbers from 4096 upwards when they are first registered. Each test
 * builds its own store, so a registration in one cannot shift the numbers expected in another.
 */
#include "plugins/messagestore.h"

#include <gtest/gtest.h>

#include "kyplugin.h"

namespace ky {
namespace {

TEST(MessageStore, FixedNamesHaveTheirNumbersInTableOrder) {
  TMessageStore store;
  struct Entry {
    const char* name;
    int32_t number;
  };
  const Entry entries[] = {{"EV_LOAD", 1},           {"EV_CHECKGLOBALCONDITIONS", 27},
                           {"EV_CALCFUNCTION", 19},  {"CM_ABORTINSTALL", 256},
                           {"CM_GETPCCUSTOMCONFIG", 273}, {"CM_GETINSTALLTYPESIZE", 284}};
  for (const Entry& e : entries) {
    EXPECT_EQ(store.NumberOf(e.name), e.number) << e.name;
    EXPECT_EQ(store.NameOf(e.number), e.name);
  }
  // Every number of both ranges has a name, and nothing in between.
  for (int32_t n = 1; n <= 27; ++n) EXPECT_FALSE(store.NameOf(n).empty()) << n;
  for (int32_t n = 256; n <= 284; ++n) EXPECT_FALSE(store.NameOf(n).empty()) << n;
  // These values sit just outside the edges of both ranges; 4096 is still free because this store
  // has registered nothing.
  for (int32_t n : {0, 28, 255, 285, 4096}) EXPECT_EQ(store.NameOf(n), "") << n;
  // The messages the engine sends by name are not fixed.
  EXPECT_EQ(store.NumberOf("CM_SHOWSTATUSTEXT"), 0);
  EXPECT_EQ(store.NumberOf("CM_GETACTIVEWINDOW"), 0);
}

TEST(MessageStore, RegisterNumbersNewNamesFrom4096AndIgnoresCase) {
  TMessageStore store;
  EXPECT_EQ(store.Register("EV_START"), 3);
  EXPECT_EQ(store.Register("ev_start"), 3);
  EXPECT_EQ(store.Register("CM_SHOWSTATUSTEXT"), 4096);
  EXPECT_EQ(store.Register("My_Message"), 4097);
  EXPECT_EQ(store.Register("cm_showstatustext"), 4096);
  EXPECT_EQ(store.NumberOf("MY_MESSAGE"), 4097);
  EXPECT_EQ(store.NameOf(4097), "My_Message");
  EXPECT_EQ(store.Register(""), 4098);  // an empty name is a name like any other
  EXPECT_EQ(store.Register(""), 4098);
  // An unknown number also reads as an empty name, so it is the next name getting 4099 that shows
  // 4098 is taken.
  EXPECT_EQ(store.NameOf(4098), "");
  EXPECT_EQ(store.Register("another"), 4099);
}

TEST(MessageStore, CommandRange) {
  EXPECT_FALSE(TMessageStore::IsCommand(255));
  EXPECT_TRUE(TMessageStore::IsCommand(CM_ABORTINSTALL));
  EXPECT_TRUE(TMessageStore::IsCommand(CM_GETINSTALLTYPESIZE));
  EXPECT_FALSE(TMessageStore::IsCommand(285));
  EXPECT_FALSE(TMessageStore::IsCommand(EV_LOAD));
}

}  // namespace
}  // namespace ky
