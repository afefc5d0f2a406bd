/*
 * Turns the regexp tool's arguments into Settings with CLI11, then into an expression, a format
 * string and inputs. ParseCommandLine first finds the subcommand's name, refuses options in front
 * of grep, and moves the name up to argv[1]. It then registers the common options and one
 * subcommand per kCommands row, whose Shape decides its positionals. Every positional word lands
 * in order in Settings::positionals; ResolvePositionals, called after a successful parse, hands
 * out their roles and checks their count and merge's in-place modes.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <CLI/CLI.hpp>

#include "ToolError.h"
#include "RegexComponent/Framework/QuotedInput.h"

namespace RegexComponent::tool {

namespace {

// One row per match option; the flag pushes `member` onto Settings::matches when given.
struct MatchFlag {
  const char* name;
  RE::Matches member;
  const char* help;
};

const MatchFlag kMatchFlags[] = {
    {"--not-bol", RE::MatchNotBeginningOfLine, "'^' does not match at the start of the subject"},
    {"--not-eol", RE::MatchNotEndOfLine, "'$' does not match at the end of the subject"},
    {"--not-bob", RE::MatchNotBeginningOfBuffer, "'\\`' does not match at the start of the subject"},
    {"--not-eob", RE::MatchNotEndOfBuffer, "\"\\'\" does not match at the end of the subject"},
    {"--not-bow", RE::MatchNotBeginningOfWord, "no word start at the start of the subject"},
    {"--not-eow", RE::MatchNotEndOfWord, "no word end at the end of the subject"},
    {"--not-dot-newline", RE::MatchNotDotNewline, "'.' does not match a line feed"},
    {"--not-dot-null", RE::MatchNotDotNullCharacter, "'.' does not match a NUL byte"},
    {"--shortest", RE::MatchShortest, "take the first match found, not the leftmost-longest"},
    {"--not-null", RE::MatchNotNullString, "never match the empty string"},
    {"--continuous", RE::MatchContinuous, "a match must start where the search starts"},
};

// What a subcommand takes besides the common options.
// OwnParser: the subcommand reads its own arguments (grep); listed for help.
// FormattedFiles: as Formatted, with several FILEs (merge --in-place).
enum class Shape { Subject, SubjectFiles, Formatted, FormattedFiles, FileSpec, ExpressionOnly, OwnParser };

// `shape` picks the positionals and subject options in AddShapeArguments; `command` is what
// Settings::command becomes when this subcommand is parsed.
struct CommandInfo {
  const char* name;
  Command command;
  Shape shape;
  const char* help;
};

// Also read by SubcommandAt, so a row added here is both registered and recognised as a subcommand
// name in front of the options.
const CommandInfo kCommands[] = {
    {"search", Command::Search, Shape::Subject, "Find the first match anywhere; print its parts and line"},
    {"match", Command::Match, Shape::Subject, "Match at the start of the subject; print its parts and line"},
    {"matchall", Command::MatchAll, Shape::Subject, "Match the whole subject; print its parts and line"},
    {"grep", Command::LineGrep, Shape::OwnParser,
     "Print the lines that match, as GNU grep does (options: regexp grep --help)"},
    {"scan", Command::Scan, Shape::SubjectFiles,
     "The component's grep over the whole subject: every match (which may span lines) with its line number"},
    {"merge", Command::Merge, Shape::FormattedFiles,
     "Replace every match by FORMAT, writing the result (or editing the files with --in-place)"},
    {"format", Command::Format, Shape::Formatted, "Expand FORMAT against the first match"},
    {"grepfiles", Command::GrepFiles, Shape::FileSpec, "Print FILE:OFFSET:MATCH for every match in the files"},
    {"findfiles", Command::FindFiles, Shape::FileSpec, "Print the names of the files that hold a match"},
    {"info", Command::Info, Shape::ExpressionOnly, "Print the sub-expression count, flag words and options"},
};

const char* const kFooter =
    "The subject is read from FILE, from standard input when FILE is '-' or\n"
    "missing, or taken from --text. The component's subject ends at its first\n"
    "NUL byte: search, match, matchall, format and scan on a FILE do not search\n"
    "the text after a NUL in binary input (a warning says so); merge, and scan\n"
    "on standard input, read every byte. Exit status: 0 something matched,\n"
    "1 nothing matched, 2 an error.";

// EXPRESSION, FORMAT and FILE all append to the one queue, so CLI11's slot names do not decide
// roles. For `merge -e x FMT f`, CLI11 fills EXPRESSION with FMT, but the queue is [FMT, f] and
// ResolvePositionals makes FMT the format and f the input.
void AddPositional(CLI::App& sub, const char* name, const char* help, Settings& s) {
  sub.add_option_function<std::string>(name, [&s](const std::string& v) { s.positionals.push_back(v); }, help)
      ->type_name("");
}

// A vector positional takes every remaining word, appended after any already queued.
void AddFilesPositional(CLI::App& sub, Settings& s, const char* help) {
  sub.add_option_function<std::vector<std::string>>(
      "FILE", [&s](const std::vector<std::string>& v) { s.positionals.insert(s.positionals.end(), v.begin(), v.end()); },
      help)
      ->type_name("");
}

// Shows merge's "--in-place[=SUFFIX]" where CLI11 would show the braces
// that give the flag its value when no SUFFIX is given.
class MergeHelp final : public CLI::Formatter {
 public:
  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    std::string name = CLI::Formatter::make_option_name(option, positional);
    // Only the first "{}" is replaced; a name without one is returned as CLI11 built it.
    if (const std::size_t at = name.find("{}"); at != std::string::npos) name.replace(at, 2, "[=SUFFIX]");
    return name;
  }
};

void AddShapeArguments(CLI::App& sub, Shape shape, Settings& s) {
  // grep's arguments are read by its own parser, so its subcommand here gets nothing beyond help.
  if (shape == Shape::OwnParser) return;
  AddPositional(sub, "EXPRESSION", "the regular expression (left out with -e or --form)", s);
  const bool formatted = shape == Shape::Formatted || shape == Shape::FormattedFiles;
  if (formatted) {
    AddPositional(sub, "FORMAT", "the format string (left out with --format-string or --form)", s);
    sub.add_option("--format-string", s.formatString, "the format string, so FORMAT can be left out")
        ->type_name("FORMAT");
  }
  // Subject and Formatted take one FILE; the Files shapes take several, and MaxInputs later caps
  // the count per command.
  if (shape == Shape::Subject || shape == Shape::Formatted)
    AddPositional(sub, "FILE", "the subject file ('-' or none: standard input)", s);
  if (shape == Shape::SubjectFiles) AddFilesPositional(sub, s, "files to read in turn ('-' or none: standard input)");
  if (shape == Shape::FormattedFiles)
    AddFilesPositional(sub, s, "the subject file ('-' or none: standard input); with --in-place, the files to edit");
  // --text is offered wherever a subject is read, so FileSpec and ExpressionOnly never get it.
  if (shape == Shape::Subject || shape == Shape::SubjectFiles || formatted)
    sub.add_option("--text", s.text, "use STRING as the subject instead of a file")->type_name("STRING");
  if (shape == Shape::FileSpec) {
    sub.add_option_function<std::vector<std::string>>(
           "FILESPEC",
           [&s](const std::vector<std::string>& v) { s.positionals.insert(s.positionals.end(), v.begin(), v.end()); },
           "files to search: 'src/*.cpp', a file or a directory (all its files); several may be given")
        ->type_name("");
    sub.add_flag("-r,--recursive", s.recurse, "search the subdirectories too");
    sub.add_option("-j,--workers", s.workers, "threads that search files: 0 (the default) one per core, 1 none")
        ->type_name("N");
  }
}

void AddMergeFlags(CLI::App& sub, Settings& s) {
  sub.add_flag("-o,--only-matches", s.onlyMatches, "drop the text between matches");
  // A flag, so that SUFFIX is only ever given with '=' and the next
  // argument stays a FILE, as with sed.
  sub.add_flag("--in-place{}", s.inPlace,
               "rewrite each FILE with the result, keeping the original as FILE+SUFFIX when SUFFIX is given "
               "('*' in SUFFIX stands for the file's name)");
  // Set on merge's subcommand alone, so other subcommands keep CLI11's default help layout.
  sub.formatter(std::make_shared<MergeHelp>());
  sub.add_flag("--dry-run", s.dryRun, "with --in-place: print a unified diff of the changes and change nothing");
  sub.add_flag("-a,--binary", s.editBinary, "with --in-place: edit files holding a NUL byte too (else skipped)");
}

// -c is registered at most once per subcommand, with help that matches what that command prints.
void AddCommandFlags(CLI::App& sub, Command command, Settings& s) {
  if (command == Command::Scan) sub.add_flag("-c,--count", s.countOnly, "print only the number of matches");
  if (command == Command::GrepFiles)
    sub.add_flag("-c,--count", s.countOnly, "print only FILE:COUNT for each file with matches");
  if (command == Command::FindFiles) sub.add_flag("-c,--count", s.countOnly, "print only the number of files");
  if (command == Command::GrepFiles)
    sub.add_flag("-l,--files-with-matches", s.filesOnly, "print only the names of the files with a match");
  if (command == Command::Merge) AddMergeFlags(sub, s);
}

void AddSyntaxOptions(CLI::App& app, Settings& s) {
  auto* basic = app.add_flag_callback("-G,--basic-regexp", [&s] { s.mode = RE::Basic; }, "POSIX basic syntax");
  auto* extended =
      app.add_flag_callback("-E,--extended-regexp", [&s] { s.mode = RE::Extended; }, "POSIX extended syntax");
  auto* normal = app.add_flag_callback("-P,--perl-regexp", [&s] { s.mode = RE::Normal; },
                                       "the Normal (Perl-like) syntax, the default");
  // These two calls cover all three pairs, so any two of -G, -E and -P together are a parse error.
  basic->excludes(extended)->excludes(normal);
  extended->excludes(normal);
  for (CLI::Option* option : {basic, extended, normal}) option->group("Syntax options");
  app.add_flag_callback("-F,--fixed-strings", [&s] { s.options.push_back(RE::Literals); },
                        "the expression is literal text")
      ->group("Syntax options");
  app.add_flag_callback("-i,--ignore-case", [&s] { s.options.push_back(RE::CaseInsensitive); },
                        "ignore case")
      ->group("Syntax options");
  // The enum value is copied into the callback because the lambda outlives this loop.
  for (const MatchFlag& flag : kMatchFlags) {
    const RE::Matches member = flag.member;
    app.add_flag_callback(flag.name, [&s, member] { s.matches.push_back(member); }, flag.help)
        ->group("Match options");
  }
}

void AddCommonOptions(CLI::App& app, Settings& s) {
  app.add_option("-e,--expression", s.expression, "the expression, so EXPRESSION can be left out")
      ->type_name("EXPRESSION");
  app.add_option("--form", s.formFile, "load the component from a form file")->type_name("FILE")->group("Form files");
  app.add_option("--save-form", s.saveFormFile, "save the configured component to a form file")
      ->type_name("FILE")
      ->group("Form files");
  AddSyntaxOptions(app, s);
}

void AddCommands(CLI::App& app, Settings& s) {
  for (const CommandInfo& info : kCommands) {
    CLI::App* sub = app.add_subcommand(info.name, info.help);
    // Lets the tool's own options, given after the subcommand's name, still reach the parent app.
    sub->fallthrough();
    sub->footer(info.shape == Shape::FileSpec
                    ? "Quote wildcards ('*.txt', not *.txt): regexp matches them itself, also in\n"
                      "subdirectories with -r, where the shell would expand them in the current\n"
                      "directory only. The expression, syntax, match and form options of\n"
                      "'regexp --help' apply too."
                    : "The expression, syntax, match and form options of 'regexp --help' apply too.");
    const Command command = info.command;
    // Settings::command is set only by the subcommand CLI11 actually parsed.
    sub->parse_complete_callback([&s, command] { s.command = command; });
    AddShapeArguments(*sub, info.shape, s);
    AddCommandFlags(*sub, command, s);
  }
}

// The options that take their value from the next argument: the tool's
// own and the subcommands'.
bool TakesNextArgument(const std::string& arg) {
  // Every long option taking a separate value must be here; otherwise SubcommandAt would read its
  // value as a word. With it, `--text search` skips "search". `--form=x` is not matched and needs
  // no skip, as its value is attached.
  static const char* const kLong[] = {"--expression",    "--form", "--save-form",
                                      "--format-string", "--text", "--workers"};
  if (arg.compare(0, 2, "--") == 0) return std::find(std::begin(kLong), std::end(kLong), arg) != std::end(kLong);
  // In a cluster of short options ("-rj 2"), -e or -j takes the rest of the
  // cluster, or the next argument when it ends the cluster.
  for (std::size_t i = 1; i < arg.size(); ++i)
    if (arg[i] == 'e' || arg[i] == 'j') return i + 1 == arg.size();
  return false;
}

// Where the subcommand's name is: the first argument that is neither an
// option nor an option's value, when it names a subcommand; 0 otherwise.
int SubcommandAt(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // After "--" every word is an operand, so no subcommand is looked for.
    if (arg == "--") return 0;
    // The first word that is not an option ends the scan; if it names no subcommand the result is
    // 0 rather than a later match.
    if (arg.size() < 2 || arg[0] != '-') {
      const auto named = [&arg](const CommandInfo& info) { return arg == info.name; };
      return std::any_of(std::begin(kCommands), std::end(kCommands), named) ? i : 0;
    }
    if (TakesNextArgument(arg)) ++i;
  }
  return 0;
}

}  // namespace

int ParseCommandLine(int argc, char** argv, Settings& settings) {
  // 0 when no subcommand is found; at == 1 needs no move.
  const int at = SubcommandAt(argc, argv);
  // grep's own parser never sees the options in front of it ("regexp -i grep x").
  if (at > 1 && std::strcmp(argv[at], "grep") == 0) {
    std::fprintf(stderr, "regexp: the options of grep go after the word grep (see regexp grep --help)\n");
    return kTrouble;
  }
  // CLI11 gives a subcommand only the options after its name, so the name
  // moves in front of the options before it; the tool's own options still
  // reach the tool from there (fallthrough).
  std::vector<char*> args(argv, argv + argc);
  // Moves argv[at] to position 1 and shifts the words between right: "regexp -i search x" becomes
  // "regexp search -i x".
  if (at > 1) std::rotate(args.begin() + 1, args.begin() + at, args.begin() + at + 1);
  CLI::App app("Search, match, grep and merge text with the RegularExpression component.", "regexp");
  app.footer(kFooter);
  app.set_version_flag("--version", "regexp " RC_VERSION);
  // Exactly one subcommand; none, or an unknown word, ends in a parse error.
  app.require_subcommand(1);
  AddCommonOptions(app, settings);
  AddCommands(app, settings);
  try {
    app.parse(argc, args.data());
  } catch (const CLI::ParseError& e) {
    // Help and version are thrown as ParseErrors with a success code; app.exit prints them and
    // gives their status.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    // The parser's message ends with the argument it refused, which may be huge.
    constexpr std::size_t kReasonAndStart = 120;
    // Keeps the reason and the start of the refused argument, about 120 characters.
    std::fprintf(stderr, "regexp: %s (see regexp --help)\n", CutQuotedInput(e.what(), kReasonAndStart).c_str());
    return kTrouble;
  }
  // -1 tells the caller parsing succeeded and the tool should go on.
  return -1;
}

namespace {

// Returns the queue's next word and advances `next`; nullopt once the queue is used up.
std::optional<std::string> Take(std::vector<std::string>& queue, std::size_t& next) {
  if (next >= queue.size()) return std::nullopt;
  return queue[next++];
}

std::size_t MaxInputs(const Settings& s) {
  // Only merge with --in-place takes any number of files; plain merge falls to the default of one.
  if (s.command == Command::Merge && s.inPlace) return static_cast<std::size_t>(-1);
  switch (s.command) {
    case Command::Scan:
    case Command::GrepFiles:
    // The all-ones size_t value leaves the count unlimited.
    case Command::FindFiles: return static_cast<std::size_t>(-1);
    // info reads no subject, so any word after the expression is too many.
    case Command::Info: return 0;
    default: return 1;
  }
}

// --in-place edits named files only; --dry-run and -a belong to it.
void CheckMergeModes(const Settings& s, const Arguments& args) {
  if (!s.inPlace) {
    // When both are given, --dry-run is the one reported.
    if (s.dryRun || s.editBinary) throw ToolError(std::string(s.dryRun ? "--dry-run" : "-a") + " needs --in-place");
    return;
  }
  if (s.text) throw ToolError("--in-place edits files, not --text");
  if (args.inputs.empty()) throw ToolError("--in-place needs a FILE to edit");
  // Each input is checked, so "-" anywhere among the files is refused.
  for (const std::string& input : args.inputs)
    if (input == "-") throw ToolError("--in-place cannot edit standard input");
}

}  // namespace

Arguments ResolvePositionals(const Settings& s) {
  std::vector<std::string> queue = s.positionals;
  std::size_t next = 0;
  Arguments args;
  // A form file supplies the expression and format, so neither is taken from the queue then.
  const bool fromForm = !s.formFile.empty();
  args.expression = s.expression;
  if (!args.expression && !fromForm) {
    args.expression = Take(queue, next);
    if (!args.expression) throw ToolError("no expression given");
  }
  args.formatString = s.formatString;
  // Only merge and format need a format string.
  if ((s.command == Command::Merge || s.command == Command::Format) && !args.formatString && !fromForm) {
    args.formatString = Take(queue, next);
    if (!args.formatString) throw ToolError("no format string given");
  }
  // Whatever the expression and format did not take is input.
  args.inputs.assign(queue.begin() + static_cast<std::ptrdiff_t>(next), queue.end());
  // `search -e a b c` leaves inputs [b, c]; two exceeds one, and c, the last word, is quoted in
  // the error.
  if (args.inputs.size() > MaxInputs(s)) throw ToolError("too many arguments: " + CutQuotedInput(args.inputs.back()));
  // --text already supplies the subject, so a FILE alongside it is refused.
  if (s.text && !args.inputs.empty()) throw ToolError("--text and a FILE argument cannot be used together");
  CheckMergeModes(s, args);
  return args;
}

}  // namespace RegexComponent::tool
