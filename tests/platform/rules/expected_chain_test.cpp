// Also built into the Windows test program and run under Wine.
// The pipe steps over std::expected: a value goes through each step, an error skips them.
#include "platform/rules/expected_chain.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmoria::platform {
namespace {

using Text = std::expected<std::string, std::string>;
using Done = std::expected<void, std::string>;

// Gives a chain a failed Text to start from, as std::unexpected alone carries no value type.
Text fail(std::string error) {
  return std::unexpected(std::move(error));
}

TEST(ExpectedChain, AValueGoesThroughEveryStepInOrder) {
  std::vector<std::string> calls;
  // The value goes from "7" to 7 to 14. An and_then step returns an expected itself, while a
  // transform step returns a bare value that the pipe wraps. The transform_error step is not
  // called, so "context" is missing from `calls`.
  const auto result = Text("7") |
                      and_then([&](const std::string& text) -> std::expected<int, std::string> {
                        calls.push_back("parse " + text);
                        return std::stoi(text);
                      }) |
                      transform([&](int number) {
                        calls.push_back("double");
                        return number * 2;
                      }) |
                      transform_error([&](const std::string& error) {
                        calls.push_back("context");
                        return "never: " + error;
                      });
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 14);
  EXPECT_EQ(calls, (std::vector<std::string>{"parse 7", "double"}));
}

TEST(ExpectedChain, AnErrorSkipsTheStepsAndOnlyTransformErrorSeesIt) {
  int steps = 0;
  // The skipped steps still change the value type, here from a string to its size, while the error
  // text travels on unchanged until transform_error puts "reading: " in front of it.
  const auto result = fail("no such file") | and_then([&](const std::string&) -> Text {
                        ++steps;
                        return "unreached";
                      }) |
                      transform([&](const std::string& text) {
                        ++steps;
                        return text.size();
                      }) |
                      transform_error([](const std::string& error) { return "reading: " + error; });
  EXPECT_EQ(steps, 0);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "reading: no such file");
}

TEST(ExpectedChain, TheFirstFailingStepEndsTheChainWithItsError) {
  std::vector<std::string> calls;
  const auto step = [&](std::string name, bool ok) {
    // The returned lambda outlives this call, so it copies `name` and `ok`; `calls` belongs to the
    // test and outlives the whole chain, so a reference is enough.
    return [&calls, name, ok]() -> Done {
      calls.push_back(name);
      if (!ok)
        return std::unexpected(name + " failed");
      return {};
    };
  };
  // The second step's error becomes the chain's result, and the third step is not even called, so
  // `calls` holds two names.
  const Done result = Done() | and_then(step("first", true)) | and_then(step("second", false)) |
                      and_then(step("third", true));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "second failed");
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
}

TEST(ExpectedChain, VoidValuesAndVoidStepsChain) {
  int seen = 0;
  // A transform step that returns nothing turns the Text into a Done, which then only tells
  // success or failure.
  const Done from_value = Text("abc") | transform([&](const std::string& text) {
                            seen = static_cast<int>(text.size());
                          });
  EXPECT_TRUE(from_value);
  EXPECT_EQ(seen, 3);
  // With no value to hand over, the step is called without an argument.
  const auto to_value = Done() | transform([] { return 5; });
  ASSERT_TRUE(to_value);
  EXPECT_EQ(*to_value, 5);
  const Done kept = Done() | transform_error([](const std::string& error) { return error + "!"; });
  EXPECT_TRUE(kept);
  const Done failed = Done(std::unexpect, "gone") |
                      transform_error([](const std::string& error) { return error + "!"; });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "gone!");
}

TEST(ExpectedChain, AMoveOnlyValueIsMovedThroughATemporary) {
  using Owned = std::expected<std::unique_ptr<int>, std::string>;
  // The chain starts from a temporary, so each step receives the pointer as an rvalue. A
  // unique_ptr cannot be copied, so a pipe that copied the value would not compile. The number
  // goes from 4 to 5 on the way.
  const auto result = Owned(std::make_unique<int>(4)) |
                      and_then([](std::unique_ptr<int>&& owned) -> Owned {
                        *owned += 1;
                        return std::move(owned);
                      }) |
                      transform([](std::unique_ptr<int>&& owned) { return *owned; });
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 5);
}

TEST(ExpectedChain, AnLvalueIsLeftAsItWas) {
  const Text kept("value");
  // `kept` is a named const object, so the step may only read it: the result is a new expected
  // holding 5, and the text stays in place.
  const auto length = kept | transform([](const std::string& text) { return text.size(); });
  ASSERT_TRUE(length);
  EXPECT_EQ(*length, 5u);
  EXPECT_EQ(*kept, "value");
}

}  // namespace
}  // namespace velmoria::platform
