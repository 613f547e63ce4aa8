/*
 * Reads the number at the start of a UTF-16 text and turns it into a piece size. NumberScanner
 * copies the characters that count into a plain string, from_chars converts that, and
 * RoundHalfToEven rounds the result. The scan comes first because from_chars would stop at a blank
 * between two digits.
 */
#include "size_conversion.h"

#include <charconv>
#include <cmath>
#include <string>

#include "fonctions.h"

namespace window_rules {

namespace {

bool IsSkipped(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n';
}
bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// The characters of the number at the start of the text, without the skipped ones.
class NumberScanner {
 public:
  explicit NumberScanner(std::u16string_view sText) : text_(sText) {}

  std::string Scan() {
    if (Peek() == u'+' || Peek() == u'-') {
      Take();
    }
    const std::size_t digitsBefore = TakeDigits();
    std::size_t digitsAfter = 0;
    if (Peek() == u'.') {
      Take();
      digitsAfter = TakeDigits();
    }
    if (digitsBefore + digitsAfter == 0) {
      return {};
    }
    TakeExponent();
    return out_;
  }

 private:
  // Moves past skipped characters before looking, so at_ stands on the character returned. Take
  // relies on this and must follow a Peek that matched.
  char16_t Peek() {
    while (at_ < text_.size() && IsSkipped(text_[at_])) {
      ++at_;
    }
    return at_ < text_.size() ? text_[at_] : u'\0';
  }
  void Take() { out_ += static_cast<char>(text_[at_++]); }
  std::size_t TakeDigits() {
    std::size_t count = 0;
    while (IsDigit(Peek())) {
      Take();
      ++count;
    }
    return count;
  }
  // An exponent counts only with at least one digit; otherwise the number ends before the E.
  void TakeExponent() {
    if (Peek() != u'e' && Peek() != u'E') {
      return;
    }
    const std::size_t savedAt = at_;
    const std::size_t savedLength = out_.size();
    Take();
    if (Peek() == u'+' || Peek() == u'-') {
      Take();
    }
    if (TakeDigits() == 0) {
      // For "12e+" both the position and the output go back, leaving "12".
      at_ = savedAt;
      out_.resize(savedLength);
    }
  }

  std::u16string_view text_;
  std::size_t at_ = 0;
  std::string out_;
};

double RoundHalfToEven(double dValue) {
  const double below = std::floor(dValue);
  const double fraction = dValue - below;
  if (fraction < 0.5) {
    return below;
  }
  if (fraction > 0.5) {
    return below + 1;
  }
  // 2.5 gives 2 and 3.5 gives 4. An infinite value has a NaN fraction, fails both tests above and
  // stays infinite here.
  return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

}  // namespace

double ToWholeNumber(std::u16string_view sText) {
  std::string number = NumberScanner(sText).Scan();
  if (number.empty()) {
    return 0;
  }
  // from_chars takes no plus sign.
  const bool negative = number.front() == '-';
  const std::size_t start = number.front() == '+' || negative ? 1 : 0;
  double value = 0;
  const std::from_chars_result read =
      std::from_chars(number.data() + start, number.data() + number.size(), value);
  if (read.ec == std::errc::result_out_of_range) {
    // Beyond a double: a negative exponent makes it tiny, anything else huge.
    const std::size_t exponent = number.find_first_of("eE");
    // The scanner keeps an E only with a digit after it, so the next character exists. "1e-400"
    // gives 0, "1e400" infinity.
    const bool tiny = exponent != std::string::npos && number[exponent + 1] == '-';
    value = tiny ? 0.0 : HUGE_VAL;
  }
  return RoundHalfToEven(negative ? -value : value);
}

std::optional<std::int32_t> ToSizeKB(double dWhole) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(dWhole >= Fonctions::kMinSizeKB && dWhole <= Fonctions::kMaxSizeKB)) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(dWhole);
}

}  // namespace window_rules
