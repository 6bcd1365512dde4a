// Text from the user as a message quotes it (core/command_line.h message_text): printable
// and valid UTF-8 as it is, anything else as \xNN, long texts cut with an ellipsis.
#include <gtest/gtest.h>

#include <string>

#include "core/command_line.h"

namespace {

using namespace std::string_literals;

TEST(MessageText, EscapesControlAndInvalidBytesAndCutsLongTexts) {
  const std::string ellipsis = "\xE2\x80\xA6";
  const struct {
    std::string text, expected;
  } cases[] = {
      {"", ""},
      {"TEMP=lin:1:2:3", "TEMP=lin:1:2:3"},
      {"a\0b"s, "a\\x00b"},
      {"tab\there\r\n", "tab\\x09here\\x0D\\x0A"},
      {"\x7F", "\\x7F"},
      // Valid UTF-8 of two, three and four bytes stays as it is.
      {"\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x98\x80", "\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x98\x80"},
      // A stray continuation byte, a lead byte without its continuation, an overlong
      // form, a surrogate, a code point above U+10FFFF, a truncated sequence at the end.
      {"\x80", "\\x80"},
      {"\xC3x", "\\xC3x"},
      {"\xC0\xAF", "\\xC0\\xAF"},
      {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"ok\xE2\x80", "ok\\xE2\\x80"},
      {"\xFF", "\\xFF"},
      // 200 characters stay whole; the 201st is replaced by the ellipsis.
      {std::string(200, 'x'), std::string(200, 'x')},
      {std::string(201, 'x'), std::string(200, 'x') + ellipsis},
      {std::string(300, '\x01'),
       [] {
         std::string s;
         for (int i = 0; i < 200; ++i) s += "\\x01";
         return s;
       }() +
           ellipsis},
      {std::string(199, 'x') + "\xC3\xA9" + "yz", std::string(199, 'x') + "\xC3\xA9" + ellipsis},
  };
  for (const auto& c : cases) EXPECT_EQ(dk::message_text(c.text), c.expected) << c.text;
}

}  // namespace
