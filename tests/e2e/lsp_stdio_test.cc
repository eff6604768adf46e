// The language server as an editor starts it: frames on standard input, the
// answers on standard output, for the Linux build and the Windows exe alike.

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

std::string frame(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(LspStdio, AnswersEveryRequestOfAClientThatSendsAllAtOnceAndEndsOnExit) {
  temp_dir_t dir;
  const std::string text = "obj=good\\nname=Grain\\nsped=3\\n";
  write_file(dir.path() + "/in.txt",
             frame(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null,"rootUri":null,"capabilities":{}}})") +
                 frame(R"({"jsonrpc":"2.0","method":"initialized","params":{}})") +
                 frame(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///pack/grain.dat","languageId":"paksmith-dat","version":1,"text":")" +
                       text + R"("}}})") +
                 frame(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})") +
                 frame(R"({"jsonrpc":"2.0","method":"exit"})"));
  // The frames come through a pipe, as from an editor. The server checks an
  // opened file once its input is quiet, so a client that sends everything at
  // once gets its answers and no diagnostics before the exit.
  run_result_t r = run_command("cat in.txt | " + program_command() + " LSP", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Content-Length: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(R"("id":1,"jsonrpc":"2.0","result":{"capabilities")"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"("id":2,"jsonrpc":"2.0","result":null)"), std::string::npos) << r.out;
}

} // namespace
