/*
 * Passes only while places::AllDistinct() returns true; no fixture or run is needed.
 */
#include <gtest/gtest.h>

#include "failure/places.h"

TEST(Places, AreDistinct) { EXPECT_TRUE(korvante::places::AllDistinct()); }
