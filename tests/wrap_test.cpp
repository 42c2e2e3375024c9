/*
 * Pins, byte for byte, the syntax-error comment following an echoed lone `R;`.
 */
#include <gtest/gtest.h>
#include "driver/translation.h"
TEST(Smoke, R) { EXPECT_EQ(relsql::translate("R;\n").output, "\n R ;\n\n/* syntax error -><- */\n\n go \n"); }
