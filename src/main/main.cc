// Entry point: parse the command line, run, report, return the status.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "base/heap.h"
#include "base/result.h"
#include "base/writer.h"
#include "main/cli.h"
#include "main/command_line.h"
#include "main/guide.h"
#include "main/path_filter.h"
#include "main/pipeline.h"
#include "report/concise.h"
#include "report/github.h"
#include "report/render.h"
#include "report/sarif.h"
#include "report/styled_text.h"
#include "report/terminal_text.h"

namespace lw {
namespace {

// A write to a pipe whose reader has gone must come back as EPIPE, to be reported like any
// other write failure, instead of killing the process. A handler that does nothing (rather
// than SIG_IGN) achieves that and, unlike SIG_IGN, is reset to the default in programs we
// start, so git behaves as usual.
void ignore_signal(int) {}

void catch_sigpipe() {
  struct sigaction action {};
  action.sa_handler = ignore_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &action, nullptr);
}

// Started with a standard descriptor closed, the next file or pipe the run opens would take
// its number: report lines could land in a repository file or a pipe to git. Park /dev/null
// there instead. Standard output is opened read-only so that writing the report still fails
// (and is reported) as it would on the closed descriptor.
void occupy_closed_standard_descriptors() {
  const int flags[3] = {O_RDONLY, O_RDONLY, O_WRONLY};
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    int opened = open("/dev/null", flags[fd] | O_NOCTTY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void report_error(const Error& error) {
  // One line whatever the causes hold: control characters (a newline in a path, git's
  // multi-line messages) are escaped.
  write_fd(2, "lopwick: " + terminal_safe(error.chain()) + "\n");
}

bool no_color_requested() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

// What a person at a terminal gets: the summary line, and colour unless turned off.
TextStyle text_style(ColorChoice choice) {
  const bool terminal = isatty(1) == 1;
  TextStyle style;
  style.summary = terminal || choice == ColorChoice::Always;
  style.color = choice == ColorChoice::Always || (choice == ColorChoice::Auto && terminal && !no_color_requested());
  return style;
}

std::string render_report(const Cli& cli, const std::vector<Finding>& findings) {
  switch (cli.format) {
    case OutputFormat::Text: return render_styled_text(findings, text_style(cli.color));
    case OutputFormat::Json: return render_json(findings);
    case OutputFormat::Github: return render_github(findings);
    case OutputFormat::Sarif: return render_sarif(findings, LOPWICK_VERSION);
    case OutputFormat::Concise: return render_concise(findings);
  }
  return {};
}

// Both paths go through here: the guide, or the checks with the report. Returns the status.
Result<int> run(const Cli& cli, const std::string& program, Writer& out) {
  if (cli.command) {
    if (Status s = print_guide(cli.command->topic, out); !s) return s.take_error();
    return 0;
  }
  Result<RepositoryRoot> root = find_repository_root();
  if (!root) return root.take_error();
  std::vector<std::string> paths;
  if (!cli.paths.empty()) {
    Result<std::vector<std::string>> resolved = repository_paths(cli.paths, *root);
    if (!resolved) {
      write_fd(2, run_usage_error(resolved.error().chain(), program).text);
      return 2;
    }
    paths = std::move(*resolved);
  }
  Result<RunOutcome> outcome = run_pipeline(cli, *root);
  if (!outcome) return outcome.take_error();
  std::vector<Finding>& findings = outcome->findings;
  if (!cli.paths.empty()) keep_findings_under(findings, paths);
  // With every check turned off nothing was analysed, so there is no report to print, in any format.
  if (!outcome->checked) return 0;
  if (Status written = out.write(render_report(cli, findings)); !written) return written.take_error();
  if (findings.empty() || cli.exit_zero) return 0;
  return 1;
}

int main_status(int argc, char** argv) {
  catch_sigpipe();
  keep_large_blocks_mapped();
  occupy_closed_standard_descriptors();

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::string program = program_name(argc > 0 ? argv[0] : nullptr);
  ParsedCommandLine parsed = parse_command_line(args, program);
  if (const auto* usage = std::get_if<UsageError>(&parsed)) {
    write_fd(2, usage->text);
    return 2;
  }

  Writer out(1, 8192);
  int status = 0;
  if (const auto* printout = std::get_if<Printout>(&parsed)) {
    if (Status s = out.write(printout->text); !s) {
      report_error(s.error());
      return 2;
    }
  } else {
    Result<int> result = run(std::get<Cli>(parsed), program, out);
    if (!result) {
      report_error(result.error());
      (void)out.flush();  // what was buffered before the failure still goes out
      return 2;
    }
    status = *result;
  }
  if (Status s = out.flush(); !s) {
    report_error(s.error());
    return 2;
  }
  return status;
}

}  // namespace
}  // namespace lw

int main(int argc, char** argv) {
  // Nothing in the program throws on purpose and no error crosses a stage as an exception;
  // what the standard library may still throw (out of memory) ends the run like any other
  // failure instead of aborting it.
  try {
    return lw::main_status(argc, argv);
  } catch (const std::bad_alloc&) {
    lw::write_fd(2, "lopwick: out of memory\n");
  } catch (...) {
    lw::write_fd(2, "lopwick: internal error\n");
  }
  return 2;
}
