#pragma once
// A fresh catalogue for each test, so that automatic codes and added objects
// of one test never reach another.
#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"

class CrsCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override { BuildCrsCatalogue(); }
    void TearDown() override { FreeCrsCatalogue(); }
};
