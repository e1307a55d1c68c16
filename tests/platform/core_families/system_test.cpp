/*
 * Checks the system attribute query: the known selectors return 0 and write an answer, while an
 * unknown selector or a null answer pointer returns an error.
 */
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include "core/ops.h"

namespace ops = lumora::platform::ops;
using lumora::FourCharCode;

namespace {

TEST(SystemAttributes, KnownSelectorsAnswerWhatTheComponentsTestFor) {
  std::int32_t answer = -1;
  ASSERT_EQ(ops::QuerySystemAttribute(FourCharCode("sysv"), &answer), 0);
  EXPECT_GE(answer, 0x0700);  // the colour drawing paths need 7.0 or later
  ASSERT_EQ(ops::QuerySystemAttribute(FourCharCode("lumv"), &answer), 0);
  EXPECT_GT(answer, 0x02508000);  // later than 2.5: the current load flags
  // With the line above, this forces the upper half past 0x0250: 0x02518000 would pass, 0x02508000
  // would not.
  EXPECT_EQ(answer & 0xFFFF, 0x8000);
  ASSERT_EQ(ops::QuerySystemAttribute(FourCharCode("qd  "), &answer), 0);
  EXPECT_GT(answer, 0);
  ASSERT_EQ(ops::QuerySystemAttribute(FourCharCode("appr"), &answer), 0);
  EXPECT_EQ(answer & 1, 1);
}

TEST(SystemAttributes, UnknownSelectorsAndNullAnswersAreRefused) {
  std::int32_t answer = 77;
  EXPECT_EQ(ops::QuerySystemAttribute(FourCharCode("zzzz"), &answer),
            lumora::kUnknownSystemAttributeErr);
  // Starting from 77 shows that a refused query also clears the answer.
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(ops::QuerySystemAttribute(FourCharCode("qd  ") + 1, &answer),
            lumora::kUnknownSystemAttributeErr);
  EXPECT_EQ(ops::QuerySystemAttribute(FourCharCode("sysv"), nullptr), lumora::kParamErr);
}

}  // namespace
