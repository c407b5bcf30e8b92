#include <gtest/gtest.h>

#include "text/places.h"

TEST(Places, AreDistinct) { EXPECT_TRUE(korvante::places::AllDistinct()); }
