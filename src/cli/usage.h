#ifndef PAKSMITH_CLI_USAGE_H
#define PAKSMITH_CLI_USAGE_H

// cli/: the command line: main, the options, the command table and the usage text.

// The version line, printed as the first line of the banner and by --version.
extern const char BANNER[];
// The banner's second line.
extern const char COPYRIGHT[];

// Prints the usage text (commands, then options) on standard output.
void print_usage();

#endif
