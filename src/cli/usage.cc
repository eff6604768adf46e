// cli/: the command line: main, the options, the command table and the usage text.

#include "cli/usage.h"

#include <cstdio>
#include <string>

#include "cli/options.h"

// Holds the program's fixed texts and prints the usage from three sources in turn: the command
// lines written out here, a heading, and the option lines built from the table in options.cc. An
// option added to that table therefore shows up without a change here, while a new command needs
// its lines added by hand.
const char BANNER[] = "Paksmith version 55 for Ferrovane 112.0 and higher\n";
// A const at namespace scope is private to its file unless it was declared extern before; the
// declarations in the included usage.h are what let other files link to this text and to BANNER.
const char COPYRIGHT[] = "Copyright (C) 2026 the Paksmith developers. Free software, without warranty.\n";

namespace {

// One entry per printed line, without a line end, since print_usage adds it; an empty entry prints
// a blank line.
const char* const USAGE[] = {
    "",
    "   Usage:",
    "      Paksmith CAPABILITIES",
    "         Gives the list of objects, this program can read",
    "      Paksmith PAK <pak file> <dat file(s)>",
    "         Creates a ready to use pak file for Ferrovane from the dat files",
    "      Paksmith pak128 <pak file> <dat file(s)>",
    "         Creates a special pak file for with 128x128 images",
    "         Works with PAK16 up to PAK255 but only 32 to 192 are tested",
    "      Paksmith LIST <pak file(s)>",
    "         Lists the contents ot the given pak files",
    "      Paksmith DUMP <pak file> <pak file(s)>",
    "         List the internal nodes of a file",
    "      Paksmith MERGE <pak file library> <pak file(s)>",
    "         Merges multiple pak files into one new pak file library",
    "      Paksmith EXTRACT <pak file archieve>",
    "         Creates single files from a pak file library",
    "      Paksmith CHECK <dat file(s)> <pak file(s)>",
    "         Reports what PAK would accept in silence or stop at; writes nothing",
    "         CHECK128 checks for 128x128 images, as PAK128 compiles for them",
    "      Paksmith SHOW <pak file(s)> <folder/>",
    "         Writes a web page of the objects and images of the pak files",
    "      Paksmith SCHEMA",
    "         Prints the keys of every object type as JSON",
    "      Paksmith DECOMPILE <pak file(s)> <folder/>",
    "         Writes definition files and sheets that PAK compiles to the same pak files",
    "         DECOMPILE128 lays the images on 128x128 tiles; by default the size is estimated",
    "      Paksmith LSP",
    "         Runs the language server for editors on standard input and output",
    "",
    "      with QUIET as first arg copyright message will be omitted",
    "      with a trailing slash a direcory is searched rather than a file",
    "      default for PAK is PAK ./ ./",
};

// Kept out of USAGE because its text introduces the option lines, which are printed right after
// it.
const char OPTIONS_HEADING[] = "      options stand first: Paksmith [options] [QUIET] <command> <arguments>";

} // namespace

// Results of printf are not looked at here: main flushes standard output after the command and
// turns a failed write into an exit status.
void print_usage() {
  for (const char* line : USAGE) printf("%s\n", line);
  printf("%s\n", OPTIONS_HEADING);
  for (const std::string& line : option_usage_lines()) printf("%s\n", line.c_str());
  printf("\n");
}
