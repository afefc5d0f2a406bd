// Running the subcommands on a configured component.
#pragma once

#include <RegexComponent/RegularExpressionCustom.h>

#include "CommandLine.h"
#include "Reporter.h"

namespace RegexComponent::tool {

// Resolves the arguments, configures the component and runs the command.
// Returns the exit status; errors are thrown (ToolError, the engine's
// exceptions) for main to report.
int RunCommand(const Settings& settings);

// Throws ToolError, with the engine's message, when the component's
// expression is empty or does not compile.
void CheckExpression(RegularExpressionCustom& re);

// The input a subject command reads: "-" for standard input, or "" when
// the subject is already there (--text, or a form's subject with no FILE).
std::string InputPath(const Settings& settings, const std::string& input, RegularExpressionCustom& re);

// merge: over a file or standard input, in place over files, or on the
// component's subject (MergeCommand.cpp).
int RunMerge(const Settings& settings, const Arguments& args, RegularExpressionCustom& re);

// search, match, matchall, grep, merge and format: the subject commands.
int RunSubjectCommand(const Settings& settings, const Arguments& args, RegularExpressionCustom& re,
                      Reporter& reporter);
// grepfiles and findfiles over each FILESPEC in turn.
int RunFileCommand(const Settings& settings, const Arguments& args, RegularExpressionCustom& re,
                   Reporter& reporter);
// info: prints what the component says about its expression and options.
int ShowInfo(RegularExpressionCustom& re);

}  // namespace RegexComponent::tool
