/*
 * Pins the text of a StateError: message() returns the constructor's text unchanged, while text(),
 * what() and errorText() put "Bad state: " in front of it.
 */
#include "platform/errors/error_text.h"
#include "platform/errors/state_error.h"

#include <gtest/gtest.h>

namespace tembrel {
namespace {

TEST(StateError, TextFormIsBadStateFollowedByTheMessage)
{
    const StateError error(QStringLiteral("TransferService not started yet — envío"));
    EXPECT_EQ(error.message(), QStringLiteral("TransferService not started yet — envío"));
    EXPECT_EQ(error.text(), QStringLiteral("Bad state: TransferService not started yet — envío"));
    // The dash and the accented letter make this a check of the narrow encoding too.
    EXPECT_STREQ(error.what(), "Bad state: TransferService not started yet — envío");
    EXPECT_EQ(errorText(std::make_exception_ptr(error)), error.text());
}

} // namespace
} // namespace tembrel
