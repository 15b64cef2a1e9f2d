/*
 * Checks which exceptions a handler for Error catches and what they carry. The static_asserts
 * settle the inheritance at compile time; the tests throw real objects and read the message and
 * path back, also from a copy.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "foundation/errors.h"

namespace {

static_assert(std::is_base_of_v<Error, UnableToCreateDirectory>);
// The two errors that end the program a different way must not be caught as Error.
static_assert(!std::is_base_of_v<Error, TFileError>);
static_assert(!std::is_base_of_v<Error, TBrantisError::TBrantisCriticalError>);

TEST(Errors, UnableToCreateDirectoryCarriesItsMessageAndFolder) {
  try {
    throw UnableToCreateDirectory("C:savedata");
  } catch (const Error& e) {
    EXPECT_EQ(e.GetMessage(), "UNABLE_TO_CREATE_DIRECTORY");
    // e refers to the thrown object itself, not to a sliced copy, so the cast can still reach
    // Path.
    const auto* directory = dynamic_cast<const UnableToCreateDirectory*>(&e);
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(directory->Path(), "C:savedata");
  }
}

TEST(Errors, CopiesKeepMessageAndPathAndBothAccessorsAgree) {
  UnableToCreateDirectory original("\x83\x5A\x81\x5B\x83\x75");  // a folder name in the code page
  UnableToCreateDirectory copy = original;
  EXPECT_EQ(copy.Path(), original.Path());
  EXPECT_EQ(copy.GetMessage(), "UNABLE_TO_CREATE_DIRECTORY");
  const Error& asConst = copy;
  EXPECT_EQ(asConst.GetMessage(), copy.GetMessage());
}

TEST(Errors, FileAndDeviceErrorsPassAnErrorHandler) {
  // False means that the inner handler caught the object as Error; an unrelated type passes it and
  // reaches the outer handler for its own type.
  const auto throwsPastErrorHandler = [](auto thrown) {
    try {
      try {
        throw thrown;
      } catch (const Error&) {
        return false;
      }
    } catch (const decltype(thrown)&) {
      return true;
    }
  };
  EXPECT_TRUE(throwsPastErrorHandler(TFileError{}));
  EXPECT_TRUE(throwsPastErrorHandler(TBrantisError::TBrantisCriticalError{}));
}

}  // namespace
