/*
 * Tests the small building blocks the rest of the program rests on: list, hash table, string
 * formatting, node reuse, log, and the registry of temporary files. Much of the behaviour shows
 * only as text, so the tests capture stdout and stderr, and run code that ends the program through
 * stderr_of_fatal. The expected messages are spelled out with their tabs and line breaks, so a
 * change of wording in the code needs the same change here.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "utils/freelist.h"
#include "utils/hashtable_tpl.h"
#include "utils/log.h"
#include "platform/run_end.h"
#include "utils/slist_tpl.h"
#include "utils/strformat.h"

namespace {

TEST(Slist, AppendAtAndLists) {
  slist_tpl<std::string> list;
  EXPECT_TRUE(list.empty());
  list.append("a");
  list.append(std::string("b"));
  // insert puts the element at the front, unlike append, hence "first" at index 0.
  list.insert("first");
  EXPECT_EQ(list.get_count(), 3u);
  EXPECT_EQ(list.at(0), "first");
  EXPECT_EQ(list.at(2), "b");
  std::string joined;
  for (const std::string& s : list) joined += s;
  EXPECT_EQ(joined, "firstab");

  slist_tpl<slist_tpl<std::string>> lists;
  // append without an argument adds an empty element and returns a reference to it, so the inner
  // list is filled in place.
  lists.append().append("x");
  lists.append();
  EXPECT_EQ(lists.get_count(), 2u);
  EXPECT_EQ(lists.at(0).at(0), "x");
  EXPECT_TRUE(lists.at(1).empty());
  slist_tpl<slist_tpl<std::string>> moved = std::move(lists);
  EXPECT_EQ(moved.get_count(), 2u);
  // The standard promises no particular state for a moved-from object in general; this list is
  // expected to be empty afterwards.
  EXPECT_TRUE(lists.empty());
}

TEST(Slist, IndexAtCountIsFatal) {
  slist_tpl<std::string> list;
  list.append("a");
  // With one element only index 0 is valid, so index 1 is the first that must fail.
  EXPECT_EQ(stderr_of_fatal([&] { list.at(1); }).rfind("FATAL ERROR: slist_tpl<T>::at()\n<std::string> index 1 is out of bounds\n", 0), 0u);
}

TEST(Hashtable, OrderedBucketsAndDuplicates) {
  // With 101 buckets, 106 is 101 + 5 and 207 is 2 * 101 + 5. The keys go in as 207, 5, 106, so
  // ascending order cannot come from the order of insertion.
  hashtable_tpl<uint32_t, int> table;
  // 5, 106 and 207 share bucket 5; they are kept in ascending order.
  EXPECT_TRUE(table.put(207, 3));
  EXPECT_TRUE(table.put(5, 1));
  EXPECT_TRUE(table.put(106, 2));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(table.put(106, 9));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Duplicate hash!"), std::string::npos);
  EXPECT_EQ(table.get_count(), 3u);
  // The refused put must not overwrite: the value stays 2, not 9.
  EXPECT_EQ(table.get(106), 2);
  // get returns 0 for a missing key, which looks the same as a stored 0; find tells the two apart
  // by returning nullptr.
  EXPECT_EQ(table.get(7), 0);
  std::vector<uint32_t> keys;
  table.for_each([&](const auto& e) { keys.push_back(e.key); });
  EXPECT_EQ(keys, (std::vector<uint32_t>{5, 106, 207}));
}

TEST(Hashtable, GrowsAndFindsEveryKey) {
  // Keys that agree in their first 16 bytes and differ only at the end, more
  // of them than the first buckets hold, with one repeated key among them.
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; i++) keys.push_back("image[0][0][0][0][" + std::to_string(i) + "]");
  // The table is keyed by pointers into the strings of keys, so that vector is filled first and
  // must not change while the table is in use.
  hashtable_tpl<const char*, int> table;
  for (size_t i = 0; i < keys.size(); i++) EXPECT_TRUE(table.put(keys[i].c_str(), static_cast<int>(i)));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(table.put(keys[42].c_str(), -1));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Duplicate hash!"), std::string::npos);
  // More than 101 buckets shows that the table has grown, so the lookups below also cover entries
  // that were moved to new buckets.
  EXPECT_GT(table.bucket_count(), size_t{101});
  EXPECT_EQ(table.get_count(), keys.size());
  for (size_t i = 0; i < keys.size(); i++) ASSERT_EQ(table.get(keys[i].c_str()), static_cast<int>(i)) << keys[i];
  // The last key put in ends in 4999, so this one shares the long beginning but was never added.
  EXPECT_EQ(table.find("image[0][0][0][0][5000]"), nullptr);
  // Counting the visits shows that growing neither lost an entry nor left one in two buckets.
  size_t visited = 0;
  table.for_each([&](const auto&) { visited++; });
  EXPECT_EQ(visited, keys.size());
}

// Key names and messages come out as the C library formats them, whether
// strformat formats them itself (plain %s, %d, %i, %u, %c, %%) or hands them on.
TEST(Strformat, TheSameTextAsTheCLibrary) {
  const std::string long_text(400, 'x');
// Formats the same arguments with snprintf and strformat. The buffer must hold the longest result,
// here 400 + 9 characters, because n is the full length even when snprintf cuts the text short.
#define SAME_AS_C(...)                                                          \
  do {                                                                          \
    char text[512];                                                             \
    int n = snprintf(text, sizeof text, __VA_ARGS__);                           \
    EXPECT_EQ(strformat(__VA_ARGS__), std::string(text, static_cast<size_t>(n))) \
        << #__VA_ARGS__;                                                        \
  } while (0)
  SAME_AS_C("no conversion");
  SAME_AS_C("freightimage[%d][%s]", 3, "ne");
  SAME_AS_C("%s%s[%s][%d]", "back", "image", "ns", -1);
  SAME_AS_C("%i %d %d %u %u", 0, INT_MIN, INT_MAX, 0u, UINT_MAX);
  SAME_AS_C("100%% of %c%c", 'a', 'b');
  SAME_AS_C("%s and more", long_text.c_str());
  // The result starts with a zero byte. It is compared in full because the expected string is
  // built from the length n and not up to the first zero.
  SAME_AS_C("%c in the middle", 0);
  // Handed on: flags, width, precision, length, other conversions.
  SAME_AS_C("%5d|%-3d|%03u", 7, 8, 9u);
  SAME_AS_C("%lld %zu %x %.2f", 12345678901LL, size_t(42), 255u, 1.5);
#undef SAME_AS_C
}

TEST(Freelist, ReusesReturnedNodes) {
  void* a = freelist_t::gimme_node(10);
  freelist_t::putback_node(12, a);
  // 10 and 12 round to the same size class, so the node comes back.
  EXPECT_EQ(freelist_t::gimme_node(12), a);
  freelist_t::putback_node(10, a);
  // A much larger request, given back with the size it was asked for; only the round trip is
  // exercised, not the address.
  void* big = freelist_t::gimme_node(1000);
  freelist_t::putback_node(1000, big);
}

TEST(Log, PrefixesAndTargets) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  {
    // The inner scope ends the log before the captured text is read, because the destructor writes
    // the closing line checked below. With "stdio" even warnings and errors go to stdout.
    log_t log("stdio", true, true, "hello\n");
    log.message("here", "m %d", 1);
    log.warning("there", "w");
    log.error("where", "e");
  }
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");
  EXPECT_EQ(out.rfind("hello\nMessage: here:\tm 1\nWarning: there:\tw\nERROR: where:\te\n"
                      "For help with this error or to file a bug report please see the Ferrovane forum:\n",
                      0),
            0u)
      << out;
  EXPECT_NE(out.find("Message: log_t::~log_t:\tstop logging, closing log file\n"), std::string::npos);

  testing::internal::CaptureStderr();
  {
    // The file cannot be opened, since its folder does not exist. The log reports that on stderr
    // and sends later messages there too.
    log_t log("/nonexistent/dir/log.txt", true, true, nullptr);
    log.message("here", "only on stderr");
  }
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "log_t::log_t: can't open file '/nonexistent/dir/log.txt' for writing\n"
                 "Message: here:\tonly on stderr\n");
}

TEST(Log, FatalWritesBothStreamsAndEndsTheRun) {
  testing::internal::CaptureStdout();
  // stderr_of_fatal supplies the stderr text, so only stdout is captured here. Stdout gets the
  // message alone; stderr also gets the line about aborting and the help text.
  std::string err = stderr_of_fatal([] {
    log_t log("stderr", true, true, nullptr);
    log.fatal("somewhere", "it broke %d", 7);
  });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "FATAL ERROR: somewhere\nit broke 7\n\n");
  EXPECT_EQ(err.rfind("FATAL ERROR: somewhere\nit broke 7\nAborting program execution ...\n\n"
                     "For help with this error or to file a bug report please see the Ferrovane forum:\n",
                     0),
            0u)
      << err;
}

} // namespace

namespace {

// Worker threads register the temporary files they write while other
// threads do the same; what an interrupted run removes is exactly what is
// still registered.
TEST(RunEnd, TemporaryFilesRegisteredFromManyThreads) {
  temp_dir_t dir;
  const int threads = 8, files = 100;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; t++) {
    // t is captured by value because the loop changes it while the threads run. dir can be a
    // reference, as the threads are joined before it goes out of scope.
    workers.emplace_back([&dir, t] {
      for (int i = 0; i < files; i++) {
        std::string path = dir / (std::to_string(t) + "." + std::to_string(i));
        write_file(path, "partial");
        register_temp_file(path.c_str());
        // All but each thread's last file are finished and unregistered.
        if (i + 1 < files) unregister_temp_file(path.c_str());
      }
    });
  }
  // All threads must be done before the removal, or a file could be registered after it and stay
  // behind.
  for (std::thread& w : workers) w.join();
  remove_temp_files();
  std::vector<std::string> left = list_dir(dir.path());
  // 8 threads leave 99 finished files each, 792 in all.
  EXPECT_EQ(left.size(), size_t(threads * (files - 1)));
  for (int t = 0; t < threads; t++) {
    // The last file of each thread, such as 0.99, was still registered and must be gone.
    EXPECT_FALSE(file_exists(dir / (std::to_string(t) + "." + std::to_string(files - 1))));
  }
}

} // namespace
