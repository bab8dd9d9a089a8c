/*
 * Turns the argument list into a Cli value, a help or version printout, or a usage error. CLI11
 * does the parsing, but every help page is rendered here. Each option text and value table serves
 * twice: as a CLI11 description or validator, and as an entry of the HelpPage that the renderers
 * format. parse_command_line builds the app and parses. On a help, version or parse exception it
 * picks the page of the subcommand reached so far. Only after a clean parse does it copy the
 * parsed strings into Cli, mapping each enum option through its table; no exception leaves it.
 */
#include "main/command_line.h"

#include <algorithm>
#include <cstring>

#include <CLI/CLI.hpp>

#include "report/check_catalog.h"

namespace lw {
namespace {

// ---- the command definition's texts --------------------------------------------------------

constexpr const char* kVersionLine = "lopwick " LOPWICK_VERSION "\n";

// Heads the -h page and is also the CLI11 app description.
constexpr const char* kAbout = "Finds Python abstractions that have not earned their keep.";

constexpr const char* kLongAbout =
    "lopwick reports abstractions with a single user \u2014 an ABC or Protocol with one implementation, a "
    "function with one caller, a parameter nobody varies \u2014 as deletion candidates, each with its evidence and "
    "a concrete simplification.\n"
    "\n"
    "By default it reports only what the working tree's changes (staged plus unstaged, against HEAD) introduced. "
    "The whole repository is always indexed, because counting users needs it.";

// Shown after the options by --help only.
constexpr const char* kAfterLongHelp =
    "`lopwick guide` prints agent-facing instructions: `setup` until pyproject.toml has a [tool.lopwick] table, "
    "`triage` after; `tune` only when asked for.\n"
    "\n"
    "Exit codes:\n"
    "\n"
    "  0  no findings (and no output)\n"
    "  1  findings reported\n"
    "  2  usage or internal error\n"
    "\n"
    "With --exit-zero, 0 replaces 1. With no findings, JSON is `[]` and SARIF a log without results.";

constexpr const char* kBaseHelp = "Report findings introduced since <REF> instead of since HEAD";
constexpr const char* kAllHelp = "Report every finding in the repository, not only those a diff introduced";
constexpr const char* kFormatHelp = "Output format";
constexpr const char* kColorHelp =
    "When the text report uses colour; NO_COLOR set to a non-empty value means never for auto";
constexpr const char* kExitZeroHelp = "Exit with status 0 even when findings are reported (errors still give 2)";
constexpr const char* kSelectHelp =
    "Run only these checks (comma-separated or repeated), even those the configuration's `disable` lists";
constexpr const char* kPathHelp =
    "Report only findings in these files or below these directories (relative to the current directory); the "
    "whole repository is still indexed";
constexpr const char* kNoCacheHelp = "Index every file afresh, without reading or writing the index cache";
constexpr const char* kGuideAbout = "Print agent-facing instructions";
constexpr const char* kTopicHelp = "Which instructions to print; detected from ./pyproject.toml if omitted";
constexpr const char* kHelpAbout = "Print this message or the help of the given subcommand(s)";
constexpr const char* kHelpCommandHelp = "Print help for the subcommand(s)";

// A possible value and its one-line help; the value is both what the validator accepts and what
// pick matches.
struct Choice {
  const char* value;
  const char* help;
};

// Must follow OutputFormat's declaration order, since pick adds a match's index to
// OutputFormat::Text: "sarif" sits at index 3 and so yields Sarif, the fourth enumerator.
constexpr Choice kFormats[] = {
    {"text", "One block per finding, sorted by path then line"},
    {"json", "The same content, machine-readable"},
    {"github", "GitHub Actions workflow commands: one warning annotation per finding"},
    {"sarif", "A SARIF 2.1.0 log, for code scanning"},
    {"concise", "One line per finding: path:line: check name: summary"},
};

// Ordered as ColorChoice is declared, for the same index-to-enum mapping in pick.
constexpr Choice kColors[] = {
    {"auto", "Colour and a summary line when standard output is a terminal"},
    {"always", "Colour and a summary line wherever the output goes"},
    {"never", "Plain text"},
};

// One choice per catalog entry, in catalog order, its id as the value; --select validates against
// these and the help lists them as its possible values.
std::vector<Choice> check_choices() {
  std::vector<Choice> out;
  for (const CheckDescription& c : kCheckCatalog) out.push_back({to_string(c.id), c.summary});
  return out;
}

// Ordered as GuideTopic is declared; pick maps the TOPIC argument by index.
constexpr Choice kTopics[] = {
    {"setup", "lopwick is not configured in this repository yet"},
    {"triage", "lopwick reported findings; what to do with them"},
    {"tune", "Config keys and suppression"},
};

// Both the root page's Commands section and the validator of `help COMMAND` come from this table,
// so every name listed here is accepted there.
constexpr Choice kCommands[] = {
    {"guide", kGuideAbout},
    {"help", kHelpAbout},
};

// ---- help pages ----------------------------------------------------------------------------

struct Entry {
  std::string left;  // "    --base <REF>", "-h, --help", "[TOPIC]", "guide"
  std::string help;
  // Empty means no possible-values part; otherwise the summary lists the values inline and the
  // full page lists each with its help.
  std::vector<Choice> choices;  // possible values
  // Empty means no "[default: ...]" note is printed.
  std::string default_value;
};

struct Section {
  std::string title;
  std::vector<Entry> entries;
  bool always_compact = false;  // command lists stay one line per entry in the full help too
};

struct HelpPage {
  // about heads the -h page, long_about the --help page; after_long_help is printed only by the
  // full rendering.
  std::string about;
  std::string long_about;
  std::string usage;
  std::vector<Section> sections;
  std::string after_long_help;
};

enum class HelpDepth { Summary, Full };

std::vector<Choice> choices(const Choice* begin, const Choice* end) { return std::vector<Choice>(begin, end); }

// Both pages list this entry, worded for the depth it is rendered at, so each points to the other.
Entry help_flag(HelpDepth depth) {
  return {"-h, --help",
          depth == HelpDepth::Summary ? "Print help (see more with '--help')" : "Print help (see a summary with '-h')",
          {},
          {}};
}

// The Options order here is the printed order, independent of the order options are registered
// with CLI11 below.
HelpPage root_page(const std::string& program, HelpDepth depth) {
  HelpPage page{kAbout, kLongAbout, program + " [OPTIONS] [PATH]... [COMMAND]", {}, kAfterLongHelp};
  Section commands{"Commands", {}, true};
  for (const Choice& c : kCommands) commands.entries.push_back({c.value, c.help, {}, {}});
  Section arguments{"Arguments", {{"[PATH]...", kPathHelp, {}, {}}}, false};
  Section options{"Options", {}, false};
  options.entries.push_back({"    --base <REF>", kBaseHelp, {}, {}});
  options.entries.push_back({"    --all", kAllHelp, {}, {}});
  options.entries.push_back(
      {"    --format <FORMAT>", kFormatHelp, choices(std::begin(kFormats), std::end(kFormats)), "text"});
  options.entries.push_back(
      {"    --color <WHEN>", kColorHelp, choices(std::begin(kColors), std::end(kColors)), "auto"});
  options.entries.push_back({"    --select <ID>", kSelectHelp, check_choices(), {}});
  options.entries.push_back({"    --exit-zero", kExitZeroHelp, {}, {}});
  options.entries.push_back({"    --no-cache", kNoCacheHelp, {}, {}});
  options.entries.push_back(help_flag(depth));
  options.entries.push_back({"-V, --version", "Print version", {}, {}});
  page.sections = {commands, arguments, options};
  return page;
}

HelpPage guide_page(const std::string& program, HelpDepth depth) {
  // about doubles as long_about, so both depths open with the same line.
  HelpPage page{kGuideAbout, kGuideAbout, program + " guide [TOPIC]", {}, {}};
  Section arguments{"Arguments", {{"[TOPIC]", kTopicHelp, choices(std::begin(kTopics), std::end(kTopics)), {}}}, false};
  Section options{"Options", {help_flag(depth)}, false};
  page.sections = {arguments, options};
  return page;
}

HelpPage help_page(const std::string& program) {
  // Takes no depth and carries no help flag entry, so `help help` shows only its argument.
  HelpPage page{kHelpAbout, kHelpAbout, program + " help [COMMAND]", {}, {}};
  Section arguments{
      "Arguments", {{"[COMMAND]", kHelpCommandHelp, choices(std::begin(kCommands), std::end(kCommands)), {}}}, false};
  page.sections = {arguments};
  return page;
}

// Pads the line that began at `from` with spaces up to `width` columns; a line already that wide
// is left as it is.
void pad_to(std::string& out, size_t from, size_t width) {
  if (out.size() - from < width) out.append(width - (out.size() - from), ' ');
}

// `-h`: one line per entry, help texts aligned in a second column.
std::string render_summary(const HelpPage& page) {
  std::string out = page.about + "\n\nUsage: " + page.usage + "\n";
  for (const Section& s : page.sections) {
    size_t width = 0;
    for (const Entry& e : s.entries) width = std::max(width, e.left.size());
    out += "\n" + s.title + ":\n";
    for (const Entry& e : s.entries) {
      size_t line_start = out.size();
      out += "  " + e.left;
      // Example: the widest Options entry is "    --format <FORMAT>", 21 characters, so every help
      // text in that section starts at column 25: the two-space lead, the widest entry, two
      // spaces.
      pad_to(out, line_start, 2 + width + 2);
      out += e.help;
      if (!e.default_value.empty()) out += " [default: " + e.default_value + "]";
      if (!e.choices.empty()) {
        out += " [possible values: ";
        for (size_t i = 0; i < e.choices.size(); ++i) out += (i ? ", " : "") + std::string(e.choices[i].value);
        out += "]";
      }
      out += "\n";
    }
  }
  return out;
}

// A command list in the full help: one line per entry, help texts aligned in a second column.
void render_compact_entries(const Section& s, std::string& out) {
  size_t width = 0;
  for (const Entry& e : s.entries) width = std::max(width, e.left.size());
  for (const Entry& e : s.entries) {
    size_t line_start = out.size();
    out += "  " + e.left;
    pad_to(out, line_start, 2 + width + 2);
    out += e.help + "\n";
  }
}

// "Possible values:" and each value with its help, the helps aligned.
void render_choices(const std::vector<Choice>& choices, const std::string& indent, std::string& out) {
  size_t width = 0;
  for (const Choice& c : choices) width = std::max(width, std::strlen(c.value));
  out += "\n" + indent + "Possible values:\n";
  for (const Choice& c : choices) {
    size_t line_start = out.size();
    out += indent + "- " + c.value + ":";
    // Example: for the format values the width is 7 ("concise"); "- text:" gets four spaces and "-
    // concise:" one, so every help starts in the same column.
    pad_to(out, line_start, indent.size() + 2 + width + 2);
    out += std::string(c.help) + "\n";
  }
}

// `--help`: the long description, each entry's help on its own indented lines with the
// possible values explained, then the text after the options.
std::string render_full(const HelpPage& page) {
  // Help texts, possible values and defaults all sit under this indent, below their entry's left
  // column.
  const std::string indent(10, ' ');
  std::string out = page.long_about + "\n\nUsage: " + page.usage + "\n";
  for (const Section& s : page.sections) {
    out += "\n" + s.title + ":\n";
    if (s.always_compact) {
      render_compact_entries(s, out);
      continue;
    }
    for (size_t i = 0; i < s.entries.size(); ++i) {
      const Entry& e = s.entries[i];
      // A blank line separates entries, none before the first.
      if (i > 0) out += "\n";
      out += "  " + e.left + "\n" + indent + e.help + "\n";
      if (!e.choices.empty()) render_choices(e.choices, indent, out);
      if (!e.default_value.empty()) out += "\n" + indent + "[default: " + e.default_value + "]\n";
    }
  }
  // Only the root page has this text, so guide and help pages end after their sections.
  if (!page.after_long_help.empty()) out += "\n" + page.after_long_help + "\n";
  return out;
}

std::string render(const HelpPage& page, HelpDepth depth) {
  return depth == HelpDepth::Summary ? render_summary(page) : render_full(page);
}

// ---- parsing -------------------------------------------------------------------------------

// Accepts exactly one of the listed values (case-sensitive).
CLI::Validator one_of_values(std::vector<std::string> values) {
  // CLI11 treats an empty returned string as acceptance and any other string as the failure
  // message. Example: "--format xml" fails with "invalid value 'xml' (possible values: text, json,
  // github, sarif, concise)".
  return CLI::Validator(
      [values = std::move(values)](std::string& value) -> std::string {
        if (std::find(values.begin(), values.end(), value) != values.end()) return {};
        std::string list;
        for (const auto& v : values) list += (list.empty() ? "" : ", ") + v;
        return "invalid value '" + value + "' (possible values: " + list + ")";
      },
      "");
}

CLI::Validator one_of(const Choice* begin, const Choice* end) {
  std::vector<std::string> values;
  for (const Choice* c = begin; c != end; ++c) values.push_back(c->value);
  return one_of_values(std::move(values));
}

template <class T>
T pick(const Choice* begin, const Choice* end, const std::string& value, T first) {
  // Returns `first` plus the index of the entry equal to `value`; an unmatched value falls back to
  // `first`.
  for (const Choice* c = begin; c != end; ++c)
    if (value == c->value) return static_cast<T>(static_cast<int>(first) + (c - begin));
  return first;
}

// Lays out "error: <diagnostic>", a blank line, the usage line, a blank line, then the pointer to
// --help.
UsageError usage_error(const std::string& diagnostic, const std::string& usage) {
  return {"error: " + diagnostic + "\n\nUsage: " + usage + "\n\nFor more information, try '--help'.\n"};
}

}  // namespace

// Builds the root summary page only to borrow its usage line.
UsageError run_usage_error(const std::string& diagnostic, const std::string& program) {
  return usage_error(diagnostic, root_page(program, HelpDepth::Summary).usage);
}

std::string program_name(const char* argv0) {
  std::string name = argv0 == nullptr ? "" : argv0;
  // Keeps what follows the last '/': "/usr/local/bin/lopwick" becomes "lopwick"; a null argv0 or
  // one ending in '/' leaves an empty name and so the fallback.
  if (auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  return name.empty() ? "lopwick" : name;
}

ParsedCommandLine parse_command_line(const std::vector<std::string>& args, const std::string& program) {
  // CLI11 does the parsing and reports through exceptions; they never leave this function.
  CLI::App app(kAbout, "lopwick");
  // -h raises CallForHelp and --help raises CallForAllHelp; the catch blocks below turn them into
  // the summary and full renderings.
  app.set_help_flag("-h", "Print help");
  app.set_help_all_flag("--help", "Print help");
  app.set_version_flag("-V,--version", kVersionLine);
  // At most one subcommand, none required: with none, the checks run.
  app.require_subcommand(0, 1);

  // The "text" and "auto" defaults stand when the options are absent, and pick maps them to the
  // first enumerators.
  std::string base, format = "text", color = "auto", topic, help_command;
  std::vector<std::string> select, paths;
  bool all = false, exit_zero = false, no_cache = false;
  CLI::Option* base_option = app.add_option("--base", base, kBaseHelp)->type_name("REF");
  CLI::Option* all_option = app.add_flag("--all", all, kAllHelp);
  // Giving both --base and --all is a parse error and comes back as a usage error.
  base_option->excludes(all_option);
  app.add_option("--format", format, kFormatHelp)
      ->type_name("FORMAT")
      ->check(one_of(std::begin(kFormats), std::end(kFormats)));
  app.add_option("--color", color, kColorHelp)
      ->type_name("WHEN")
      ->check(one_of(std::begin(kColors), std::end(kColors)));
  const std::vector<Choice> checks = check_choices();
  // The delimiter splits one argument at commas, and allow_extra_args(false) makes each --select
  // take a single argument, so the words after it stay PATH arguments. Repeating the option
  // appends: "--select a,b --select c" gives three ids, each checked against the catalog.
  CLI::Option* select_option = app.add_option("--select", select, kSelectHelp)
                                   ->type_name("ID")
                                   ->delimiter(',')
                                   ->allow_extra_args(false)
                                   ->check(one_of(checks.data(), checks.data() + checks.size()));
  app.add_flag("--exit-zero", exit_zero, kExitZeroHelp);
  app.add_option("PATH", paths, kPathHelp);
  app.add_flag("--no-cache", no_cache, kNoCacheHelp);

  CLI::App* guide = app.add_subcommand("guide", kGuideAbout);
  CLI::Option* topic_option = guide->add_option("TOPIC", topic, kTopicHelp);
  topic_option->check(one_of(std::begin(kTopics), std::end(kTopics)));
  CLI::App* help = app.add_subcommand("help", kHelpAbout);
  help->add_option("COMMAND", help_command, kHelpCommandHelp)
      ->check(one_of(std::begin(kCommands), std::end(kCommands)));

  // Chooses the page by the subcommand reached, so `guide -h` or a bad TOPIC shows the guide
  // page's help or usage rather than the root's.
  auto page_in_use = [&](HelpDepth depth) {
    if (guide->parsed()) return guide_page(program, depth);
    if (help->parsed()) return help_page(program);
    return root_page(program, depth);
  };

  // CLI11's vector overload of parse consumes arguments from the back, so it expects them in
  // reverse order.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return Printout{render(page_in_use(HelpDepth::Summary), HelpDepth::Summary)};
  } catch (const CLI::CallForAllHelp&) {
    return Printout{render(page_in_use(HelpDepth::Full), HelpDepth::Full)};
  } catch (const CLI::CallForVersion&) {
    return Printout{kVersionLine};
  } catch (const CLI::ParseError& e) {
    // CLI11's message becomes the diagnostic, shown with the usage line of the page in use.
    return usage_error(e.what(), page_in_use(HelpDepth::Summary).usage);
  }

  // `help` always prints a full page: the guide's for `help guide`, its own for `help help`, and
  // the root page when no command is named.
  if (help->parsed()) {
    if (help_command == "guide") return Printout{render(guide_page(program, HelpDepth::Full), HelpDepth::Full)};
    if (help_command == "help") return Printout{render(help_page(program), HelpDepth::Full)};
    return Printout{render(root_page(program, HelpDepth::Full), HelpDepth::Full)};
  }

  Cli cli;
  // The count tells an absent --base from a given one, so only a given REF sets base, even an
  // empty one.
  if (base_option->count() > 0) cli.base = base;
  cli.all = all;
  cli.no_cache = no_cache;
  cli.format = pick(std::begin(kFormats), std::end(kFormats), format, OutputFormat::Text);
  cli.color = pick(std::begin(kColors), std::end(kColors), color, ColorChoice::Auto);
  cli.exit_zero = exit_zero;
  // An absent --select stays unset, leaving the choice of checks to the configuration.
  if (select_option->count() > 0) cli.select = select;
  cli.paths = paths;
  // `guide` without TOPIC leaves topic unset, and the guide text then picks its topic from
  // ./pyproject.toml.
  if (guide->parsed()) {
    GuideCommand command;
    if (topic_option->count() > 0)
      command.topic = pick(std::begin(kTopics), std::end(kTopics), topic, GuideTopic::Setup);
    cli.command = command;
  }
  return cli;
}

}  // namespace lw
