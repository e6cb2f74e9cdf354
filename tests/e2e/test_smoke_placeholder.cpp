/*
 * One test that only records a success and checks nothing the program does.
 */
#include <gtest/gtest.h>
TEST(E2ePlaceholder, Builds) { SUCCEED(); }
