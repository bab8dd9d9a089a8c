// The renderers on findings holding arbitrary strings. The text report must carry no control
// character but tab and the line ends it writes itself; the JSON report and the SARIF log must
// be well-formed JSON in UTF-8; the github and concise formats give exactly one line per
// finding; colour adds escapes and a summary to the text report and changes nothing else.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <string>
#include <vector>

#include "base/text.h"
#include "fuzz_input.h"
#include "report/concise.h"
#include "report/github.h"
#include "report/render.h"
#include "report/sarif.h"
#include "report/styled_text.h"

namespace lw::fuzz {
namespace {

std::string text(FuzzedDataProvider& in) { return in.ConsumeRandomLengthString(64); }

std::vector<std::string> texts(FuzzedDataProvider& in) {
  std::vector<std::string> out(in.ConsumeIntegralInRange<size_t>(0, 6));
  for (auto& s : out) s = text(in);
  return out;
}

CallCounts counts(FuzzedDataProvider& in) {
  return {in.ConsumeIntegralInRange<uint32_t>(0, 5), in.ConsumeIntegralInRange<uint32_t>(0, 5)};
}

// One of the `count` values of a closed set.
template <class Enum>
Enum pick(FuzzedDataProvider& in, int count) {
  return static_cast<Enum>(in.ConsumeIntegralInRange<int>(0, count - 1));
}

Finding finding(FuzzedDataProvider& in, const std::string& path, const std::string& group) {
  const uint32_t line = in.ConsumeIntegral<uint32_t>();
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return OneImpl{path,
                     line,
                     text(in),
                     pick<InterfaceKind>(in, 2),
                     in.ConsumeIntegral<uint32_t>(),
                     ImplRef{text(in), in.ConsumeIntegral<uint32_t>(), text(in)},
                     in.ConsumeBool(),
                     text(in)};
    case 1:
      return ConstParam{
          path,       line,      text(in),         group,    text(in), text(in), pick<ConstParamForm>(in, 2),
          counts(in), texts(in), in.ConsumeBool(), text(in), text(in)};
    case 2: {
      std::optional<TargetRef> target;
      if (in.ConsumeBool()) target = TargetRef{text(in), text(in)};
      return PassThrough{path,    line,       text(in),  pick<PassThroughForm>(in, 3),
                         target,  counts(in), texts(in), in.ConsumeBool(),
                         text(in)};
    }
    default:
      return DeadCode{path,       line,      text(in),         pick<DeadCodeForm>(in, 2),
                      counts(in), texts(in), in.ConsumeBool(), text(in)};
  }
}

// Only tab and the renderer's own line ends may be control characters; no C1 control and no
// invalid UTF-8 either.
void check_text_report(const std::string& out) {
  require(is_valid_utf8(out), "text report is UTF-8");
  require(!out.empty() && out.back() == '\n', "text report ends a line");
  size_t pos = 0;
  while (pos < out.size()) {
    char32_t c = next_code_point(out, pos);
    require(c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F)),
            "no control character in the text report");
  }
  // A line break taken from a finding would start a line of its own.
  for (std::string_view line : split_lines(out)) {
    bool known = starts_with(line, "  ");
    for (const char* check : {"one-impl ", "const-param ", "pass-through ", "dead-code "})
      known |= starts_with(line, check);
    require(known, "every text line is a header or an indented evidence line");
  }
}

// A small JSON syntax check: the report is one array followed by a newline.
class JsonCheck {
 public:
  explicit JsonCheck(std::string_view s) : s_(s) {}
  void run() {
    require(is_valid_utf8(s_), "JSON report is UTF-8");
    value(0);
    require(pos_ + 1 == s_.size() && s_[pos_] == '\n', "JSON report ends after its value");
  }

 private:
  void blanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n')) ++pos_;
  }
  bool eat(char c) {
    blanks();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void expect(char c) { require(eat(c), "JSON punctuation"); }
  void string() {
    expect('"');
    while (true) {
      require(pos_ < s_.size(), "JSON string ends");
      auto c = static_cast<unsigned char>(s_[pos_++]);
      if (c == '"') return;
      require(c >= 0x20, "no raw control character in a JSON string");
      if (c != '\\') continue;
      require(pos_ < s_.size(), "JSON escape ends");
      char e = s_[pos_++];
      if (e == 'u') {
        require(pos_ + 4 <= s_.size(), "JSON \\u escape length");
        for (int k = 0; k < 4; ++k) require(std::isxdigit(static_cast<unsigned char>(s_[pos_++])), "JSON hex digit");
      } else {
        require(std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos, "JSON escape letter");
      }
    }
  }
  void value(int depth) {
    require(depth < 16, "JSON depth");  // a SARIF log nests ten levels deep
    blanks();
    require(pos_ < s_.size(), "JSON value");
    char c = s_[pos_];
    if (c == '[' || c == '{') {
      ++pos_;
      char close = c == '[' ? ']' : '}';
      if (eat(close)) return;
      do {
        if (c == '{') {
          string();
          expect(':');
        }
        value(depth + 1);
      } while (eat(','));
      expect(close);
    } else if (c == '"') {
      string();
    } else if (s_.substr(pos_, 4) == "true" || s_.substr(pos_, 4) == "null") {
      pos_ += 4;
    } else if (s_.substr(pos_, 5) == "false") {
      pos_ += 5;
    } else {
      require(c >= '0' && c <= '9', "JSON number");
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
};

// One line per finding, each starting with `prefix`.
void check_one_line_each(const std::string& out, size_t findings, std::string_view prefix, const char* what) {
  require(!out.empty() && out.back() == '\n', what);
  std::vector<std::string_view> lines = split_lines(out);
  require(lines.size() == findings, what);
  for (std::string_view line : lines) {
    require(starts_with(line, prefix), what);
    require(line.find('\r') == std::string_view::npos, what);
  }
}

// The coloured report less its escapes is the plain report and the summary.
void check_colored(const std::vector<Finding>& findings, const std::string& plain) {
  std::string colored = render_styled_text(findings, TextStyle{true, true});
  std::string stripped;
  for (size_t i = 0; i < colored.size(); ++i) {
    if (colored[i] != '\x1b') {
      stripped += colored[i];
      continue;
    }
    size_t end = colored.find('m', i);
    require(end != std::string::npos, "colour escapes end");
    i = end;
  }
  require(stripped == plain + "\n" + summary_line(findings) + "\n", "colour changes nothing but escapes");
  require(render_styled_text(findings, TextStyle{}) == plain, "the unstyled report is the text report");
}

}  // namespace
}  // namespace lw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lw;
  FuzzedDataProvider in(data, size);
  std::vector<Finding> findings;
  // Paths and groups repeat, as they do in a real list, so that const-param groups form.
  std::string path = fuzz::text(in), group = fuzz::text(in);
  size_t n = in.ConsumeIntegralInRange<size_t>(1, 8);
  for (size_t i = 0; i < n && (i == 0 || in.remaining_bytes() > 0); ++i) {
    if (in.ConsumeBool()) path = fuzz::text(in);
    if (in.ConsumeBool()) group = fuzz::text(in);
    findings.push_back(fuzz::finding(in, path, group));
  }
  const std::string plain = render_text(findings);
  fuzz::check_text_report(plain);
  fuzz::JsonCheck(render_json(findings)).run();
  fuzz::JsonCheck(render_sarif(findings, "fuzz")).run();
  fuzz::check_one_line_each(render_github(findings), findings.size(),
                            "::warning file=", "github: one command per finding");
  fuzz::check_one_line_each(render_concise(findings), findings.size(), "", "concise: one line per finding");
  fuzz::check_colored(findings, plain);
  return 0;
}
