// The bash completion offers what the program accepts: every option and
// command word of the usage text, and the files each command takes.

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>

#include "support/docs_support.h"
#include "support/test_support.h"

namespace {

// What the completion offers for the words of a command line, the last one
// being completed; sorted.
std::vector<std::string> complete(const temp_dir_t& dir, const std::vector<std::string>& words) {
  // The words go into a bash script that fills the completion variables by hand, as an interactive
  // shell would, with the program name as word 0.
  std::string script = "source " + shell_word(source_path("scripts/completion.bash")) + "\nCOMP_WORDS=(paksmith";
  for (const std::string& w : words) script += " " + shell_word(w);
  // Because the program name takes index 0, the index of the last word equals the number of words:
  // {"QUIET", "L"} gives COMP_CWORD=2, which points at "L". Sorting in the C locale is by byte, so
  // "B.DAT" comes before "a.dat" on every machine.
  script += ")\nCOMP_CWORD=" + std::to_string(words.size()) +
            "\n_paksmith\nprintf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort\n";
  // The script lies in the directory being completed, so it is itself among the candidates
  // wherever any file is offered.
  write_file(dir / "complete.sh", script);
  run_result_t r = run_command("bash complete.sh", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> offered;
  std::stringstream ss(r.out);
  std::string line;
  while (std::getline(ss, line)) {
    // With an empty COMPREPLY, printf still prints one newline; dropping empty lines turns that
    // into an empty list.
    if (!line.empty()) offered.push_back(line);
  }
  return offered;
}

bool offers(const std::vector<std::string>& offered, const std::string& word) {
  return std::find(offered.begin(), offered.end(), word) != offered.end();
}

// The option and command words of the usage text: "--help, -h   prints ..."
// gives --help and -h, "Paksmith LIST <pak file(s)>" gives LIST; PAK<n> is left out.
void usage_words(const std::string& usage, std::vector<std::string>& options, std::vector<std::string>& commands) {
  std::stringstream ss(usage);
  std::string line;
  while (std::getline(ss, line)) {
    size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    std::string text = line.substr(start);
    if (text[0] == '-') {
      // Two spaces end the option forms and start the description; without them find gives npos
      // and the whole line is taken.
      std::stringstream forms(text.substr(0, text.find("  ")));
      std::string form;
      while (std::getline(forms, form, ',')) {
        std::stringstream words(form);
        std::string word;
        // Extraction skips the blank after a comma and stops at the next one, so an argument
        // behind the option is not kept.
        words >> word;
        options.push_back(word);
      }
    } else if (text.rfind("Paksmith ", 0) == 0) {
      // 9 is the length of "Paksmith " with its blank.
      std::stringstream words(text.substr(9));
      std::string word, upper;
      words >> word;
      // toupper is undefined for negative values, hence the cast to unsigned char.
      for (char c : word) upper += static_cast<char>(toupper(static_cast<unsigned char>(c)));
      // Plain PAK stays; any longer word starting with PAK is dropped.
      if (upper == "PAK" || upper.rfind("PAK", 0) != 0) commands.push_back(upper);
    }
  }
}

TEST(BashCompletion, OffersEveryOptionAndCommandOfTheUsageText) {
  temp_dir_t dir;
  run_result_t usage = run_paksmith({"--help"}, dir.path());
  ASSERT_EQ(usage.status, 0);
  std::vector<std::string> options, commands;
  usage_words(usage.out, options, commands);
  // Without these known words, a parse that found nothing would let the loops below pass without
  // checking anything.
  for (const char* known : {"--help", "-h", "--depfile"}) EXPECT_TRUE(offers(options, known)) << known;
  for (const char* known : {"CAPABILITIES", "PAK", "EXTRACT"}) EXPECT_TRUE(offers(commands, known)) << known;

  std::vector<std::string> offered_options = complete(dir, {"-"});
  for (const std::string& option : options) EXPECT_TRUE(offers(offered_options, option)) << option;
  std::vector<std::string> offered_commands = complete(dir, {""});
  for (const std::string& command : commands) EXPECT_TRUE(offers(offered_commands, command)) << command;
  EXPECT_TRUE(offers(offered_commands, "QUIET"));
}

TEST(BashCompletion, OffersTheFilesEachPlaceTakes) {
  temp_dir_t dir;
  for (const char* file : {"a.dat", "B.DAT", "b.pak", "notes.txt"}) write_file(dir / file, "");
  mkdir((dir / "sub").c_str(), 0777);
  mkdir((dir / "my pack").c_str(), 0777);
  using words_t = std::vector<std::string>;
  const words_t paks = {"b.pak", "my pack", "sub"};
  const words_t dats = {"B.DAT", "a.dat", "my pack", "sub"};
  // Includes complete.sh, which complete() writes before bash runs.
  const words_t all = {"B.DAT", "a.dat", "b.pak", "complete.sh", "my pack", "notes.txt", "sub"};
  struct case_t {
    words_t words;
    words_t offered;
  };
  // The expected lists are in byte order, like the sorted output. A lone "=" is a word of its own
  // because bash splits the command line there. Option values such as "x.d" must not be mistaken
  // for the command.
  const case_t cases[] = {
      {{"--dep"}, {"--depfile", "--depfile-format"}},
      {{"--depfile-format", "n"}, {"ninja"}},
      {{"--depfile", ""}, all},
      {{"--depfile", "=", ""}, all},
      {{"--depfile", "x.d", "QUIET", "p"}, {"pak"}},
      {{"-j", ""}, {}},
      {{"--cache-dir", ""}, {"my pack", "sub"}},
      {{"--no-cache", "--cache-size=2G", "QUIET", "E"}, {"EXTRACT"}},
      {{"--jobs", "4", "-j", "2", "--stats", "L"}, {"LIST", "LSP"}},
      {{"-h", "q"}, {"quiet"}},
      {{"QUIET", "L"}, {"LIST", "LSP"}},
      {{"QUIET", ""}, {"CAPABILITIES", "CHECK", "DECOMPILE", "DUMP", "EXTRACT", "LIST", "LSP", "MERGE", "PAK", "SCHEMA", "SHOW"}},
      {{"DECOMPILE128", "b.pak", ""}, paks},
      {{"CHECK128", "a.dat", ""}, {"B.DAT", "a.dat", "b.pak", "my pack", "sub"}},
      {{"SHOW", "b.pak", ""}, paks},
      {{"QUIET", "PAK", ""}, paks},
      {{"quiet", "pak", "out.pak", ""}, dats},
      {{"PAK128", "out/", "a.dat", ""}, dats},
      {{"LIST", ""}, paks},
      {{"QUIET", "MERGE", "all.pak", "b"}, {"b.pak"}},
      {{"EXTRACT", "my"}, {"my pack"}},
      {{"CAPABILITIES", ""}, {}},
  };
  for (const case_t& c : cases) {
    std::string shown;
    // Brackets keep empty words visible in a failure: {"LIST", ""} shows as [LIST][].
    for (const std::string& w : c.words) shown += "[" + w + "]";
    // Whole lists are compared, so a surplus offer fails just like a missing one.
    EXPECT_EQ(complete(dir, c.words), c.offered) << shown;
  }
}

} // namespace
